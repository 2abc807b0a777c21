// VxTest::Emu::randomIntProgram: a script class of random Int-only static methods (locals,
// arithmetic that wraps, divisions by non-zero literals, compares, if and bounded while), for
// differential tests of generated code against the interpreter. The same seed gives the same
// text.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace VxTest::Emu {

// Builds script source text by recursive random choice, with each draw taken from one seeded
// generator. source() writes the methods in turn, statement() fills their bodies, and expression()
// and condition() supply the operands. locals_ ties them together: it counts the x variables
// declared so far in the current method, so an expression reads only names that already exist.
// Loops run a small fixed number of turns and divisors come from nonZero(), so the methods end and
// do not divide by zero.
class RandomIntProgram {
public:
    explicit RandomIntProgram(uint32_t seed) : random_(seed) {}

    // "class Main { static fun f0(a: Int, b: Int): Int { ... } ... }" with `methods` methods.
    std::string source(int methods) {
        std::string text = "class Main {\n";
        for (int m = 0; m < methods; m++) {
            // With no locals yet, the initializer of x0 can't name x0 itself; expression() falls
            // back to "a".
            locals_ = 0;
            text += "    static fun f" + std::to_string(m) + "(a: Int, b: Int): Int {\n";
            text += "        var x0 = " + expression(3) + "\n";
            locals_ = 1;
            int statements = 1 + pick(4);
            for (int s = 0; s < statements; s++) text += statement(m);
            text += "        return " + expression(2) + "\n    }\n";
        }
        return text + "}\n";
    }

    // Gives 0 to n - 1; n must be positive, since zero would be a remainder by zero.
    int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

private:
    std::string local() { return "x" + std::to_string(pick(locals_)); }

    std::string literal() {
        switch (pick(8)) {
        case 0: return "2147483647";
        // The smallest Int is written as a subtraction because 2147483648 is one past the largest
        // Int.
        case 1: return "(-2147483647 - 1)";
        case 2: return "(-" + std::to_string(1 + pick(1000)) + ")";
        default: return std::to_string(pick(1000));
        }
    }

    std::string nonZero() {
        switch (pick(6)) {
        // Dividing by -1 lets the smallest Int meet the one quotient that overflows.
        case 0: return "(-1)";
        case 1: return "(-" + std::to_string(1 + pick(50)) + ")";
        default: return std::to_string(1 + pick(50));
        }
    }

    std::string expression(int depth) {
        // Depth falls by one per level, so expression(3) nests at most three operators; one draw
        // in four ends a branch sooner.
        if (depth == 0 || pick(4) == 0) {
            switch (pick(4)) {
            case 0: return "a";
            case 1: return "b";
            case 2: return locals_ ? local() : "a";
            default: return literal();
            }
        }
        switch (pick(7)) {
        case 0: return "(" + expression(depth - 1) + " + " + expression(depth - 1) + ")";
        case 1: return "(" + expression(depth - 1) + " - " + expression(depth - 1) + ")";
        case 2: return "(" + expression(depth - 1) + " * " + expression(depth - 1) + ")";
        case 3: return "(" + expression(depth - 1) + " / " + nonZero() + ")";
        case 4: return "(" + expression(depth - 1) + " % " + nonZero() + ")";
        case 5: return "(-" + expression(depth - 1) + ")";
        default: return "(" + expression(depth - 1) + " + 1)";
        }
    }

    std::string condition() {
        static const char* const ops[] = {"<", "<=", ">", ">=", "==", "!="};
        std::string c = expression(2) + " " + ops[pick(6)] + " " + expression(2);
        if (pick(4) == 0) c = "!(" + c + ")";
        return c;
    }

    std::string statement(int method) {
        // Needs locals_ of at least 1, which source() sets before the first statement.
        std::string x = local();
        switch (pick(4)) {
        case 0: {
            std::string name = "x" + std::to_string(locals_);
            std::string text = "        var " + name + " = " + expression(3) + "\n";
            // Raised only after the initializer is built, so a new variable never reads itself.
            locals_++;
            return text;
        }
        case 1: return "        " + x + " = " + expression(3) + "\n";
        case 2:
            return "        if (" + condition() + ") { " + x + " = " + expression(2) + " } else { " + x + " = " + x +
                   " - " + expression(2) + " }\n";
        default: {
            // The counter's name is outside the x names, so no generated assignment can change it
            // and the loop ends after 1 to 6 turns.
            std::string i = "i" + std::to_string(method) + "_" + std::to_string(loops_++);
            return "        var " + i + " = 0\n        while (" + i + " < " + std::to_string(1 + pick(6)) + ") { " + x +
                   " = " + x + " + " + expression(2) + "\n " + i + " = " + i + " + 1 }\n";
        }
        }
    }

    std::mt19937 random_;
    int locals_ = 0;
    // Not reset between methods, unlike locals_, so each counter name is new.
    int loops_ = 0;
};

}  // namespace VxTest::Emu
