// RiDir::Script::HlTokensWrapper: the host class "Hl", the only class a highlighter script
// sees. Its one static, emit(start: Int, length: Int, scopeName: String): Void (index 0),
// appends a run to the list of the line being tokenized; a length below 1 adds nothing, and
// nothing else is checked here: the scripted tokenizer puts the runs in order before an editor
// paints them. reset swaps in a new list, so a list taken before it keeps its runs.
#pragma once

#include "foundation/collections/List.h"
#include "ide/syntax/TokenRun.h"
#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class HlTokensWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(HlTokensWrapper, "RiDir.Script.HlTokensWrapper", Vx::Script::ScriptWrapperClass)
public:
    using Runs = Vx::Collections::List<Vx::Ref<Syntax::TokenRun>>;

    HlTokensWrapper() = default;

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invokeStatic(int32_t methodIndex, const std::vector<Vx::Script::ScriptValue>& args) override;

    void reset() { tokens = Vx::make<Runs>(); }

    Vx::Ref<Runs> tokens = Vx::make<Runs>();
};

}  // namespace RiDir::Script
