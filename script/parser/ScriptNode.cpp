#include "script/parser/ScriptNode.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"

namespace Vx::Script {

const Ref<ScriptNode>& ScriptNode::child(int32_t index) const {
    VX_FRAME();
    if (index < 0 || index >= childCount())
        VX_FAIL(Lang::String::concat({VX_STR("Index out of bounds: ").get(), Lang::Int::toString(index).get()}));
    return children[static_cast<size_t>(index)];
}

}  // namespace Vx::Script
