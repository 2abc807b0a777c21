// A runtime with a time limit stops a script that never ends, wherever it loops or recurses and
// on both tiers; the script's own try statements cannot keep it going, and the runtime runs
// again afterwards with a fresh clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

struct EndlessCase {
    const char* label;
    const char* source;
};

// Each body runs at the top level (tree) and inside a function, which the bytecode compiler
// takes when it can.
const EndlessCase endless[] = {
    {"while", "while (true) {}"},
    {"for", "for (;;) {}"},
    {"do-while", "do {} while (true)"},
    {"counting for", "for (let i = 0; i >= 0; i++) {}"},
    {"while with a compare", "let i = 0; while (i < 1000000000) { i = i + 0 }"},
    {"for-of over a growing array", "const a = [1]; for (const x of a) { if (a.length < 3) a.push(x) } while (true) {}"},
    {"caught inside", "while (true) { try { while (true) {} } catch (e) {} finally {} }"},
    {"recursion that is caught", "function r() { try { r() } catch (e) { r() } } r()"},
};

void expectStopped(bool compile) {
    for (const EndlessCase& c : endless) {
        for (bool wrapped : {false, true}) {
            auto runtime = Vx::make<Vx::Js::JsRuntime>();
            runtime->interpreter().compileFunctions = compile;
            runtime->setTimeLimitMillis(150);
            std::string body = c.source;
            std::string source = wrapped ? "function f() { " + body + " } f()" : body;
            std::string out = VxTest::runScript(*runtime, source);
            EXPECT_EQ(out, "error: script stopped: it ran past its time limit")
                << c.label << (wrapped ? " in a function" : "") << (compile ? " compiled" : " on the tree");
            // The clock starts again at the next entry: a short script runs to its end.
            EXPECT_EQ(VxTest::runScript(*runtime, "let n = 0; for (let i = 0; i < 1000; i++) n++; emit('n' + n)"), "n1000\n");
        }
    }
}

TEST(TimeLimit, EndlessScriptsStopOnTheTree) { expectStopped(false); }

TEST(TimeLimit, EndlessScriptsStopWhenCompiled) { expectStopped(true); }

TEST(TimeLimit, NoLimitAndLongEnoughLimitsLetScriptsFinish) {
    for (int64_t limit : {0, 60'000}) {
        auto runtime = Vx::make<Vx::Js::JsRuntime>();
        runtime->setTimeLimitMillis(limit);
        EXPECT_EQ(VxTest::runScript(*runtime, "function f(n) { let s = 0; for (let i = 0; i < n; i++) s += i; return s }"
                                              " emit('s' + f(200000))"),
                  "s19999900000\n")
            << limit;
    }
}

TEST(TimeLimit, ACallBackIntoTheRuntimeHasItsOwnClock) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->setTimeLimitMillis(150);
    runtime->run(VX_STR("function spin() { while (true) {} }"));
    std::optional<Vx::Js::JsValue> spin = runtime->getGlobal(VX_STR("spin"));
    ASSERT_TRUE(spin.has_value());
    std::string message;
    try {
        runtime->callFunction(*spin, Vx::Js::JsValue::fromUndefined(), {});
    } catch (Vx::RaisedBase& raised) {
        message = std::string(raised.message()->view());
    }
    EXPECT_EQ(message, "script stopped: it ran past its time limit");
}

// One call of a builtin that runs long is stopped inside it: the script has no loop of its own
// where a check could catch it. The data is built in a run without a limit first.
TEST(TimeLimit, LongBuiltinsStopInsideTheirLoops) {
    struct Case {
        const char* label;
        const char* source;
    };
    const Case cases[] = {
        {"repeat", "emit('n' + 'x'.repeat(100000000).length)"},
        {"join", "emit('n' + letters.join('--').length)"},
        {"join of numbers", "emit('n' + numbers.join().length)"},
        {"global replace", "emit('n' + text.replace(/x/g, 'yy').length)"},
        {"split by a pattern", "emit('n' + text.split(/x/).length)"},
        {"JSON.stringify", "emit('n' + JSON.stringify(numbers).length)"},
        {"JSON.parse", "emit('n' + JSON.parse(json).length)"},
        {"search of quadratic cost", "emit('m' + /\\w+=/.test(line))"},
    };
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    ASSERT_EQ(VxTest::runScript(*runtime, "var text = 'x'.repeat(400000); var letters = text.split('');"
                                          " var numbers = letters.map((c, i) => i); var json = JSON.stringify(numbers);"
                                          " var line = text.slice(0, 30000)"),
              "");
    runtime->setTimeLimitMillis(1);
    for (const Case& c : cases)
        EXPECT_EQ(VxTest::runScript(*runtime, c.source), "error: script stopped: it ran past its time limit") << c.label;
}

// A run's timer belongs to that run: one that ends early leaves nothing armed for the next run,
// which has no limit at all.
TEST(TimeLimit, ATimerOutlivesNoRun) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->setTimeLimitMillis(20);
    EXPECT_EQ(VxTest::runScript(*runtime, "emit('quick')"), "quick\n");
    EXPECT_EQ(runtime->remainingMillis(), std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    runtime->setTimeLimitMillis(0);
    EXPECT_EQ(VxTest::runScript(*runtime, "let n = 0; for (let i = 0; i < 200000; i++) n++; emit('n' + n)"),
              "n200000\n");
}

}  // namespace
