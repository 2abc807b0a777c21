// VxTest::Emu::ScriptEdges: translated script code against the interpreter at the edges, one
// table a back end. Each row names what the interpreter answers; the translation must answer
// the same, unless the row is a difference the mode keeps (the answer it gives instead), so a
// row never passes because both sides went wrong together.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/emu/ScriptOnMachine.h"

namespace VxTest::Emu {

// The program the tables run: an endless loop, a counted one, the divisions, an Int sum that
// overflows before a compare, a loop that calls a method on every turn, and `1 + (1 + (... + x))` with x = 5 and `depth` values waiting
// when x is read, as pending<depth>() for each depth asked for.
inline std::string edgeProgram(const std::vector<int32_t>& depths) {
    std::string text =
        "class Main {\n"
        "    static fun spin(n: Int): Int { var i = 0\n while (n > 0) { i = i + 1 }\n return i }\n"
        "    static fun count(n: Int): Int { var i = 0\n while (i < n) { i = i + 1 }\n return i }\n"
        "    static fun div(a: Int, b: Int): Int { return a / b }\n"
        "    static fun mod(a: Int, b: Int): Int { return a % b }\n"
        "    static fun wraps(a: Int): Int { var s = a + 1\n if (s > 0) { return 1 }\n return 0 }\n"
        "    static fun one(): Int { return 1 }\n"
        "    static fun mixed(n: Int): Int {\n"
        "        var s = 0\n var i = 0\n"
        "        while (i < n) { var j = 0\n while (j < 10) { j = j + 1 }\n s = s + Main.one()\n i = i + 1 }\n"
        "        return s\n"
        "    }\n";
    for (int32_t depth : depths) {
        std::string sum = "x";
        for (int32_t k = 0; k < depth; k++) sum = "1 + (" + sum + ")";
        text += "    static fun pending" + std::to_string(depth) + "(): Int { var x = 5\n return " + sum + " }\n";
    }
    return text + "}\n";
}

enum class Way { Template, Direct };

struct Edge {
    const char* what;
    Way way;
    const char* method;
    std::vector<Vx::Script::ScriptValue> args;
    std::string answer;
    // A difference the mode keeps: what the translation answers instead (empty: none).
    std::string kept = {};
    double seconds = 0;
    int64_t steps = -1;
};

inline void checkEdges(ScriptOnMachine& run, const std::vector<Edge>& rows) {
    for (const Edge& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " (" + row.method + (row.way == Way::Direct ? ", direct)" : ", template)"));
        run.limit(row.seconds, row.steps);
        EXPECT_EQ(run.interpreted("Main", row.method, row.args), row.answer);
        std::string translated;
        if (row.way == Way::Template) {
            translated = run.native("Main", row.method, row.args);
        } else {
            std::optional<std::string> direct = run.direct("Main", row.method, row.args);
            translated = direct ? *direct : "refused by the direct compiler";
        }
        if (row.kept.empty()) {
            EXPECT_EQ(translated, row.answer);
        } else {
            EXPECT_NE(row.kept, row.answer) << "a kept difference differs";
            EXPECT_EQ(translated, row.kept) << "kept";
        }
    }
    run.limit(0, -1);
    EXPECT_EQ(run.machine().conventionFaults(), 0);
}

// The rows every back end's template code runs: loops stopped by the time limit and by the step
// budget as the interpreter stops them, and charged exactly (a call and n backward branches are
// n + 1 steps, so a budget of 200 lets 198 iterations through and stops 199).
inline std::vector<Edge> templateLoopEdges() {
    using Vx::Script::ScriptValue;
    return {
        {"an endless loop meets the time limit", Way::Template, "spin", {ScriptValue::ofInt(1)},
         "raises script: time limit of 1 s exceeded", {}, 1, -1},
        {"an endless loop meets the step budget", Way::Template, "spin", {ScriptValue::ofInt(1)},
         "raises script: step budget exhausted", {}, 0, 5000},
        {"the last iterations the step budget lets through", Way::Template, "count", {ScriptValue::ofInt(198)},
         "INT 198", {}, 0, 200},
        {"the first iteration past the step budget", Way::Template, "count", {ScriptValue::ofInt(199)},
         "raises script: step budget exhausted", {}, 0, 200},
        // Past two checks of the budget word, under a limit no loaded machine comes near.
        {"a loop well within the time limit", Way::Template, "count", {ScriptValue::ofInt(40000)}, "INT 40000", {}, 600,
         -1},
    };
}

// The rows of template code that calls: a loop calling a method on every turn is charged its
// calls with its branches, in one count (300 turns of 10 inner branches, a call and the outer
// branch, and the call that starts it: 3,601 steps), so the budget stops it at the same step.
inline std::vector<Edge> templateCallEdges() {
    using Vx::Script::ScriptValue;
    return {
        {"a loop that calls, under a budget its branches alone would meet", Way::Template, "mixed",
         {ScriptValue::ofInt(300)}, "raises script: step budget exhausted", {}, 0, 3400},
        {"the last step of a loop that calls", Way::Template, "mixed", {ScriptValue::ofInt(300)}, "INT 300", {}, 0, 3602},
        {"one step short for a loop that calls", Way::Template, "mixed", {ScriptValue::ofInt(300)},
         "raises script: step budget exhausted", {}, 0, 3601},
        // Past the countdown's chunk, where a check gives the word a new count.
        {"a loop that calls, past two checks", Way::Template, "mixed", {ScriptValue::ofInt(3000)},
         "raises script: step budget exhausted", {}, 0, 35000},
        {"a loop that calls, within the budget past two checks", Way::Template, "mixed", {ScriptValue::ofInt(3000)},
         "INT 3000", {}, 0, 36002},
    };
}

// The same rows for directly compiled code.
inline std::vector<Edge> directLoopEdges() {
    std::vector<Edge> rows = templateLoopEdges();
    for (Edge& row : rows) row.way = Way::Direct;
    return rows;
}

}  // namespace VxTest::Emu
