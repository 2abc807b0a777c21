// Generated programs of the compilable subset give the same output with and without compiling.
//
// Each program declares a few functions over numbers, arrays, objects and strings (loops,
// switch, try/catch, nested calls) and emits what they compute. Assignments and updates sit
// inside expressions, member targets and call arguments too, so that the order in which the
// tiers evaluate the parts of an expression shows in the results. Values stay bounded integers
// and divisors of "%" are non-zero constants, so the two results that are allowed to depend on
// the tier (a remainder by zero, "<=" and ">=" with NaN) never arise; ordering tests also see
// two texts of numbers (compared as text) and a text with a number (compared as numbers).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsFunction.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    std::string program() {
        names_ = 0;
        std::string out;
        out += "function g(x) { return (x * 7 + 3) % 1009; }\n";
        out += "function h(p, q) { var r = 0; for (var k = 0; k < 3; k++) { r = (r + p * k - q) % 1009; } return r; }\n";
        int32_t functions = 1 + pick(2);
        for (int32_t f = 0; f < functions; f++) {
            out += "function f" + std::to_string(f) + "(a, b) {\n";
            out += "  var v0 = a % 1009; var v1 = b % 1009; var v2 = 1; var v3 = 0;\n";
            out += "  var arr = [a % 100, b % 100, 3, 4];\n";
            if (pick(2)) out += "  var o = { p: v0, q: 3 };\n";
            else out += "  var o = { p: v1, q: 5 }; o.q = v0 % 7;\n";
            int32_t count = 3 + pick(5);
            for (int32_t i = 0; i < count; i++) out += statement(2, 0, false);
            out += "  return (v0 + v1 * 3 + v2 - v3 + arr[0] + o.q) % 1009;\n}\n";
        }
        for (int32_t f = 0; f < functions; f++) {
            for (int32_t call = 0; call < 3; call++) {
                // A throw that leaves a function (past its finally code) is caught here.
                out += "try { emit('r' + f" + std::to_string(f) + "(" + std::to_string(pick(200) - 50) + ", " +
                       std::to_string(pick(200) - 50) + ")); } catch (x) { emit('x' + x); }\n";
            }
        }
        return out;
    }

