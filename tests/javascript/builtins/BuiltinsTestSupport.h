// Tables of scripts run through the engine as vxjs runs them: each source and the lines it
// emits, or the message of the error that ended it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace VxTest {

struct ScriptCase {
    const char* source;
    const char* emitted;
};

inline void expectScripts(std::initializer_list<ScriptCase> cases) {
    for (const ScriptCase& c : cases) EXPECT_EQ(runScript(c.source), c.emitted) << c.source;
}

}  // namespace VxTest
