#include "script/program/ScriptType.h"

namespace Vx::Script {

Ref<ScriptType> ScriptType::simple(std::string_view name) { return make<ScriptType>(Lang::String::fromUtf8(name)); }

Ref<ScriptType> ScriptType::listOf(Ref<ScriptType> element) {
    auto type = simple("List");
    type->args.push_back(std::move(element));
    return type;
}

Ref<ScriptType> ScriptType::mapOf(Ref<ScriptType> key, Ref<ScriptType> value) {
    auto type = simple("HashMap");
    type->args.push_back(std::move(key));
    type->args.push_back(std::move(value));
    return type;
}

std::string ScriptType::key() const {
    std::string text(name->view());
    if (args.empty()) return text;
    text += '<';
    for (size_t i = 0; i < args.size(); i++) {
        if (i) text += ',';
        text += args[i]->key();
    }
    text += '>';
    return text;
}

}  // namespace Vx::Script
