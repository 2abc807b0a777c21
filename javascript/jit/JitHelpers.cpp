#include "javascript/jit/JitHelpers.h"

namespace Vx::Js::Jit {

namespace {
// Per thread: each runtime runs on one thread at a time and sets it before every native entry.
thread_local JsInterpreter* helperInterpreter = nullptr;
}  // namespace

void JitHelpers::setInterp(JsInterpreter* interpreter) noexcept { helperInterpreter = interpreter; }
JsInterpreter* JitHelpers::interp() noexcept { return helperInterpreter; }

}  // namespace Vx::Js::Jit
