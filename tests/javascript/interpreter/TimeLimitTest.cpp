// A runtime with a time limit stops a script that never ends, wherever it loops or recurses and
// on both tiers; the script's own try statements cannot keep it going, and the runtime runs
// again afterwards with a fresh clock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "javascript/runtime/JsHostCallable.h"
#include "javascript/runtime/JsRunDeadline.h"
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

// Returns once the run's deadline has passed, without checking it: the builtin called next
// starts past the deadline, and a builtin method call has no check at its entry, so only a
// check inside the builtin stops the run. Without one the builtin runs to its end and so does
// the script, whose last statement it is.
class PastTheDeadline : public Vx::Lang::Object, public Vx::Js::JsHostCallable {
    VX_OBJECT(PastTheDeadline, "TimeLimitTest.PastTheDeadline", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit PastTheDeadline(Vx::Js::JsRunDeadline& deadline) noexcept : deadline_(deadline) {}
    std::optional<Vx::Js::JsValue> call(const std::vector<Vx::Js::JsValue>&) override {
        while (!deadline_.expired()) std::this_thread::yield();
        return std::nullopt;
    }

private:
    Vx::Js::JsRunDeadline& deadline_;
};

// Every builtin whose work grows with its input checks the deadline as it goes. The data is
// made in a run without a limit first; the texts are longer than the blocks that long texts
// are mapped or compared in.
TEST(TimeLimit, LongBuiltinsStopInsideTheirLoops) {
    struct Case {
        const char* label;
        const char* source;
    };
    const Case cases[] = {
        {"repeat", "var r = 'x'.repeat(100000)"},
        {"join", "var r = letters.join('--')"},
        {"join of numbers", "var r = numbers.join()"},
        {"global replace", "var r = text.replace(/x/g, 'yy')"},
        {"split by a pattern", "var r = text.split(/x/)"},
        {"JSON.stringify", "var r = JSON.stringify(numbers)"},
        {"JSON.parse", "var r = JSON.parse(json)"},
        {"search of quadratic cost", "var r = /\\w+=/.test(line)"},
        {"sort by the text forms", "var r = numbers.sort()"},
        {"split into units", "var r = text.split('')"},
        {"split by a text", "var r = csv.split(',')"},
        {"indexOf over an array", "var r = letters.indexOf('y')"},
        {"lastIndexOf over an array", "var r = letters.lastIndexOf('y')"},
        {"includes over an array", "var r = letters.includes('y')"},
        {"slice", "var r = letters.slice(1)"},
        {"concat", "var r = letters.concat(numbers)"},
        {"splice", "var r = spare.splice(1)"},
        {"Object.keys", "var r = Object.keys(letters)"},
        {"Object.values", "var r = Object.values(letters)"},
        {"Object.entries", "var r = Object.entries(fields)"},
        {"Object.fromEntries", "var r = Object.fromEntries(pairs)"},
        {"Object.assign", "var r = Object.assign({}, fields)"},
        {"text form of an array", "var r = '' + numbers"},
        {"template with an array", "var r = `${numbers}`"},
        {"toUpperCase", "var r = text.toUpperCase()"},
        {"toLowerCase of a wide text", "var r = wide.toLowerCase()"},
        {"comparison of long wide texts", "var r = wide + 'a' < wide + 'b'"},
        {"spread of an array", "var r = [...letters]"},
        {"spread of a text", "var r = [...text]"},
        {"spread into an object", "var r = {...letters}"},
        {"destructuring of a text", "var [first] = text"},
        {"spread into arguments", "var r = Math.max(...numbers)"},
    };
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    ASSERT_EQ(VxTest::runScript(*runtime,
                                "var text = 'x'.repeat(100000); var wide = '\u00e9'.repeat(100000);"
                                " var letters = text.split(''); var spare = text.split('');"
                                " var numbers = letters.map((c, i) => i); var csv = letters.join(',');"
                                " var json = JSON.stringify(numbers); var line = text.slice(0, 30000);"
                                " var fields = {}; for (var i = 0; i < 1000; i++) fields['k' + i] = i;"
                                " var pairs = Object.entries(fields)"),
              "");
    runtime->registerHostFunction(VX_STR("pastTheDeadline"), Vx::make<PastTheDeadline>(runtime->heap().runDeadline()));
    runtime->setTimeLimitMillis(1);
    for (const Case& c : cases)
        EXPECT_EQ(VxTest::runScript(*runtime, std::string("pastTheDeadline(); ") + c.source),
                  "error: script stopped: it ran past its time limit")
            << c.label;
    // Nothing was torn: the array the stopped sort worked on is as it was.
    runtime->setTimeLimitMillis(0);
    EXPECT_EQ(VxTest::runScript(*runtime, "emit(numbers[0] + ',' + numbers[2] + ',' + numbers[10] + ',' + numbers.length)"),
              "0,2,10,100000\n");
}

// A split into millions of pieces and their sort, a script of no loop and no call of its
// own, stop at the limit. The text is made first, so that the limit meets the split and sort.
TEST(TimeLimit, ASplitIntoMillionsAndItsSortStopAtTheLimit) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    ASSERT_EQ(VxTest::runScript(*runtime, "var s = 'ab'.repeat(1 << 23)"), "");
    runtime->setTimeLimitMillis(100);
    EXPECT_EQ(VxTest::runScript(*runtime, "var a = s.split(''); a.sort();"), "error: script stopped: it ran past its time limit");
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

// A process forks while the timer's thread runs, even while it fires a deadline (its lock
// held): a limited script in the child stops at its limit all the same.
TEST(TimeLimit, AForkedChildStopsItsScriptsAtTheLimit) {
    std::atomic<bool> done{false};
    std::thread busy([&] {
        while (!done) {
            Vx::Js::JsRunDeadline deadline;
            deadline.begin(1);
            while (!deadline.expired() && !done) std::this_thread::yield();
            deadline.end();
        }
    });
    for (int i = 0; i < 20; i++) {
        pid_t child = fork();
        if (child == 0) {
            // A child that hangs ends by the signal, which the test sees.
            alarm(30);
            auto runtime = Vx::make<Vx::Js::JsRuntime>();
            runtime->setTimeLimitMillis(50);
            _exit(VxTest::runScript(*runtime, "while (true) {}") == "error: script stopped: it ran past its time limit" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << i << ": status " << status;
    }
    done = true;
    busy.join();
}

}  // namespace
