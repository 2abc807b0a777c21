// Vx::Js::Jit::JitHelpers: the routines generated code calls back into the engine through, and
// the interpreter they act on (set by the bytecode machine before it enters native code).
#pragma once

namespace Vx::Js {
class JsInterpreter;
}

namespace Vx::Js::Jit {

class JitHelpers {
public:
    static void setInterp(JsInterpreter* interpreter) noexcept;
    static JsInterpreter* interp() noexcept;
    JitHelpers() = delete;
};

}  // namespace Vx::Js::Jit
