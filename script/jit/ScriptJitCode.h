// Vx::Script::Jit::ScriptJitCode: what every code generator checks of a method's code first.
//
// The script compiler makes well-formed lists, but a program read from a cache or built by
// hand may not be: a generator refuses a list whose instructions are cut off or whose jumps
// land between instructions, before it emits anything, so such a method stays in the
// interpreter (which reports the fault when it runs).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Vx::Script::Jit {

class ScriptJitCode {
public:
    // Every instruction complete and every jump target the start of an instruction or the end.
    static bool wellFormed(const std::vector<int32_t>& code);
    // One entry per index plus one for the end: 1 where a jump lands. For well-formed code.
    static std::vector<uint8_t> jumpTargets(const std::vector<int32_t>& code);
    // The most values the operand stack holds at once, for code whose instructions all have a
    // known, fixed effect on it (the direct compilers' set); nothing when some path reaches an
    // instruction with another depth than before, pops below empty or runs off the end of the code.
    static std::optional<int32_t> maxStackDepth(const std::vector<int32_t>& code);
    // The operand-stack effect of an instruction of the direct compilers' set: values popped
    // and pushed; false for any other instruction.
    static bool stackEffect(int32_t op, int32_t& pops, int32_t& pushes);
    // Whether the instruction at i is a jump to itself or to an earlier instruction: the
    // branches that generated code counts down the budget word at (as the interpreter counts
    // its steps). For well-formed code.
    static bool backwardJump(const std::vector<int32_t>& code, int32_t i);
    static bool anyBackwardJump(const std::vector<int32_t>& code);
    // The index after the instruction at i.
    static int32_t next(const std::vector<int32_t>& code, int32_t i);
};

}  // namespace Vx::Script::Jit
