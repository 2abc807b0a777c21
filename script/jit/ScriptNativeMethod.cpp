/*
 * Places emitted machine code in executable memory, runs it and keeps it in files. install makes a
 * method from raw bytes, and load ends in install after checking the header that saveBytes wrote.
 * Direct code is entered by run with integer arguments, template code by runTemplate with the
 * context, through which results and failures come back. The memory is held until free.
 */
#include "script/jit/ScriptNativeMethod.h"

#include <string>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Exception.h"
#include "script/jit/ScriptJitNative.h"
#include "script/vm/ScriptExecContext.h"

namespace Vx::Script::Jit {

// Answers null for empty code or when no executable memory is available, as on a host without a
// machine.
Ref<ScriptNativeMethod> ScriptNativeMethod::install(const std::vector<uint8_t>& code, int32_t paramCount,
                                                    bool returnsVoid) {
    if (code.empty()) return nullptr;
    auto n = static_cast<int64_t>(code.size());
    int64_t address = ScriptJitNative::allocExec(n);
    if (address == 0) return nullptr;
    for (int64_t i = 0; i < n; i++) ScriptJitNative::writeByte(address, i, code[static_cast<size_t>(i)]);
    // The flush must follow the last write and precede the first call, or a processor with
    // separate instruction and data caches could run stale bytes.
    ScriptJitNative::flushCaches(address, n);
    return make<ScriptNativeMethod>(address, n, paramCount, returnsVoid);
}

ScriptValue ScriptNativeMethod::run(const std::vector<ScriptValue>& args) {
    VX_FRAME();
    // Missing arguments are passed as 0, and those beyond paramCount are ignored.
    auto arg = [&](size_t i) -> int64_t { return i < args.size() ? args[i].asInt() : 0; };
    int64_t result = 0;
    switch (paramCount) {
    case 0: result = ScriptJitNative::callLong0(address); break;
    case 1: result = ScriptJitNative::callLong1(address, arg(0)); break;
    case 2: result = ScriptJitNative::callLong2(address, arg(0), arg(1)); break;
    case 3: result = ScriptJitNative::callLong3(address, arg(0), arg(1), arg(2)); break;
    default: result = ScriptJitNative::callLong4(address, arg(0), arg(1), arg(2), arg(3)); break;
    }
    if (returnsVoid) return ScriptValue::voidValue();
    // Only the low 32 bits count, whatever the upper half holds: 0xFFFFFFFF becomes -1.
    return ScriptValue::ofInt(static_cast<int32_t>(static_cast<uint32_t>(result)));
}

ScriptValue ScriptNativeMethod::runTemplate(ScriptExecContext& context) {
    VX_FRAME();
    {
        // The inner block ends the stretch before the exception is looked at, so the branches are
        // charged whether the method returns or raises.
        ScriptJitNative::NativeStretch stretch(context.runtime);
        ScriptJitNative::callLong1(address, ScriptJitNative::objectAddress(&context));
    }
    if (context.pendingException) VX_RAISE(context.pendingException);
    return context.returnValue;
}

void ScriptNativeMethod::free() {
    if (address == 0) return;
    ScriptJitNative::freeExec(address, size);
    // Zero makes a second free do nothing and keeps a later run from entering released memory.
    address = 0;
}

void ScriptNativeMethod::saveBytes(const std::vector<uint8_t>& code, int32_t paramCount, bool returnsVoid,
                                   const Ref<Lang::String>& path) {
    VX_FRAME();
    if (code.size() > maxFileCode)
        VX_FAIL(Lang::String::fromUtf8("script: " + std::to_string(code.size()) +
                                       " bytes of native code do not fit a native method file"));
    auto n = static_cast<int32_t>(code.size());
    auto bytes = Lang::Array<uint8_t>::create(n + 10);
    uint8_t* out = bytes->data();
    out[0] = MAGIC_0;
    out[1] = MAGIC_1;
    out[2] = MAGIC_2;
    out[3] = MAGIC_3;
    out[4] = static_cast<uint8_t>(VERSION);
    out[5] = static_cast<uint8_t>(ScriptJitNative::arch());
    out[6] = static_cast<uint8_t>(paramCount);
    out[7] = returnsVoid ? 1 : 0;
    // The length is stored high byte first: 700 becomes 2 and 188, which load joins as 2 * 256 +
    // 188.
    out[8] = static_cast<uint8_t>(n / 256);
    out[9] = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; i++) out[10 + i] = code[static_cast<size_t>(i)];
    IO::AtomicFileWriter::replaceContents(path, *bytes);
}

// A file that is absent, shorter than its ten-byte header, or of another format, version or
// processor gives null, not an exception.
Ref<ScriptNativeMethod> ScriptNativeMethod::load(const Ref<Lang::String>& path) {
    VX_FRAME();
    if (!make<IO::File>(path)->exists()) return nullptr;
    Ref<Lang::Array<uint8_t>> bytes = IO::readBytesFromFile(path);
    if (bytes->length() < 10) return nullptr;
    const uint8_t* in = bytes->data();
    if (in[0] != MAGIC_0 || in[1] != MAGIC_1 || in[2] != MAGIC_2 || in[3] != MAGIC_3) return nullptr;
    if (in[4] != VERSION) return nullptr;
    // A build that runs no generated code wrote its files with the id 0; they never load.
    int32_t arch = ScriptJitNative::arch();
    // The bytes are instructions for one processor, so the recorded id must match the current one
    // exactly.
    if (arch == ScriptJitNative::ARCH_NONE || in[5] != arch) return nullptr;
    int32_t paramCount = in[6];
    bool returnsVoid = in[7] != 0;
    int32_t length = in[8] * 256 + in[9];
    if (length == 0) return nullptr;
    std::vector<uint8_t> code;
    code.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; i++) code.push_back((*bytes)[10 + i]);
    return install(code, paramCount, returnsVoid);
}

}  // namespace Vx::Script::Jit
