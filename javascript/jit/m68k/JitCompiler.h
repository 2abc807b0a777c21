// Vx::Js::Jit::JitCompiler: a counting loop from a short list of micro-operation codes.
//
// The smallest complete user of the 68020 emitter, beside the bytecode translators: clear a
// counter, load a limit from the first argument, count up while the counter is below it, return
// the count. Nothing in the engine calls it.
#pragma once

#include <cstdint>
#include <vector>

#include "javascript/jit/m68k/JitEmitter.h"

namespace Vx::Js::Jit {

class JitCompiler {
public:
    static constexpr int32_t CLEAR_COUNT = 1;   // moveq #0, d0
    static constexpr int32_t LOAD_LIMIT = 2;    // move.l 4(sp), d1: the caller's first argument
    static constexpr int32_t LOOP_START = 3;    // remembers where the loop begins
    static constexpr int32_t INCREMENT = 4;     // addq.l #1, d0
    static constexpr int32_t COMPARE = 5;       // cmp.l d1, d0
    static constexpr int32_t LOOP_IF_LESS = 6;  // blt.s back to the loop start
    static constexpr int32_t RETURN = 7;        // rts

    // The emitter holding the finalized code; the caller owns it and its buffer. Unknown codes
    // are skipped. When the native layer gives no buffer, the emitter comes back at once with
    // nothing written and not finalized (its codeBase is 0). A backward branch that cannot be
    // encoded (no loop start before it, or one beyond a short branch's reach) would be a jump to
    // nowhere: such a list compiles to nothing (null), and so does one that would overflow.
    static Ref<JitEmitter> compile(const std::vector<int32_t>& ops);

    JitCompiler() = delete;
};

}  // namespace Vx::Js::Jit
