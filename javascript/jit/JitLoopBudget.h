// Vx::Js::Jit::JitLoopBudget: what every back end shares of the time limit in translated loops.
//
// Each translated function with a loop has a budget word in its data area (never executable, so
// code memory stays W^X). The code of every loop head, the bytecode index a backward jump goes
// to, counts the word down by one; so every backward branch the loop takes passes a countdown.
// When the word reaches zero the code sets it to `iterations` again and calls the host's check
// (helper LoopCheck) with every register it needs saved around the call; the check raises the
// time-limit error as the bytecode machine's own check at a back-edge does, and otherwise
// returns, and the loop goes on.
#pragma once

#include <cstdint>
#include <vector>

namespace Vx::Js {
class JsCompiledFunction;
}

namespace Vx::Js::Jit {

class JitLoopBudget {
public:
    // Iterations between two checks: the call of the check then costs a few instructions in
    // 65,536 turns, and a loop reaches the check many times a second on the slowest machine.
    static constexpr int32_t iterations = 65536;

    // The loop heads, in ascending order: each target of a jump at or after it in the code.
    static std::vector<int32_t> loopHeads(const JsCompiledFunction& compiled);
    // Writes `iterations` into the 4-byte word at `cell` (an address in the data area that
    // starts at `dataBase`), most significant byte first as both 32-bit processors read it.
    static void fill(int64_t dataBase, int64_t cell);

    JitLoopBudget() = delete;
};

}  // namespace Vx::Js::Jit
