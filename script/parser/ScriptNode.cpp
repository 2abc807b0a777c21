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
    std::vector<Ref<ScriptNode>> pending;
    for (auto& child : children) pending.push_back(std::move(child));
    children.clear();
    while (!pending.empty()) {
        Ref<ScriptNode> node = std::move(pending.back());
        pending.pop_back();
        if (!node || node->vxRefCount() != 1) continue;
        for (auto& child : node->children) pending.push_back(std::move(child));
        node->children.clear();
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

const Ref<ScriptNode>& ScriptNode::child(int32_t index) const {
    VX_FRAME();
    if (index < 0 || index >= childCount())
        VX_FAIL(Lang::String::concat({VX_STR("Index out of bounds: ").get(), Lang::Int::toString(index).get()}));
    return children[static_cast<size_t>(index)];
}

}  // namespace Vx::Script
