// VxTest::Emu::RandomPpcFunction: random JavaScript functions of the shapes the PowerPC back end
// translates (one-word locals combined by + - * and % by constants, wide accumulators updated by
// += -= ++ -- and, when asked, by the sums, differences and products of one-word values, if on fused compares and remainder tests, bounded while loops, one return at the
// end), for differential tests against the bytecode machine. The generator tracks a bound of
// every local's magnitude through the code and throws a function away when a one-word value
// could pass 2^30 or a wide one 2^50, so no run wraps where the machine would not. The same
// seed gives the same functions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace VxTest::Emu {

class RandomPpcFunction {
public:
    static constexpr double paramBound = 1000;

    // With wideExpressions, accumulators also gain or lose sums, differences and products of
    // one-word values and constants, which may pass 32 bits (a wide local takes them whole).
    explicit RandomPpcFunction(uint32_t seed, bool wideExpressions = false) : random_(seed), wideExpressions_(wideExpressions) {}

    // "function f(a, b) { ... }" whose every value stays within the bounds.
    std::string next() {
        for (;;) {
            bounds_ = {{"a", paramBound}, {"b", paramBound}};
            std::string body;
            for (const char* n : {"n0", "n1", "n2"}) body += "  let " + std::string(n) + " = " + std::to_string(pick(5)) + ";\n";
            for (const char* s : {"s0", "s1"}) body += "  let " + std::string(s) + " = 0;\n";
            for (const char* v : {"n0", "n1", "n2"}) bounds_[v] = 4;
            bounds_["s0"] = bounds_["s1"] = 0;
            loops_ = 0;
            ok_ = true;
            int statements = 2 + pick(5);
            for (int i = 0; i < statements; i++) body += statement(1, 1);
            static const char* results[] = {"s0", "s1", "n0", "n1", "n2"};
            body += "  return " + std::string(results[pick(5)]) + ";\n";
            if (ok_) return "function f(a, b) {\n" + body + "}\n";
        }
    }

private:
    int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
    std::string narrowOperand() {
        static const char* names[] = {"a", "b", "n0", "n1", "n2"};
        return names[pick(5)];
    }
    std::string narrowTarget(const std::string& avoid1, const std::string& avoid2) {
        for (;;) {
            std::string t = "n" + std::to_string(pick(3));
            if (t != avoid1 && t != avoid2) return t;
        }
    }
    std::string indent(int depth) { return std::string(2 * depth, ' '); }
    void check(const std::string& name, double limit) {
        if (bounds_[name] > limit) ok_ = false;
    }

