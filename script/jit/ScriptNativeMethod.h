// Vx::Script::Jit::ScriptNativeMethod: one piece of installed machine code, and the native
// method file that carries the code of one method.
//
// Template code is entered with the address of an execution context and tells its outcome
// through the context; directly compiled code takes Int arguments and answers an Int. The file
// is "VXSN", version 2, the architecture id of the build that wrote it, the parameter count,
// the void flag, a 16-bit big-endian length and the code bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/String.h"
#include "script/program/ScriptValue.h"

namespace Vx::Script {
class ScriptExecContext;
}

namespace Vx::Script::Jit {

class ScriptNativeMethod : public Lang::Object {
    VX_OBJECT(ScriptNativeMethod, "Vx.Script.Jit.ScriptNativeMethod", Lang::Object)
public:
    static constexpr uint8_t MAGIC_0 = 'V';
    static constexpr uint8_t MAGIC_1 = 'X';
    static constexpr uint8_t MAGIC_2 = 'S';
    static constexpr uint8_t MAGIC_3 = 'N';
    static constexpr int32_t VERSION = 2;
    // The length field holds 16 bits.
    static constexpr size_t maxFileCode = 65535;

    ScriptNativeMethod(int64_t address, int64_t size, int32_t paramCount, bool returnsVoid) noexcept
        : address(address), size(size), paramCount(paramCount), returnsVoid(returnsVoid) {}

    // Null when no executable memory can be had (always, on a processor the build cannot run).
    static Ref<ScriptNativeMethod> install(const std::vector<uint8_t>& code, int32_t paramCount, bool returnsVoid);
    ScriptValue run(const std::vector<ScriptValue>& args);
    ScriptValue runTemplate(ScriptExecContext& context);
    void free();

    // Raises when the code does not fit the file's length field or the file cannot be written.
    static void saveBytes(const std::vector<uint8_t>& code, int32_t paramCount, bool returnsVoid,
                          const Ref<Lang::String>& path);
    // Null for a missing, short or foreign file and for one without code.
    static Ref<ScriptNativeMethod> load(const Ref<Lang::String>& path);

    int64_t address;
    int64_t size;
    int32_t paramCount;
    bool returnsVoid;
};

}  // namespace Vx::Script::Jit
