// RiDir::EditorTabs: the tab model of the main window's editor host.
//
// A tab is known by its id (a file's path, "__welcome__", "gitdiff:::" and a path for a diff);
// the id is the key of every per-tab registry of the start-up context: editor, page, markdown
// view and mode, extension file-editor tab, and the text format a file was read in. The tab
// bar holds the ids, titles and unsaved marks; activating a tab shows its page in the editor
// host, closing one drops its registrations without saving, and after either the File menu's
// enabled states follow the active tab (the menu strip is installed again on a later pass of
// the main loop, only when a state changed).
//
// The operations are static and work on the start-up context by a plain pointer: the context
// owns the closures that call them and lives for the whole run. Main thread only.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {
class TextEditor;
}  // namespace Vx::Uix

namespace RiDir {

class Settings;
class StartupContext;

class EditorTabs : public Vx::Lang::Object {
    VX_OBJECT(EditorTabs, "RiDir.EditorTabs", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // Makes the text-format registry and sets the tab bar's activation and close callbacks.
    static void install(StartupContext* c);

    // The tab bar's active id; "" when no tab is active.
    static StringRef activeId(StartupContext* c);
    // The editor of a text tab, null for any other id (Welcome, a diff, a file-editor tab).
    static Vx::Ref<Vx::Uix::TextEditor> editorOf(StartupContext* c, const StringRef& id);
    static bool isFileEditorTab(StartupContext* c, const StringRef& id);
    // The settings that decide the workspace folder and the editor options.
    static Vx::Ref<Settings> settingsOf(StartupContext* c);
    // The open workspace folder, "" while none is open.
    static StringRef workspaceFolder(StartupContext* c);

    // The tab bar's callbacks and the handler both of them end with; each answers true.
    static bool tabActivated(StartupContext* c, const StringRef& id);
    static bool tabClosed(StartupContext* c, const StringRef& id);
    static bool activeTabChanged(StartupContext* c);

    // Empties the editor host and shows page there (nothing for null), then lays out.
    static void showPage(StartupContext* c, const Vx::Ref<Vx::Uix::View>& page);
    static void layoutAndRepaint(StartupContext* c);

private:
    EditorTabs() = default;
};

}  // namespace RiDir
