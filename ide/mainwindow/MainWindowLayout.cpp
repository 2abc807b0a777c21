// The main window's view tree, built once by start-up in the steps Program::main runs, and the
// side bar's operations.
//
// Under the root layered pane the content layer is one column: a one-pixel rule, the top dock
// slot, the main row (left slot, side bar, splitter, editor column, right slot), the bottom
// dock slot and the status bar. The side bar shows its tab row (only while a workspace is
// open) over `filesPane`, where the file tree, the Search page and the Git page take turns.
// The editor column holds the tab bar, the find bar while it is open, and the editor area.
#include "foundation/lang/String.h"
#include "ide/chat/ChatGptView.h"
#include "ide/search/FindCallbacks.h"
#include "ide/git/GitSidebarApp.h"
#include "ide/search/SearchApp.h"
#include "ide/search/SearchRowList.h"
#include "ide/search/FindBarActions.h"
#include "ide/mainwindow/SidebarActions.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/IconSet.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "ide/settings/WindowSizesConfig.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/Separator.h"
#include "toolkit/controls/SeparatorOrientation.h"
#include "toolkit/controls/SplitterView.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Bitmap;
using Vx::Uix::BorderPens;
using Vx::Uix::HStack;
using Vx::Uix::Label;
using Vx::Uix::Panel;
using Vx::Uix::View;
using Vx::Uix::VStack;

