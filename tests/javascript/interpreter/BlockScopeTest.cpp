// Every block has a scope of its own each time it runs: what it declares (directly, or in the
// lists of an if, a loop, a switch or a catch), what an assignment to a name declared nowhere
// makes and the name of a class expression stay in it.
#include <gtest/gtest.h>

#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

TEST(BlockScope, DeclarationsStayInTheirBlock) {
    struct {
        const char* source;
        const char* emitted;
    } cases[] = {
        {"let x = 1; { x = 2; emit('' + x) } emit('' + x)", "2\n2\n"},
        {"let x = 1; { let x = 5; emit('' + x) } emit('' + x)", "5\n1\n"},
        {"{ var v = 3 } emit('' + v)", "3\n"},
        {"let x = 1; { if (true) let x = 7 } emit('' + x)", "1\n"},
        {"{ for (let i = 0; i < 1; i++) const k = 2 } emit(typeof k)", "undefined\n"},
        {"{ try { throw 1 } catch (e) { } } emit(typeof e)", "undefined\n"},
        {"{ function inner() { return 2 } emit('' + inner()) } emit(typeof inner)", "2\nundefined\n"},
        {"function f(n) { if (n > 0) { return f(n - 1) + 1 } return 0 } emit('' + f(5))", "5\n"},
        {"function f() { { q = 1; emit('' + q) } return typeof q } emit(f())", "1\nundefined\n"},
        {"function f() { let i = 0; while (i < 2) { t = i; i++ } return typeof t } emit(f())", "undefined\n"},
        {"{ q = 1 } emit(typeof q); q = 2; emit(typeof q)", "undefined\nnumber\n"},
        {"let C; { C = class Named { }; emit(typeof Named) } emit(typeof Named)", "object\nundefined\n"},
        {"let x = 0; { x = [1].map(v => v + 1)[0] } emit('' + x)", "2\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(VxTest::runScript(c.source), c.emitted) << c.source;
}

}  // namespace
