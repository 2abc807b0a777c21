/*
 * Builds the pages of a markdown tab and swaps them when the user changes mode. A tab's preview,
 * mode and page live in the start-up context's registries under the tab id: openPage fills them
 * for a new tab, and showMode later rebuilds the page around the same editor and view. The
 * editor's callbacks find the preview through the registry at each call, so a preview must be
 * registered there before typing or scrolling can reach it.
 */
#include "ide/editing/MarkdownTabs.h"

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/editing/EditorTabs.h"
#include "ide/markdown/MarkdownView.h"
#include "ide/markdown/MarkdownViewMode.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/SplitterView.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::TextEditor;

namespace {

uint8_t tabPen(AppPen::Value logical) { return Pens::resolvePen(logical); }

// Neither side of the split is dragged narrower than this.
constexpr double splitMinimum = 60.0;

// Falls back to the split page when there are no settings, no value, or a value other than exactly
// "edit" or "preview"; "Preview" with a capital also gives the split.
int32_t defaultMode() {
    Ref<Settings> settings = Settings::current;
    Ref<String> value = settings ? settings->markdownDefaultView : nullptr;
    if (value && value->view() == "edit") return MarkdownViewMode::EDIT;
    if (value && value->view() == "preview") return MarkdownViewMode::PREVIEW;
    return MarkdownViewMode::SPLIT;
}

// Registering the view under id replaces one already there. The editor may be null, as when
// showMode previews a tab without one; the registry itself must exist.
Ref<MarkdownView> makeLinkedView(StartupContext* c, const Ref<String>& id, const Ref<TextEditor>& editor) {
    VX_FRAME();
    Ref<MarkdownView> view = Program::makeMarkdownView();
    view->syncEditor = editor;
    view->hostWindow = c->mainWindow.get();
    c->markdownViewsByTab->set(id, view);
    return view;
}

// Each mode uses just the parts it shows, so view may be null for EDIT and editor may be null for
// PREVIEW. A number that is neither gets the split page, which needs both.
Ref<Vx::Uix::View> pageFor(int32_t mode, const Ref<TextEditor>& editor, const Ref<MarkdownView>& view) {
    if (mode == MarkdownViewMode::EDIT) return Program::buildEditor(editor);
    if (mode == MarkdownViewMode::PREVIEW) return Program::buildMarkdownPreviewPage(view);
    return Program::buildMarkdownSplitPage(editor, view);
}

}  // namespace

// The pens are resolved once, here, so a view keeps the numbers it got until something sets them
// again.
Ref<MarkdownView> Program::makeMarkdownView() {
    VX_FRAME();
    auto view = make<MarkdownView>();
    view->backgroundPen = tabPen(AppPen::editorBg);
    view->textPen = tabPen(AppPen::text);
    view->brightTextPen = tabPen(AppPen::textBright);
    view->codeBackgroundPen = tabPen(AppPen::sidebarBg);
    view->codeTextPen = tabPen(AppPen::linkOrange);
    view->linkPen = tabPen(AppPen::linkOrange);
    view->quotePen = tabPen(AppPen::muted);
    view->rulePen = tabPen(AppPen::border);
    view->accentPen = tabPen(AppPen::accent);
    view->restyleScrollbar();
    return view;
}

Ref<Vx::Uix::Panel> Program::buildMarkdownPreviewPage(const Ref<MarkdownView>& view) {
    VX_FRAME();
    auto page = make<Vx::Uix::Panel>();
    page->backgroundPen = tabPen(AppPen::editorBg);
    page->drawBorder = false;
    page->setPadding(0.0);
    page->growX = 1;
    page->growY = 1;
    page->setChild(view);
    return page;
}

Ref<Vx::Uix::HStack> Program::buildMarkdownSplitPage(const Ref<TextEditor>& editor, const Ref<MarkdownView>& view) {
    VX_FRAME();
    auto row = make<Vx::Uix::HStack>(0.0);
    row->growX = 1;
    row->growY = 1;
    Ref<Vx::Uix::Panel> left = buildEditor(editor);
    auto splitter = make<Vx::Uix::SplitterView>();
    splitter->normalPen = tabPen(AppPen::border);
    splitter->activePen = tabPen(AppPen::accent);
    splitter->growX = 0;
    splitter->growY = 1;
    auto right = make<Vx::Uix::Panel>();
    right->backgroundPen = tabPen(AppPen::editorBg);
    right->drawBorder = false;
    right->setPadding(0.0);
    right->growX = 4;
    right->growY = 1;
    right->setChild(view);
    row->addChild(left);
    row->addChild(splitter);
    row->addChild(right);
    // A drag gives the editor side a fixed width and the preview the rest. The row owns the
    // splitter and its callback, so plain links to the row and the editor side cannot dangle.
    Vx::Uix::HStack* rowLink = row.get();
    Vx::Uix::Panel* leftLink = left.get();
    Vx::Uix::SplitterView* splitterLink = splitter.get();
    splitter->onDrag = [rowLink, leftLink, splitterLink](double delta) {
        // The qualified call asks the base View for its minimum, past any version of Panel's own;
        // the result is taken as the frame. With an inner row width of 1000, a splitter of 6 and a
        // frame of 2, widest is 1000 - 6 - 60 - 2 = 932, and a left side 402 wide dragged by 30
        // gets 402 - 2 + 30 = 430.
        double frame = leftLink->Vx::Uix::View::minWidth();
        double widest = rowLink->innerWidth() - splitterLink->width - splitMinimum - frame;
        double width = leftLink->width - frame + delta;
        if (width > widest) width = widest;
        // The minimum is applied last and so wins in a narrow row: with the same splitter and
        // frame, an inner width of 100 gives a widest of 32, yet the editor side gets 60.
        if (width < splitMinimum) width = splitMinimum;
        // The weight is tested too, because on the first drag the width may already match while
        // the side still grows; returning then would leave it growing.
        if (width == leftLink->preferredWidth && leftLink->growX == 0) return true;
        leftLink->preferredWidth = width;
        leftLink->growX = 0;
        if (Vx::Uix::Window* window = rowLink->getWindow()) {
            window->layout();
            rowLink->requestRepaintTree();
        }
        return true;
    };
    return row;
}

