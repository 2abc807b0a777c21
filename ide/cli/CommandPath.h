// RiDir::CommandPath: the tool folders in which the IDE looks for the programs it starts, and
// the PATH its children get.
//
// The list is the user's own folders (the commandPaths setting) followed by the folders that
// installed extensions declare. PATH becomes the user's folders, then the PATH the IDE started
// with, then the extension folders, so an extension's tool never shadows a system program
// (git, make, ls) of the same name; an extension's path entries are taken only when they are
// relative and hold no "..", so they always stay inside the extension's own folder. Every
// rebuild writes "cmdpath.log" in the start-up folder, which shows how the list came about.
//
// All static. A rebuild stores fresh lists with one assignment each, so readers on other
// threads (resolveCommand) always see a whole list.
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

    // The user's folders, then the extension folders, in search order (the live list).
    static Vx::Ref<FolderList> getDirs();
    static Vx::Ref<FolderList> getExtensionDirs();
    static void rebuild(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog);
    static void refresh();
    // The command line for the platform's shell with a bare program name replaced by the full
    // path of the first file of that name in a tool folder, quoted as one word of that shell.
    static Vx::Ref<Vx::Lang::String> resolveCommand(const Vx::Ref<Vx::Lang::String>& commandLine);
    // The full path of the first file of that name in a tool folder, for an argument vector;
    // null for a name with "/" or ":" and when none is found. A name that the inherited PATH
    // provides is not looked up in the extension folders.
    static Vx::Ref<Vx::Lang::String> findProgram(const Vx::Ref<Vx::Lang::String>& name);
    // The text as one word of a command line for the platform's shell.
    static Vx::Ref<Vx::Lang::String> quote(const Vx::Ref<Vx::Lang::String>& text);
    // The PATH for a child whose program must never come from an extension's folder: the
    // user's folders, then the PATH the IDE started with.
    static Vx::Ref<Vx::Lang::String> pathWithoutExtensions();
    static Vx::Ref<FolderList> collect(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog);
    static void addUnique(const Vx::Ref<FolderList>& list, const Vx::Ref<Vx::Lang::String>& path);
    static Vx::Ref<Vx::Lang::String> joined(const Vx::Ref<Vx::Lang::String>& separator);
    static void apply();
    static void writeDiagnostic(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog);
    static bool isAmigaFamily();
    // The platform name the search path and the command line act on; tests may force one.
    static Vx::Ref<Vx::Lang::String> platform();
    static inline Vx::Ref<Vx::Lang::String> forcedPlatform;
    // Whether an extension's path entry may be joined to its folder.
    static bool isSafeEntry(const Vx::Ref<Vx::Lang::String>& entry);
    // The diagnostic file's name, in the start-up folder.
    static Vx::Ref<Vx::Lang::String> diagnosticPath();

    // The PATH as first captured, and whether it has been.
    static inline Vx::Ref<Vx::Lang::String> inheritedPath;
    static inline bool inheritedPathCaptured = false;
};

}  // namespace RiDir
