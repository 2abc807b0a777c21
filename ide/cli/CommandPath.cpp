/*
 * Builds the list of folders in which commands are looked up, from the user's settings and the
 * installed extensions, and hands it to the process launcher and to the PATH variable. A rebuild
 * collects the folders, stores them in one shared state, applies them and writes a diagnostic
 * file; a refresh repeats that with the catalog kept from the last rebuild. Lookups then read the
 * stored lists to turn the first word of a command line into a quoted full path. The order is the
 * same throughout: the user's folders, then the system's, then the extensions'.
 */
#include "ide/cli/CommandPath.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Modules::Extensions::ExtensionCatalog;
using Modules::Extensions::ExtensionManager;

namespace {

struct PathState {
    // The user's folders followed by the extensions', trimmed and without duplicates. The
    // inherited PATH is not part of it.
    Ref<CommandPath::FolderList> dirs = Vx::make<CommandPath::FolderList>();
    // As collect returned them: duplicates are still in here and are dropped only on the way into
    // dirs.
    Ref<CommandPath::FolderList> extensionDirs = Vx::make<CommandPath::FolderList>();
    // The user's folders of the last rebuild: they come before the inherited PATH.
    Ref<CommandPath::FolderList> userDirs = Vx::make<CommandPath::FolderList>();
    // Kept so that refresh can rebuild without being given a catalog; null until a rebuild
    // supplies one.
    Ref<ExtensionCatalog> catalog;
};

PathState& state() {
    // Created on the first call, so the lists exist whichever method is called first.
    static PathState s;
    return s;
}

Ref<String> join(const Ref<CommandPath::FolderList>& list, const char* separator) {
    Vx::Lang::StringBuilder text;
    for (int32_t i = 0; i < list->getSize(); i++) {
        if (i > 0) text.add(separator);
        text.add(list->get(i));
    }
    return text.toString();
}

// A folder ending in ":" is a complete prefix, as an Amiga volume is: "Work:" and "make" give
// "Work:make", while "/usr/bin" gives "/usr/bin/make".
Ref<String> candidate(const Ref<String>& folder, const Ref<String>& name) {
    if (folder->endsWith(VX_STR("/")) || folder->endsWith(VX_STR(":"))) return folder + name;
    return folder + "/" + name;
}

bool isFile(const Ref<String>& path) {
    Vx::IO::File f(path);
    return f.exists() && !f.isDirectory();
}

const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

Ref<CommandPath::FolderList> CommandPath::getDirs() { return state().dirs; }

Ref<CommandPath::FolderList> CommandPath::getExtensionDirs() { return state().extensionDirs; }

// A forced platform changes more than the name: extension filtering, quoting and the handling of
// PATH all follow it.
Ref<String> CommandPath::platform() { return forcedPlatform ? forcedPlatform : Vx::Lang::Runtime::getPlatform(); }

bool CommandPath::isAmigaFamily() {
    Ref<String> p = platform();
    return p->equals(VX_STR("amigaos").get()) || p->equals(VX_STR("morphos-ppc").get()) ||
           p->equals(VX_STR("amigaos-sim").get()) || p->startsWith(VX_STR("aros"));
}

// An empty entry passes because collect reads it as the extension's own folder. Only a whole ".."
// part is refused, so "bin/../x" fails and "a..b/bin" passes. A ":" is refused anywhere, since it
// would name a volume or split the entry in PATH.
bool CommandPath::isSafeEntry(const Ref<String>& entry) {
    if (String::isNullOrEmpty(entry)) return true;
    if (entry->startsWith(VX_STR("/")) || entry->indexOf(VX_STR(":")) >= 0) return false;
    Ref<Vx::Lang::Array<Ref<String>>> parts = entry->split('/');
    for (uint32_t i = 0; i < parts->length(); i++)
        if (parts->data()[i]->equals(VX_STR("..").get())) return false;
    return true;
}

Ref<String> CommandPath::diagnosticPath() { return Program::fromStartupDir(VX_STR("cmdpath.log")); }

void CommandPath::rebuild(const Ref<ExtensionCatalog>& catalog) {
    VX_FRAME();
    PathState& s = state();
    s.catalog = catalog;
    s.extensionDirs = collect(catalog);
    auto users = Vx::make<FolderList>();
    const Ref<Settings>& settings = Settings::current;
    // Without settings the user list stays empty and the extensions' folders are still set up.
    if (settings && settings->commandPaths)
        for (int32_t i = 0; i < settings->commandPaths->getSize(); i++) addUnique(users, settings->commandPaths->get(i));
    auto dirs = Vx::make<FolderList>();
    for (int32_t i = 0; i < users->getSize(); i++) addUnique(dirs, users->get(i));
    for (int32_t i = 0; i < s.extensionDirs->getSize(); i++) addUnique(dirs, s.extensionDirs->get(i));
    // New lists replace the old ones instead of being edited, so a list handed out by getDirs
    // earlier does not change under its holder. Both must be in place before apply, which reads
    // them from the state.
    s.userDirs = users;
    s.dirs = dirs;
    apply();
    writeDiagnostic(catalog);
}

// Before any rebuild the catalog is null; collect then gives no folders and only the user's take
// effect.
void CommandPath::refresh() { rebuild(state().catalog); }

Ref<CommandPath::FolderList> CommandPath::collect(const Ref<ExtensionCatalog>& catalog) {
    auto list = Vx::make<FolderList>();
    if (!catalog) return list;
    Ref<String> platformName = platform();
    for (int32_t i = 0; i < catalog->entries->getSize(); i++) {
        const Ref<Modules::Extensions::Extension>& ext = catalog->entries->get(i);
        if (!ExtensionManager::isInstalled(ext) || !ext->availableOnPlatform(platformName)) continue;
        Ref<String> folder = ExtensionManager::installFolder(ext);
        if (!ext->path) continue;
        for (int32_t k = 0; k < ext->path->getSize(); k++) {
            const Ref<String>& entry = ext->path->get(k);
            // An absolute entry or one that climbs out would put a folder outside the
            // extension on every child's PATH.
            if (!isSafeEntry(entry)) continue;
            Ref<String> dir = String::isNullOrEmpty(entry) || entry->equals(VX_STR(".").get())
                                  ? folder
                                  : folder + "/" + entry;
            Ref<String> absolute = Program::fromStartupDir(dir);
            if (!String::isNullOrEmpty(absolute)) list->add(absolute);
        }
    }
    return list;
}

// The first occurrence keeps its place, so a folder that both the user and an extension name stays
// among the user's.
void CommandPath::addUnique(const Ref<FolderList>& list, const Ref<String>& path) {
    if (!path) return;
    Ref<String> trimmed = path->trim();
    if (trimmed->isEmpty() || list->contains(trimmed)) return;
    list->add(trimmed);
}

Ref<String> CommandPath::joined(const Ref<String>& separator) {
    return join(state().dirs, separator ? separator->cString() : "");
}

void CommandPath::apply() {
    VX_FRAME();
    PathState& s = state();
    // The launcher gets the folders one per line, without the inherited PATH, and on the Amiga
    // family this is all that happens.
    Vx::Lang::Process::setSpawnSearchPath(joined(VX_STR("\n")));
    if (isAmigaFamily()) return;
    // PATH is read once, before the first write below. Reading it again would return the folders
    // added here, so each rebuild would lengthen it and removed folders would never leave.
    if (!inheritedPathCaptured) {
        Ref<String> path = Vx::Lang::Environment::get(VX_STR("PATH"));
        inheritedPath = path ? path : String::empty();
        inheritedPathCaptured = true;
    }
    // The user's folders first, then the system's, then the extensions'.
    auto order = Vx::make<FolderList>();
    for (int32_t i = 0; i < s.userDirs->getSize(); i++) order->add(s.userDirs->get(i));
    if (inheritedPath && !inheritedPath->isEmpty()) order->add(inheritedPath);
    // With user folder /u, inherited /usr/bin:/bin and extension folder /e, the result is
    // "/u:/usr/bin:/bin:/e".
    for (int32_t i = 0; i < s.dirs->getSize(); i++)
        if (!s.userDirs->contains(s.dirs->get(i))) order->add(s.dirs->get(i));
    Vx::Lang::Environment::set(VX_STR("PATH"), join(order, ":"));
}

Ref<String> CommandPath::pathWithoutExtensions() {
    Ref<FolderList> order = Vx::make<FolderList>();
    Ref<FolderList> users = state().userDirs;
    for (int32_t i = 0; i < users->getSize(); i++) order->add(users->get(i));
    // Once captured, the saved value must be used, because the live PATH then contains the
    // extensions' folders. Until then, and on the Amiga family, apply has not touched the live
    // one.
    Ref<String> system = inheritedPathCaptured ? inheritedPath : Vx::Lang::Environment::get(VX_STR("PATH"));
    if (system && !system->isEmpty()) order->add(system);
    return join(order, ":");
}

// Returns null both when nothing matches and when the inherited PATH has the program; in either
// case resolveCommand leaves the line to the shell. A name with "/" or ":" is already a path and
// is not searched for.
Ref<String> CommandPath::findProgram(const Ref<String>& name) {
    if (String::isNullOrEmpty(name) || name->indexOf(VX_STR("/")) >= 0 || name->indexOf(VX_STR(":")) >= 0) return nullptr;
    PathState& s = state();
    Ref<FolderList> users = s.userDirs;
    Ref<FolderList> dirs = s.dirs;
    for (int32_t i = 0; i < users->getSize(); i++) {
        Ref<String> path = candidate(users->get(i), name);
        if (isFile(path)) return path;
    }
    // What the system provides is not taken over by an extension's program of the same name.
    Ref<String> inherited = inheritedPath;
    if (inherited && !isAmigaFamily()) {
        Ref<Vx::Lang::Array<Ref<String>>> system = inherited->split(':');
        for (uint32_t i = 0; i < system->length(); i++)
            if (!system->data()[i]->isEmpty() && isFile(candidate(system->data()[i], name))) return nullptr;
    }
    for (int32_t i = 0; i < dirs->getSize(); i++) {
        // Already searched in the first loop.
        if (users->contains(dirs->get(i))) continue;
        Ref<String> path = candidate(dirs->get(i), name);
        if (isFile(path)) return path;
    }
    return nullptr;
}

Ref<String> CommandPath::quote(const Ref<String>& text) {
    Ref<String> word = String::orEmpty(text);
    return isAmigaFamily() ? Vx::Lang::Process::amigaShellQuote(word) : Vx::Lang::Process::shellQuote(word);
}

// Only the first word is replaced: for "make -j4" the space is at 4, the name is "make" and the
// rest " -j4" keeps its leading space, so a hit in /u gives the quoted /u/make followed by " -j4".
// A line that starts with a double quote, or whose program is not found, comes back exactly as
// given, untrimmed.
Ref<String> CommandPath::resolveCommand(const Ref<String>& commandLine) {
    if (String::isNullOrEmpty(commandLine)) return commandLine;
    Ref<String> trimmed = commandLine->trim();
    if (trimmed->isEmpty() || trimmed->startsWith(VX_STR("\""))) return commandLine;
    int32_t space = trimmed->indexOf(VX_STR(" "));
    Ref<String> name = space > 0 ? trimmed->substring(0, static_cast<uint32_t>(space)) : trimmed;
    Ref<String> rest = space > 0 ? trimmed->substringToEnd(static_cast<uint32_t>(space)) : String::empty();
    // The folder is the user's or an extension's, with whatever its name holds (a space, a
    // quote, a ";"): the shell gets it as one word.
    if (Ref<String> path = findProgram(name)) return quote(path) + rest;
    return commandLine;
}

// Runs after apply, so the lists it prints are those just put into effect. Extensions that collect
// skipped are listed too, with the installed and platform flags that decided it.
void CommandPath::writeDiagnostic(const Ref<ExtensionCatalog>& catalog) {
    VX_FRAME();
    PathState& s = state();
    Ref<String> platformName = platform();
    Vx::Lang::StringBuilder text;
    text.add("== CommandPath ==\n");
    text.add("platform: ").add(platformName).add("\n");
    if (!catalog) {
        text.add("catalog: NULL\n");
    } else {
        text.add("catalog items: ").add(std::to_string(catalog->entries->getSize())).add("\n");
        for (int32_t i = 0; i < catalog->entries->getSize(); i++) {
            const Ref<Modules::Extensions::Extension>& ext = catalog->entries->get(i);
            int32_t entries = ext->path ? ext->path->getSize() : 0;
            text.add("  - ").add(ext->localName ? ext->localName : String::empty());
            text.add(" installed=").add(flag(ExtensionManager::isInstalled(ext)));
            text.add(" onPlat=").add(flag(ext->availableOnPlatform(platformName)));
            text.add(" pathEntries=").add(std::to_string(entries));
            // A local name that would leave the extensions folder has no folder to show.
            bool safe = ExtensionManager::isSafeRelativePath(ext->localName, true);
            text.add(" folder=").add(safe ? ExtensionManager::installFolder(ext) : VX_STR("(unsafe local name)")).add("\n");
            for (int32_t j = 0; j < entries; j++)
                text.add("      entry[").add(std::to_string(j)).add("]='").add(ext->path->get(j)).add("'\n");
        }
    }
    text.add("resolved dirs: ").add(std::to_string(s.dirs->getSize())).add("\n");
    for (int32_t i = 0; i < s.dirs->getSize(); i++)
        text.add("  [").add(std::to_string(i)).add("] ").add(s.dirs->get(i)).add("\n");
    text.add("sent to runtime: '").add(joined(VX_STR("\n"))).add("'\n");
    try {
        Vx::IO::AtomicFileWriter::replaceContents(diagnosticPath(), text.toString());
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // The file is for people only; a folder that cannot take it changes nothing.
    }
}

}  // namespace RiDir
