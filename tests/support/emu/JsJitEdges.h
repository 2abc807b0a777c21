// VxTest::Emu::expectEdge: one row of a table "translated code agrees with the machine at the
// edges", run on the emulated processor of the host in the given JIT mode against a runtime with
// the JIT off.
//
// Both runtimes read the source (which defines g), call `warm` twelve times with i from 0 to 11
// (past the JIT's threshold) and then the row's call, and print its kind and value. What the row
// expects of the translated side:
//   Native   the code answers the call, with the machine's answer;
//   Machine  the arguments are not of the kinds the translation assumed: the call runs on the
//            bytecode machine (no native call), with its answer;
//   Refused  the function was never translated;
//   Kept     the code answers `kept`, a difference the mode keeps (the machine answers otherwise);
//   Stopped  the call loops for ever in the code: the time limit stops it with the machine's error,
//            from the host's check the loop calls. The check that meets the limit is the run's
//            last: after it the code only releases what it owns, calls no routine and no check
//            (its callers included), as the machine stops there and then.
// Every run keeps the calling convention, and every run, a stopped one too, releases each
// reference the code retained or was made by a routine (the row's ledger balances).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"
#include "tests/support/emu/JsJitOnMachine.h"

namespace VxTest::Emu {

enum class Edge { Native, Machine, Refused, Kept, Stopped };

struct EdgeRow {
    const char* what;
    const char* source;
    const char* warm;
    const char* call;
    Edge edge;
    const char* kept = nullptr;
};

// Retains minus releases of each reference the code holds, a reference a routine made for it
// (a string, an object, an array, an argument list) counting once; and the checks that answered
// that the time limit had passed, with what the code called after the first of them.
class ReferenceLedger {
public:
    explicit ReferenceLedger(JsJitOnMachine& host) : host_(host) {
        // The host's handles live until the outermost call returns: a retain or a release is
        // only counted. Concatenation and length, which JitHelpers has no routines for, are
        // answered as the engine's strings give them.
        host.answerFirst([this](EmulatedMachine& m, uint32_t at) {
            using H = Vx::Js::Jit::JitHelper;
            if (stops_ > 0 && at != id(H::ArcDec)) {
                // The run goes on past its stop: end it here, or it may go on for hours.
                pastTheStop_ += "helper " + std::to_string(at - id(H::GetPropInt) + 1) + " ";
                throw std::runtime_error("the code ran on past the time limit's stop");
            }
            if (at == id(H::ArcInc) || at == id(H::ArcDec)) {
                count(argument(m, 0), at == id(H::ArcInc) ? 1 : -1);
            } else if (at == id(H::StrConcat) || at == id(H::StrLength)) {
                Vx::Ref<Vx::Lang::String> a = host_.handles().string(argument(m, 0));
                if (!a) return false;
                if (at == id(H::StrLength)) {
                    m.setReg(result(0), 0);
                    m.setReg(result(1), a->length());
                    return true;
                }
                Vx::Ref<Vx::Lang::String> b = host_.handles().string(argument(m, 1));
                if (!b) return false;
                const uint32_t made = host_.handles().ofString(Vx::Lang::String::concat({a.get(), b.get()}));
                count(made, 1);
                m.setReg(result(0), made);
            } else {
                return false;
            }
            return true;
        });
        host.answerAfter([this](EmulatedMachine& m, uint32_t at) {
            using H = Vx::Js::Jit::JitHelper;
            // The check's answer is the low word of its result.
            const int low = result(1);
            if (at == id(H::LoopCheck) && m.reg(low) != 0) stops_++;
            for (H maker : {H::NewObjectEmpty, H::NewObject1Num, H::NewObject2Num, H::NewObject3Num, H::NewObject4Num,
                            H::NewObject5Num, H::NewArrayEmpty, H::ArgsAlloc}) {
                if (at == id(maker)) count(static_cast<uint32_t>(m.reg(result(0))), 1);
            }
        });
    }
    ~ReferenceLedger() {
        host_.answerFirst(nullptr);
        host_.answerAfter(nullptr);
    }
    ReferenceLedger(const ReferenceLedger&) = delete;
    ReferenceLedger& operator=(const ReferenceLedger&) = delete;
    // The references still held, each with its count.
    std::string unreleased() const {
        std::string text;
        for (const auto& [reference, n] : owned_) {
            if (n != 0) text += std::to_string(reference) + ":" + std::to_string(n) + " ";
        }
        return text;
    }
    // The checks that answered the limit had passed, and the helper numbers called after the first.
    int64_t stops() const noexcept { return stops_; }
    const std::string& pastTheStop() const noexcept { return pastTheStop_; }

private:
    static uint32_t id(Vx::Js::Jit::JitHelper h) { return static_cast<uint32_t>(Vx::Js::Jit::JitNative::helperAddr(h)); }
    bool ppc() const { return host_.arch() == Arch::Ppc32; }
    // Reference argument i at a routine's entry: r3 on up on the PowerPC, the long words above the
    // return address on the 68020.
    uint32_t argument(EmulatedMachine& m, int i) const {
        return ppc() ? static_cast<uint32_t>(m.reg(UC_PPC_REG_3 + i))
                     : m.peek32(m.reg(UC_M68K_REG_A7) + 4 + 4 * static_cast<uint32_t>(i));
    }
    // Word i of a routine's result: r3 on up on the PowerPC, d0 on up on the 68020. The two
    // processors' register numbers are enums of their own, hence plain ints.
    int result(int i) const {
        return ppc() ? static_cast<int>(UC_PPC_REG_3) + i : static_cast<int>(UC_M68K_REG_D0) + i;
    }
    void count(uint32_t reference, int64_t n) {
        if (reference != 0) owned_[reference] += n;
    }
    JsJitOnMachine& host_;
    std::map<uint32_t, int64_t> owned_;
    int64_t stops_ = 0;
    std::string pastTheStop_;
};

inline void expectEdge(const EdgeRow& row, int32_t mode, JsJitOnMachine& host) {
    SCOPED_TRACE(row.what);
    ReferenceLedger ledger(host);
    const int64_t limitMillis = 300;
    auto machine = Vx::make<Vx::Js::JsRuntime>();
    auto jit = Vx::make<Vx::Js::JsRuntime>();
    machine->setJitMode(Vx::Js::Jit::JitMode::NONE);
    jit->setJitMode(mode);
    const std::string setUp = std::string(row.source) + "\nfor (var i = 0; i < 12; i++) " + row.warm + ";";
    const std::string look = std::string("var r = ") + row.call + "; emit(typeof r + ':' + r);";
    for (auto* runtime : {machine.get(), jit.get()}) {
        EXPECT_EQ(VxTest::runScript(*runtime, setUp), "");
        if (row.edge == Edge::Stopped) runtime->setTimeLimitMillis(limitMillis);
    }
    auto g = jit->getGlobal(VX_STR("g"));
    ASSERT_TRUE(g && g->functionValue && g->functionValue->compiled);
    const bool translated = g->functionValue->compiled->nativeCode != 0;
    ASSERT_EQ(translated, row.edge != Edge::Refused) << (translated ? "translated" : "not translated");
    const std::string expected = VxTest::runScript(*machine, look);
    if (row.edge != Edge::Stopped) {
        EXPECT_EQ(expected.rfind("error:", 0), std::string::npos) << expected;
    }
    const int64_t calls = host.calls();
    const int64_t helperCalls = host.helperCalls();
    const int32_t faults = host.machine().conventionFaults();
    const std::string got = VxTest::runScript(*jit, look);
    const int64_t entered = host.calls() - calls;
    switch (row.edge) {
        case Edge::Native:
        case Edge::Refused:
            EXPECT_EQ(got, expected);
            EXPECT_EQ(entered, row.edge == Edge::Native ? 1 : 0);
            break;
        case Edge::Machine:
            EXPECT_EQ(got, expected);
            EXPECT_EQ(entered, 0) << "the native road was taken";
            break;
        case Edge::Kept:
            EXPECT_EQ(got, std::string(row.kept) + "\n");
            EXPECT_NE(expected, got) << "no difference left to keep";
            EXPECT_EQ(entered, 1);
            break;
        case Edge::Stopped:
            EXPECT_EQ(expected, "error: script stopped: it ran past its time limit");
            EXPECT_EQ(got, expected);
            EXPECT_EQ(entered, 1);
            EXPECT_GT(host.helperCalls(), helperCalls) << "the loop never called the check";
            EXPECT_EQ(ledger.stops(), 1) << "checks past the one that met the limit";
            EXPECT_EQ(ledger.pastTheStop(), "") << "called after the check that met the limit";
            break;
    }
    EXPECT_EQ(host.machine().conventionFaults(), faults);
    EXPECT_EQ(ledger.unreleased(), "");
}

// A stop that an earlier run left in a translated function's stop word misleads no caller of a
// later run: a direct call clears the callee's word first, so the caller goes on when the callee
// returns.
inline void expectAnEarlierStopMisleadsNoCaller(int32_t mode, JsJitOnMachine& host) {
    SCOPED_TRACE("an earlier run's stop");
    ReferenceLedger ledger(host);
    auto jit = Vx::make<Vx::Js::JsRuntime>();
    jit->setJitMode(mode);
    EXPECT_EQ(VxTest::runScript(*jit, "function spin(n) { var i = 0; while (i < n) { i++; } return i; }\n"
                                      "for (var j = 0; j < 12; j++) spin(j);\n"
                                      "function g(n) { var t = spin(n); return t + 1; }\n"
                                      "for (var j = 0; j < 12; j++) g(j);"),
              "");
    for (const char* name : {"spin", "g"}) {
        auto f = jit->getGlobal(Vx::Lang::String::fromUtf8(name));
        ASSERT_TRUE(f && f->functionValue && f->functionValue->compiled && f->functionValue->compiled->nativeCode != 0) << name;
    }
    jit->setTimeLimitMillis(300);
    EXPECT_EQ(VxTest::runScript(*jit, "spin(2000000000);"), "error: script stopped: it ran past its time limit");
    const int64_t calls = host.calls();
    EXPECT_EQ(VxTest::runScript(*jit, "emit('' + g(5));"), "6\n");
    EXPECT_EQ(host.calls() - calls, 1);
    EXPECT_EQ(ledger.unreleased(), "");
}

// Rows every back end shares: the time limit's stop in a translated function called straight
// from translated code ends the whole run at the check that met the limit, whether the caller
// loops for ever, loops three times or has no loop of its own (and is itself called so); and
// -0, which none of the back ends' integers holds: a product of 0 and a negative number is 0.
// A source that defines spin, which loops for ever for n > 0, and translates it, then `caller`.
inline const char* withSpin(const char* caller) {
    static std::map<std::string, std::string> sources;
    std::string& source = sources[caller];
    if (source.empty())
        source = std::string("function spin(n) { var i = 0; while (n > 0) { i++; } return i; }\n"
                             "for (var j = 0; j < 12; j++) spin(0);\n") +
                 caller;
    return source.c_str();
}

inline std::vector<EdgeRow> callStopRows() {
    return {
        {"a stop in a callee ends a caller that loops for ever",
         withSpin("function g(m) { var r = 0; while (m > 0) { r = r + spin(m); } return r; }"), "g(0)", "g(1)", Edge::Stopped},
        {"a stop in a callee ends a caller that loops three times",
         withSpin("function g(m) { var r = 0; var k = 0; while (k < 3) { r = r + spin(m); k++; } return r; }"), "g(0)", "g(1)",
         Edge::Stopped},
        {"a stop passes up through a caller without a loop",
         withSpin("function mid(m) { var t = spin(m); return t; }\nfor (var j = 0; j < 12; j++) mid(0);\n"
                  "function g(m) { var r = 0; var k = 0; while (k < 3) { r = r + mid(m); k++; } return r; }"),
         "g(0)", "g(1)", Edge::Stopped},
    };
}

// The caller pushes the callee's answer into an array it made: no push after the stop.
inline EdgeRow callStopBeforeAnArrayPush() {
    return {"a stop in a callee comes before the caller's push",
            withSpin("function g(m) { var a = []; var k = 0; while (k < 3) { var t = spin(m); a.push(t); k++; } return k; }"),
            "g(0)", "g(1)", Edge::Stopped};
}

inline std::vector<EdgeRow> negativeZeroRows() {
    const char* const product = "function g(a, b) { return a * b; }";
    const char* const storedProduct = "function g(a, b) { var y = a * b; return y; }";
    return {
        {"kept: no -0, 0 times a negative number", product, "g(i, i)", "1 / g(0, -5)", Edge::Kept, "number:inf"},
        {"kept: no -0, a negative number times 0", product, "g(i, i)", "1 / g(-3, 0)", Edge::Kept, "number:inf"},
        {"kept: no -0, 0 times a negative number stored", storedProduct, "g(i, i)", "1 / g(0, -5)", Edge::Kept,
         "number:inf"},
        {"kept: no -0, a negative number times 0 stored", storedProduct, "g(i, i)", "1 / g(-3, 0)", Edge::Kept,
         "number:inf"},
    };
}

}  // namespace VxTest::Emu
