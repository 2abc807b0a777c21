// Vx::Script::ScriptClassDesc: what a host class offers: its script name and its signatures,
// static and instance methods in one list, whose positions are the method indices.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/lang/String.h"
#include "script/program/ScriptMethodSig.h"

namespace Vx::Script {

class ScriptClassDesc : public Lang::Object {
    VX_OBJECT(ScriptClassDesc, "Vx.Script.ScriptClassDesc", Lang::Object)
public:
    explicit ScriptClassDesc(Ref<Lang::String> name) noexcept : name(std::move(name)) {}

    void addStatic(std::string_view name, std::string_view params, std::string_view returnType) {
        addEntry(name, true, params, returnType);
    }
    void addMethod(std::string_view name, std::string_view params, std::string_view returnType) {
        addEntry(name, false, params, returnType);
    }
    void addEntry(std::string_view name, bool isStatic, std::string_view params, std::string_view returnType);
    // The types written after each ":" of a parameter text such as "(start: Int, name: String?)".
    static std::vector<Ref<ScriptType>> parseSignature(std::string_view params);
    int32_t methodCount() const noexcept { return static_cast<int32_t>(methods.size()); }

    Ref<Lang::String> name;
    std::vector<Ref<ScriptMethodSig>> methods;
};

}  // namespace Vx::Script
