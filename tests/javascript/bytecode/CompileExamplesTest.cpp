// What the compiler makes of typical functions, as `vxjs --dump-bytecode` prints it, and which
// functions it leaves to the tree interpreter.
#include <gtest/gtest.h>

#include <string>

#include "javascript/bytecode/JsBytecodeDump.h"
#include "javascript/lexer/JsLexer.h"
#include "javascript/parser/JsParser.h"

namespace {

std::string dump(const char* source) {
    auto tokens = Vx::make<Vx::Js::JsLexer>()->tokenize(Vx::Lang::String::fromUtf8(source));
    auto program = Vx::make<Vx::Js::JsParser>(tokens)->parseProgram();
    return std::string(Vx::Js::JsBytecodeDump::dumpProgram(program)->view());
}

TEST(BytecodeCompile, LoopTestAndRemainderConditionAreFused) {
    EXPECT_EQ(dump("function f(n) { var s = 0; for (var i = 0; i < n; i++) { if (i % 3 == 0) s = s + i; } return s; }"),
              "function f(n): params 1, locals 3, constants 3\n"
              "  0  LINE 1\n"
              "  2  PUSH_CONST #0(0)\n"
              "  4  STORE_LOCAL 1\n"
              "  6  PUSH_CONST #1(0)\n"
              "  8  STORE_LOCAL 2\n"
              "  10  JUMP_IF_NOT_LT_LOCAL 2 0 -> 26\n"
              "  14  JUMP_IF_MOD_NONZERO_CONST 2 #2(3) -> 22\n"
              "  18  LOAD_LOCAL 2\n"
              "  20  LOCAL_ADD_ASSIGN 1\n"
              "  22  INC_LOCAL 2\n"
              "  24  JUMP -> 10\n"
              "  26  LOAD_LOCAL 1\n"
              "  28  RETURN\n"
              "  29  RETURN_UNDEFINED\n");
    std::string loops = dump("function g(i, n, arr) { while (i <= 10) i++; while (i < arr.length) i++; while (10 > i) i--; }");
    EXPECT_NE(loops.find("JUMP_IF_NOT_LE_CONST 0 #0(10)"), std::string::npos) << loops;
    EXPECT_NE(loops.find("GET_LOCAL_PROP 2 #2(\"length\")\n  20  LT\n  21  JUMP_IF_FALSE"), std::string::npos) << loops;
    EXPECT_NE(loops.find("PUSH_CONST #3(10)\n  31  LOAD_LOCAL 0\n  33  GT\n  34  JUMP_IF_FALSE"), std::string::npos) << loops;
    std::string mod = dump("function h(a, b) { if (a % b != 0) return 1; if ((a + b) % 2 == 0) return 2; }");
    EXPECT_NE(mod.find("JUMP_IF_MOD_ZERO_LOCAL 0 1 ->"), std::string::npos) << mod;
    EXPECT_NE(mod.find("ADD_LOCAL_LOCAL 0 1\n  17  PUSH_CONST #2(2)\n  19  MOD\n  20  PUSH_CONST #3(0)\n  22  EQ\n  23  JUMP_IF_FALSE"),
              std::string::npos)
        << mod;
}

TEST(BytecodeCompile, LocalArithmeticUsesTheLocalForms) {
    std::string code = dump("function f(x, y) { var r = x * y + 2 * x - (1 + x); r = r - y; r = 3 * r; r++; return x % y; }");
    for (const char* wanted : {"MUL_LOCAL_LOCAL 0 1", "MUL_LOCAL_CONST 0 #0(2)", "PUSH_CONST #1(1)\n  15  LOAD_LOCAL 0\n  17  ADD",
                               "LOAD_LOCAL 1\n  25  LOCAL_SUB_ASSIGN 2", "PUSH_CONST #2(3)\n  29  LOCAL_MUL_ASSIGN 2", "INC_LOCAL 2",
                               "MOD_LOCAL_LOCAL 0 1\n  36  RETURN"}) {
        EXPECT_NE(code.find(wanted), std::string::npos) << wanted << "\n" << code;
    }
}

TEST(BytecodeCompile, ScalarReplacementBuildsNoObject) {
    EXPECT_EQ(dump("function f(a) { var p = { x: a, y: 2 }; return p.x + p.y; }"),
              "function f(a): params 1, locals 4, constants 1\n"
              "  0  LINE 1\n"
              "  2  LOAD_LOCAL 0\n"
              "  4  STORE_LOCAL 2\n"
              "  6  PUSH_CONST #0(2)\n"
              "  8  STORE_LOCAL 3\n"
              "  10  LOAD_LOCAL 2\n"
              "  12  LOAD_LOCAL 3\n"
              "  14  ADD\n"
              "  15  RETURN\n"
              "  16  RETURN_UNDEFINED\n");
    std::string two = dump("function g() { var a = { u: 1 }; var b = { v: 2, w: 3 }; return a.u + b.v + b.w; }");
    EXPECT_NE(two.find("locals 5"), std::string::npos) << two;
    EXPECT_EQ(two.find("NEW_OBJECT"), std::string::npos) << two;
    // Any other use keeps the object.
    for (const char* kept : {"function k() { var p = { x: 1 }; return p.z; }", "function k() { var p = { x: 1 }; return p; }",
                             "function k() { var p = { x: 1 }; p.x = 5; return p.x; }", "function k() { var p = { x: 1, y: p }; return p.x; }",
                             "function k() { let p = { x: 1 }; return p.x; }", "function k(c) { if (c) { var p = { x: 1 }; } return p.x; }",
                             "function k() { var p = { x: 1, x: 2 }; return p.x; }"}) {
        std::string code = dump(kept);
        EXPECT_NE(code.find("NEW_OBJECT"), std::string::npos) << kept << "\n" << code;
    }
}

TEST(BytecodeCompile, FunctionsTheCompilerLeavesInterpreted) {
    const char* interpreted[] = {
        // forms without instructions
        "function f() { return this; }", "function f(o) { for (var k in o) {} }", "function f(x) { x += 1; }",
        "function f() { function g() {} }", "function f(n) { return () => n; }", "function f() { g++; }",
        "function f(a) { return +a; }", "function f(a) { return a?.b; }", "function f(a) { a: for (;;) { break a; } }",
        "function f() { try {} finally {} }", "function f(a = 1) {}", "function f({x}) {}", "function f(...r) {}",
        // forms whose compiled run would differ from the tree interpreter's
        "function f() { const c = 1; c = 2; }", "function f() { for (const i = 0; i < 2; i++) {} }",
        "function f() { let x = 1; { let x = 2; } return x; }", "function f() { var x = 1; let x = 2; }",
        "function f() { return y; let y = 1; }", "function f() { { let y = 1; } return y; }", "function f() { let y = y + 1; }",
        "function f() { try { throw 1; } catch (e) {} return e; }", "function f(e) { try {} catch (e) {} }",
        "function f() { for (;;) { try { break; } catch (e) {} } }", "function f() { while (1) { try { continue; } catch (e) {} } }",
        "function f() { try { return 1; } catch (e) {} finally { g(); } }", "function f(k) { for (;;) { switch (k) { case 1: continue; } } }",
        "function f() { return typeof missing; }", "function f() { break; }"};
    for (const char* source : interpreted) {
        std::string code = dump(source);
        EXPECT_NE(code.find(": stays interpreted"), std::string::npos) << source << "\n" << code;
    }
    const char* compiled[] = {
        "function f(x) { return () => 1; }", "function f() { return function (x) { return x * 2; }; }",
        "function f() { var i = 0; for (;;) { try { i++; } catch (e) { break; } } }", "function f(k) { switch (k) { case 1: break; } }",
        "function f(a) { var a; return typeof a; }", "function f() { let x = 1; { x = 2; } return x; }",
        "function f() { try { throw 1; } catch (e) { return e; } try {} catch (e) {} }"};
    for (const char* source : compiled) {
        std::string code = dump(source);
        EXPECT_EQ(code.find("stays interpreted"), std::string::npos) << source << "\n" << code;
    }
    EXPECT_NE(dump("function f() { return function (x) { return x * 2; }; }").find("CLOSURE 0"), std::string::npos);
}

}  // namespace
