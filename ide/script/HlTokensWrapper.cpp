/*
 * Collects the token runs a highlighter script emits, in call order, into the shared tokens list.
 */
#include "ide/script/HlTokensWrapper.h"

namespace RiDir::Script {

using Vx::Script::ScriptValue;

Vx::Ref<Vx::Script::ScriptClassDesc> HlTokensWrapper::describe() {
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Hl"));
    desc->addStatic("emit", "(start: Int, length: Int, scopeName: String)", "Void");
    return desc;
}

ScriptValue HlTokensWrapper::invokeStatic(int32_t methodIndex, const std::vector<ScriptValue>& args) {
    // A call with fewer than three arguments is dropped whole, which keeps the reads of args[0] to
    // args[2] below in bounds.
    if (methodIndex != 0 || args.size() < 3) return ScriptValue::voidValue();
    int32_t length = args[1].asInt();
    if (length >= 1) tokens->add(Vx::make<Syntax::TokenRun>(args[0].asInt(), length, args[2].asString()));
    return ScriptValue::voidValue();
}

}  // namespace RiDir::Script
