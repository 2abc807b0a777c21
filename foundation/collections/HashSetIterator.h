// Vx::Collections::HashSetIterator<T>: a walk over a hash set's arrays as they were when the
// iterator was made, bucket by bucket and each chain from its head. `current` is the slot
// that next gives, or -1 until hasNext has found one.
#pragma once

#include <cstdint>
#include <utility>

#include "foundation/collections/Iterator.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"

namespace Vx::Collections {

template <class T>
class HashSetIterator : public Lang::Object, public Iterator<T> {
    VX_OBJECT(HashSetIterator, "Vx.Collections.HashSetIterator", Lang::Object)
    VX_IMPLEMENTS()
public:
    HashSetIterator(Ref<Lang::Array<int32_t>> buckets, Ref<Lang::Array<int32_t>> chainNext,
                    Ref<Lang::Array<T>> elementSlots, int32_t capacity)
        : buckets_(std::move(buckets)),
          chainNext_(std::move(chainNext)),
          elementSlots_(std::move(elementSlots)),
          capacity_(capacity) {}

    bool hasNext() override {
        if (current_ >= 0) return true;
        const int32_t* heads = buckets_->data();
        for (; bucket_ < capacity_; bucket_++) {
            if (heads[bucket_] != 0) {
                current_ = heads[bucket_] - 1;
                return true;
            }
        }
        return false;
    }

    T next() override {
        if (current_ < 0) [[unlikely]]
            notPositioned();
        T element = elementSlots_->data()[current_];
        // A link below 1 ends the chain; a slot removed during the walk carries -1.
        int32_t link = chainNext_->data()[current_];
        if (link <= 0) {
            current_ = -1;
            bucket_++;
        } else {
            current_ = link - 1;
        }
        return element;
    }

private:
    [[noreturn, gnu::noinline, gnu::cold]] static void notPositioned() {
        VX_FRAME();
        Lang::Failures::arrayIndexOutOfBounds();
    }

    Ref<Lang::Array<int32_t>> buckets_;
    Ref<Lang::Array<int32_t>> chainNext_;
    Ref<Lang::Array<T>> elementSlots_;
    int32_t capacity_;
    int32_t bucket_ = 0;
    int32_t current_ = -1;
};

}  // namespace Vx::Collections