private:
    int32_t pick(int32_t n) { return static_cast<int32_t>(rng_() % static_cast<uint32_t>(n)); }
    std::string var() { return "v" + std::to_string(pick(4)); }
    std::string fresh(const char* stem) { return stem + std::to_string(names_++); }

    std::string atom() {
        switch (pick(9)) {
            case 0: return std::to_string(pick(20));
            case 1: return "arr[" + var() + " & 3]";
            case 2: return "o.p";
            case 3: return "arr.length";
            // Indexes below zero, past the end and between elements read undefined (0 here).
            case 4: return "(arr[" + var() + (pick(2) ? " % 7" : " / 2") + "] | 0)";
            default: return var();
        }
    }
    std::string expr(int32_t depth) {
        if (depth <= 0) return atom();
        switch (pick(17)) {
            case 0: return "(" + expr(depth - 1) + " + " + expr(depth - 1) + ")";
            case 1: return "(" + expr(depth - 1) + " - " + expr(depth - 1) + ")";
            case 2: return "(" + expr(depth - 1) + " * " + expr(depth - 1) + ")";
            case 3: return "(" + expr(depth - 1) + " % " + std::to_string(1 + pick(9)) + ")";
            case 4: {
                static const char* ops[] = {"&", "|", "^", "<<", ">>", ">>>"};
                return "(" + expr(depth - 1) + " " + ops[pick(6)] + " " + std::to_string(pick(5)) + ")";
            }
            case 5: return "(" + cond(depth - 1) + " ? " + expr(depth - 1) + " : " + expr(depth - 1) + ")";
            case 6: return "g(" + expr(depth - 1) + ")";
            case 7: return "h(" + expr(depth - 1) + ", " + var() + ")";
            case 8: return "((" + expr(depth - 1) + " / 4) | 0)";
            case 9: return "(-" + expr(depth - 1) + " | 0)";
            case 10: return "(~" + expr(depth - 1) + ")";
            // Writes inside expressions: x + (x = 10), x + x++, a[i] = (i = 2), a[i] = 5 + i++.
            case 11: return "(" + var() + " = " + expr(depth - 1) + " % 1009)";
            case 12: return "(" + var() + (pick(2) ? "++" : "--") + ")";
            case 13: return "(" + std::string(pick(2) ? "++" : "--") + var() + ")";
            case 14: return "(arr[" + index() + "] = " + expr(depth - 1) + " % 1009)";
            case 15: return "(o.p = " + expr(depth - 1) + " % 1009)";
            default: return atom();
        }
    }
    std::string index() { return pick(3) ? var() + " & 3" : var() + (pick(2) ? "++" : "--") + " & 3"; }
    std::string cond(int32_t depth) {
        static const char* ops[] = {"<", "<=", ">", ">=", "==", "!=", "===", "!=="};
        switch (pick(7)) {
            case 0: return "(" + var() + " % " + std::to_string(2 + pick(4)) + (pick(2) ? " == 0)" : " != 0)");
            case 1: return "(" + cond(0) + (pick(2) ? " && " : " || ") + cond(0) + ")";
            case 2: return "!" + cond(0);
            case 3: return "(('' + " + expr(depth) + ") " + ops[pick(4)] + " ('' + " + expr(depth) + "))";
            case 4: return "(('' + " + expr(depth) + ") " + ops[pick(4)] + " " + expr(depth) + ")";
            default: return "(" + expr(depth) + " " + ops[pick(8)] + " " + expr(depth) + ")";
        }
    }
    std::string assign(const std::string& target) {
        switch (pick(6)) {
            case 0: return target + " = " + target + " + " + expr(1) + ";";
            case 1: return target + "++;";
            case 2: return target + " = (" + target + " * 3) % 1009;";
            default: return target + " = " + expr(2) + " % 1009;";
        }
    }
    std::string statement(int32_t depth, int32_t loops, bool inSwitch) {
        std::string pad(static_cast<size_t>(4 - depth) * 2, ' ');
        int32_t choice = pick(depth > 0 ? 17 : 4);
        switch (choice) {
            case 0:
            case 1: return pad + assign(var()) + "\n";
            case 2: return pad + "emit('e' + " + expr(2) + ");\n";
            case 3:
                if (loops > 0 && !inSwitch) return pad + "if (" + cond(1) + ") " + (pick(2) ? "break;\n" : "continue;\n");
                switch (pick(3)) {
                    case 0: return pad + "arr[" + var() + " & 3] = " + expr(1) + " % 1009;\n";
                    // A write at the end appends; one below zero is dropped, one between elements
                    // takes the whole part.
                    case 1: return pad + "if (arr.length < 12) arr[arr.length] = " + expr(1) + " % 1009;\n";
                    default: return pad + "arr[" + var() + (pick(2) ? " % 5" : " / 2") + "] = " + expr(1) + " % 1009;\n";
                }
            case 4: {
                std::string out = pad + "if (" + cond(1) + ") {\n" + statement(depth - 1, loops, inSwitch);
                if (pick(2)) out += pad + "} else {\n" + statement(depth - 1, loops, inSwitch);
                return out + pad + "}\n";
            }
            case 5: {
                std::string i = fresh("i");
                return pad + "for (var " + i + " = 0; " + i + " < " + std::to_string(1 + pick(4)) + "; " + i + "++) {\n" +
                       statement(depth - 1, loops + 1, false) + statement(depth - 1, loops + 1, false) + pad + "}\n";
            }
            case 6: {
                std::string w = fresh("w");
                return pad + "var " + w + " = 0;\n" + pad + "while (" + w + " < " + std::to_string(1 + pick(4)) + ") {\n" + pad + "  " +
                       w + "++;\n" + statement(depth - 1, loops + 1, false) + pad + "}\n";
            }
            case 7: {
                std::string d = fresh("d");
                return pad + "var " + d + " = 0;\n" + pad + "do {\n" + pad + "  " + d + "++;\n" + statement(depth - 1, loops + 1, false) +
                       pad + "} while (" + d + " < " + std::to_string(1 + pick(3)) + ");\n";
            }
            case 8: {
                std::string out = pad + "switch (" + var() + " % 4) {\n";
                int32_t cases = 1 + pick(3);
                for (int32_t c = 0; c < cases; c++) {
                    out += pad + "  case " + std::to_string(pick(4)) + ":\n" + statement(depth - 1, loops, true);
                    if (pick(2)) out += pad + "    break;\n";
                }
                if (pick(2)) out += pad + "  default:\n" + statement(depth - 1, loops, true);
                return out + pad + "}\n";
            }
            case 9: {
                std::string e = fresh("e");
                std::string out = pad + "try {\n" + pad + "  if (" + cond(1) + ") throw " + expr(1) + ";\n" + statement(depth - 1, 0, false);
                bool withCatch = pick(3) != 0;
                if (withCatch) {
                    out += pad + "} catch (" + e + ") {\n" + pad + "  v3 = (" + e + " + 1) % 1009;\n";
                    if (pick(4) == 0) out += pad + "  if (" + cond(1) + ") throw v3;\n";
                }
                // Finally code runs after a normal end, a catch or a throw (which goes on).
                if (!withCatch || pick(2)) out += pad + "} finally {\n" + pad + "  v2 = (v2 * 3 + 1) % 1009;\n" + pad + "  emit('f' + v2);\n";
                return out + pad + "}\n";
            }
            case 10: {
                std::string t = fresh("t");
                return pad + "{\n" + pad + "  let " + t + " = " + expr(1) + ";\n" + pad + "  " + var() + " = (" + t + " + " + expr(1) +
                       ") % 1009;\n" + pad + "}\n";
            }
            case 11: {
                std::string p = fresh("pt");
                return pad + "var " + p + " = { x: " + expr(1) + ", y: " + var() + " };\n" + pad + var() + " = (" + p + ".x + " + p +
                       ".y) % 1009;\n";
            }
            case 12: {
                std::string mo = fresh("mo"), z = fresh("z");
                return pad + "var " + mo + " = { k: 3, m: function (" + z + ") { return (" + z + " + 5) % 1009; } };\n" + pad + var() +
                       " = " + mo + ".m(" + expr(1) + ") + " + mo + ".k;\n";
            }
            // A target whose key changes the value's locals, and the other way round.
            case 14: return pad + "arr[" + index() + "] = (" + var() + " + " + expr(1) + ") % 1009;\n";
            // The receiver and the callee are replaced by the arguments: the tree evaluates the
            // arguments first, so the new ones are called.
            case 15: {
                std::string a = fresh("ma"), b = fresh("mb"), z = fresh("z");
                return pad + "var " + a + " = { k: 1, m: function (" + z + ") { return (" + z + " + 5) % 1009; } };\n" + pad + "var " +
                       b + " = { k: 2, m: function (" + z + ") { return (" + z + " * 3) % 1009; } };\n" + pad + var() + " = " + a +
                       ".m((" + a + " = " + b + ").k + " + expr(1) + ");\n";
            }
            case 16: {
                std::string a = fresh("fa"), b = fresh("fb"), z = fresh("z");
                return pad + "var " + a + " = function (" + z + ") { return (" + z + " + 7) % 1009; };\n" + pad + "var " + b +
                       " = function (" + z + ") { return (" + z + " * 5) % 1009; };\n" + pad + var() + " = " + a + "((" + a + " = " +
                       b + ") && " + expr(1) + ");\n";
            }
            default: {
                std::string fn = fresh("fn"), z = fresh("z");
                return pad + "var " + fn + " = function (" + z + ") { return (" + z + " * 2 + 1) % 1009; };\n" + pad + var() + " = " + fn +
                       "(" + expr(1) + ");\n";
            }
        }
    }

    std::mt19937 rng_;
    int32_t names_ = 0;
};

