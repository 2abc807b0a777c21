#include "script/program/ScriptType.h"

#include <utility>

namespace Vx::Script {

Ref<ScriptType> ScriptType::simple(std::string_view name) {
    // The compiler asks for these at nearly every expression: their names are made once.
    static const Ref<Lang::String> builtins[] = {VX_STR("Int"),    VX_STR("Bool"),  VX_STR("String"), VX_STR("Void"),
                                                 VX_STR("Null"),   VX_STR("Long"),  VX_STR("Double"), VX_STR("Float"),
                                                 VX_STR("UInt"),   VX_STR("ULong"), VX_STR("Short"),  VX_STR("UShort"),
                                                 VX_STR("Byte"),   VX_STR("UByte"), VX_STR("List"),   VX_STR("HashMap")};
    for (const auto& builtin : builtins)
        if (builtin->view() == name) return make<ScriptType>(builtin);
    return make<ScriptType>(Lang::String::fromUtf8(name));
}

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

ScriptType::~ScriptType() {
    if (args.empty()) return;
    // An argument that only this type holds hands its own arguments to the list before it goes.
    std::vector<Ref<ScriptType>> pending = std::move(args);
    while (!pending.empty()) {
        Ref<ScriptType> type = std::move(pending.back());
        pending.pop_back();
        if (!type || type->vxRefCount() != 1) continue;
        for (auto& arg : type->args) pending.push_back(std::move(arg));
        type->args.clear();
    }
}

std::string ScriptType::key() const {
    std::string text(name->view());
    if (args.empty()) return text;
    text += '<';
    // The types whose arguments are being written, each with the index of its next one.
    std::vector<std::pair<const ScriptType*, size_t>> open{{this, 0}};
    while (!open.empty()) {
        auto [type, next] = open.back();
        if (next == type->args.size()) {
            text += '>';
            open.pop_back();
            continue;
        }
        open.back().second++;
        if (next) text += ',';
        const ScriptType& arg = *type->args[next];
        text += arg.name->view();
        if (!arg.args.empty()) {
            text += '<';
            open.emplace_back(&arg, 0);
        }
    }
    return text;
}

}  // namespace Vx::Script
