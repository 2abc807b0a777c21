// RiDir::Modules::Extensions::ExtensionPermission: the permission keys an extension may ask
// for. Keys compare exactly; anything else a manifest names grants nothing.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {

class ExtensionPermission : public Vx::Lang::Object {
    VX_OBJECT(ExtensionPermission, "RiDir.Modules.Extensions.ExtensionPermission", Vx::Lang::Object)
public:
    static inline const char* const workspaceRead = "workspace.read";
    static inline const char* const workspaceWrite = "workspace.write";
    static inline const char* const workspaceExecute = "workspace.execute";
    static inline const char* const systemRead = "system.read";
    static inline const char* const systemWrite = "system.write";
    static inline const char* const systemExecute = "system.execute";
    static inline const char* const internet = "internet";

    static bool isKnown(const Vx::Ref<Vx::Lang::String>& key);
    // The keys as the user is shown them, joined with ", ": "system.execute" says what it opens,
    // "system.execute (running commands)"; "none" for no keys.
    static Vx::Ref<Vx::Lang::String> shown(const Vx::Ref<Vx::Collections::List<Vx::Ref<Vx::Lang::String>>>& keys);
};

}  // namespace RiDir::Modules::Extensions