// The emitted lines (and the error that ended the run), and how many of f0..f2 got compiled.
std::string runOnce(const std::string& source, bool compile, int32_t& compiled) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->interpreter().compileFunctions = compile;
    std::string out = VxTest::runScript(*runtime, source);
    for (const char* name : {"f0", "f1", "f2"}) {
        auto f = runtime->getGlobal(Vx::Lang::String::fromUtf8(name));
        if (f && f->kind == Vx::Js::JsValueType::FUNCTION && f->functionValue->compiled) compiled++;
    }
    return out;
}

TEST(BytecodeDifferential, GeneratedProgramsAgreeAcrossTiers) {
    // VX_DIFFERENTIAL_SEED and VX_DIFFERENTIAL_COUNT run other and longer series by hand.
    const char* seedText = std::getenv("VX_DIFFERENTIAL_SEED");
    const char* countText = std::getenv("VX_DIFFERENTIAL_COUNT");
    const int32_t count = countText ? std::atoi(countText) : 2000;
    Generator generator(seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 20261217u);
    int32_t compiled = 0, interpretedOnly = 0;
    for (int32_t i = 0; i < count; i++) {
        std::string source = generator.program();
        int32_t unused = 0;
        std::string tree = runOnce(source, false, unused);
        int32_t compiledHere = 0;
        std::string bytecode = runOnce(source, true, compiledHere);
        ASSERT_EQ(bytecode, tree) << "program " << i << ":\n" << source;
        ASSERT_EQ(unused, 0);
        EXPECT_EQ(tree.find("error:"), std::string::npos) << tree << "\n" << source;
        compiled += compiledHere;
        if (compiledHere == 0) interpretedOnly++;
    }
    // The subset is meant to compile: most generated functions must have run on the machine.
    EXPECT_GT(compiled, count) << "programs left wholly interpreted: " << interpretedOnly;
}

}  // namespace