// The task holds its own reference to the view, so the view is still there if its tab closes
// before the task runs. The fraction is the one at the time of the call.
void Program::deferPreviewScroll(const Ref<MarkdownView>& view, double fraction) {
    VX_FRAME();
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                           [view, fraction]() { view->scrollToFraction(fraction); });
}

void MarkdownTabs::install(StartupContext* c) {
    VX_FRAME();
    c->markdownEditAction = [c]() { return showMode(c, MarkdownViewMode::EDIT); };
    c->markdownPreviewAction = [c]() { return showMode(c, MarkdownViewMode::PREVIEW); };
    c->markdownSplitAction = [c]() { return showMode(c, MarkdownViewMode::SPLIT); };
}

Ref<MarkdownView> MarkdownTabs::viewOf(StartupContext* c, const StringRef& id) {
    if (String::isNullOrEmpty(id) || !c->markdownViewsByTab || !c->markdownViewsByTab->containsKey(id)) return nullptr;
    return Vx::refCast<MarkdownView>(c->markdownViewsByTab->get(id));
}

// The callbacks hold the id and not the editor: an editor held by its own handler would keep
// itself alive. After an id change they would look under the old id, hence the need to wire again.
void MarkdownTabs::wireEditor(StartupContext* c, const StringRef& id, const Ref<TextEditor>& editor) {
    VX_FRAME();
    Ref<String> path = id;
    editor->idleHandler = [c, path]() {
        Ref<MarkdownView> view = viewOf(c, path);
        Ref<TextEditor> source = EditorTabs::editorOf(c, path);
        if (view && source) view->renderSource(source->getText());
    };
    editor->scrollHandler = [c, path](int32_t) {
        Ref<MarkdownView> view = viewOf(c, path);
        Ref<TextEditor> source = EditorTabs::editorOf(c, path);
        if (view && source) Program::deferPreviewScroll(view, source->getScrollFraction());
    };
}

// The editor must hold its text already, since the preview is rendered from it here. The page is
// only recorded, not shown.
bool MarkdownTabs::openPage(StartupContext* c, const StringRef& path, const Ref<TextEditor>& editor) {
    VX_FRAME();
    if (!Program::isMarkdownFile(path)) return false;
    Ref<MarkdownView> view = makeLinkedView(c, path, editor);
    view->renderSource(editor->getText());
    int32_t mode = defaultMode();
    c->markdownModesByTab->set(path, mode);
    c->pagesByTab->set(path, pageFor(mode, editor, view));
    return true;
}

bool MarkdownTabs::showMode(StartupContext* c, int32_t mode) {
    VX_FRAME();
    Ref<String> id = EditorTabs::activeId(c);
    if (id->isEmpty() || !Program::isMarkdownFile(id)) return true;
    Ref<TextEditor> editor = EditorTabs::editorOf(c, id);
    // The edit and split pages need a source; a preview can be shown from the view alone.
    if (!editor && mode != MarkdownViewMode::PREVIEW) return true;
    c->markdownModesByTab->set(id, mode);
    // The old page lets go of the editor and the view before the new one takes them; the
    // render then waits for the new page's layout instead of painting the old one.
    EditorTabs::showPage(c, nullptr);
    Ref<MarkdownView> view = viewOf(c, id);
    // Text typed since the last idle pause is not in the preview yet, so a mode that shows the
    // preview renders again even when the view exists. EDIT leaves a missing view missing.
    if (mode != MarkdownViewMode::EDIT) {
        if (!view) view = makeLinkedView(c, id, editor);
        if (editor) view->renderSource(editor->getText());
    }
    Ref<Vx::Uix::View> page = pageFor(mode, editor, view);
    c->pagesByTab->set(id, page);
    EditorTabs::showPage(c, page);
    if (Vx::Uix::Window* window = c->mainWindow.get(); window && editor) {
        // Keys must not reach a source that is not shown; back on a page with the source, it
        // takes the keys again when nothing else has them.
        if (mode == MarkdownViewMode::PREVIEW)
            window->clearKeyboardFocus(editor.get());
        else if (!window->getKeyboardFocus())
            window->setKeyboardFocus(editor.get());
    }
    if (c->mainWindow) c->mainWindow->layout();
    if (c->editorArea) c->editorArea->requestRepaintTree();
    return true;
}

}  // namespace RiDir
