// RiDir::OpenFiles: the roads by which files become editor tabs.
//
// One core operation, openFile, turns a path into the registrations of a tab: a tab open
// already stays as it is, a file an extension's file editor claims opens in that editor, and
// any other becomes a text tab unless it is binary (a NUL byte near its start) or larger than a
// tab holds, which raises with the reason: an editor (highlighting when the setting allows),
// filled with the file's text as its text format reads it, wired for the unsaved mark, the
// cursor label, the find bar and Save, and its page. Every road from a path to its tab goes
// through it, so each refuses the same files and says why in an alert: the file tree's
// (openPath: nothing happens for a missing path or a folder), the Search and Git side bars'
// and a search hit's (openTab: a missing path says so too). New untitled files, whose first
// Save creates them, open empty. A file that cannot be read opens no tab; the user is told in
// an alert and the view that asked stays usable.
//
// Static operations over the start-up context; main thread only.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class StartupContext;

class OpenFiles : public Vx::Lang::Object {
    VX_OBJECT(OpenFiles, "RiDir.OpenFiles", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // What openFile does when no file is at the path.
    enum class Missing { Fail, OpenEmpty };

    // Sets the context's open-path, open-tab, new-untitled and workspace-open operations and
    // hands the open-path operation to the file tree.
    static void install(StartupContext* c);

    // Registers the tab of path unless it is registered already; raises when the file cannot
    // be read (nothing is registered then). Answers true.
    static bool openFile(StartupContext* c, const StringRef& path, Missing missing);
    static bool openPath(StartupContext* c, const StringRef& path);
    static bool openTab(StartupContext* c, const StringRef& path);
    // suffix with its dot, such as ".txt"; a null or empty suffix does nothing.
    static bool newUntitled(StartupContext* c, const StringRef& suffix);

private:
    OpenFiles() = default;
};

}  // namespace RiDir
