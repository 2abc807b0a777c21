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
//            from the host's check the loop calls.
// Every run but a stopped one (which ends inside the code) keeps the calling convention.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/jit/JitMode.h"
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

inline void expectEdge(const EdgeRow& row, int32_t mode, JsJitOnMachine& host) {
    SCOPED_TRACE(row.what);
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
            return;
    }
    EXPECT_EQ(host.machine().conventionFaults(), faults);
}

}  // namespace VxTest::Emu
