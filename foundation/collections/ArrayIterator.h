// Vx::Collections::ArrayIterator<T>: a walk over a fixed array.
#pragma once

#include "foundation/collections/Iterator.h"
#include "foundation/lang/Array.h"

namespace Vx::Collections {

template <class T>
class ArrayIterator : public Lang::Object, public Iterator<T> {
    VX_OBJECT(ArrayIterator, "Vx.Collections.ArrayIterator", Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit ArrayIterator(Ref<const Lang::Array<T>> array) : array_(std::move(array)) {}
    // With length 2 this holds at index 0 and 1 and fails at 2; an empty array fails at once.
    bool hasNext() override { return static_cast<uint32_t>(index_) < array_->length(); }
    T next() override {
        // Read before the index moves, so a get that raises leaves the position unchanged. No
        // hasNext test happens here.
        T value = array_->get(static_cast<uint32_t>(index_));
        index_++;
        return value;
    }

private:
    Ref<const Lang::Array<T>> array_;
    int32_t index_ = 0;
};

}  // namespace Vx::Collections
