/*
 * Resolves class, method and field names by scanning the lists in order, with the first match
 * winning and a miss answered by null or -1. It also hands the methods of a class one shared list
 * of field flags.
 */
#include "script/program/ScriptProgram.h"

#include "foundation/lang/Exception.h"

namespace Vx::Script {

ScriptClassInfo* ScriptProgram::findClass(std::string_view name) const {
    std::string_view ns = namespaceName->view();
    for (const auto& cls : classes) {
        std::string_view own = cls->name->view();
        if (own == name) return cls.get();
        // With namespace "App" and class "Main", "App.Main" passes: its length 8 is 3 + 1 + 4.
        // Checking the length first keeps the index and substr calls in range.
        if (!ns.empty() && name.size() == ns.size() + 1 + own.size() && name.substr(0, ns.size()) == ns &&
            name[ns.size()] == '.' && name.substr(ns.size() + 1) == own)
            return cls.get();
    }
    return nullptr;
}

Ref<ScriptFunction> ScriptProgram::lookup(std::string_view className, std::string_view methodName) const {
    ScriptClassInfo* cls = findClass(className);
    if (!cls) return nullptr;
    ScriptMethodInfo* method = cls->findMethod(methodName);
    if (!method) return nullptr;
    return make<ScriptFunction>(cls->index, method->index, method->isStatic);
}

namespace {

class FieldFlags : public Lang::Object {
    VX_OBJECT(FieldFlags, "Vx.Script.ScriptClassInfo.FieldFlags", Lang::Object)
public:
    std::vector<int32_t> flags;
};

}  // namespace

// Works on the fields and methods present at the time of the call; ones added later are not
// covered.
void ScriptClassInfo::attachFieldKinds() {
    auto owner = make<FieldFlags>();
    for (const auto& type : fieldTypes) owner->flags.push_back(type->isIntFamily() ? 1 : 0);
    for (const auto& method : methods) {
        // This reference keeps the flags alive for the raw pointer set next to it.
        method->fieldIntFlagsOwner = owner;
        method->fieldIntFlags = &owner->flags;
    }
    if (initMethod) {
        initMethod->fieldIntFlagsOwner = owner;
        initMethod->fieldIntFlags = &owner->flags;
    }
}

int32_t ScriptClassInfo::fieldSlot(std::string_view fieldName) const {
    for (size_t i = 0; i < fieldNames.size(); i++)
        if (fieldNames[i]->view() == fieldName) return static_cast<int32_t>(i);
    return -1;
}

ScriptMethodInfo* ScriptClassInfo::findMethod(std::string_view methodName) const {
    for (const auto& method : methods)
        if (method->name->view() == methodName) return method.get();
    return nullptr;
}

}  // namespace Vx::Script
