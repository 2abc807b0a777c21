// Vx::Script::Jit::ScriptJitNative: the native layer under the code generators.
//
// The architecture id of the running build, executable memory, calls into generated code, the
// raw address of an object and the entry addresses of the C shims through which generated code
// calls the op executor. This build runs on linux-x64, for which no code generator exists: it
// answers ARCH_NONE, no memory is ever made executable and no machine code is ever entered, so
// every method runs in the interpreter. A ScriptJitMachine put in place with useMachine (the
// tests' emulator) answers for the processor it emulates instead.
#pragma once

#include <cstdint>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Object.h"
#include "script/jit/ScriptJitMachine.h"

namespace Vx::Script {
class ScriptExecContext;
class ScriptRuntime;
}

namespace Vx::Script::Jit {

class ScriptJitNative : public Lang::Object {
    VX_OBJECT(ScriptJitNative, "Vx.Script.Jit.ScriptJitNative", Lang::Object)
public:
    static constexpr int32_t ARCH_NONE = 0;
    static constexpr int32_t ARCH_ARM64 = 1;
    static constexpr int32_t ARCH_M68K = 2;
    static constexpr int32_t ARCH_PPC32 = 3;

    ScriptJitNative() = delete;

    static int32_t arch();
    static bool isExecutable();
    static int64_t allocExec(int64_t size);
    static void writeByte(int64_t address, int64_t offset, int32_t value);
    static int32_t readByte(int64_t address, int64_t offset);
    static void flushCaches(int64_t address, int64_t size);
    static void freeExec(int64_t address, int64_t size);
    static int64_t callLong0(int64_t fn);
    static int64_t callLong1(int64_t fn, int64_t a0);
    static int64_t callLong2(int64_t fn, int64_t a0, int64_t a1);
    static int64_t callLong3(int64_t fn, int64_t a0, int64_t a1, int64_t a2);
    static int64_t callLong4(int64_t fn, int64_t a0, int64_t a1, int64_t a2, int64_t a3);
    static int64_t objectAddress(const Lang::Object* object);
    // Whether code can be entered now (always, on a processor that runs it).
    static bool canEnter();

    static int64_t execOpAddr() { return shimAddress(ScriptJitShim::ExecOp); }
    static int64_t popBoolAddr() { return shimAddress(ScriptJitShim::PopBool); }
    static int64_t storeRetAddr() { return shimAddress(ScriptJitShim::StoreRet); }
    static int64_t pushIntAddr() { return shimAddress(ScriptJitShim::PushInt); }
    static int64_t loadLocalIntAddr() { return shimAddress(ScriptJitShim::LoadLocalInt); }
    static int64_t storeLocalIntAddr() { return shimAddress(ScriptJitShim::StoreLocalInt); }
    static int64_t popIntAddr() { return shimAddress(ScriptJitShim::PopInt); }
    static int64_t getFieldIntAddr() { return shimAddress(ScriptJitShim::GetFieldInt); }
    static int64_t setFieldIntAddr() { return shimAddress(ScriptJitShim::SetFieldInt); }
    static int64_t thisFieldIntAddr() { return shimAddress(ScriptJitShim::ThisFieldInt); }
    static int64_t setThisFieldIntAddr() { return shimAddress(ScriptJitShim::SetThisFieldInt); }
    static int64_t checkBranchesAddr() { return shimAddress(ScriptJitShim::CheckBranches); }
    static int64_t shimAddress(ScriptJitShim shim);

    // Loops in generated code meet the runtime's limits: every backward branch counts down the
    // budget word (one for the process, as the code holds its address, so generated code runs
    // on one thread at a time); when the count is no longer positive the code calls the
    // checkbranches shim with its context (direct code, which has none, with 0). The check
    // counts the branches the word was given as the runtime's steps (time limit and step
    // budget) and answers the next count, which the code stores in the word, or 0 when the
    // script is stopped: the failure is then in the context's pendingException (for direct
    // code, in the DirectRun in progress) and the code leaves as after a failed instruction.
    static int64_t budgetAddr();
    static int32_t checkBranches(ScriptExecContext* context) noexcept;
    // While generated code runs, the word is the runtime's countdown; while the runtime runs
    // (a script call the code makes, an operation it hands over), the runtime's own is. Each
    // passage hands the count over, so that the code's branches and the calls between them are
    // counted down in one sequence and a limit stops the code at the very step the interpreter
    // stops: giveBudget when code is entered or resumes, takeBudget when it is left.
    static void giveBudget(ScriptRuntime& runtime) noexcept;
    static void takeBudget(ScriptRuntime& runtime) noexcept;
    // The code of a runtime runs while one lives: given the count on entry, taken on every way out.
    struct NativeStretch {
        explicit NativeStretch(ScriptRuntime& runtime) noexcept : runtime(runtime) { giveBudget(runtime); }
        ~NativeStretch() { takeBudget(runtime); }
        NativeStretch(const NativeStretch&) = delete;
        NativeStretch& operator=(const NativeStretch&) = delete;
        ScriptRuntime& runtime;
    };
    // The runtime runs an operation for the code while one lives: the count taken first, given
    // back after.
    struct RuntimeStretch {
        explicit RuntimeStretch(ScriptRuntime& runtime) noexcept : runtime(runtime) { takeBudget(runtime); }
        ~RuntimeStretch() { giveBudget(runtime); }
        RuntimeStretch(const RuntimeStretch&) = delete;
        RuntimeStretch& operator=(const RuntimeStretch&) = delete;
        ScriptRuntime& runtime;
    };
    // Directly compiled code of a runtime in progress: what its check stops, it keeps here.
    struct DirectRun {
        explicit DirectRun(ScriptRuntime& runtime);
        ~DirectRun();
        DirectRun(const DirectRun&) = delete;
        DirectRun& operator=(const DirectRun&) = delete;
        ScriptRuntime& runtime;
        DirectRun* outer;
        Ref<Lang::Exception> failure;
    };
    // The count a check answers when no runtime stands behind the code (direct code run alone).
    static constexpr int32_t unlimitedBranches = 1 << 30;

    // How many 32-bit arguments a shim takes after the context, and whether it answers a value.
    static int32_t shimArgumentCount(ScriptJitShim shim) noexcept;
    static bool shimHasResult(ScriptJitShim shim) noexcept;
    // Runs the shim on the context with its arguments, as generated code calls it; never raises.
    static int32_t callShim(ScriptJitShim shim, ScriptExecContext* context, const int32_t* args) noexcept;

    // Puts a machine in the place of the host processor (null: the host again). The machine
    // stays the caller's and must outlive its use.
    static void useMachine(ScriptJitMachine* machine) noexcept;
    static ScriptJitMachine* machine() noexcept;
};

}  // namespace Vx::Script::Jit
