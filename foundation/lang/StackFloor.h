// Vx::Lang::StackFloor: how far down the running thread's stack code that recurses over its
// input may go.
//
// A parser or tree walker whose depth follows what it reads cannot bound itself by a count: the
// same count that fits the main thread's stack overflows a worker's small one, and frames grow
// under the sanitizers. It compares its own frame with the floor instead and stops with its
// language's error once the frame lies below it. The floor leaves a reserve at the stack's low
// end for the failure path: an eighth of the stack and at least 256 KiB, or half of a stack of
// 512 KiB or less.
#pragma once

#include <cstdint>

namespace Vx::Lang {

class StackFloor {
public:
    // The floor of the calling thread's stack, found once per thread; 1 (no bound) when the
    // stack's extent is unknown.
    static uintptr_t ofThisThread() noexcept;
    // Whether the caller's frame lies below `floor`.
    [[gnu::always_inline]] static bool reached(uintptr_t floor) noexcept {
        return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor;
    }
};

}  // namespace Vx::Lang
