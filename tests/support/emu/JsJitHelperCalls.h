// VxTest::Emu::JsJitHandles, callJitHelperOnM68k and callJitHelperOnPpc32: the helper routines of
// the JavaScript JIT behind the helper ids on the emulated 68020 and PowerPC, for tests only.
//
// Generated code calls a helper at its id; the machine traps the id and the call lands here. On
// the 68020 ("jsr (a0)") the arguments lie above the return address as the translators push them
// (the first lowest; a reference takes 4 bytes, a number 8 with its high word first) and the
// result goes to d0 (a reference, or a number's high word) and d1 (a number's low word). On the
// PowerPC (bctrl through CTR) the arguments are in r3 upward, a reference in the next register, a
// number in the next pair that begins at an odd register (high word first), and the result goes
// to r3 and r4 the same way. The routine of JitHelpers runs on the host. References are 32-bit
// handles into a table that also keeps the values it holds visible to the collector; the strings
// of the constant pools the host was told of also pass as the low 32 bits of their addresses,
// which is how generated code embeds them. A word that is not a handle of the kind a routine
// takes reads as null, so the routine's own rule for a null reference applies. An exception of a
// routine ends the run and is kept for the caller of the native code to raise again.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/util/Math.h"
#include "javascript/jit/JitHelpers.h"
#include "javascript/jit/JitNative.h"
#include "javascript/runtime/JsTracer.h"
#include "tests/support/emu/EmulatedMachine.h"

#include <unicorn/unicorn.h>

namespace VxTest::Emu {

class JsJitHandles final : public Vx::Js::JsRootSource {
public:
    static constexpr uint32_t base = 0x60000000;
    static constexpr uint32_t stride = 16;

    // A value is boxed afresh; the undefined value (no object) is the null reference.
    uint32_t ofValue(const Vx::Js::JsValue& value) {
        if (value.isUndefined()) return 0;
        return add(Entry{'v', value, nullptr, nullptr});
    }
    // One handle per string object.
    uint32_t ofString(const Vx::Ref<Vx::Lang::String>& string) {
        if (!string) return 0;
        auto found = strings_.find(string.get());
        if (found != strings_.end()) return found->second;
        uint32_t h = add(Entry{'s', Vx::Js::JsValue(), string, nullptr});
        strings_[string.get()] = h;
        return h;
    }
    uint32_t ofList(const Vx::Ref<Vx::Js::Jit::JitArgumentList>& list) {
        if (!list) return 0;
        return add(Entry{'l', Vx::Js::JsValue(), nullptr, list});
    }

    const Vx::Js::JsValue* value(uint32_t h) const {
        const Entry* e = find(h, 'v');
        return e ? &e->value : nullptr;
    }
    Vx::Ref<Vx::Lang::String> string(uint32_t h) const {
        const Entry* e = find(h, 's');
        if (e) return e->string;
        auto raw = raw_.find(h);
        return raw != raw_.end() ? raw->second : nullptr;
    }
    // Translated code holds the strings of its constants (names, string constants) as the low 32
    // bits of their raw references: those words read as the strings too.
    void knowRaw(const Vx::Ref<Vx::Lang::String>& string) {
        if (string) raw_[static_cast<uint32_t>(Vx::Js::Jit::JitNative::rawRef(string.get()))] = string;
    }
    Vx::Js::Jit::JitArgumentList* list(uint32_t h) const {
        const Entry* e = find(h, 'l');
        return e ? e->list.get() : nullptr;
    }