namespace {

uint8_t pen(AppPen p) { return Pens::resolvePen(p); }

// The grow weights pick the direction a slot may stretch in: the side slots take (0, 1), the top
// and bottom slots (1, 0) and the editor area (1, 1).
Ref<VStack> makeSlot(uint8_t growX, uint8_t growY) {
    auto slot = make<VStack>(0.0);
    slot->growX = growX;
    slot->growY = growY;
    return slot;
}

// A panel with its native frame off, as every panel of the main window has it.
Ref<Panel> makePlainPanel(uint8_t background) {
    auto panel = make<Panel>();
    panel->backgroundPen = background;
    panel->drawBorder = false;
    return panel;
}

// One pen on all four sides, so the frame is a plain line with no light and dark edges.
Ref<BorderPens> flatFrame(uint8_t p) { return make<BorderPens>(p, p, p, p); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up steps

void Program::buildContentStacks(const Ref<StartupContext>& context) {
    // Makes the loose pieces, none of which has a parent yet. buildSideBar, buildEditorRow and
    // buildRootColumn read them from the context and put them into the tree, so this step has to
    // run before those.
    VX_FRAME();
    context->leftSlot = makeSlot(0, 1);
    context->rightSlot = makeSlot(0, 1);
    context->topSlot = makeSlot(1, 0);
    context->bottomSlot = makeSlot(1, 0);
    context->appBar = make<HStack>(2.0);
    context->editorArea = makeSlot(1, 1);

    context->lnColLabel = makeCursorStatusLabel();
    // Reserves room for a five-digit line and a four-digit column. Without a window or its font
    // there is nothing to measure with, and no width is reserved.
    Vx::Uix::Window* window = context->mainWindow.get();
    if (window && window->font)
        context->lnColLabel->minTextWidth =
            window->calculateStringWidth(window->font, VX_STR("Ln 99999, Col 9999"));
    context->mouseLabel = makeMouseStatusLabel();
    context->fileLabel = makeLabel(String::empty(), pen(AppPen::statusBg), pen(AppPen::text));
    context->statusRow = make<HStack>(0.0);

    // Made empty here; buildSideBar fills in the two find actions, and skips them if this object
    // is null.
    context->findCallbacks = make<FindCallbacks>();
}

// Builds the editor column, the find bar, the side bar's pages and its tab row. It uses the editor
// area and the find callbacks from buildContentStacks, and reads openTabAction, sidebarFont and
// mainWindow from the context once, so these have to be set before: a value put in the context
// later does not reach the pages through this code.
void Program::buildSideBar(const Ref<StartupContext>& context) {
    VX_FRAME();
    // The editor column, with the find bar out of it until it is opened.
    context->editorColumn = make<VStack>(0.0);
    // The neighbours in the main row are built with a growX of 0, so the spare width goes to this
    // column; the weight of 4 would only matter beside another growing sibling.
    context->editorColumn->growX = 4;
    context->editorColumn->growY = 1;
    // Added first so that it sits above the editor area; a null tab bar is simply left out.
    if (context->tabBar) context->editorColumn->addChild(context->tabBar);
    context->editorColumn->addChild(context->editorArea);

    // The lambdas below capture this reference, so one FindBarActions object serves the field, the
    // close button and the callbacks, and lives on after this method returns.
    auto find = make<FindBarActions>(context);
    context->findBar = makePlainPanel(pen(AppPen::statusBg));
    context->findBar->setPadding(4.0, 2.0);
    context->findBar->growX = 1;
    context->findBar->growY = 0;
    auto findRow = make<HStack>(0.0);
    findRow->growX = 1;
    findRow->growY = 0;
    auto field = make<Vx::Uix::TextField>();
    field->placeholder = VX_STR("Find");
    field->textPen = pen(AppPen::text);
    field->backgroundPen = pen(AppPen::editorBg);
    field->focusedBackgroundPen = pen(AppPen::editorBg);
    field->cursorPen = pen(AppPen::accent);
    // The frames, like the background, get the same pen with and without the focus, so focusing
    // the field does not change its look except for the cursor.
    field->borderPens = flatFrame(pen(AppPen::border));
    field->focusedBorderPens = flatFrame(pen(AppPen::border));
    field->innerBorderPens = flatFrame(pen(AppPen::border));
    field->focusedInnerBorderPens = flatFrame(pen(AppPen::border));
    field->setPadding(4.0, 4.0);
    // The field takes the row's spare width, while the message label keeps a growX of 0 and stays
    // as wide as its text needs.
    field->growX = 1;
    field->growY = 0;
    field->onSubmit = [find](const Ref<String>& text) { return find->findFromField(text); };
    field->onEscape = [find]() { return find->closeFindBar(); };
    context->findField = field;
    findRow->addChild(field);
    context->findMessageLabel =
        makeLabel(String::empty(), pen(AppPen::statusBg), pen(AppPen::textDim));
    context->findMessageLabel->setPadding(8.0, 0.0);
    context->findMessageLabel->growX = 0;
    context->findMessageLabel->growY = 0;
    findRow->addChild(context->findMessageLabel);
    Ref<Label> closeButton =
        makeDialogIconButton(VX_STR("X"), [find](const Ref<View>&) { return find->closeFindBar(); });
    closeButton->tooltip = VX_STR("Close find bar (Esc)");
    findRow->addChild(closeButton);
    context->findBar->setChild(findRow);
    // Has to agree with the tree: the bar is complete here but has not been added to the editor
    // column.
    context->findBarShown = false;
    context->activeEditorLookup = [find]() { return find->activeEditor(); };
    if (context->findCallbacks) {
        context->findCallbacks->openFindBar = [find]() { return find->openFindBar(); };
        context->findCallbacks->findNextMatch = [find]() { return find->findNextMatch(); };
    }

    // The file tree's scroll view is the side bar's first content.
    context->fileTreeScroll = make<Vx::Uix::ScrollView>();
    // folderTree has to be set before this step to land in the scroll view. Without it the scroll
    // view is still made, so the Files tab has a content to show.
    if (folderTree) context->fileTreeScroll->setChild(folderTree);
    context->fileTreeScroll->thumbPen = pen(AppPen::muted);
    context->fileTreeScroll->thumbActivePen = pen(AppPen::accent);
    context->fileTreeScroll->trackPen = pen(AppPen::statusBg);
    context->fileTreeScroll->backgroundPen = pen(AppPen::sidebarBg);
    context->fileTreeScroll->fillBackground = true;
    context->filesPane = makePlainPanel(pen(AppPen::sidebarBg));
    context->filesPane->setPadding(0.0);
    context->filesPane->growX = 1;
    context->filesPane->growY = 1;
    context->filesPane->setChild(context->fileTreeScroll);

    // The Git and Search pages are held by Program and made at most once by the ensure methods;
    // what follows ties them to this window and its actions.
    Ref<GitSidebarApp> git = ensureGitSidebar();
    git->window = context->mainWindow.get();
    git->rowFont = context->sidebarFont;
    git->onOpenFile = context->openTabAction;
    git->onOpenDiff = makeOpenDiffAction(context);
    git->onShowLog = makeShowLogAction(context);
    Ref<SearchApp> search = ensureSearchSidebar();
    search->onOpenFile = context->openTabAction;
    search->rowFont = context->sidebarFont;
    // ensureSearchSidebar has already run build() by now, so the font is given to the result list
    // itself as well as to the page.
    if (search->resultList) search->resultList->rowFont = context->sidebarFont;
    search->window = context->mainWindow.get();
    // A hit carries a line, a column and a length besides its path, so it goes through
    // goToLocation, whereas onOpenFile gets the plain open-tab action.
    search->onOpenHit = [find](const Ref<String>& path, int32_t line, int32_t column, int32_t length) {
        return find->goToLocation(path, line, column, length);
    };

    // Shared by the three tab buttons. buildEditorRow makes another for the splitter; the class
    // holds nothing but the context, so the two work on the same state.
    auto actions = make<SidebarActions>(context);
    Ref<Label> filesTab = makeSidebarTab(IconSet::bigFolder(), IconSet::bigFolderWhite(),
                                         VX_STR("Files"),
                                         [actions](const Ref<View>&) { return actions->filesTab(); });
    Ref<Label> searchTab = makeSidebarTab(
        IconSet::bigSearch(), IconSet::bigSearchWhite(), VX_STR("Search"),
        [actions](const Ref<View>&) { return actions->searchTab(); });
    Ref<Label> gitTab = makeSidebarTab(IconSet::bigGit(), IconSet::bigGitWhite(), VX_STR("Git"),
                                       [actions](const Ref<View>&) { return actions->gitTab(); });

    auto tabRow = make<HStack>(4.0);
    tabRow->growX = 1;
    tabRow->growY = 0;
    // These four fields have to be filled before refreshSidebarTabs runs, since it returns at once
    // when one of them is null. They also keep the buttons alive while the row is empty.
    sidebarTabRow = tabRow;
    filesTabButton = filesTab;
    gitTabButton = gitTab;
    searchTabButton = searchTab;
    // Puts the buttons in now if a workspace is already open; otherwise the row stays empty until
    // a later call finds one.
    refreshSidebarTabs();

    context->sidebarColumn = make<VStack>(2.0);
    context->sidebarColumn->growX = 1;
    context->sidebarColumn->growY = 1;
    context->sidebarColumn->addChild(tabRow);
    context->sidebarColumn->addChild(context->filesPane);
    context->sidebarPanel = makePlainPanel(pen(AppPen::sidebarBg));
    context->sidebarPanel->setPadding(6.0, 4.0);
    // Only the starting width: SidebarActions::sidebarResize changes preferredWidth as the
    // splitter is dragged. The growX of 0 keeps the row from stretching the panel beyond it.
    context->sidebarPanel->preferredWidth = WindowSizesConfig::current()->fileTreeSidebarWidth;
    context->sidebarPanel->growX = 0;
    context->sidebarPanel->growY = 1;
    context->sidebarPanel->setChild(context->sidebarColumn);
}

// Joins what the two earlier steps made: the slots and status labels from buildContentStacks, the
// side bar panel and editor column from buildSideBar. Children are added from left to right, so
// the order of the addChild calls is the order on screen.
void Program::buildEditorRow(const Ref<StartupContext>& context) {
    VX_FRAME();
    context->splitter = buildSplitter();
    context->mainRow = make<HStack>(0.0);
    // Of the root column's children this is the one built with a growY above 0, so it takes the
    // height that the rule, the dock slots and the status bar leave over.
    context->mainRow->growY = 1;
    context->mainRow->addChild(context->leftSlot);
    context->mainRow->addChild(context->sidebarPanel);
    context->mainRow->addChild(context->splitter);
    context->mainRow->addChild(context->editorColumn);
    context->mainRow->addChild(context->rightSlot);
    auto actions = make<SidebarActions>(context);
    // The delta is added to the panel's width and clamped there, so a positive one widens the side
    // bar. Layout then moves the splitter along, as it comes next in the row.
    context->splitter->onDrag = [actions](double delta) { return actions->sidebarResize(delta); };

    // buildStatusBar takes the cursor label before the mouse label but shows them the other way
    // round. Both have the same type, so swapping the arguments would still compile.
    context->statusBar = buildStatusBar(context->statusRow, context->fileLabel, context->lnColLabel,
                                        context->mouseLabel, context->appBar);
    context->statusBar->growY = 0;
}

// Comes last, as it needs the main row and the status bar that buildEditorRow made. Children are
// added from top to bottom, and the finished column is left in the context.
void Program::buildRootColumn(const Ref<StartupContext>& context) {
    VX_FRAME();
    auto rule = make<Vx::Uix::Separator>(Vx::Uix::SeparatorOrientation::Horizontal);
    rule->pen = pen(AppPen::border);
    rule->thickness = 1.0;
    rule->setPadding(0.0);
    rule->growY = 0;
    context->rootColumn = make<VStack>(0.0);
    context->rootColumn->addChild(rule);
    context->rootColumn->addChild(context->topSlot);
    context->rootColumn->addChild(context->mainRow);
    context->rootColumn->addChild(context->bottomSlot);
    context->rootColumn->addChild(context->statusBar);
}

// ---------------------------------------------------------------------------------------------
// Views and side-bar operations

Ref<FolderTreeView> Program::buildFolderTree() {
    // Sets colours and an inset but loads no folder. buildSideBar looks at folderTree and not at
    // this result, so the tree has to be stored there first.
    VX_FRAME();
    auto tree = make<FolderTreeView>();
    tree->backgroundPen = pen(AppPen::sidebarBg);
    tree->hoverBackgroundPen = pen(AppPen::hoverBg);
    tree->fileTextPen = pen(AppPen::text);
    tree->folderTextPen = pen(AppPen::textBright);
    tree->repoFolderTextPen = pen(AppPen::gitGreen);
    tree->menuButtonTextPen = pen(AppPen::textBright);
    tree->menuButtonIconPen = pen(AppPen::muted);
    tree->menuButtonRightInset = 8;
    tree->inlineFieldBackgroundPen = pen(AppPen::editorBg);
    tree->inlineFieldFramePen = pen(AppPen::muted);
    return tree;
}

// Returns the splitter without a drag action; buildEditorRow sets onDrag, because that action
// needs the start-up context.
Ref<Vx::Uix::SplitterView> Program::buildSplitter() {
    VX_FRAME();
    auto splitter = make<Vx::Uix::SplitterView>();
    splitter->normalPen = pen(AppPen::border);
    splitter->activePen = pen(AppPen::accent);
    splitter->growX = 0;
    splitter->growY = 1;
    return splitter;
}

// Shows either an icon or a text: with an icon the label's text stays empty and the title is not
// used; a null icon makes the title the visible text.
Ref<Label> Program::makeSidebarTab(const Ref<Bitmap>& icon, const Ref<Bitmap>& hoverIcon,
                                   const StringRef& title, ClickAction onClick) {
    VX_FRAME();
    auto tab = make<Label>(String::empty());
    tab->backgroundPen = pen(AppPen::sidebarBg);
    tab->hoverEnabled = true;
    tab->hoverBackgroundPen = pen(AppPen::statusBg);
    tab->setPadding(6.0, 4.0);
    if (icon) {
        tab->leadingBitmap = icon;
        tab->hoverLeadingBitmap = hoverIcon;
    } else {
        tab->text = title;
        tab->textPen = pen(AppPen::text);
    }
    tab->onClick = std::move(onClick);
    return tab;
}

// Brings the tab row in line with the workspace setting. It compares what is wanted with what the
// row holds, so repeated calls are harmless: with a workspace open and the three buttons in place
// it returns without adding them twice or asking for a repaint.
void Program::refreshSidebarTabs() {
    VX_FRAME();
    if (!sidebarTabRow || !filesTabButton || !gitTabButton || !searchTabButton) return;
    Ref<Settings> settings = Settings::current;
    // Missing settings, a null folder and an empty folder string all count as no open workspace.
    bool open = settings && settings->workspaceFolder && !settings->workspaceFolder->isEmpty();
    // The row holds either all three buttons or none, so the child count alone tells which state
    // it is in.
    bool empty = sidebarTabRow->getChildren()->getSize() == 0;
    if (open && empty) {
        sidebarTabRow->addChild(filesTabButton);
        sidebarTabRow->addChild(searchTabButton);
        sidebarTabRow->addChild(gitTabButton);
    } else if (!open && !empty) {
        // Only takes the buttons out of the row; the Program fields still refer to them, so the
        // same ones go back in when a workspace opens.
        sidebarTabRow->removeChildren();
    } else {
        return;
    }
    sidebarTabRow->requestRepaintTree();
}

// Makes the Search page on the first call and returns the same one afterwards, so its state
// outlasts a switch of tabs.
Ref<SearchApp> Program::ensureSearchSidebar() {
    VX_FRAME();
    if (searchSidebar) return searchSidebar;
    auto app = make<SearchApp>();
    app->bgPen = pen(AppPen::sidebarBg);
    app->textPen = pen(AppPen::text);
    app->brightPen = pen(AppPen::textBright);
    app->pathPen = pen(AppPen::gitGreen);
    app->mutedPen = pen(AppPen::muted);
    app->selectionPen = pen(AppPen::selection);
    app->fieldPen = pen(AppPen::statusBg);
    app->borderPen = pen(AppPen::border);
    // Runs after the pens are set, so that build() can use them. The page is stored only after it,
    // so if build() throws, searchSidebar stays null and the next call starts afresh.
    app->build();
    searchSidebar = app;
    return app;
}

// Makes the Git page once, like ensureSearchSidebar, but calls no build() on it. SidebarActions
// tests the page's content for null before showing it.
Ref<GitSidebarApp> Program::ensureGitSidebar() {
    VX_FRAME();
    if (gitSidebar) return gitSidebar;
    auto app = make<GitSidebarApp>();
    app->bgPen = pen(AppPen::sidebarBg);
    app->textPen = pen(AppPen::text);
    app->sectionPen = pen(AppPen::textBright);
    app->headerPen = pen(AppPen::gitGreen);
    app->untrackedPen = pen(AppPen::muted);
    app->folderPen = pen(AppPen::muted);
    app->untrackedBadgePen = pen(AppPen::gitGreen);
    app->trackedBadgePen = pen(AppPen::linkOrange);
    app->accentPen = pen(AppPen::accent);
    app->ignoreGlyphPen = pen(AppPen::muted);
    app->minusPen = pen(AppPen::linkOrange);
    app->selectionPen = pen(AppPen::selection);
    app->borderPen = pen(AppPen::border);
    // The same configured width the side bar panel starts with, read once when the page is made.
    app->preferredSize = WindowSizesConfig::current()->fileTreeSidebarWidth;
    gitSidebar = app;
    return app;
}

// Passes on only the fact that the active file changed; no path goes along, so the chat view has
// to find the file itself.
void Program::refreshChatContextLabel() {
    VX_FRAME();
    ChatGptView::notifyActiveFileChanged();
}

}  // namespace RiDir
