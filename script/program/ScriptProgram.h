// Vx::Script::ScriptProgram: a compiled script: its namespace, every class it can name (the
// registered host classes first, then its own in source order) and its compile errors.
#pragma once

#include <string_view>
#include <vector>

#include "foundation/lang/String.h"
#include "script/program/ScriptClassInfo.h"
#include "script/program/ScriptFunction.h"

namespace Vx::Script {

class ScriptProgram : public Lang::Object {
    VX_OBJECT(ScriptProgram, "Vx.Script.ScriptProgram", Lang::Object)
public:
    bool hasErrors() const noexcept { return !errors.empty(); }
    Ref<Lang::String> firstError() const { return errors.empty() ? Lang::String::empty() : errors.front(); }
    // By short name, or by the namespace, a dot and the short name.
    ScriptClassInfo* findClass(std::string_view name) const;
    Ref<ScriptFunction> lookup(std::string_view className, std::string_view methodName) const;

    Ref<Lang::String> namespaceName = Lang::String::empty();
    std::vector<Ref<ScriptClassInfo>> classes;
    std::vector<Ref<Lang::String>> errors;
};

}  // namespace Vx::Script
