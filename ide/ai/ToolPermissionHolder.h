// RiDir::ToolPermissionHolder: the answer to one permission prompt, written on the main thread
// (allowed first, then decided) and read by the waiting worker.
#pragma once

#include <atomic>

#include "foundation/lang/Object.h"

namespace RiDir {

class ToolPermissionHolder : public Vx::Lang::Object {
    VX_OBJECT(ToolPermissionHolder, "RiDir.ToolPermissionHolder", Vx::Lang::Object)
public:
    ToolPermissionHolder() = default;

    // Records the answer; `decided` is published last, so a reader that sees it also sees
    // `allowed`.
    void answer(bool allow) noexcept;
    bool isDecided() const noexcept { return decided.load(std::memory_order_acquire); }
    bool isAllowed() const noexcept { return allowed.load(std::memory_order_acquire); }

    std::atomic<bool> decided{false};
    std::atomic<bool> allowed{false};
};

}  // namespace RiDir
