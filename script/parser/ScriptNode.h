// Vx::Script::ScriptNode: one node of a script's syntax tree.
//
// One record for every construct: the kind says which fields mean what (the name, operator or
// literal in `text`, a numeric suffix in `text2`, the static/primary-constructor/nullable mark in
// `flag`). The compiler only reads nodes. A node destroys the nodes below it by a loop, so a
// tree of any depth (a million-link operator chain) goes at a constant native stack depth.
// The parser places its nodes and their lists of children in slabs (Json::JsonSlab), one
// after the other, rather than taking each from malloc; a node kept after its tree has gone
// keeps only the slabs it and its list are in.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/json/JsonSlab.h"
#include "foundation/lang/String.h"

namespace Vx::Script {

class ScriptNode : public Lang::Object {
    VX_OBJECT(ScriptNode, "Vx.Script.ScriptNode", Lang::Object)
public:
    explicit ScriptNode(int32_t kind) noexcept : kind(kind) {}
    // A node placed `slabOffset` bytes into its slab.
    ScriptNode(int32_t kind, uint32_t slabOffset) noexcept : kind(kind), slabOffset_(slabOffset) {}
    ~ScriptNode() override;

    static void operator delete(void* p) noexcept { ::operator delete(p); }
    static void operator delete(ScriptNode* p, std::destroying_delete_t) noexcept {
        Json::JsonSlab::destroy(p, p->slabOffset_);
    }

    // The children in order: read as a vector of `Ref<ScriptNode>`, kept in an array from
    // malloc or, for the parser's nodes, in a slab.
    class Children {
    public:
        Children() = default;
        ~Children() { clear(); }
        Children(const Children&) = delete;
        Children& operator=(const Children&) = delete;

        const Ref<ScriptNode>* begin() const noexcept { return data_; }
        const Ref<ScriptNode>* end() const noexcept { return data_ + size_; }
        Ref<ScriptNode>* begin() noexcept { return data_; }
        Ref<ScriptNode>* end() noexcept { return data_ + size_; }
        size_t size() const noexcept { return size_; }
        bool empty() const noexcept { return size_ == 0; }
        const Ref<ScriptNode>& operator[](size_t index) const noexcept { return data_[index]; }
        Ref<ScriptNode>& operator[](size_t index) noexcept { return data_[index]; }

        // Appends, growing the array from malloc when it is full.
        void push_back(Ref<ScriptNode> node);
        // Drops every child and the array.
        void clear() noexcept;
        // Whether another child needs a larger array.
        bool full() const noexcept { return size_ == capacity_; }
        uint32_t capacity() const noexcept { return capacity_; }
        // Moves the children to room for `capacity` of them at `memory`, which is `slabOffset`
        // bytes into a slab that counts the array as one of its objects, or from malloc when
        // `slabOffset` is 0; the old array is given back.
        void moveTo(void* memory, uint32_t capacity, uint32_t slabOffset) noexcept;

    private:
        void releaseArray() noexcept;

        Ref<ScriptNode>* data_ = nullptr;
        uint32_t size_ = 0;
        uint32_t capacity_ = 0;
        uint32_t slabOffset_ = 0;
    };

    void add(Ref<ScriptNode> node) { children.push_back(std::move(node)); }
    int32_t childCount() const noexcept { return static_cast<int32_t>(children.size()); }
    const Ref<ScriptNode>& child(int32_t index) const {
        if (static_cast<uint32_t>(index) >= children.size()) [[unlikely]]
            failIndex(index);
        return children[static_cast<size_t>(index)];
    }

    int32_t kind;
    Ref<Lang::String> text = Lang::String::empty();
    Ref<Lang::String> text2 = Lang::String::empty();
    int32_t line = 0;
    int32_t flag = 0;
    Children children;

private:
    [[noreturn]] static void failIndex(int32_t index);

    const uint32_t slabOffset_ = 0;
};

}  // namespace Vx::Script
