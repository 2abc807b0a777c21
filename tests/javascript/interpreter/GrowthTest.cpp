// Scripts that grow a string or an array without end, and allocations that fail: each ends in
// an error the script can catch (or that ends the run), never in the end of the process.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "javascript/runtime/JsHostCallable.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

using Vx::Js::JsValue;

struct GrowthCase {
    const char* label;
    const char* grow;
    const char* message;
};

void expectCatchableRangeErrors(std::initializer_list<GrowthCase> cases) {
    for (const GrowthCase& c : cases) {
        std::string source = std::string("try { ") + c.grow + " } catch (e) { emit(e.message) } emit('after')";
        std::string out = VxTest::runScript(source);
        EXPECT_NE(out.find(std::string("RangeError: ") + c.message), std::string::npos) << c.label << ": " << out;
        EXPECT_NE(out.find("\nafter\n"), std::string::npos) << c.label << ": " << out;
    }
}

TEST(Growth, EveryFormOfStringGrowthEndsInACatchableRangeError) {
    expectCatchableRangeErrors({
        {"+=", "let s = 'x'; for (;;) s += s", "Invalid string length: + would make a string of 268435456 characters"},
        {"+", "let s = 'x'; for (;;) s = s + s", "Invalid string length: + would make a string of 268435456 characters"},
        {"template", "let s = 'x'; for (;;) s = `${s}${s}`", "Invalid string length: template would make a string of 268435456"},
        {"join", "let a = ['x']; for (;;) { const j = a.join(''); a = [j, j] }",
         "Invalid string length: join would make a string of 268435456"},
    });
}

TEST(Growth, EveryFormOfArrayGrowthEndsInACatchableRangeError) {
    expectCatchableRangeErrors({
        {"concat", "let a = [1]; for (;;) a = a.concat(a)", "Invalid array length: concat would make an array of 33554432"},
        {"spread", "let a = [1]; for (;;) a = [...a, ...a]", "Invalid array length: spread would make an array of 33554432"},
        {"push", "let a = [1]; for (;;) a.push(...a)", "Invalid array length: push would make an array of 33554432"},
        {"gap", "let a = []; for (;;) a[a.length + 1000000] = 1", "Invalid array length: a write would make an array of 17000017"},
        // appends one by one in a compiled function
        {"append", "function fill(a) { for (var i = 0; ; i++) a[i] = i } fill([])",
         "Invalid array length: a write would make an array of 16777217"},
        // a piece for every unit or separator of a long text, a key for every unit
        {"split into units", "'xxxxxxxx'.repeat(1 << 21).concat('x').split('')",
         "Invalid array length: split would make an array of 16777217"},
        {"split by a text", "',,,,,,,,'.repeat(1 << 21).split(',')", "Invalid array length: split would make an array of 16777217"},
        {"Object.keys of a text", "Object.keys('xxxxxxxx'.repeat(1 << 21).concat('x'))",
         "Invalid array length: Object.keys would make an array of 16777217"},
    });
}

// A pattern finds its pieces one match at a time, so the limit is met only after millions of
// searches: long, and run when asked for.
TEST(LongGrowth, APatternSplitOrMatchPastTheArrayLimitEndsInACatchableRangeError) {
    expectCatchableRangeErrors({
        {"match", "'xxxxxxxx'.repeat(1 << 21).concat('x').match(/x/g)",
         "Invalid array length: match would make an array of 16777217"},
        {"split by a pattern", "'xxxxxxxx'.repeat(1 << 21).concat('x').split(/(?:)/)",
         "Invalid array length: split would make an array of 16777217"},
    });
}

// Stands for any allocation of the library that fails inside a run.
class FailingAllocation : public Vx::Lang::Object, public Vx::Js::JsHostCallable {
    VX_OBJECT(FailingAllocation, "GrowthTest.FailingAllocation", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    std::optional<JsValue> call(const std::vector<JsValue>&) override { throw std::bad_alloc(); }
};

TEST(Growth, AFailedAllocationIsAScriptErrorAndNeverEndsTheProcess) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->registerHostFunction(VX_STR("allocate"), Vx::make<FailingAllocation>());
    EXPECT_EQ(VxTest::runScript(*runtime, "try { allocate() } catch (e) { emit(e.message) } emit('after')"), "Out of memory\nafter\n");
    EXPECT_EQ(VxTest::runScript(*runtime, "function f() { allocate() } f()"), "error: Out of memory");
    // The same inside a compiled function's own try statement.
    EXPECT_EQ(VxTest::runScript(*runtime, "function g() { try { allocate() } catch (e) { return e.message } }\n"
                                          "var r; for (var i = 0; i < 12; i++) r = g(); emit(r)"),
              "Out of memory\n");
    EXPECT_EQ(VxTest::runScript(*runtime, "emit('still running')"), "still running\n");
}

}  // namespace
