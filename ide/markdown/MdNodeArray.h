// RiDir::Modules::Markdown::MdNodeArray<T>: the inline runs or the child blocks of one
// markdown node.
//
// A parse makes each node once and never changes it afterwards, so a node's lists are arrays
// of a fixed length whose references follow their head in the same piece of memory: the parser
// collects what a node holds first and then makes the node and its two arrays together, in the
// slabs it places the tree in (MdPlacer). An array made with make<MdNodeArray<T>>() is empty
// and has a record of its own. Readers see a list: getSize, get and a range over the elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/json/JsonSlab.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/Object.h"

namespace RiDir::Modules::Markdown {

template <class T>
class MdNodeArray final : public Vx::Lang::Object {
    VX_OBJECT(MdNodeArray, "RiDir.Modules.Markdown.MdNodeArray", Vx::Lang::Object)
public:
    MdNodeArray() noexcept = default;
    ~MdNodeArray() override {
        for (uint32_t i = size_; i > 0; i--) elements()[i - 1].~Ref<T>();
    }
    MdNodeArray(const MdNodeArray&) = delete;
    MdNodeArray& operator=(const MdNodeArray&) = delete;

    // The bytes an array of `count` elements takes (a multiple of 8).
    static constexpr size_t bytesFor(size_t count) noexcept { return sizeof(MdNodeArray) + count * sizeof(Vx::Ref<T>); }

    // Moves the `count` references at `from` into a new array at `memory`, bytesFor(count)
    // bytes that lie `slabOffset` bytes into a slab that counts the array as one of its
    // objects, or that came from the ordinary operator new when `slabOffset` is 0.
    static Vx::Ref<MdNodeArray> place(void* memory, Vx::Ref<T>* from, uint32_t count, uint32_t slabOffset) noexcept {
        auto* array = ::new (memory) MdNodeArray(count, slabOffset);
        for (uint32_t i = 0; i < count; i++) ::new (&array->elements()[i]) Vx::Ref<T>(std::move(from[i]));
        return Vx::Ref<MdNodeArray>(array);
    }

    int32_t getSize() const noexcept { return static_cast<int32_t>(size_); }
    bool isEmpty() const noexcept { return size_ == 0; }
    const Vx::Ref<T>& get(int32_t index) const {
        if (static_cast<uint32_t>(index) >= size_) [[unlikely]]
            Vx::Lang::Failures::listIndexOutOfBounds(index);
        return elements()[index];
    }
    const Vx::Ref<T>& operator[](int32_t index) const { return get(index); }
    const Vx::Ref<T>* begin() const noexcept { return elements(); }
    const Vx::Ref<T>* end() const noexcept { return elements() + size_; }

    static void* operator new(std::size_t bytes) { return ::operator new(bytes); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    static void operator delete(MdNodeArray* p, std::destroying_delete_t) noexcept {
        Vx::Json::JsonSlab::destroy(p, p->slabOffset_);
    }

private:
    MdNodeArray(uint32_t size, uint32_t slabOffset) noexcept : size_(size), slabOffset_(slabOffset) {}

    Vx::Ref<T>* elements() const noexcept {
        return reinterpret_cast<Vx::Ref<T>*>(const_cast<MdNodeArray*>(this) + 1);
    }

    const uint32_t size_ = 0;
    // The distance from the slab the array lives in; 0 for a record of its own.
    const uint32_t slabOffset_ = 0;
};

}  // namespace RiDir::Modules::Markdown
