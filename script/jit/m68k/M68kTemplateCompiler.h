// Vx::Script::Jit::M68kTemplateCompiler: 68020 template code for a script method.
//
// Like the arm64 template compiler it runs every instruction through the op executor and does
// the control flow natively; besides, it keeps Int values on the machine stack ("pending":
// part of the script's value stack not yet on the context's) and Int locals in the native
// frame, so Int constants, locals, add/subtract/multiply/negate, a compare that feeds a
// conditional jump and a store of an Int into a field of `this` take no executor call.
//
// Generated code must give the interpreter's answer. So a local gets a native slot only when
// it can never hold anything but an Int (not a parameter, which a caller may pass as null, and
// every store of it fed by an instruction that always makes an Int); reads of Int fields stay
// with the executor (an unset field is null, which a native Int cannot be); and only fields of
// `this` in instance methods are written natively.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "script/jit/m68k/M68kEmitter.h"
#include "script/program/ScriptMethodInfo.h"

namespace Vx::Script::Jit {

class M68kTemplateCompiler {
public:
    static std::optional<std::vector<uint8_t>> compile(const ScriptMethodInfo& method);
    static void materializeThis(M68kEmitter& emitter, int32_t execOpAddress, std::vector<int32_t>& exitSites);
    static void flush(M68kEmitter& emitter, int32_t count, int32_t pushIntAddress);
    static int32_t intCond(int32_t op) noexcept;
    // Which locals get a native slot (-1: none), as compile hands them out.
    static std::vector<int32_t> nativeSlots(const ScriptMethodInfo& method, bool intPaths);
};

}  // namespace Vx::Script::Jit
