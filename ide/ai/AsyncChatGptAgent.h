// RiDir::Modules::ChatGpt::AsyncChatGptAgent: the chat panel's agent. This build knows only the
// thread type its tool batches are scheduled with; the agent loop arrives with the AI client.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace RiDir::Modules::ChatGpt {

class AsyncChatGptAgent : public Vx::Lang::Object {
    VX_OBJECT(AsyncChatGptAgent, "RiDir.Modules.ChatGpt.AsyncChatGptAgent", Vx::Lang::Object)
public:
    // The task-scheduler thread type of the tool batches; the scheduler's worker 1 by default.
    static int32_t toolBatchThreadType;
};

}  // namespace RiDir::Modules::ChatGpt
