// Vx::Collections::HashSet<T>: the set of the system, chained like the hash map but with its
// own history: 1,024 buckets made at the first add, four times more when an add finds the set
// half full or finds that as many insertions have landed in occupied buckets as there are
// buckets (overflowMark starts at the capacity and counts them). Slots are handed out strictly
// in ascending order with no free list; a growth re-inserts the elements in slot order, so
// within a bucket the newest element stays first.
//
// When every slot has been handed out but no growth is due (many removals since the last
// growth or clear), the elements are re-inserted into fresh arrays of the same capacity,
// which frees the removed slots and keeps the order rules; churn never makes the set grow.
// Fresh arrays, not compaction in place, so a walk already under way keeps its own arrays.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/HashSetIterator.h"
#include "foundation/collections/Set.h"
#include "foundation/lang/Array.h"

namespace Vx::Collections {

template <class T>
class HashSet : public Lang::Object, public Set<T> {
    VX_OBJECT(HashSet, "Vx.Collections.HashSet", Lang::Object)
    VX_IMPLEMENTS()
public:
    static constexpr int32_t initialCapacity = 1024;
    static constexpr int32_t growthFactor = 4;

    HashSet() = default;
    HashSet(const HashSet&) = delete;
    HashSet& operator=(const HashSet&) = delete;

    Ref<Iterator<T>> iterator() const final {
        if (capacity_ == 0)
            return make<HashSetIterator<T>>(make<Lang::Array<int32_t>>(0u),
                                            make<Lang::Array<int32_t>>(0u),
                                            make<Lang::Array<T>>(0u), 0);
        return make<HashSetIterator<T>>(bucketArray_, chainNextArray_, elementArray_, capacity_);
    }

    int32_t getSize() const final { return size_; }
    bool isEmpty() const final { return size_ == 0; }
    // The number of buckets: 0 before the first add, then 1,024, 4,096, ...
    int32_t getCapacity() const noexcept { return capacity_; }

    bool has(const T& element) const final {
        if (capacity_ == 0) return false;
        for (int32_t link = buckets_[modulo_(Detail::hashOf(element))];
             link > 0; link = next_[link - 1])
            if (Detail::keyMatches(elements_[link - 1], element)) return true;
        return false;
    }
    bool contains(const T& element) const { return has(element); }
    // String sets only: whether the set holds a string of exactly these UTF-8 bytes, without
    // making one (the tokenizers test every word of a line against their sets).
    bool containsBytes(const char* bytes, uint32_t length) const
        requires std::is_same_v<T, Ref<Lang::String>>
    {
        if (capacity_ == 0) return false;
        int32_t hash = Lang::String::hashBytes(bytes, length);
        std::string_view wanted(bytes, length);
        for (int32_t link = buckets_[modulo_(hash)]; link > 0; link = next_[link - 1]) {
            const Lang::String* stored = elements_[link - 1].get();
            if (stored->hash() == hash && stored->view() == wanted) return true;
        }
        return false;
    }

    void add(const T& element) final {
        if (capacity_ == 0) [[unlikely]]
            rebuild(initialCapacity);
        else if (2 * static_cast<int64_t>(size_) >= capacity_ ||
                 overflowMark_ >= 2 * static_cast<int64_t>(capacity_)) [[unlikely]]
            rebuild(static_cast<int64_t>(capacity_) * growthFactor);
        uint32_t bucket = modulo_(Detail::hashOf(element));
        for (int32_t link = buckets_[bucket]; link > 0; link = next_[link - 1])
            if (Detail::keyMatches(elements_[link - 1], element)) return;
        if (slotsUsed_ == capacity_) [[unlikely]]
            rebuild(capacity_);
        place(T(element), bucket);
    }

    bool remove(const T& element) final {
        if (capacity_ == 0) return false;
        int32_t* link = &buckets_[modulo_(Detail::hashOf(element))];
        while (*link > 0) {
            int32_t slot = *link - 1;
            if (Detail::keyMatches(elements_[slot], element)) {
                *link = next_[slot];
                // -1 marks the slot empty for the next rebuild, whatever the element type.
                next_[slot] = -1;
                elements_[slot] = T();
                size_--;
                return true;
            }
            link = &next_[slot];
        }
        return false;
    }

    // Keeps the capacity and the arrays; the elements are released now.
    void clear() final {
        if (capacity_ == 0) return;
        for (int32_t slot = 0; slot < slotsUsed_; slot++) elements_[slot] = T();
        for (int32_t b = 0; b < capacity_; b++) buckets_[b] = 0;
        size_ = 0;
        slotsUsed_ = 0;
        overflowMark_ = capacity_;
    }

    Ref<Lang::Array<T>> toArray() const {
        auto result = make<Lang::Array<T>>(static_cast<uint32_t>(size_));
        T* out = result->data();
        int32_t placed = 0;
        for (int32_t b = 0; b < capacity_ && placed < size_; b++)
            for (int32_t link = buckets_[b]; link > 0 && placed < size_; link = next_[link - 1])
                out[placed++] = elements_[link - 1];
        return result;
    }

private:
    void place(T&& element, uint32_t bucket) noexcept {
        int32_t slot = slotsUsed_++;
        elements_[slot] = std::move(element);
        int32_t head = buckets_[bucket];
        next_[slot] = head;
        if (head != 0) overflowMark_++;
        buckets_[bucket] = slot + 1;
        size_++;
    }

    // New arrays of `capacity`, then the old elements re-inserted in slot order. The arrays
    // are made before anything changes, so a failed allocation leaves the set whole.
    [[gnu::noinline]] void rebuild(int64_t capacity) {
        VX_FRAME();
        if (capacity > INT32_MAX) Lang::Failures::outOfMemory();
        uint32_t n = static_cast<uint32_t>(capacity);
        auto chainNext = make<Lang::Array<int32_t>>(n);
        auto buckets = make<Lang::Array<int32_t>>(n);
        auto elements = make<Lang::Array<T>>(n);
        Ref<Lang::Array<int32_t>> oldNextArray = std::move(chainNextArray_);
        Ref<Lang::Array<T>> oldElementArray = std::move(elementArray_);
        int32_t oldSlotsUsed = slotsUsed_;
        chainNextArray_ = std::move(chainNext);
        bucketArray_ = std::move(buckets);
        elementArray_ = std::move(elements);
        next_ = chainNextArray_->data();
        buckets_ = bucketArray_->data();
        elements_ = elementArray_->data();
        capacity_ = static_cast<int32_t>(capacity);
        modulo_ = Detail::FastModulo(n);
        overflowMark_ = capacity_;
        size_ = 0;
        slotsUsed_ = 0;
        if (!oldElementArray) return;
        const int32_t* oldNext = oldNextArray->data();
        T* oldElements = oldElementArray->data();
        for (int32_t slot = 0; slot < oldSlotsUsed; slot++) {
            if (oldNext[slot] < 0) continue;
            uint32_t bucket = modulo_(Detail::hashOf(oldElements[slot]));
            place(std::move(oldElements[slot]), bucket);
        }
    }

    int32_t size_ = 0;
    int32_t slotsUsed_ = 0;
    Ref<Lang::Array<int32_t>> chainNextArray_;
    Ref<Lang::Array<int32_t>> bucketArray_;
    Ref<Lang::Array<T>> elementArray_;
    int32_t capacity_ = 0;
    int32_t overflowMark_ = 0;
    // The arrays' storage, read on every lookup without going through the array objects.
    int32_t* next_ = nullptr;
    int32_t* buckets_ = nullptr;
    T* elements_ = nullptr;
    Detail::FastModulo modulo_;
};

}  // namespace Vx::Collections
