// Runs table rows of script source through a fresh runtime, with a `show` function that writes
// strings quoted and arrays in brackets (undefined and null by name), and compares what the
// row emitted.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace VxTest {

inline const char* showPrelude() {
    return "function show(v) {\n"
           "  if (v === undefined) return 'undefined'\n"
           "  if (v === null) return 'null'\n"
           "  if (typeof v === 'string') return \"'\" + v + \"'\"\n"
           "  if (typeof v !== 'object' || v.length === undefined) return '' + v\n"
           "  let s = '['\n"
           "  for (let i = 0; i < v.length; i++) { if (i > 0) s += ', '; s += show(v[i]) }\n"
           "  return s + ']'\n"
           "}\n";
}

struct ScriptCase {
    const char* source;
    const char* emitted;
};

inline void expectScripts(std::initializer_list<ScriptCase> cases) {
    for (const ScriptCase& c : cases) {
        // After the row, so that the row keeps its line numbers; the function is hoisted.
        EXPECT_EQ(runScript(std::string(c.source) + "\n" + showPrelude()), c.emitted) << c.source;
    }
}

}  // namespace VxTest
