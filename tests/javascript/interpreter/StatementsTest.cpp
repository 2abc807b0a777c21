// Programs, statements and control flow, as scripts see them: source in, emitted lines out.
#include <gtest/gtest.h>

#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

// Runs short scripts and compares what they print or report with an expected text. Rows of Case
// pair a source with its output and go through expectAll. An error or an uncaught throw also ends
// up in that output, so failures are checked the same way as results. The first test instead keeps
// one runtime over several runs, to look at program values and at globals reached from the host.
struct Case {
    const char* source;
    const char* emitted;
};

// EXPECT rather than ASSERT lets the rows after a failing one still run. The source is printed on
// failure because the rows have no labels.
void expectAll(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(VxTest::runScript(c.source), c.emitted) << c.source;
}

TEST(Statements, ProgramValueAndHoisting) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    auto run = [&](const char* source) { return runtime->run(Vx::Lang::String::fromUtf8(source)).debugString()->toStdString(); };
    EXPECT_EQ(run(""), "undefined");
    EXPECT_EQ(run("1; 2"), "2");
    // A loop leaves no program value, although w++ in its body yields 0 and then 1; a block does
    // pass on its last statement's value.
    EXPECT_EQ(run("let w = 0; while (w < 2) w++"), "undefined");
    EXPECT_EQ(run("{ 5; 6 }"), "6");
    EXPECT_EQ(run("function decl() {}"), "undefined");
    // Two runs share the globals; host code calls a script function back.
    run("function twice(n) { return n * 2 }");
    EXPECT_EQ(run("twice(4)"), "8");
    auto twice = runtime->getGlobal(VX_STR("twice"));
    // Stops the test on an empty optional, which the call below would otherwise dereference.
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(runtime->callFunction(*twice, Vx::Js::JsValue::fromUndefined(), {Vx::Js::JsValue::fromInt(5)}).toNumber(), 10);
    EXPECT_FALSE(runtime->getGlobal(VX_STR("nothing")).has_value());

    // A top-level function can be called before its declaration, but one declared in a block is
    // not found by an earlier call in that block. A nested var belongs to the whole function while
    // a let ends with its block, hence 1 and then undefined.
    expectAll({
        {"emit(f()); function f() { return 'hoisted' }", "hoisted\n"},
        {"{ g() ; function g() {} }", "error: at <script>:1: ReferenceError: g is not defined"},
        {"var x = 5; var x; emit(typeof x)", "undefined\n"},
        {"function f() { { var v = 1; let l = 2 } emit(v); emit(typeof l) } f()", "1\nundefined\n"},
        {"const c = 1; c = 2", "error: TypeError: Assignment to constant variable 'c'"},
    });
}

TEST(Statements, LoopsLabelsAndSwitch) {
    // With no match, switch (9) evaluates t(1), t(3) and t(4) first and only then enters at
    // default, falling through b, c and d. A continue inside a switch acts on the loop around it,
    // so i = 1 is never emitted.
    expectAll({
        {"let fs = []; for (let i = 0; i < 3; i++) { fs[i] = () => i } emit(fs[0]()); emit(fs[2]())", "3\n3\n"},
        {"outer: for (let i = 0; i < 3; i++) { for (let j = 0; j < 3; j++) { if (j == 1) continue outer; emit(i + ':' + j) } }",
         "0:0\n1:0\n2:0\n"},
        {"outer: while (true) { while (true) { break outer } } emit('out')", "out\n"},
        {"let n = 0; do { n++ } while (n < 3); emit(n)", "3\n"},
        {"let k = 0; do { k++; if (k == 2) break } while (true); emit(k)", "2\n"},
        {"for (let i = 0; i < 3; i++) { switch (i) { case 1: continue; default: break } emit(i) }", "0\n2\n"},
        {"function a() { emit('a') } function b() { emit('b') } function c() { emit('c') } function d() { emit('d') }\n"
         "switch (3) { case 1: a(); default: b(); case 3: c(); case 4: d() }",
         "c\nd\n"},
        {"function t(v) { emit('t' + v); return v }\nswitch (9) { case t(1): emit(1); default: emit('b'); case t(3): emit('c'); case t(4): emit('d') }",
         "t1\nt3\nt4\nb\nc\nd\n"},
        {"switch (1) { case '1': emit('loose') }", ""},
        {"break", "error: at <script>:1: SyntaxError: Illegal break statement"},
    });
}

TEST(Statements, TryCatchFinally) {
    // A return in finally replaces the one in try, but a plain call there, such as g(), leaves the
    // value 1 alone.
    expectAll({
        {"try { throw 42 } catch (e) { emit(typeof e); emit(e) }", "number\n42\n"},
        {"try {\n  undefined.x\n} catch (e) { emit(e.name); emit(e.message); emit(e.stack) }",
         "Error\nat <script>:2: TypeError: cannot read property 'x' of undefined\n"
         "Error: at <script>:2: TypeError: cannot read property 'x' of undefined\n"},
        {"try { let a = 1 } finally {} emit(a)", "1\n"},
        {"function f() { try { return 1 } finally { return 2 } } emit(f())", "2\n"},
        {"function f() { try { return 1 } catch (e) { emit('no') } } emit(f())", "1\n"},
        {"function g() { return 'g' } function f() { try { return 1 } finally { g() } } emit(f())", "1\n"},
        {"try { try { throw 'in' } finally { emit('fin') } } catch (e) { emit(e) }", "fin\nin\n"},
        {"try { throw 1 } catch (e) { throw 2 }", "uncaught: 2"},
        {"throw {a: 1}", "uncaught: { a: 1 }"},
    });
}

TEST(Statements, StackTextsAndTheDepthLimit) {
    EXPECT_EQ(VxTest::runScript("function g() {\n\n\n\n\n\n  null.y\n}\nfunction f() {\n  g()\n}\ntry {\n  f()\n} catch (e) { emit(e.stack) }"),
              "Error: at <script>:7: TypeError: cannot read property 'y' of null\n"
              "    at g (<script>:7)\n    at f (<script>:10)\n");
    // r counts 100 entered calls before the next is refused. s(99) runs with n from 99 down to 0,
    // exactly 100 calls, so it passes, which also shows that the caught error gave its depth back.
    EXPECT_EQ(VxTest::runScript("let depth = 0\nfunction r() { depth++; r() }\n"
                                "try { r() } catch (e) { emit(depth); emit(e.message) }\n"
                                "depth = 0; function s(n) { depth++; if (n > 0) s(n - 1) } s(99); emit(depth)"),
              "100\nat <script>:2: RangeError: Maximum call stack size exceeded\n100\n");
    // Deep nesting the script drives (recursion inside deep expressions) ends with an error.
    std::string deep = "function d(n) { return n <= 0 ? 0 : ";
    for (int i = 0; i < 200; i++) deep += "(0 + ";
    deep += "d(n - 1)";
    for (int i = 0; i < 200; i++) deep += ")";
    // d(99) makes only 100 calls, within the call limit, so the nesting limit must be what stops
    // it. d(3) nests about 600 additions and still gives 0.
    deep += " }\ntry { d(99) } catch (e) { emit(e.message) }\nemit(d(3))";
    EXPECT_EQ(VxTest::runScript(deep), "at <script>:1: RangeError: Maximum nesting depth exceeded\n0\n");
}

}  // namespace
