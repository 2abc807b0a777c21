// Vx::Collections::Iterable<T>: a container that hands out iterators. The for-each protocol:
// iterator once, then hasNext before each next; `forEach` below is that loop.
#pragma once

#include "foundation/collections/Iterator.h"

namespace Vx::Collections {

template <class T>
class Iterable : public Lang::AnyInterface {
public:
    virtual Ref<Iterator<T>> iterator() const = 0;
};

template <class T, class Body>
void forEach(const Iterable<T>& items, Body&& body) {
    Ref<Iterator<T>> it = items.iterator();
    while (it->hasNext()) body(it->next());
}

}  // namespace Vx::Collections
