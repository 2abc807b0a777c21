/*
 * Makes NONE() on its first call, counted in that thread's liveCount().
 */
#include "javascript/ast/JsAstNode.h"

namespace Vx::Js {

const Ref<JsAstNode>& JsAstNode::NONE() {
    static const Ref<JsAstNode> none = make<JsAstNode>(JsAstKind::NULL_);
    return none;
}

}  // namespace Vx::Js
