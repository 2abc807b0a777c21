// RiDir::Modules::ChatGpt::ChatCancelToken: the one-way cancel flag of one agent run. The chat
// panel sets it; the agent loop tests it between its steps. It is never reset: each run gets a
// fresh token. The flag is atomic so that a blocking loop on a worker may read it too.
//
// The token also counts the work under way that it can stop (the run's tool batches on their
// worker), so that whoever cancels can wait until that work has ended: the commands a batch
// started are gone by then.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/lang/Object.h"

namespace RiDir::Modules::ChatGpt {

class ChatCancelToken : public Vx::Lang::Object {
    VX_OBJECT(ChatCancelToken, "RiDir.Modules.ChatGpt.ChatCancelToken", Vx::Lang::Object)
public:
    ChatCancelToken() = default;

    void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

    // Work the token stops begins and ends (on any thread).
    void beginWork() {
        std::lock_guard<std::mutex> hold(lock_);
        working_++;
    }
    void endWork() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            working_--;
        }
        idle_.notify_all();
    }
    // Waits until no work is under way, at most maxMillis; whether none is.
    bool waitUntilIdle(int64_t maxMillis) {
        std::unique_lock<std::mutex> hold(lock_);
        return idle_.wait_for(hold, std::chrono::milliseconds(maxMillis), [this] { return working_ == 0; });
    }

private:
    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    std::condition_variable idle_;
    int32_t working_ = 0;
};

}  // namespace RiDir::Modules::ChatGpt
