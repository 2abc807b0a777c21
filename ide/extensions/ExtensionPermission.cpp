#include "ide/extensions/ExtensionPermission.h"

namespace RiDir::Modules::Extensions {

bool ExtensionPermission::isKnown(const Vx::Ref<Vx::Lang::String>& key) {
    if (Vx::Lang::String::isNullOrEmpty(key)) return false;
    for (const char* known : {workspaceRead, workspaceWrite, workspaceExecute, systemRead, systemWrite,
                              systemExecute, internet})
        if (key->view() == known) return true;
    return false;
}

}  // namespace RiDir::Modules::Extensions
