#include "script/parser/ScriptNode.h"

#include <cstdlib>
#include <new>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/Int.h"

namespace Vx::Script {

ScriptNode::~ScriptNode() {
    if (children.empty()) return;
    // A child that only this subtree holds hands its own children to the list before it goes,
    // so no destructor below this one has any left to destroy.
    // Leaves go at once; only a child with children of its own waits in the list.
    std::vector<Ref<ScriptNode>> pending;
    auto hand = [&pending](Children& list) {
        for (auto& child : list)
            if (child && !child->children.empty() && child->vxRefCount() == 1) pending.push_back(std::move(child));
        list.clear();
    };
    hand(children);
    while (!pending.empty()) {
        Ref<ScriptNode> node = std::move(pending.back());
        pending.pop_back();
        hand(node->children);
    }
}

void ScriptNode::Children::push_back(Ref<ScriptNode> node) {
    if (full()) {
        uint32_t capacity = capacity_ ? capacity_ * 2 : 2;
        void* memory = std::malloc(sizeof(Ref<ScriptNode>) * capacity);
        if (!memory) Lang::Failures::outOfMemory();
        moveTo(memory, capacity, 0);
    }
    ::new (&data_[size_]) Ref<ScriptNode>(std::move(node));
    size_++;
}

void ScriptNode::Children::moveTo(void* memory, uint32_t capacity, uint32_t slabOffset) noexcept {
    auto* moved = static_cast<Ref<ScriptNode>*>(memory);
    for (uint32_t i = 0; i < size_; i++) {
        ::new (&moved[i]) Ref<ScriptNode>(std::move(data_[i]));
        data_[i].~Ref<ScriptNode>();
    }
    releaseArray();
    data_ = moved;
    capacity_ = capacity;
    slabOffset_ = slabOffset;
}

void ScriptNode::Children::clear() noexcept {
    for (uint32_t i = size_; i > 0; i--) data_[i - 1].~Ref<ScriptNode>();
    size_ = 0;
    releaseArray();
    data_ = nullptr;
    capacity_ = 0;
}

void ScriptNode::Children::releaseArray() noexcept {
    if (!data_) return;
    if (slabOffset_)
        Json::JsonSlab::release(data_, slabOffset_);
    else
        std::free(data_);
}

void ScriptNode::failIndex(int32_t index) {
    VX_FRAME();
    VX_FAIL(Lang::String::concat({VX_STR("Index out of bounds: ").get(), Lang::Int::toString(index).get()}));
}

}  // namespace Vx::Script
