// Vx::Lang::Array<T>: the fixed-length array of the system.
//
// Elements are zero at creation (null references, 0, false). An index is compared unsigned
// with the length, so a negative one is out of range. Arrays of references hold a counted
// reference to each element. All reference types share one storage class, every value type
// has its own: copyTo between two element types copies only references to a class into
// references to a base of it, and fails for any other pair.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "foundation/lang/Failures.h"
#include "foundation/lang/Object.h"

namespace Vx::Collections {
template <class T>
class Iterator;
}

namespace Vx::Lang {

template <class T>
class Array : public Object {
    VX_OBJECT(Array, "Vx.Lang.Array", Object)
public:
    // The language's `new Array<T>(n)`.
    static Ref<Array> create(int32_t length) {
        if (length < 0) Failures::arraySizeNegative();
        return make<Array>(static_cast<uint32_t>(length));
    }
    explicit Array(uint32_t length) : length_(length), elements_(allocate(length)) {}
    // A new array holding a copy of `count` elements from `from`: the way a block whose length
    // is a size_t (a std::string's, a vector's) becomes an array. A length past what an array
    // holds (2^32 - 1 elements) fails as memory does before anything is copied, never cut to
    // 32 bits ahead of a copy of the whole.
    static Ref<Array> copyOf(const T* from, size_t count) {
        if (count > UINT32_MAX) Failures::outOfMemory();
        auto array = make<Array>(static_cast<uint32_t>(count), Unset{});
        std::copy(from, from + count, array->data());
        return array;
    }
    // The bytes of a block (a std::string of a file's contents, say).
    static Ref<Array> copyOf(std::string_view bytes)
        requires std::is_same_v<T, uint8_t>
    {
        return copyOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // For a producer that sets every element before anyone reads the array (a block received
    // from the network): the elements start unset, so a large block is not written twice.
    struct Unset {};
    Array(uint32_t length, Unset) : length_(length), elements_(allocateUnset(length)) {}

    uint32_t length() const noexcept { return length_; }

    const T& get(uint32_t index) const {
        if (index >= length_) Failures::arrayIndexOutOfBounds();
        return elements_[index];
    }
    void set(uint32_t index, T value) {
        if (index >= length_) Failures::arrayIndexOutOfBounds();
        elements_[index] = std::move(value);
    }
    // Checked element access for reading and writing in place.
    T& at(uint32_t index) {
        if (index >= length_) Failures::arrayIndexOutOfBounds();
        return elements_[index];
    }
    const T& operator[](uint32_t index) const { return get(index); }
    T& operator[](uint32_t index) { return at(index); }

    // Unchecked storage for loops that have checked their range.
    T* data() noexcept { return elements_.get(); }
    const T* data() const noexcept { return elements_.get(); }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + length_; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + length_; }

    void copyTo(Array& dest, uint32_t destIndex, uint32_t srcIndex, uint32_t count) const {
        if (!checkCopyRange(dest.length_, destIndex, srcIndex, count)) return;
        const T* from = elements_.get() + srcIndex;
        T* to = dest.elements_.get() + destIndex;
        if (to == from) return;
        // Within one array an upward move goes from the top, so no element is read after
        // it has been overwritten.
        if (this == &dest && to > from && to < from + count)
            std::copy_backward(from, from + count, to + count);
        else
            std::copy(from, from + count, to);
    }
    // A copy between arrays of different element types: references to a class convert to
    // references to a base class; any other pair is a different storage class and fails.
    template <class U>
    void copyTo(Array<U>& dest, uint32_t destIndex, uint32_t srcIndex, uint32_t count) const {
        if (!checkCopyRange(dest.length(), destIndex, srcIndex, count)) return;
        if constexpr (IsRefType<T>::value && IsRefType<U>::value && std::is_convertible_v<T, U>) {
            // Distinct types, so distinct arrays: the ranges cannot overlap.
            const T* from = elements_.get() + srcIndex;
            std::copy(from, from + count, dest.data() + destIndex);
        } else {
            Failures::copyIncompatibleTypes();
        }
    }
    Ref<Array> subArray(uint32_t start, uint32_t count) const {
        Ref<Array> result = createEmptyArrayOfSameType(count);
        copyTo(*result, 0, start, count);
        return result;
    }
    Ref<Array> createEmptyArrayOfSameType(uint32_t length) const { return make<Array>(length); }
    Ref<Collections::Iterator<T>> iterator() const;

private:
    template <class R>
    struct IsRefType : std::false_type {};
    template <class R>
    struct IsRefType<Ref<R>> : std::true_type {};

    // The range tests of copyTo; false when there is nothing to copy.
    bool checkCopyRange(uint32_t destLength, uint32_t destIndex, uint32_t srcIndex, uint32_t count) const {
        if (count == 0) return false;
        // Unsigned, and never a sum, so the tests cannot wrap.
        if (count > length_ || srcIndex > length_ - count)
            Failures::copyRangeOutOfBounds(static_cast<int32_t>(srcIndex + count), length_);
        if (count > destLength || destIndex > destLength - count)
            Failures::copyRangeOutOfBounds(static_cast<int32_t>(destIndex + count), destLength);
        return true;
    }
    static std::unique_ptr<T[]> allocate(uint32_t length) {
        try {
            return std::unique_ptr<T[]>(new T[length]());
        } catch (const std::bad_alloc&) {
            Failures::outOfMemory();
        }
    }
    static std::unique_ptr<T[]> allocateUnset(uint32_t length) {
        try {
            return std::unique_ptr<T[]>(new T[length]);
        } catch (const std::bad_alloc&) {
            Failures::outOfMemory();
        }
    }
    uint32_t length_;
    std::unique_ptr<T[]> elements_;
};

}  // namespace Vx::Lang
