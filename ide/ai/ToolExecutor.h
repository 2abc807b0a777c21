// RiDir::Modules::ChatGpt::ToolExecutor: runs one tool call for the agent loop.
//
// The awaitable loop calls it on its tool worker, never on the main thread, one call of a batch
// after another in the reply's order, so it may block (a permission question, a command, a
// download). The answer becomes a tool message's content exactly as returned; a null answer or
// a raised exception is replaced by the loop's own JSON error object.
#pragma once

#include "foundation/lang/AnyInterface.h"
#include "foundation/lang/String.h"
#include "ide/ai/ToolCall.h"

namespace RiDir::Modules::ChatGpt {

class ToolExecutor : public Vx::Lang::AnyInterface {
public:
    virtual Vx::Ref<Vx::Lang::String> execute(const Vx::Ref<ToolCall>& call) = 0;
};

}  // namespace RiDir::Modules::ChatGpt
