// What the compiler makes of typical functions, as `vxjs --dump-bytecode` prints it, and which
// functions it leaves to the tree interpreter.
#include <gtest/gtest.h>

#include <string>

#include "javascript/bytecode/JsBytecodeDump.h"
#include "javascript/lexer/JsLexer.h"
#include "javascript/parser/JsParser.h"

namespace {

// Takes source text through the lexer, the parser and the dumper, and creates no runtime, so the
// tests below check the generated listing and never execute the functions they pass in.
std::string dump(const char* source) {
    auto tokens = Vx::make<Vx::Js::JsLexer>()->tokenize(Vx::Lang::String::fromUtf8(source));
    auto program = Vx::make<Vx::Js::JsParser>(tokens)->parseProgram();
    // The characters are copied into a std::string inside the same expression, while the temporary
    // returned by dumpProgram is still alive; keeping only the view would tie the result to that
    // temporary.
    return std::string(Vx::Js::JsBytecodeDump::dumpProgram(program)->view());
}

// The listings are compared in full, so a changed offset, slot number, constant order or LINE
// entry fails the test as surely as a changed instruction.
TEST(BytecodeCompile, LoopTestAndRemainderConditionAreFused) {
    // Parameters take the first slots and vars follow: n is 0, s is 1, i is 2. Each fused jump
    // tests the opposite of the source condition and skips the body when that holds. With n = 4, i
    // = 1 goes from 12 straight to 20, the increment, while i = 3 falls through to 16 and is added
    // to s. Equal literals are not shared, so 0 fills both #0 and #1. RETURN_UNDEFINED closes the
    // listing even after an explicit return.
    EXPECT_EQ(dump("function f(n) { var s = 0; for (var i = 0; i < n; i++) { if (i % 3 == 0) s = s + i; } return s; }"),
              "function f(n): params 1, locals 3, constants 3\n"
              "  0  PUSH_CONST #0(0)\n"
              "  2  STORE_LOCAL 1\n"
              "  4  PUSH_CONST #1(0)\n"
              "  6  STORE_LOCAL 2\n"
              "  8  JUMP_IF_NOT_LT_LOCAL 2 0 -> 24\n"
              "  12  JUMP_IF_MOD_NONZERO_CONST 2 #2(3) -> 20\n"
              "  16  LOAD_LOCAL 2\n"
              "  18  LOCAL_ADD_ASSIGN 1\n"
              "  20  INC_LOCAL 2\n"
              "  22  JUMP -> 8\n"
              "  24  LOAD_LOCAL 1\n"
              "  26  LINE 1\n"
              "  28  RETURN\n"
              "  29  RETURN_UNDEFINED\n");
    // A constant bound fuses; a property, a global or a literal on the left compares the
    // ordinary way.
    EXPECT_EQ(dump("function g(i, n, arr) {\n while (i <= 10) i++;\n while (i < arr.length) i++;\n while (10 > i) i--; }"),
              "function g(i, n, arr): params 3, locals 3, constants 3\n"
              "  0  JUMP_IF_NOT_LE_CONST 0 #0(10) -> 8\n"
              "  4  INC_LOCAL 0\n"
              "  6  JUMP -> 0\n"
              "  8  LOAD_LOCAL 0\n"
              "  10  LINE 3\n"
              "  12  GET_LOCAL_PROP 2 #1(\"length\")\n"
              "  15  LT\n"
              "  16  JUMP_IF_FALSE -> 22\n"
              "  18  INC_LOCAL 0\n"
              "  20  JUMP -> 8\n"
              "  22  PUSH_CONST #2(10)\n"
              "  24  LOAD_LOCAL 0\n"
              "  26  GT\n"
              "  27  JUMP_IF_FALSE -> 33\n"
              "  29  DEC_LOCAL 0\n"
              "  31  JUMP -> 22\n"
              "  33  RETURN_UNDEFINED\n");
    // Fusing a remainder test needs a plain local on the left of "%": a % b becomes one jump, but
    // (a + b) % 2 is computed on the stack, compared with EQ and followed by JUMP_IF_FALSE. A bare
    // a != 0 has no remainder and also takes the ordinary NE path.
    EXPECT_EQ(dump("function h(a, b) { if (a % b != 0) return 1; if ((a + b) % 2 == 0) return 2; if (a != 0) return 3; }"),
              "function h(a, b): params 2, locals 2, constants 6\n"
              "  0  JUMP_IF_MOD_ZERO_LOCAL 0 1 -> 9\n"
              "  4  PUSH_CONST #0(1)\n"
              "  6  LINE 1\n"
              "  8  RETURN\n"
              "  9  ADD_LOCAL_LOCAL 0 1\n"
              "  12  PUSH_CONST #1(2)\n"
              "  14  MOD\n"
              "  15  PUSH_CONST #2(0)\n"
              "  17  EQ\n"
              "  18  JUMP_IF_FALSE -> 25\n"
              "  20  PUSH_CONST #3(2)\n"
              "  22  LINE 1\n"
              "  24  RETURN\n"
              "  25  LOAD_LOCAL 0\n"
              "  27  PUSH_CONST #4(0)\n"
              "  29  NE\n"
              "  30  JUMP_IF_FALSE -> 37\n"
              "  32  PUSH_CONST #5(3)\n"
              "  34  LINE 1\n"
              "  36  RETURN\n"
              "  37  RETURN_UNDEFINED\n");
}

TEST(BytecodeCompile, LocalArithmeticUsesTheLocalForms) {
    // Operand order decides which form is allowed. 2 * x may be swapped into MUL_LOCAL_CONST, and
    // r = 3 * r into LOCAL_MUL_ASSIGN, because a product does not depend on the order. 1 + x keeps
    // its order with a push, a load and ADD, since "+" also joins strings: for x = 'a' it must
    // give '1a', not 'a1'.
    EXPECT_EQ(dump("function k(x, y) { var r = x * y + 2 * x - (1 + x); r = r - y; r = 3 * r; r++; return x % y; }"),
              "function k(x, y): params 2, locals 3, constants 3\n"
              "  0  MUL_LOCAL_LOCAL 0 1\n"
              "  3  MUL_LOCAL_CONST 0 #0(2)\n"
              "  6  ADD\n"
              "  7  PUSH_CONST #1(1)\n"
              "  9  LOAD_LOCAL 0\n"
              "  11  ADD\n"
              "  12  SUB\n"
              "  13  STORE_LOCAL 2\n"
              "  15  LOAD_LOCAL 1\n"
              "  17  LOCAL_SUB_ASSIGN 2\n"
              "  19  PUSH_CONST #2(3)\n"
              "  21  LOCAL_MUL_ASSIGN 2\n"
              "  23  INC_LOCAL 2\n"
              "  25  MOD_LOCAL_LOCAL 0 1\n"
              "  28  LINE 1\n"
              "  30  RETURN\n"
              "  31  RETURN_UNDEFINED\n");
}

TEST(BytecodeCompile, ScalarReplacementBuildsNoObject) {
    // The properties x and y live in slots 2 and 3, after a and p, and the reads p.x and p.y
    // become plain loads of them. f(5) therefore stores 5 and 2 and returns 7 without an object.
    EXPECT_EQ(dump("function f(a) { var p = { x: a, y: 2 }; return p.x + p.y; }"),
              "function f(a): params 1, locals 4, constants 1\n"
              "  0  LOAD_LOCAL 0\n"
              "  2  STORE_LOCAL 2\n"
              "  4  PUSH_CONST #0(2)\n"
              "  6  STORE_LOCAL 3\n"
              "  8  LOAD_LOCAL 2\n"
              "  10  LOAD_LOCAL 3\n"
              "  12  ADD\n"
              "  13  LINE 1\n"
              "  15  RETURN\n"
              "  16  RETURN_UNDEFINED\n");
    std::string two = dump("function g() { var a = { u: 1 }; var b = { v: 2, w: 3 }; return a.u + b.v + b.w; }");
    // Two objects at once: a and b keep their own slots, and u, v and w add one each, which makes
    // 5.
    EXPECT_NE(two.find("locals 5"), std::string::npos) << two;
    EXPECT_EQ(two.find("NEW_OBJECT"), std::string::npos) << two;
    // Any other use keeps the object.
    for (const char* kept : {"function k() { var p = { x: 1 }; return p.z; }", "function k() { var p = { x: 1 }; return p; }",
                             "function k() { var p = { x: 1 }; p.x = 5; return p.x; }", "function k() { var p = { x: 1, y: p }; return p.x; }",
                             "function k() { let p = { x: 1 }; return p.x; }", "function k(c) { if (c) { var p = { x: 1 }; } return p.x; }",
                             "function k() { var p = { x: 1, x: 2 }; return p.x; }"}) {
        // The sources each break one condition: a property the literal lacks, p itself escaping, a
        // write to a property, a literal that reads p, let in place of var, a literal on a branch
        // that may not run, and a repeated key. In the branch case p is still undefined when c is
        // false, so p.x has to throw, which separate slots would hide.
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
        "function f() { return typeof missing; }", "function f() { break; }",
        "function f() { try { g(); } catch (e) { return 1; } finally { g(); } }",
        "function f() { for (;;) { try { g(); } finally { break; } } }"};
    for (const char* source : interpreted) {
        std::string code = dump(source);
        EXPECT_NE(code.find(": stays interpreted"), std::string::npos) << source << "\n" << code;
    }
    // Near neighbours of the refused forms, marking where the limit runs. A break in a catch body
    // compiles while one in the try body does not; a return in a catch compiles as long as no
    // finally follows; a switch may hold break but not a continue of the loop around it; and an
    // inner block may assign an outer let but not redeclare it.
    const char* compiled[] = {
        "function f() { return function (x) { return x * 2; }; }",
        "function f() { var i = 0; for (;;) { try { i++; } catch (e) { break; } } }", "function f(k) { switch (k) { case 1: break; } }",
        "function f(a) { var a; return typeof a; }", "function f() { let x = 1; { x = 2; } return x; }",
        "function f() { try { throw 1; } catch (e) { return e; } try {} catch (e) {} }",
        "function f(x) { try { if (x) throw 1; } catch (e) { x = 5; } finally { x = x + 1; } return x; }",
        "function f() { var s = 0; for (var i = 0; i < 3; i++) { try { s++; } finally { s = s * 2; } } return s; }"};
    for (const char* source : compiled) {
        std::string code = dump(source);
        // Only the first line, the header of the outer function, is checked, so text further down
        // the dump cannot affect the verdict. If the dump had no newline, find would return npos
        // and substr would take the whole text.
        EXPECT_EQ(code.substr(0, code.find('\n')).find("stays interpreted"), std::string::npos) << source << "\n" << code;
    }
    // A nested function expression does not keep its outer function interpreted: the outer code
    // creates it with a CLOSURE instruction, unlike the arrow function and the inner declaration
    // in the refused list.
    EXPECT_NE(dump("function f() { return function (x) { return x * 2; }; }").find("CLOSURE 0"), std::string::npos);
}

}  // namespace
