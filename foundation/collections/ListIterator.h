// Vx::Collections::ListIterator<T>: a live walk over a list by index.
#pragma once

#include "foundation/collections/Iterator.h"

namespace Vx::Collections {

// Gives out a list's elements in index order, holding just the list and a position, so elements
// appended during the walk are still reached.
template <class T>
class List;

template <class T>
class ListIterator : public Lang::Object, public Iterator<T> {
    VX_OBJECT(ListIterator, "Vx.Collections.ListIterator", Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit ListIterator(Ref<const List<T>> list) : list_(std::move(list)) {}
    bool hasNext() override { return index_ < list_->getSize(); }
    T next() override {
        // get raises past the end before index_ moves, so a failed call keeps the position.
        T value = list_->get(index_);
        index_++;
        return value;
    }

private:
    Ref<const List<T>> list_;
    int32_t index_ = 0;
};

}  // namespace Vx::Collections
