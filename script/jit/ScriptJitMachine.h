// Vx::Script::Jit::ScriptJitMachine: a processor that runs generated code in place of the host.
//
// The code generators make code for processors this build does not run on (linux-x64 runs
// none of them). The native layer answers "not executable" there, unless a machine is put in
// its place: the tests put an emulated arm64, 68020 or PowerPC here, which owns the memory the
// code lives in, enters it with the platform's calling convention and serves the C shims from
// a page of its own. Nothing outside the tests and the test build of the vxs driver sets one.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Script::Jit {

// The C shims through which generated code calls back into the runtime: eleven into the op
// executor and the check that generated code calls when its budget of backward branches is spent.
enum class ScriptJitShim : int32_t {
    ExecOp,
    PopBool,
    StoreRet,
    PushInt,
    LoadLocalInt,
    StoreLocalInt,
    PopInt,
    GetFieldInt,
    SetFieldInt,
    ThisFieldInt,
    SetThisFieldInt,
    CheckBranches,
};
inline constexpr int32_t scriptJitShimCount = 12;

class ScriptJitMachine {
public:
    virtual ~ScriptJitMachine() = default;
    virtual int32_t arch() = 0;
    virtual int64_t allocExec(int64_t size) = 0;
    virtual void writeByte(int64_t address, int64_t offset, int32_t value) = 0;
    virtual int32_t readByte(int64_t address, int64_t offset) = 0;
    virtual void flushCaches(int64_t address, int64_t size) = 0;
    virtual void freeExec(int64_t address, int64_t size) = 0;
    // Enters the code at fn with count (0 to 4) arguments and answers its result.
    virtual int64_t callLong(int64_t fn, const int64_t* args, int32_t count) = 0;
    // A handle the machine's code can hold (32 bits on the 68020 and PowerPC) and the shims
    // map back to the object.
    virtual int64_t objectAddress(const Lang::Object* object) = 0;
    virtual int64_t shimAddress(ScriptJitShim shim) = 0;
    // A 32-bit word, in memory the machine's code reads and writes, that generated code counts
    // its backward branches down in.
    virtual int64_t budgetAddress() = 0;
    // Whether code can be entered now; false past the nesting the machine can hold, and the
    // runtime then runs the call in the interpreter.
    virtual bool canEnter() = 0;
};

}  // namespace Vx::Script::Jit