    // Every assignment keeps the larger of the old and the new bound, so a statement that may
    // not run (an if body) leaves a sound bound. Inside a loop a one-word local only takes values
    // whose bound does not grow from round to round (a parameter with a constant, a remainder)
    // and accumulators add one-word values only, so every round adds at most the same amount.
    std::string statement(int depth, int repeat) {
        std::string in = indent(depth);
        const bool inLoop = repeat > 1;
        int kind = pick(depth < 3 ? 8 : 6);
        if (kind == 0 || kind == 1) {
            static const char* ops[] = {"+", "-", "*"};
            std::string x = inLoop ? (pick(2) ? "a" : "b") : narrowOperand();
            if (kind == 0 && !inLoop) {
                std::string y = narrowOperand();
                std::string t = narrowTarget(x, y);
                std::string op = ops[pick(3)];
                assign(t, op == "*" ? bounds_[x] * bounds_[y] : bounds_[x] + bounds_[y]);
                check(t, 1 << 30);
                return in + t + " = " + x + " " + op + " " + y + ";\n";
            }
            static const int constants[] = {2, 3, 7, 100, 40000, 5, 70000};
            int k = constants[pick(7)];
            double kb = k < 0 ? -k : k;
            int which = pick(4);
            if (which == 3) {
                if (inLoop) x = narrowOperand();
                std::string t = narrowTarget(x, x);
                assign(t, std::min(inLoop ? loopNarrowBound : bounds_[x], kb - 1));
                return in + t + " = " + x + " % " + std::to_string(k) + ";\n";
            }
            std::string t = narrowTarget(x, x);
            assign(t, which == 2 ? bounds_[x] * kb : bounds_[x] + kb);
            check(t, 1 << 30);
            return in + t + " = " + x + " " + ops[which] + " " + std::to_string(k) + ";\n";
        }
        if (kind == 2 || kind == 3) {
            // s = s + v or s = s - v, with v a one-word value or, outside loops, the other
            // accumulator.
            std::string s = "s" + std::to_string(pick(2));
            if (wideExpressions_ && pick(3) != 0) {
                static const char* ops[] = {"+", "-", "*"};
                static const int constants[] = {2, 7, 65536, 70000, 1073741824, 2147483647};
                auto bound = [&](const std::string& n) { return inLoop ? std::max(loopNarrowBound, bounds_[n]) : bounds_[n]; };
                std::string x = narrowOperand();
                std::string y = pick(2) ? narrowOperand() : std::to_string(constants[pick(6)]);
                double by = y[0] >= '0' && y[0] <= '9' ? std::stod(y) : bound(y);
                std::string op = ops[pick(3)];
                bounds_[s] += (op == "*" ? bound(x) * by : bound(x) + by) * repeat;
                check(s, 1125899906842624.0);
                return in + s + " = " + s + (kind == 2 ? " + (" : " - (") + x + " " + op + " " + y + ");\n";
            }
            std::string v = !inLoop && pick(3) == 0 ? (s == "s0" ? "s1" : "s0") : narrowOperand();
            bounds_[s] += (inLoop ? std::max(loopNarrowBound, bounds_[v]) : bounds_[v]) * repeat;
            check(s, 1125899906842624.0);
            return in + s + " = " + s + (kind == 2 ? " + " : " - ") + v + ";\n";
        }
        if (kind == 4) {
            std::string v = !inLoop && pick(2) ? "n" + std::to_string(pick(3)) : "s" + std::to_string(pick(2));
            bounds_[v] += repeat;
            check(v, v[0] == 'n' ? 1 << 30 : 1125899906842624.0);
            return in + v + (pick(2) ? "++" : "--") + ";\n";
        }
        if (kind == 5 || kind == 6) {
            // if on a fused compare or a remainder test; the body may run or not.
            static const char* cmps[] = {"<", "<=", ">", ">="};
            std::string x = narrowOperand();
            std::string cond;
            int form = pick(3);
            if (form == 0) cond = x + " " + cmps[pick(4)] + " " + narrowOperand();
            else if (form == 1) cond = x + " " + cmps[pick(4)] + " " + std::to_string(pick(201));
            else cond = x + " % " + std::to_string(2 + pick(5)) + (pick(2) ? " == 0" : " != 0");
            std::string text = in + "if (" + cond + ") {\n";
            int count = 1 + pick(2);
            for (int i = 0; i < count; i++) text += statement(depth + 1, repeat);
            return text + in + "}\n";
        }
        // One loop of at most 12 rounds on a counter of its own, which the body leaves alone (a
        // second counter would be a ninth one-word local, spilled, and compares refuse those).
        if (loops_ >= 1) {
            std::string s = "s" + std::to_string(pick(2));
            bounds_[s] += repeat;
            return in + s + "++;\n";
        }
        // What a one-word local may hold during the loop: what any holds now, or a parameter
        // with a constant.
        loopNarrowBound = std::max({bounds_["n0"], bounds_["n1"], bounds_["n2"], paramBound * 70000});
        std::string i = "i" + std::to_string(loops_++);
        int rounds = pick(13);
        std::string text = in + "let " + i + " = 0;\n" + in + "while (" + i + " < " + std::to_string(rounds) + ") {\n";
        int count = 1 + pick(3);
        for (int k = 0; k < count; k++) text += statement(depth + 1, repeat * std::max(rounds, 1));
        return text + indent(depth + 1) + i + "++;\n" + in + "}\n";
    }

    void assign(const std::string& name, double bound) { bounds_[name] = std::max(bounds_[name], bound); }

    double loopNarrowBound = 0;
    std::mt19937 random_;
    bool wideExpressions_;
    std::map<std::string, double> bounds_;
    int loops_ = 0;
    bool ok_ = true;
};

}  // namespace VxTest::Emu
