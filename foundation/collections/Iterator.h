// Vx::Collections::Iterator<T>: one walk over a container, from the start, never reset.
// Callers ask hasNext before every next, and iterators rely on it.
#pragma once

#include "foundation/lang/AnyInterface.h"

namespace Vx::Collections {

template <class T>
class Iterator : public Lang::AnyInterface {
public:
    virtual bool hasNext() = 0;
    virtual T next() = 0;
};

}  // namespace Vx::Collections
