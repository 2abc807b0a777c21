// RiDir::MarkdownTabs: the markdown side of the editor tabs.
//
// A markdown file's tab holds, beside its editor, a rendered preview (the markdown-view
// registry) and the page it shows (the markdown-mode registry): the editor alone, the preview
// alone, or both in one row with a divider. The first page follows the `markdownDefaultView`
// setting; File > "Markdown: Edit", "Markdown: Preview" and "Markdown: Split" switch the
// active tab. Pages are built anew at every switch around the same editor and view, so the
// text, caret, undo history and rendered document survive it.
//
// While a preview exists it follows its editor: it renders the text again at the editor's
// typing pause, and the two scroll positions follow each other, each on a later pass of the
// main loop. The editor callbacks are installed on every text tab and look the view up by
// the tab's id at each call, so a tab without a preview pays nothing.
//
// Static operations over the start-up context by a plain pointer; main thread only.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {
class TextEditor;
}  // namespace Vx::Uix

namespace RiDir {

class MarkdownView;
class StartupContext;

class MarkdownTabs : public Vx::Lang::Object {
    VX_OBJECT(MarkdownTabs, "RiDir.MarkdownTabs", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // Sets the context's three mode actions.
    static void install(StartupContext* c);
    // The idle (live preview) and scroll (preview follows) callbacks of a text tab's editor,
    // for the tab id; again after the tab's id changed.
    static void wireEditor(StartupContext* c, const StringRef& id, const Vx::Ref<Vx::Uix::TextEditor>& editor);
    // For a markdown path: makes the tab's preview and records its first mode and page. False
    // (and nothing done) for any other path.
    static bool openPage(StartupContext* c, const StringRef& path, const Vx::Ref<Vx::Uix::TextEditor>& editor);
    // The mode actions' one body: switches the active markdown tab to the mode's page.
    static bool showMode(StartupContext* c, int32_t mode);
    // The tab's preview, null when it has none.
    static Vx::Ref<MarkdownView> viewOf(StartupContext* c, const StringRef& id);

private:
    MarkdownTabs() = default;
};

}  // namespace RiDir
