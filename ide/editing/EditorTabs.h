// RiDir::EditorTabs: the tab model of the main window's editor host.
//
// A tab is known by its id (a file's path, "__welcome__", "gitdiff:::" and a path for a diff);
// the id is the key of every per-tab registry of the start-up context: editor, page, markdown
// view and mode, extension file-editor tab, and the text format a file was read in. The tab
// bar holds the ids, titles and unsaved marks; activating a tab shows its page in the editor
// host, closing one drops its registrations (UnsavedWork asks first when the tab has unsaved
// changes), and after either the File menu's enabled states follow the active tab (the menu
// strip is installed again on a later pass of the main loop, only when a state changed).
//
// The tabs follow their files through the file tree: a rename or move carries every tab at or
// below the old path to the new one (its id in every registry, its title, its mark and its
// editor's callbacks), so the next Save writes the new path; a deleted file marks its tab
// " (deleted)" and unsaved, and Save then asks before it creates the file again.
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

    // The status bar's footer for a tab: Program::formatFooterLeft, and after it what the
    // user must know of the tab's editor (its highlighting stopped).
    static StringRef footerOf(StartupContext* c, const StringRef& id);
    // Puts the active tab's footer in the status bar again.
    static void refreshFooter(StartupContext* c);

    // The tab bar's callbacks and the handler both of them end with; each answers true.
    static bool tabActivated(StartupContext* c, const StringRef& id);
    static bool tabClosed(StartupContext* c, const StringRef& id);
    static bool activeTabChanged(StartupContext* c);

    // Empties the editor host and shows page there (nothing for null), then lays out.
    // Every tab whose id is oldPath or lies below it (oldPath + "/" ...) takes the id under
    // newPath. A tab whose new id is open already is left alone.
    static void retargetTabs(StartupContext* c, const StringRef& oldPath, const StringRef& newPath);
    // Marks the text tabs of path and of everything below it whose files are gone as deleted
    // and unsaved.
    static void markDeleted(StartupContext* c, const StringRef& path);
    // The tab's title is its file's name again (after a save wrote it back).
    static void forgetDeletedMark(StartupContext* c, const StringRef& id);
    // Whether id is path itself or lies inside the folder path.
    static bool isAtOrBelow(const StringRef& id, const StringRef& path);

    static void showPage(StartupContext* c, const Vx::Ref<Vx::Uix::View>& page);
    static void layoutAndRepaint(StartupContext* c);

private:
    EditorTabs() = default;
};

}  // namespace RiDir
