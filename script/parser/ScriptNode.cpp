#include "script/parser/ScriptNode.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"

namespace Vx::Script {

ScriptNode::~ScriptNode() {
    if (children.empty()) return;
    // A child that only this subtree holds hands its own children to the list before it goes,
    // so no destructor below this one has any left to destroy.
    std::vector<Ref<ScriptNode>> pending = std::move(children);
    while (!pending.empty()) {
        Ref<ScriptNode> node = std::move(pending.back());
        pending.pop_back();
        if (!node || node->vxRefCount() != 1) continue;
        for (auto& child : node->children) pending.push_back(std::move(child));
        node->children.clear();
    }
}

const Ref<ScriptNode>& ScriptNode::child(int32_t index) const {
    VX_FRAME();
    if (index < 0 || index >= childCount())
        VX_FAIL(Lang::String::concat({VX_STR("Index out of bounds: ").get(), Lang::Int::toString(index).get()}));
    return children[static_cast<size_t>(index)];
}

}  // namespace Vx::Script
