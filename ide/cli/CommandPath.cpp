#include "ide/cli/CommandPath.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/settings/Settings.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

struct PathState {
    Ref<Modules::Extensions::ExtensionCatalog> catalog;
    Ref<String> basePath;
    Ref<String> current = String::empty();
    Ref<CommandPath::FolderList> folders = Vx::make<CommandPath::FolderList>();
};

PathState& state() {
    static PathState s;
    return s;
}

}  // namespace

void CommandPath::rebuild(const Ref<Modules::Extensions::ExtensionCatalog>& catalog) {
    VX_FRAME();
    PathState& s = state();
    s.catalog = catalog;
    // The PATH the IDE started with stays the tail, so the system's programs are always found;
    // the tool folders come first so that an extension's tool wins over a system one.
    if (!s.basePath) s.basePath = Vx::Lang::Environment::getOrDefault(VX_STR("PATH"), String::empty());
    auto folders = Vx::make<FolderList>();
    if (catalog) {
        for (int32_t i = 0; i < catalog->entries->getSize(); i++) {
            const Ref<Modules::Extensions::Extension>& ext = catalog->entries->get(i);
            if (!Modules::Extensions::ExtensionManager::isInstalled(ext)) continue;
            Ref<String> root = Modules::Extensions::ExtensionManager::installDir(ext);
            for (int32_t k = 0; k < ext->path->getSize(); k++) {
                const Ref<String>& entry = ext->path->get(k);
                Ref<String> dir = entry->isEmpty() ? root : Vx::IO::File::joinPath(root, entry);
                Vx::IO::File folder(dir);
                if (!folder.exists() || !folder.isDirectory()) continue;
                // A relative entry would be looked up from each child's own folder.
                Ref<String> absolute = Vx::Lang::Process::canonicalPath(dir);
                if (!absolute->startsWith(VX_STR("/"))) continue;
                if (!folders->contains(absolute)) folders->add(absolute);
            }
        }
    }
    // The settings' own folders follow the tool folders, as the user listed them.
    const Ref<Settings>& settings = Settings::current;
    if (settings && settings->commandPaths) {
        for (int32_t i = 0; i < settings->commandPaths->getSize(); i++) {
            const Ref<String>& dir = settings->commandPaths->get(i);
            if (dir && !dir->isEmpty() && !folders->contains(dir)) folders->add(dir);
        }
    }
    Vx::Lang::StringBuilder text;
    for (int32_t i = 0; i < folders->getSize(); i++) {
        if (i > 0) text.add(":");
        text.add(folders->get(i));
    }
    if (!s.basePath->isEmpty()) {
        if (folders->getSize() > 0) text.add(":");
        text.add(s.basePath);
    }
    s.folders = folders;
    s.current = text.toString();
    Vx::Lang::Environment::set(VX_STR("PATH"), s.current);
    Vx::Lang::Process::setSpawnSearchPath(s.current);
}

void CommandPath::refresh() { rebuild(state().catalog); }

Ref<String> CommandPath::current() { return state().current; }

Ref<CommandPath::FolderList> CommandPath::folders() { return state().folders; }

}  // namespace RiDir