    void traceRoots(Vx::Js::JsTracer& tracer) override {
        for (const Entry& e : entries_) {
            if (e.kind == 'v') tracer.mark(e.value);
            if (e.kind == 'l') {
                for (int32_t i = 0; i < e.list->getSize(); i++) tracer.mark(e.list->get(i));
            }
        }
    }
    void clear() {
        entries_.clear();
        strings_.clear();
    }
    size_t size() const noexcept { return entries_.size(); }

private:
    struct Entry {
        char kind;
        Vx::Js::JsValue value;
        Vx::Ref<Vx::Lang::String> string;
        Vx::Ref<Vx::Js::Jit::JitArgumentList> list;
    };
    uint32_t add(Entry entry) {
        entries_.push_back(std::move(entry));
        return base + stride * static_cast<uint32_t>(entries_.size() - 1);
    }
    const Entry* find(uint32_t h, char kind) const {
        if (h < base || (h - base) % stride != 0) return nullptr;
        size_t index = (h - base) / stride;
        if (index >= entries_.size() || entries_[index].kind != kind) return nullptr;
        return &entries_[index];
    }
    // A deque keeps the values where they are while a nested call adds more.
    std::deque<Entry> entries_;
    std::unordered_map<const void*, uint32_t> strings_;
    std::unordered_map<uint32_t, Vx::Ref<Vx::Lang::String>> raw_;
};

namespace JsJitHelperCallsDetail {

using Vx::Js::JsValue;
using Vx::Js::Jit::JitHelper;
using Vx::Js::Jit::JitHelpers;

// The arguments of one call, read before the routine runs.
struct Frame {
    const JsJitHandles& handles;
    std::vector<uint32_t> words;
    std::vector<int64_t> numbers;
    std::vector<size_t> at;
    const JsValue* v(size_t i) const { return handles.value(words[at[i]]); }
    Vx::Ref<Vx::Lang::String> s(size_t i) const { return handles.string(words[at[i]]); }
    Vx::Js::Jit::JitArgumentList* l(size_t i) const { return handles.list(words[at[i]]); }
    int64_t n(size_t i) const { return numbers[at[i]]; }
};

// What a routine gives back: nothing, a number, a value or a list.
struct Result {
    char kind = '-';
    int64_t number = 0;
    JsValue value;
    Vx::Ref<Vx::Js::Jit::JitArgumentList> list;
    static Result none() { return {}; }
    static Result of(int64_t n) { return {'n', n, JsValue(), nullptr}; }
    static Result of(JsValue v) { return {'v', 0, std::move(v), nullptr}; }
    static Result of(Vx::Ref<Vx::Js::Jit::JitArgumentList> l) { return {'l', 0, JsValue(), std::move(l)}; }
};

struct Routine {
    // One letter per argument in call order: v value, s string, l list (4 bytes), n number (8).
    const char* arguments = nullptr;
    Result (*call)(const Frame&) = nullptr;
};

using H = JitHelpers;
using F = const Frame&;

inline const std::unordered_map<int32_t, Routine>& routines() {
    static const std::unordered_map<int32_t, Routine> table = {
        {int32_t(JitHelper::NewObjectEmpty), {"", [](F) { return Result::of(H::newObjectEmpty()); }}},
        {int32_t(JitHelper::NewObject1Num), {"sn", [](F f) { return Result::of(H::newObject1Num(f.s(0), f.n(1))); }}},
        {int32_t(JitHelper::NewObject2Num),
         {"snsn", [](F f) { return Result::of(H::newObject2Num(f.s(0), f.n(1), f.s(2), f.n(3))); }}},
        {int32_t(JitHelper::NewObject3Num),
         {"snsnsn", [](F f) { return Result::of(H::newObject3Num(f.s(0), f.n(1), f.s(2), f.n(3), f.s(4), f.n(5))); }}},
        {int32_t(JitHelper::NewObject4Num), {"snsnsnsn", [](F f) {
             return Result::of(H::newObject4Num(f.s(0), f.n(1), f.s(2), f.n(3), f.s(4), f.n(5), f.s(6), f.n(7)));
         }}},
        {int32_t(JitHelper::NewObject5Num), {"snsnsnsnsn", [](F f) {
             return Result::of(
                 H::newObject5Num(f.s(0), f.n(1), f.s(2), f.n(3), f.s(4), f.n(5), f.s(6), f.n(7), f.s(8), f.n(9)));
         }}},
        {int32_t(JitHelper::DateNow), {"", [](F) { return Result::of(H::dateNowMs()); }}},
        {int32_t(JitHelper::LoopCheck), {"", [](F) { return Result::of(H::loopCheck()); }}},
        {int32_t(JitHelper::NewArrayEmpty), {"", [](F) { return Result::of(H::newArrayEmpty()); }}},
        {int32_t(JitHelper::ArrayPushNum), {"vn", [](F f) { return H::arrayPushNum(f.v(0), f.n(1)), Result::none(); }}},
        {int32_t(JitHelper::ArrayPushObj), {"vv", [](F f) { return H::arrayPushObj(f.v(0), f.v(1)), Result::none(); }}},
        {int32_t(JitHelper::ArrayGetLong), {"vn", [](F f) { return Result::of(H::arrayGetLong(f.v(0), f.n(1))); }}},
        {int32_t(JitHelper::ArraySetLong), {"vnn", [](F f) { return H::arraySetLong(f.v(0), f.n(1), f.n(2)), Result::none(); }}},
        {int32_t(JitHelper::ArrayLengthLong), {"v", [](F f) { return Result::of(H::arrayLengthLong(f.v(0))); }}},
        {int32_t(JitHelper::ArrayPopLong), {"v", [](F f) { return Result::of(H::arrayPopLong(f.v(0))); }}},
        {int32_t(JitHelper::ArrayGetObjPropLong),
         {"vns", [](F f) { return Result::of(H::arrayGetObjPropLong(f.v(0), f.n(1), f.s(2))); }}},
        {int32_t(JitHelper::SetPropNum), {"vsn", [](F f) { return H::setPropNum(f.v(0), f.s(1), f.n(2)), Result::none(); }}},
        {int32_t(JitHelper::SetPropStr), {"vss", [](F f) { return H::setPropStr(f.v(0), f.s(1), f.s(2)), Result::none(); }}},
        {int32_t(JitHelper::SetPropObj), {"vsv", [](F f) { return H::setPropObj(f.v(0), f.s(1), f.v(2)), Result::none(); }}},
        {int32_t(JitHelper::InvokeMember0Void), {"vs", [](F f) { return H::invokeMember0Void(f.v(0), f.s(1)), Result::none(); }}},
        {int32_t(JitHelper::InvokeMember1NumVoid),
         {"vsn", [](F f) { return H::invokeMember1NumVoid(f.v(0), f.s(1), f.n(2)), Result::none(); }}},
        {int32_t(JitHelper::InvokeMember2NumVoid),
         {"vsnn", [](F f) { return H::invokeMember2NumVoid(f.v(0), f.s(1), f.n(2), f.n(3)), Result::none(); }}},
        {int32_t(JitHelper::InvokeMember3NumVoid),
         {"vsnnn", [](F f) { return H::invokeMember3NumVoid(f.v(0), f.s(1), f.n(2), f.n(3), f.n(4)), Result::none(); }}},
        {int32_t(JitHelper::InvokeMember4NumVoid), {"vsnnnn", [](F f) {
             return H::invokeMember4NumVoid(f.v(0), f.s(1), f.n(2), f.n(3), f.n(4), f.n(5)), Result::none();
         }}},
        {int32_t(JitHelper::InvokeMember1ObjVoid),
         {"vsv", [](F f) { return H::invokeMember1ObjVoid(f.v(0), f.s(1), f.v(2)), Result::none(); }}},
        {int32_t(JitHelper::InvokeMember1StrVoid),
         {"vss", [](F f) { return H::invokeMember1StrVoid(f.v(0), f.s(1), f.s(2)), Result::none(); }}},
        {int32_t(JitHelper::InvokeMember0NumReturn), {"vs", [](F f) { return Result::of(H::invokeMember0NumReturn(f.v(0), f.s(1))); }}},
        {int32_t(JitHelper::InvokeMember1NumNumReturn),
         {"vsn", [](F f) { return Result::of(H::invokeMember1NumNumReturn(f.v(0), f.s(1), f.n(2))); }}},
        {int32_t(JitHelper::InvokeMember2NumNumReturn),
         {"vsnn", [](F f) { return Result::of(H::invokeMember2NumNumReturn(f.v(0), f.s(1), f.n(2), f.n(3))); }}},
        {int32_t(JitHelper::InvokeMember1StrNumReturn),
         {"vss", [](F f) { return Result::of(H::invokeMember1StrNumReturn(f.v(0), f.s(1), f.s(2))); }}},
        {int32_t(JitHelper::ArgsAlloc), {"", [](F) { return Result::of(H::argsAlloc()); }}},
        {int32_t(JitHelper::ArgsAddNum), {"ln", [](F f) { return H::argsAddNum(f.l(0), f.n(1)), Result::none(); }}},
        {int32_t(JitHelper::ArgsAddStr), {"ls", [](F f) { return H::argsAddStr(f.l(0), f.s(1)), Result::none(); }}},
        {int32_t(JitHelper::ArgsAddObj), {"lv", [](F f) { return H::argsAddObj(f.l(0), f.v(1)), Result::none(); }}},
        {int32_t(JitHelper::InvokeGenericVoid),
         {"vsl", [](F f) { return H::invokeGenericVoid(f.v(0), f.s(1), f.l(2)), Result::none(); }}},
        {int32_t(JitHelper::InvokeGenericNumReturn),
         {"vsl", [](F f) { return Result::of(H::invokeGenericNumReturn(f.v(0), f.s(1), f.l(2))); }}},
    };
    return table;
}

// Runs the routine of helper `number` on the arguments that `read` takes from the machine (one
// call per argument letter, the frame filled in order) and puts its result in the registers
// `first` (a reference, or a number's high word) and `second` (a number's low word).
template <typename Read>
bool runJitHelper(EmulatedMachine& m, JsJitHandles& handles, int32_t number, Read read, int first, int second,
                  std::exception_ptr& raised, std::string& missing) {
    auto found = routines().find(number);
    if (found == routines().end()) {
        missing = "helper " + std::to_string(number) + " has no routine on this host";
        return false;
    }
    Frame frame{handles, {}, {}, {}};
    for (const char* k = found->second.arguments; *k; k++) {
        frame.at.push_back(frame.words.size());
        uint64_t high = 0, low = 0;
        read(*k, high, low);
        frame.words.push_back(*k == 'n' ? 0 : static_cast<uint32_t>(low));
        frame.numbers.push_back(*k == 'n' ? static_cast<int64_t>(high << 32 | low) : 0);
    }
    try {
        Result r = found->second.call(frame);
        switch (r.kind) {
        case 'n':
            m.setReg(first, static_cast<uint64_t>(r.number) >> 32);
            m.setReg(second, static_cast<uint32_t>(r.number));
            break;
        case 'v': m.setReg(first, handles.ofValue(r.value)); break;
        case 'l': m.setReg(first, handles.ofList(r.list)); break;
        default: break;
        }
    } catch (...) {
        raised = std::current_exception();
        return false;
    }
    return true;
}

}  // namespace JsJitHelperCallsDetail

// The engine's Math function behind a helper of one double (sqrt, sin, cos, tan, asin, acos,
// atan), by the helper's address; null for any other address. Tests that answer those helpers
// themselves compute as the machine does.
inline double (*jitDoubleRoutine(uint32_t address))(double) {
    using Vx::Js::Jit::JitHelper;
    static const std::pair<JitHelper, double (*)(double)> routines[] = {
        {JitHelper::DoubleSqrt, [](double x) { return std::sqrt(x); }},
        {JitHelper::DoubleSin, Vx::Util::Math::sin},
        {JitHelper::DoubleCos, Vx::Util::Math::cos},
        {JitHelper::DoubleTan, Vx::Util::Math::tan},
        {JitHelper::DoubleAsin, Vx::Util::Math::asin},
        {JitHelper::DoubleAcos, Vx::Util::Math::acos},
        {JitHelper::DoubleAtan, Vx::Util::Math::atan},
    };
    for (const auto& [helper, routine] : routines) {
        if (address == static_cast<uint32_t>(Vx::Js::Jit::JitNative::helperAddr(helper))) return routine;
    }
    return nullptr;
}

// The string helpers, for tests that answer them themselves (keeping a ledger of the strings
// they make): which one sits at an address, what it reads, and its answer as the engine's
// string methods give it.
enum class JitStringRoutine { None, Length, Eq, Concat, IndexOf, LastIndexOf, Substring, CharCodeAt };

inline JitStringRoutine jitStringRoutine(uint32_t address) {
    using Vx::Js::Jit::JitHelper;
    static const std::pair<JitHelper, JitStringRoutine> routines[] = {
        {JitHelper::StrLength, JitStringRoutine::Length},           {JitHelper::StrEq, JitStringRoutine::Eq},
        {JitHelper::StrConcat, JitStringRoutine::Concat},           {JitHelper::StrIndexOf, JitStringRoutine::IndexOf},
        {JitHelper::StrLastIndexOf, JitStringRoutine::LastIndexOf}, {JitHelper::StrSubstring, JitStringRoutine::Substring},
        {JitHelper::StrCharCodeAt, JitStringRoutine::CharCodeAt},
    };
    for (const auto& [helper, routine] : routines) {
        if (address == static_cast<uint32_t>(Vx::Js::Jit::JitNative::helperAddr(helper))) return routine;
    }
    return JitStringRoutine::None;
}

// Whether the routine reads a second string after the first, and how many numbers follow.
inline bool jitStringTakesString(JitStringRoutine r) {
    return r == JitStringRoutine::Eq || r == JitStringRoutine::Concat || r == JitStringRoutine::IndexOf ||
           r == JitStringRoutine::LastIndexOf;
}
inline int32_t jitStringNumberCount(JitStringRoutine r) {
    return r == JitStringRoutine::Substring ? 2 : r == JitStringRoutine::CharCodeAt ? 1 : 0;
}

// A number answer, or for concat and substring a new string in `made` (the number is then 0).
inline int64_t jitStringAnswer(JitStringRoutine r, const Vx::Lang::String& a, const Vx::Ref<Vx::Lang::String>& b, int64_t first,
                               int64_t second, Vx::Ref<Vx::Lang::String>& made) {
    const int64_t n = a.length();
    switch (r) {
    case JitStringRoutine::Length: return n;
    case JitStringRoutine::Eq: return b && a.equals(b.get()) ? 1 : 0;
    case JitStringRoutine::IndexOf: return b ? a.indexOf(b) : -1;
    case JitStringRoutine::LastIndexOf: return b ? a.lastIndexOf(b) : -1;
    // Outside the string the engine's charCodeAt answers 0.
    case JitStringRoutine::CharCodeAt: return first >= 0 && first < n ? a.codeUnitAt(static_cast<uint32_t>(first)) : 0;
    case JitStringRoutine::Concat:
        if (b) made = Vx::Lang::String::concat({&a, b.get()});
        return 0;
    case JitStringRoutine::Substring: {
        int64_t from = std::clamp<int64_t>(first, 0, n), to = std::clamp<int64_t>(second, 0, n);
        if (from > to) std::swap(from, to);
        made = a.substring(static_cast<uint32_t>(from), static_cast<uint32_t>(to - from));
        return 0;
    }
    case JitStringRoutine::None: break;
    }
    return 0;
}

// Runs the helper the 68020 called at `address`. False ends the run: an id without a routine on
// this host (`missing` names it), or a routine that raised (`raised` keeps the exception).
inline bool callJitHelperOnM68k(EmulatedMachine& m, JsJitHandles& handles, uint64_t address, std::exception_ptr& raised,
                                std::string& missing) {
    auto number = static_cast<int32_t>(address - static_cast<uint64_t>(Vx::Js::Jit::JitNative::helperIdBase));
    uint64_t at = m.reg(UC_M68K_REG_A7) + 4;
    auto read = [&](char kind, uint64_t& high, uint64_t& low) {
        if (kind == 'n') {
            high = m.peek32(at);
            at += 4;
        }
        low = m.peek32(at);
        at += 4;
    };
    return JsJitHelperCallsDetail::runJitHelper(m, handles, number, read, UC_M68K_REG_D0, UC_M68K_REG_D1, raised, missing);
}

// Runs the helper the PowerPC called with `id` in CTR; false as on the 68020, and also for a
// routine whose arguments would not fit in r3 to r10.
inline bool callJitHelperOnPpc32(EmulatedMachine& m, JsJitHandles& handles, uint32_t id, std::exception_ptr& raised,
                                 std::string& missing) {
    using namespace JsJitHelperCallsDetail;
    auto number = static_cast<int32_t>(id - static_cast<uint32_t>(Vx::Js::Jit::JitNative::helperIdBase));
    // The register each argument letter takes, the words first and the pairs at odd registers.
    std::vector<int> places;
    int next = 3;
    auto found = routines().find(number);
    for (const char* k = found != routines().end() ? found->second.arguments : ""; *k; k++) {
        if (*k == 'n' && next % 2 == 0) next++;
        places.push_back(next);
        next += *k == 'n' ? 2 : 1;
    }
    if (next > 11) {
        missing = "helper " + std::to_string(number) + " takes more than r3 to r10 on this host";
        return false;
    }
    size_t index = 0;
    auto read = [&](char kind, uint64_t& high, uint64_t& low) {
        int r = places[index++];
        if (kind == 'n') high = m.reg(UC_PPC_REG_0 + r++);
        low = m.reg(UC_PPC_REG_0 + r);
    };
    return runJitHelper(m, handles, number, read, UC_PPC_REG_3, UC_PPC_REG_4, raised, missing);
}

}  // namespace VxTest::Emu
