// RiDir::CommandPath: the search path for spawned programs: the tool folders of the installed
// extensions, then the settings' own command paths, then the PATH the process started with.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {
class ExtensionCatalog;
}

namespace RiDir {

class CommandPath : public Vx::Lang::Object {
    VX_OBJECT(CommandPath, "RiDir.CommandPath", Vx::Lang::Object)
public:
    using FolderList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    // Collects the folders from the catalog and the current settings and applies them.
    static void rebuild(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog);
    // The same with the catalog of the last rebuild.
    static void refresh();
    // The search path of the last rebuild ("" before the first).
    static Vx::Ref<Vx::Lang::String> current();
    // The extra folders of the last rebuild, in search order.
    static Vx::Ref<FolderList> folders();
};

}  // namespace RiDir
