// Vx::Collections::List<T>: the growable list, a backing Vx::Lang::Array that grows by half
// when full (5, 7, 10, 15, 22, ...). Lists of references match elements with `equals`, lists
// of values with ==. Iteration through ListIterator is live: it reads the size at every step.
// Every change (and every hand-out of writable access through data()) counts one modification,
// so an index kept beside a list can tell that someone else changed it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/collections/Iterable.h"
#include "foundation/lang/Array.h"

namespace Vx::Collections {

template <class T>
struct IsRef : std::false_type {};
template <class U>
struct IsRef<Ref<U>> : std::true_type {};

// Whether list element `element` matches `wanted` (the rule of contains and remove).
template <class T>
bool elementMatches(const T& element, const T& wanted) {
    if constexpr (IsRef<T>::value) {
        if (!element) return !wanted;
        if constexpr (std::is_convertible_v<decltype(element.get()), const Lang::Object*>)
            return element->equals(wanted.get());
        else
            return element->vxObject()->equals(wanted ? wanted->vxObject() : nullptr);
    } else {
        return element == wanted;
    }
}

template <class T>
class List : public Lang::Object, public Iterable<T> {
    VX_OBJECT(List, "Vx.Collections.List", Lang::Object)
    VX_IMPLEMENTS()
public:
    static constexpr int32_t initialCapacity = 5;

    List() : array_(make<Lang::Array<T>>(static_cast<uint32_t>(initialCapacity))) {}
    static Ref<List> newList() { return make<List>(); }

    int32_t getSize() const noexcept { return size_; }
    int32_t getCapacity() const noexcept { return capacity_; }
    uint32_t getModificationCount() const noexcept { return modifications_; }
    bool isEmpty() const noexcept { return size_ == 0; }

    void add(T element) {
        modifications_++;
        if (size_ == capacity_) grow();
        array_->data()[size_++] = std::move(element);
    }
    void addArray(const Lang::Array<T>& items) {
        for (uint32_t i = 0; i < items.length(); i++) {
            if constexpr (IsRef<T>::value)
                if (!items.data()[i]) Lang::Failures::nullArgument(44, &vxStaticClass());
            add(items.data()[i]);
        }
    }
    void insertAt(int32_t index, T element) {
        if (index < 0 || index > size_) Lang::Failures::listIndexOutOfBounds(index);
        modifications_++;
        if (size_ == capacity_) grow();
        T* e = array_->data();
        for (int32_t i = size_; i > index; i--) e[i] = std::move(e[i - 1]);
        e[index] = std::move(element);
        size_++;
    }
    const T& get(int32_t index) const {
        if (index < 0 || index >= size_) Lang::Failures::listIndexOutOfBounds(index);
        return array_->data()[index];
    }
    const T& operator[](int32_t index) const { return get(index); }
    const T& getLast() const {
        if (size_ == 0) Lang::Failures::listEmpty("Cannot get last element from empty list");
        return array_->data()[size_ - 1];
    }
    void set(int32_t index, T element) {
        if (index < 0 || index >= size_) Lang::Failures::listIndexOutOfBounds(index);
        modifications_++;
        array_->data()[index] = std::move(element);
    }
    void remove(const T& element) {
        T* e = array_->data();
        for (int32_t i = 0; i < size_; i++) {
            if (elementMatches(e[i], element)) {
                removeAt(i);
                return;
            }
        }
    }
    T removeAt(int32_t index) {
        if (index < 0 || index >= size_) Lang::Failures::listIndexOutOfBounds(index);
        modifications_++;
        T* e = array_->data();
        T taken = std::move(e[index]);
        for (int32_t i = index; i < size_ - 1; i++) e[i] = std::move(e[i + 1]);
        e[--size_] = T();
        return taken;
    }
    T removeLast() {
        if (size_ == 0) Lang::Failures::listEmpty("Cannot remove last element from empty list");
        modifications_++;
        T taken = std::move(array_->data()[--size_]);
        array_->data()[size_] = T();
        return taken;
    }
    bool contains(const T& element) const {
        const T* e = array_->data();
        for (int32_t i = 0; i < size_; i++)
            if (elementMatches(e[i], element)) return true;
        return false;
    }
    // Keeps the capacity; the slots are emptied so that dropped elements are released now.
    void clear() {
        modifications_++;
        T* e = array_->data();
        for (int32_t i = 0; i < size_; i++) e[i] = T();
        size_ = 0;
    }
    Ref<Lang::Array<T>> toArray() const {
        auto result = make<Lang::Array<T>>(static_cast<uint32_t>(size_));
        array_->copyTo(*result, 0, 0, static_cast<uint32_t>(size_));
        return result;
    }
    Ref<Iterator<T>> iterator() const override;

    // Unchecked views for loops over [0, getSize()).
    const T* begin() const noexcept { return array_->data(); }
    const T* end() const noexcept { return array_->data() + size_; }
    T* data() noexcept {
        modifications_++;
        return array_->data();
    }

    // The capacity after one growth: 150% in 64 bits, so that the step never overflows (a
    // 32-bit product would turn negative beyond 20,767,725), capped at the largest Int.
    static constexpr int32_t grownCapacity(int32_t capacity) noexcept {
        int64_t next = static_cast<int64_t>(capacity) * 150 / 100;
        return next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
    }

private:
    void grow() {
        if (capacity_ == INT32_MAX) Lang::Failures::outOfMemory();
        int32_t next = grownCapacity(capacity_);
        auto bigger = make<Lang::Array<T>>(static_cast<uint32_t>(next));
        T* from = array_->data();
        T* to = bigger->data();
        for (int32_t i = 0; i < size_; i++) to[i] = std::move(from[i]);
        array_ = std::move(bigger);
        capacity_ = next;
    }

    int32_t size_ = 0;
    int32_t capacity_ = initialCapacity;
    uint32_t modifications_ = 0;
    Ref<Lang::Array<T>> array_;
};

}  // namespace Vx::Collections

#include "foundation/collections/ListIterator.h"
#include "foundation/collections/ArrayIterator.h"

namespace Vx::Collections {
template <class T>
Ref<Iterator<T>> List<T>::iterator() const {
    return make<ListIterator<T>>(Ref<const List<T>>(this));
}
}  // namespace Vx::Collections

namespace Vx::Lang {
template <class T>
Ref<Collections::Iterator<T>> Array<T>::iterator() const {
    return make<Collections::ArrayIterator<T>>(Ref<const Array<T>>(this));
}
}  // namespace Vx::Lang
