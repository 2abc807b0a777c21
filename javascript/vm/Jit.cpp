/*
 * Declines to make native code: a compile request is counted and refused, and the call thunks
 * return zero or null without looking at their arguments. The count of requests is shared by the
 * whole process, while the interpreter kept for the helpers belongs to one thread, so it has to be
 * set on the thread that reads it.
 */
#include "javascript/vm/Jit.h"

#include <atomic>

namespace Vx::Js::Jit {

namespace {
// Relaxed order is enough: only the total matters, and no other data is published through it.
std::atomic<int64_t> attempts{0};
thread_local JsInterpreter* helperInterpreter = nullptr;
}  // namespace

bool JitVm::tryCompile(JsCompiledFunction&, int32_t mode, JsScope*) {
    // Left before the count, so attemptCount tells only of requests in a real mode.
    if (mode == JitMode::NONE) return false;
    attempts.fetch_add(1, std::memory_order_relaxed);
    return false;
}

int64_t JitVm::attemptCount() noexcept { return attempts.load(std::memory_order_relaxed); }

Ref<Lang::String> JitVm::printJitStats() {
    // No back end records a compiled function here.
    return VX_STR("=== JIT stats: 0 function(s) compiled ===\n");
}

int32_t JitNative::callNoArgs(int64_t) { return 0; }
int32_t JitNative::callInt1(int64_t, int32_t) { return 0; }
int32_t JitNative::callInt2(int64_t, int32_t, int32_t) { return 0; }
int32_t JitNative::callInt3(int64_t, int32_t, int32_t, int32_t) { return 0; }
int32_t JitNative::callInt4(int64_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t JitNative::callInt5(int64_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t JitNative::callInt6(int64_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int64_t JitNative::callLong(int64_t, const int32_t*, int32_t) { return 0; }
double JitNative::callDouble(int64_t, const int32_t*, int32_t) { return 0.0; }
void* JitNative::callPtr(int64_t, const int32_t*, int32_t) { return nullptr; }
JsValue JitNative::wrapJitObject(void*) { return JsValue::fromNull(); }

void JitHelpers::setInterp(JsInterpreter* interpreter) noexcept { helperInterpreter = interpreter; }
JsInterpreter* JitHelpers::interp() noexcept { return helperInterpreter; }

}  // namespace Vx::Js::Jit
