// Vx::Js::Jit::JitLoopBudget: what every back end shares of the time limit in translated loops.
//
// Each translated function with a loop has a budget word in its data area (never executable, so
// code memory stays W^X). The code of every loop head, the bytecode index a backward jump goes
// to, counts the word down by one; so every backward branch the loop takes passes a countdown.
// When the word reaches zero the code sets it to `iterations` again and calls the host's check
// (helper LoopCheck) with every register it needs saved around the call; the check raises the
// time-limit error as the bytecode machine's own check at a back-edge does, and otherwise
// returns, and the loop goes on.
//
// A stop passes up through translated callers. A translation that can stop (it has a loop, or a
// direct call of translated code that can stop) has a stop word, the 4 bytes after its budget
// word, which its stop exit makes non-zero before it leaves; the JIT's record of the code
// (JitVm::noteNativeCode) keeps the word's address. A caller clears a callee's stop word before
// the direct call and tests it after: set, the caller leaves by its own stop exit there and
// then, so nothing of it runs on past the check that met the time limit (no answer made up from
// the callee's, no helper routine called), its own exit releases what it owns, and the native
// entry raises the kept error once the outermost code has returned. The word belongs to the one
// call that cleared it, so a stop left in it by an earlier run misleads nobody.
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

    // Bytes of the cell of the two words, the budget word and the stop word after it.
    static constexpr int64_t cellBytes = 8;
    static constexpr int64_t stopWordOffset = 4;

    // The loop heads, in ascending order: each target of a jump at or after it in the code.
    static std::vector<int32_t> loopHeads(const JsCompiledFunction& compiled);
    // The calls of functions by name (op CALL) in the code: each may become a direct call of
    // translated code that can stop.
    static int32_t callSites(const JsCompiledFunction& compiled);
    // Writes `iterations` into the budget word at `cell` (an address in the data area that
    // starts at `dataBase`), most significant byte first as both 32-bit processors read it, and
    // clears the stop word after it.
    static void fill(int64_t dataBase, int64_t cell);

    JitLoopBudget() = delete;
};

}  // namespace Vx::Js::Jit
