/*
 * Takes requests to translate bytecode functions into native code and routes each to the
 * translator for its mode, turning a thrown failure into a plain refusal. Two locks divide the
 * state: one covers translations and the list of translated functions, the other a table that maps
 * each code address to its function, mode and stop word. Translators note their code in that
 * table, and later queries read it back by function. Cleanup moves unheld functions out of the
 * list under the first lock, then forgets and frees their code after releasing it.
 */
#include "javascript/jit/JitVm.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "foundation/lang/Exception.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/ppc/JitVmPpc32.h"

namespace Vx::Js::Jit {

std::vector<Ref<JsCompiledFunction>> JitVm::compiledFunctions;
bool JitVm::dumpStarted = false;
bool JitVm::long64UsesDouble = false;
bool JitVm::entryLogOff = false;
int64_t JitVm::lastCodeBase = 0;
int64_t JitVm::lastCodeSize = 0;
// Holds pairs of byte offset and length, which captureEmit reads two at a time: the pair 10, 4
// zeroes bytes 10 to 13 of its copy.
std::vector<int32_t> JitVm::lastVariableMarks;
// The dump prints this value less one, so it must already be advanced when a record is written.
int32_t JitVm::nextFunctionNumber = 1;

namespace {

// The mutex is not recursive: a translator running under it must not call back into tryCompile,
// printJitStats or dropUnheldTranslations on the same thread.
std::mutex& jitLock() {
    static std::mutex lock;
    return lock;
}

std::atomic<int64_t> attempts{0};

// The native code of the translations: the function each was made for (only compared, never
// read), the mode that made it and its stop word. Its own lock: translations note their code
// under the JIT's lock, hosts forget theirs when they go.
struct NativeCode {
    const JsCompiledFunction* fn;
    int32_t mode;
    int64_t stopWord;
};

struct NativeCodeTable {
    std::mutex lock;
    std::unordered_map<int64_t, NativeCode> made;

    // The caller must hold the lock, and the pointer is good only while it does, so the queries
    // copy the field they need before returning. An entry at the same address noted for a
    // different function counts as absent.
    const NativeCode* of(const JsCompiledFunction& fn) const {
        auto found = made.find(fn.nativeCode);
        return found == made.end() || found->second.fn != &fn ? nullptr : &found->second;
    }
};

NativeCodeTable& nativeCode() {
    static NativeCodeTable table;
    return table;
}

bool dispatch(JsCompiledFunction& compiled, int32_t mode, JsScope* scope) {
    if (mode == JitMode::NONE) return false;
    if (mode == JitMode::PPC32) return JitVmPpc32::tryCompile(&compiled, mode, scope);
    if (mode == JitMode::ARM64) return JitVmArm64::tryCompile(&compiled, mode, scope);
    if (mode == JitMode::LONG64) return JitVm::tryCompileLong64(compiled, scope);
    return JitVm::tryCompileInt32(compiled, scope);
}

}  // namespace

bool JitVm::tryCompile(JsCompiledFunction& compiled, int32_t mode, JsScope* scope) {
    if (mode == JitMode::NONE) return false;
    // Counted before the lock is taken, so attempts that are later refused or still waiting are
    // included.
    attempts.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(jitLock());
    try {
        return dispatch(compiled, mode, scope);
    } catch (RaisedBase&) {
        // The function stays in the bytecode machine; the script's call goes on there.
        compiled.nativeCode = 0;
        compiled.nativeSize = 0;
        return false;
    } catch (std::exception&) {
        compiled.nativeCode = 0;
        compiled.nativeSize = 0;
        return false;
    }
}

// The function's nativeCode must be set before this call, since it is the key. Noting the same
// address again replaces the earlier entry.
void JitVm::noteNativeCode(const JsCompiledFunction& fn, int32_t mode, int64_t stopWord) {
    NativeCodeTable& table = nativeCode();
    std::lock_guard<std::mutex> hold(table.lock);
    table.made[fn.nativeCode] = {&fn, mode, stopWord};
}

int32_t JitVm::nativeCodeMode(const JsCompiledFunction& fn) {
    NativeCodeTable& table = nativeCode();
    std::lock_guard<std::mutex> hold(table.lock);
    const NativeCode* code = table.of(fn);
    return code ? code->mode : JitMode::NONE;
}

int64_t JitVm::stopWord(const JsCompiledFunction& fn) {
    NativeCodeTable& table = nativeCode();
    std::lock_guard<std::mutex> hold(table.lock);
    const NativeCode* code = table.of(fn);
    return code ? code->stopWord : 0;
}

void JitVm::forgetNativeCode(int64_t handle) {
    NativeCodeTable& table = nativeCode();
    std::lock_guard<std::mutex> hold(table.lock);
    table.made.erase(handle);
}

// Works in two phases so that freeing code and destroying records do not hold up translations on
// other threads.
void JitVm::dropUnheldTranslations() {
    std::vector<Ref<JsCompiledFunction>> gone;
    {
        std::lock_guard<std::mutex> hold(jitLock());
        size_t kept = 0;
        for (Ref<JsCompiledFunction>& f : compiledFunctions) {
            // A count of 1 means the list's own reference is the last one. With A, B and C listed
            // and only B unheld, B moves to gone, C moves to slot 1 and the list shrinks to 2.
            if (f->vxRefCount() == 1) gone.push_back(std::move(f));
            else compiledFunctions[kept++] = std::move(f);
        }
        compiledFunctions.resize(kept);
    }
    for (const Ref<JsCompiledFunction>& f : gone) {
        if (f->nativeCode == 0) continue;
        // The entry goes before the memory does: a freed address could be reused by a new
        // translation, whose fresh entry a late erase would remove.
        forgetNativeCode(f->nativeCode);
        JitNative::freeExec(f->nativeCode, f->nativeSize);
        if (f->nativeData != 0) JitNative::freeData(f->nativeData, f->nativeDataSize);
        f->nativeCode = 0;
        f->nativeSize = 0;
        f->nativeData = 0;
        f->nativeDataSize = 0;
    }
    // The records themselves go here, outside the lock.
}

int64_t JitVm::attemptCount() noexcept { return attempts.load(std::memory_order_relaxed); }

Ref<Lang::String> JitVm::printJitStats() {
    std::lock_guard<std::mutex> hold(jitLock());
    std::string text = "=== JIT stats: " + std::to_string(compiledFunctions.size()) + " function(s) compiled ===\n";
    for (const Ref<JsCompiledFunction>& f : compiledFunctions) {
        text += "  ";
        if (f->name && f->name->byteLength() > 0) text.append(f->name->bytes(), static_cast<size_t>(f->name->byteLength()));
        else text += "<anon>";
        text += f->long64 ? "  mode=LONG64" : "  mode=INT32";
        text += "  runs=" + std::to_string(f->callCount);
        text += "  size=" + std::to_string(f->nativeSize) + "b\n";
    }
    return Lang::String::fromUtf8(text);
}

// The result of the check is dropped, so the answer is false for every input and the function
// stays in bytecode.
bool JitVmArm64::tryCompile(JsCompiledFunction* compiled, int32_t mode, JsScope*) {
    if (!compiled || mode == JitMode::NONE) return false;
    tryCompileLong64(compiled);
    return false;
}

bool JitVmArm64::tryCompileLong64(JsCompiledFunction* compiled) {
    if (!compiled) return false;
    if (compiled->paramCount < 0 || compiled->paramCount > 6) return false;
    if (compiled->localCount > maxLocals) return false;
    (void)compiled->code.size();
    return false;
}

}  // namespace Vx::Js::Jit
