// Vx::Js::Jit: what the bytecode machine uses of the native-code tier.
//
// This build has no native back end: JitVm::tryCompile declines every function (no native
// code is ever made, so nativeCode stays 0), and the call thunks, which would enter native
// code through its handle, are never reached; they return 0 or a null reference.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {
class JsCompiledFunction;
class JsInterpreter;
class JsScope;
}  // namespace Vx::Js

namespace Vx::Js::Jit {

struct JitMode {
    static constexpr int32_t NONE = 0;
    static constexpr int32_t INT32 = 1;
    static constexpr int32_t LONG64 = 2;
    static constexpr int32_t PPC32 = 3;
    static constexpr int32_t ARM64 = 4;
    JitMode() = delete;
};

class JitVm {
public:
    // The one attempt to translate a compiled function in the mode. NONE gives false; every
    // other mode has no back end here and declines (false). Calls are counted for the
    // statistics and for tests of the tiering.
    static bool tryCompile(JsCompiledFunction& compiled, int32_t mode, JsScope* scope);
    // Attempts made in this process so far.
    static int64_t attemptCount() noexcept;
    // "=== JIT stats: N function(s) compiled ===" and a line per function the JIT compiled in
    // this process; without a back end the list stays empty.
    static Ref<Lang::String> printJitStats();
    JitVm() = delete;
};

class JitNative {
public:
    static int32_t callNoArgs(int64_t code);
    static int32_t callInt1(int64_t code, int32_t a);
    static int32_t callInt2(int64_t code, int32_t a, int32_t b);
    static int32_t callInt3(int64_t code, int32_t a, int32_t b, int32_t c);
    static int32_t callInt4(int64_t code, int32_t a, int32_t b, int32_t c, int32_t d);
    static int32_t callInt5(int64_t code, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    static int32_t callInt6(int64_t code, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
    static int64_t callLong(int64_t code, const int32_t* args, int32_t count);
    static double callDouble(int64_t code, const int32_t* args, int32_t count);
    static void* callPtr(int64_t code, const int32_t* args, int32_t count);
    static int64_t rawRef(const void* object) noexcept { return static_cast<int64_t>(reinterpret_cast<intptr_t>(object)); }
    static JsValue wrapJitObject(void* raw);
    JitNative() = delete;
};

class JitHelpers {
public:
    static void setInterp(JsInterpreter* interpreter) noexcept;
    static JsInterpreter* interp() noexcept;
    JitHelpers() = delete;
};

}  // namespace Vx::Js::Jit
