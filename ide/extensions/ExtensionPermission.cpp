#include "ide/extensions/ExtensionPermission.h"

#include <string>

namespace RiDir::Modules::Extensions {

bool ExtensionPermission::isKnown(const Vx::Ref<Vx::Lang::String>& key) {
    if (Vx::Lang::String::isNullOrEmpty(key)) return false;
    for (const char* known : {workspaceRead, workspaceWrite, workspaceExecute, systemRead, systemWrite,
                              systemExecute, internet})
        if (key->view() == known) return true;
    return false;
}

Vx::Ref<Vx::Lang::String> ExtensionPermission::shown(const Vx::Ref<Vx::Collections::List<Vx::Ref<Vx::Lang::String>>>& keys) {
    std::string text;
    for (int32_t i = 0; keys && i < keys->getSize(); i++) {
        const Vx::Ref<Vx::Lang::String>& key = keys->get(i);
        if (!key) continue;
        if (!text.empty()) text += ", ";
        text += key->view();
        // A command line runs as the user, with all the user may do: the one key whose name
        // does not say as much.
        if (key->view() == systemExecute) text += " (running commands)";
    }
    return Vx::Lang::String::fromUtf8(text.empty() ? "none" : text);
}

}  // namespace RiDir::Modules::Extensions
