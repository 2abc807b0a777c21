// Vx::Js::Jit::JitVm: the door of the JIT and the state its translators share.
//
// tryCompile chooses the translator by the mode: NONE declines, PPC32 goes to the PowerPC back
// end (JitVmPpc32, in ppc/), LONG64 has no back end in this build yet and declines, ARM64 checks
// and declines, every other value (INT32 and
// unknown values) takes the 32-bit integer translation. A refusal answers false and leaves the
// function to the bytecode machine. A fault inside a translation (a failed allocation, a list
// read past its end) also answers false: a translation never ends the script's call.
//
// The statics are process-wide. Every translation and every reading of the list of translated
// functions holds one lock, so runtimes on different threads (the extension web server's
// handlers) may reach the JIT at the same time.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/jit/JitMode.h"

namespace Vx::Js {
class JsCompiledFunction;
class JsScope;
}  // namespace Vx::Js

namespace Vx::Js::Jit {

class JitEmitter;

class JitVm {
public:
    static constexpr int32_t maxCodeInts = 192;
    static constexpr int32_t maxInt32Locals = 6;
    static constexpr int32_t maxLong64Locals = 16;

    static bool tryCompile(JsCompiledFunction& compiled, int32_t mode, JsScope* scope);
    static bool tryCompile(JsCompiledFunction* compiled, int32_t mode, JsScope* scope) {
        return compiled && tryCompile(*compiled, mode, scope);
    }
    static constexpr int32_t regForSlot(int32_t slot) noexcept { return slot + 2; }

    // The 32-bit integer mode (its own file under m68k/).
    static bool preflight(const JsCompiledFunction& compiled);
    static bool tryCompileInt32(JsCompiledFunction& compiled, JsScope* scope);
    static int32_t tryEmitInt32Call(JitEmitter& emitter, const JsCompiledFunction& compiled, JsScope* scope, int32_t pc);
    // The 64-bit value mode is not built yet: it declines every function.
    static bool tryCompileLong64(JsCompiledFunction& compiled, JsScope* scope);

    // Labels and pending branches of one translation.
    static void recordPendingBranch(std::vector<int32_t>& targets, std::vector<int64_t>& positions, int32_t target,
                                    int64_t position);
    static int64_t findNativeAddr(const std::vector<int32_t>& labelPcs, const std::vector<int64_t>& labelOffsets,
                                  int32_t pc);

    // Small register emitters shared by the translators.
    static void emitDtoD(JitEmitter& emitter, int32_t src, int32_t dst);
    static void emitSubqOne(JitEmitter& emitter, int32_t reg);
    static void emitMoveImmToD(JitEmitter& emitter, int32_t reg, int32_t value);

    // "=== JIT stats: N function(s) compiled ===" and a line per translated function.
    static Ref<Lang::String> printJitStats();
    // Functions offered to a translator in this process so far.
    static int64_t attemptCount() noexcept;

    // Every function recorded as translated, in order (INT32 translations only on a host that
    // runs the code; PPC32 translations always, with the size of the code they made).
    static std::vector<Ref<JsCompiledFunction>> compiledFunctions;
    static bool dumpStarted;
    static bool long64UsesDouble;
    static bool entryLogOff;
    static int64_t lastCodeBase;
    static int64_t lastCodeSize;
    static std::vector<int32_t> lastVariableMarks;
    static int32_t nextFunctionNumber;

    JitVm() = delete;
};

// The arm64 entry: checks and always declines; no arm64 code is made.
class JitVmArm64 {
public:
    static constexpr int32_t maxLocals = 16;
    static constexpr int32_t codeBufferSize = 4096;
    static constexpr int32_t regs[5] = {19, 28, 29, 30, 16};
    static bool tryCompile(JsCompiledFunction* compiled, int32_t mode, JsScope* scope);
    static bool tryCompileLong64(JsCompiledFunction* compiled);
    JitVmArm64() = delete;
};

}  // namespace Vx::Js::Jit
