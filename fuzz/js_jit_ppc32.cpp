// libFuzzer target: the JIT's PowerPC translation (mode PPC32) over mutated bytecode. The input
// is a header (parameter count, local count, parameter slots) and a code list of 32-bit integers
// folded mostly into the range of real op numbers and operands, with a constant pool of numbers,
// of the names the translation looks for and of a string. The scope binds "f" to a function of
// two parameters translated once at the start, so direct calls have a callee. The native layer
// is a host over plain memory that says it runs code, so a translation keeps its buffer: every
// byte written must fall inside a buffer the host handed out, and a kept translation must have
// written whole words inside it and recorded exactly one kind of result. A refusal or a
// translation is an ordinary outcome; a crash, a sanitizer report or a leak is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/ppc/JitPpc32LoopBudget.h"

namespace {

class CheckedMemory final : public Vx::Js::Jit::JitNativeHost {
public:
    int64_t allocExec(int64_t size) override {
        if (size <= 0) std::abort();
        auto* bytes = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
        auto h = static_cast<int64_t>(reinterpret_cast<intptr_t>(bytes));
        live[h] = size;
        return h;
    }
    void writeByte(int64_t h, int64_t offset, int32_t value) override {
        auto found = live.find(h);
        if (found == live.end() || offset < 0 || offset >= found->second) std::abort();
        reinterpret_cast<uint8_t*>(static_cast<intptr_t>(h))[offset] = static_cast<uint8_t>(value);
    }
    int32_t readByte(int64_t h, int64_t offset) override {
        auto found = live.find(h);
        if (found == live.end() || offset < 0 || offset >= found->second) std::abort();
        return reinterpret_cast<uint8_t*>(static_cast<intptr_t>(h))[offset];
    }
    void flushCaches(int64_t h, int64_t size) override {
        if (!live.count(h) || live[h] != size) std::abort();
    }
    void freeExec(int64_t h, int64_t) override {
        if (live.erase(h) != 1) std::abort();
        std::free(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
    }
    int64_t call(int64_t, const int32_t*, int32_t) override { std::abort(); }

    std::map<int64_t, int64_t> live;
};

// "f": return a - b, translated into memory that lasts the whole run.
struct Callee {
    CheckedMemory memory;
    Vx::Js::JsScope scope{nullptr};
    Vx::Js::JsFunction function{nullptr, &scope};

    Callee() {
        auto g = Vx::make<Vx::Js::JsCompiledFunction>();
        g->code = {131, 0, 1, 80};
        g->paramCount = g->localCount = 2;
        g->paramSlots = {0, 1};
        Vx::Js::Jit::JitNative::setHost(&memory);
        if (!Vx::Js::Jit::JitVm::tryCompile(*g, Vx::Js::Jit::JitMode::PPC32, nullptr)) std::abort();
        Vx::Js::Jit::JitNative::setHost(nullptr);
        function.compiled = g;
        scope.declare(Vx::Lang::String::fromUtf8("f"), Vx::Js::JsValue::fromFunction(&function));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    auto f = Vx::make<Vx::Js::JsCompiledFunction>();
    f->paramCount = static_cast<int8_t>(data[0]) % 8;
    f->localCount = static_cast<int8_t>(data[1]) % 19;
    for (int32_t p = 0; p < 8; p++) f->paramSlots.push_back(static_cast<int32_t>((data[2] + p) % 18) - 1);
    const double pool[] = {0, 1, -1, 2, 7, 100, 32767, 32768, -32769, 1.5, 2147483647.0, 2147483648.0, -2147483648.0, 1e300};
    for (double x : pool) f->constants.push_back(Vx::Js::JsValue::fromNumber(x));
    for (const char* name : {"f", "Math", "Date", "now", "length", "substring", "x", "y", "sqrt", "abs", "max", "random", "indexOf",
                             "charCodeAt", "s", "floor", "push", "pop", "splice"})
        f->constants.push_back(Vx::Js::JsValue::fromString(Vx::Lang::String::fromUtf8(name)));
    std::vector<int32_t> code((size - 4) / 4);
    if (!code.empty()) std::memcpy(code.data(), data + 4, code.size() * 4);
    for (int32_t& value : code) {
        uint32_t raw = static_cast<uint32_t>(value);
        if ((raw >> 24) != 0x7f && (raw >> 24) != 0x80) value = static_cast<int32_t>(raw % 240) - 2;
    }
    const auto ints = static_cast<int64_t>(code.size());
    f->code = std::move(code);
    f->jitTried = true;

    // Never destroyed: the callee's code and binding last until the process ends.
    static Callee* callee = new Callee;
    CheckedMemory host;
    Vx::Js::Jit::JitNative::setHost(&host);
    size_t listed = Vx::Js::Jit::JitVm::compiledFunctions.size();
    bool made = Vx::Js::Jit::JitVm::tryCompile(*f, Vx::Js::Jit::JitMode::PPC32, &callee->scope);
    Vx::Js::Jit::JitNative::setHost(nullptr);
    if (made) {
        // The kept buffer is the one the driver asked for, and it is the only one left.
        if (host.live.size() != 1 || !host.live.count(f->nativeCode)) std::abort();
        // The buffer holds 32 bytes a code value and 128 more, and the room the time limit's code
        // may take (the stop tests around calls, a stop exit).
        const int64_t room = Vx::Js::Jit::JitPpc32LoopBudget(*f).extraBytes();
        if (f->nativeSize != ints * 32 + 128 + room || f->long64 + f->returnsObject + f->returnsDouble != 1) std::abort();
        Vx::Js::Jit::JitVm::compiledFunctions.resize(listed);
        host.freeExec(f->nativeCode, f->nativeSize);
    } else if (!host.live.empty() || f->nativeCode != 0 || f->long64 || f->returnsObject || f->returnsDouble) {
        std::abort();
    }
    return 0;
}
