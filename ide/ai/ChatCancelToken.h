// RiDir::Modules::ChatGpt::ChatCancelToken: the one-way cancel flag of one agent run. The chat
// panel sets it; the agent loop tests it between its steps. It is never reset: each run gets a
// fresh token. The flag is atomic so that a blocking loop on a worker may read it too.
#pragma once

#include <atomic>

#include "foundation/lang/Object.h"

namespace RiDir::Modules::ChatGpt {

class ChatCancelToken : public Vx::Lang::Object {
    VX_OBJECT(ChatCancelToken, "RiDir.Modules.ChatGpt.ChatCancelToken", Vx::Lang::Object)
public:
    ChatCancelToken() = default;

    void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace RiDir::Modules::ChatGpt
