// Markdown tabs as a user meets them in the main window with the real menu strip: a README
// opens with its rendered preview beside the source, the File menu's three items switch the
// page, the divider drags, the preview follows typing at the pause, and the split page paints
// in the IDE's colours.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "ide/editing/MarkdownTabs.h"
#include "ide/markdown/MarkdownView.h"
#include "ide/markdown/MarkdownViewMode.h"
#include "ide/program/MainLoop.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "tests/ide/editing/EditorWindowFixture.h"
#include "tests/support/WaitUntil.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/SplitterView.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/menu/MenuPopup.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuStrip.h"

namespace EditorWindowTest {
namespace {

using RiDir::MarkdownView;
using RiDir::MarkdownViewMode;

const char* const readme = "# Ostrel\n\nA paragraph with **bold** text.\n\n- one\n- two\n\n```\ncode line\n```\n";

class MarkdownTabs : public EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        settings->workspaceFolder = str(scratch);
    }
    // Opens the File menu by its title and clicks the item's row, as a user picks it.
    void pickFile(const std::string& title) {
        settle();
        int32_t menuIndex = -1;
        Ref<Vx::Uix::Menu> menu;
        for (int32_t i = 0; i < ctx->menuStrip->menus->getSize(); i++)
            if (ctx->menuStrip->menus->get(i)->title->toStdString() == "File") {
                menuIndex = i;
                menu = ctx->menuStrip->menus->get(i);
            }
        ASSERT_GE(menuIndex, 0);
        int32_t row = -1;
        for (int32_t i = 0; i < menu->items->getSize(); i++)
            if (menu->items->get(i)->title && menu->items->get(i)->title->toStdString() == title) row = i;
        ASSERT_GE(row, 0) << title;
        H::click(*window, int(bar->titleX(menuIndex) + bar->titleWidth(menuIndex) / 2), int(bar->getReservedHeight() / 2));
        ASSERT_EQ(bar->getOpenMenu(), menuIndex);
        const Ref<Vx::Uix::MenuPopup>& popup = bar->getOpenPopups().at(0);
        H::click(*window, int(popup->x + popup->width / 2),
                 int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2));
        settle();
    }
    std::string openReadme(const char* text = readme) {
        std::string path = pathOf("README.md");
        spit(path, text);
        ctx->openPathAction(str(path));
        settle();
        return path;
    }
    Ref<MarkdownView> viewOf(const std::string& path) { return RiDir::MarkdownTabs::viewOf(ctx.get(), str(path)); }
    Ref<Vx::Uix::View> shownPage() {
        return ctx->editorArea->getChildren()->getSize() ? ctx->editorArea->getChildren()->get(0) : nullptr;
    }
    // The first text the preview shows, "" when it shows none.
    static std::string firstText(const Ref<MarkdownView>& view) {
        if (!view->contentStack->getChildren()->getSize()) return "";
        auto* text = dynamic_cast<Vx::Uix::WrappedTextView*>(view->contentStack->getChildren()->get(0).get());
        return text ? text->text->toStdString() : "?";
    }
    static bool shows(Vx::Uix::View* view) { return view && view->getViewContext() && view->width > 0 && view->height > 0; }
};

TEST_F(MarkdownTabs, AReadmeOpensWithItsRenderedPreviewBesideItsSource) {
    std::string path = openReadme();
    Ref<Vx::Uix::TextEditor> editor = ctx->editorsByTab->get(str(path));
    Ref<MarkdownView> view = viewOf(path);
    ASSERT_TRUE(view);
    EXPECT_EQ(ctx->markdownModesByTab->get(str(path)), MarkdownViewMode::SPLIT);
    EXPECT_TRUE(ctx->markdownEditItem->enabled);
    window->layout();
    ASSERT_TRUE(shows(editor.get()));
    ASSERT_TRUE(shows(view.get()));
    EXPECT_LT(editor->computeWindowRect()->x + editor->width, view->computeWindowRect()->x);
    EXPECT_EQ(firstText(view), "Ostrel");
    EXPECT_EQ(view->syncEditor.get(), editor.get());
    EXPECT_EQ(view->hostWindow, window.get());

    // Other names are plain text tabs; a name that merely looks like markdown as well.
    for (const char* name : {"notes.Md", "a.mdx", "main.c"}) {
        std::string other = pathOf(name);
        spit(other, "# x\n");
        ctx->openPathAction(str(other));
        settle();
        EXPECT_FALSE(viewOf(other)) << name;
        EXPECT_FALSE(ctx->markdownEditItem->enabled) << name;
    }
    std::string loud = pathOf("README.MARKDOWN");
    spit(loud, "# x\n");
    ctx->openPathAction(str(loud));
    EXPECT_TRUE(viewOf(loud));
}

TEST_F(MarkdownTabs, TheSettingChoosesTheFirstPage) {
    const std::vector<std::pair<const char*, int32_t>> cases = {
        {"edit", MarkdownViewMode::EDIT}, {"preview", MarkdownViewMode::PREVIEW},
        {"Edit", MarkdownViewMode::SPLIT}, {"", MarkdownViewMode::SPLIT}, {"split", MarkdownViewMode::SPLIT}};
    int n = 0;
    for (const auto& [value, mode] : cases) {
        settings->markdownDefaultView = str(value);
        std::string path = pathOf("n" + std::to_string(n++) + ".md");
        spit(path, "# t\n");
        ctx->openPathAction(str(path));
        settle();
        EXPECT_EQ(ctx->markdownModesByTab->get(str(path)), mode) << value;
        Ref<Vx::Uix::TextEditor> editor = ctx->editorsByTab->get(str(path));
        EXPECT_EQ(shows(editor.get()), mode != MarkdownViewMode::PREVIEW) << value;
        EXPECT_EQ(shows(viewOf(path).get()), mode != MarkdownViewMode::EDIT) << value;
    }
}

TEST_F(MarkdownTabs, TheFileMenusItemsSwitchThePageAndKeepTheEditor) {
    std::string path = openReadme();
    Ref<Vx::Uix::TextEditor> editor = ctx->editorsByTab->get(str(path));
    Ref<MarkdownView> view = viewOf(path);
    clickInto(editor.get());
    type("Fresh ");
    ASSERT_EQ(text(path).substr(0, 8), "Fresh # ");
    const int32_t undoSteps = editor->undoStack->getSize();

    pickFile("Markdown: Edit");
    EXPECT_EQ(ctx->markdownModesByTab->get(str(path)), MarkdownViewMode::EDIT);
    EXPECT_TRUE(shows(editor.get()));
    EXPECT_FALSE(shows(view.get()));

    // The preview renders the editor's text as it is now.
    pickFile("Markdown: Preview");
    EXPECT_EQ(ctx->markdownModesByTab->get(str(path)), MarkdownViewMode::PREVIEW);
    EXPECT_FALSE(shows(editor.get()));
    EXPECT_TRUE(shows(view.get()));
    EXPECT_EQ(firstText(view), "Fresh # Ostrel");

    pickFile("Markdown: Split");
    EXPECT_EQ(ctx->markdownModesByTab->get(str(path)), MarkdownViewMode::SPLIT);
    EXPECT_TRUE(shows(editor.get()));
    EXPECT_TRUE(shows(view.get()));
    // Same editor, same undo history and caret across the switches.
    EXPECT_EQ(ctx->editorsByTab->get(str(path)).get(), editor.get());
    EXPECT_EQ(viewOf(path).get(), view.get());
    EXPECT_EQ(editor->getCursorCol(), 6);
    EXPECT_EQ(editor->undoStack->getSize(), undoSteps);
    clickInto(editor.get(), 1, 4);
    while (text(path)[0] != '#' && editor->undoStack->getSize() > 0) ctrl(SDLK_z);
    EXPECT_EQ(text(path), readme);

    // The items' keys reach the bar while the editor has the focus (it claims none of them).
    const std::vector<std::pair<SDL_Keycode, int32_t>> keys = {
        {SDLK_e, MarkdownViewMode::EDIT}, {SDLK_m, MarkdownViewMode::SPLIT}, {SDLK_p, MarkdownViewMode::PREVIEW}};
    for (const auto& [key, mode] : keys) {
        ASSERT_EQ(window->getKeyboardFocus().get(), editor.get());
        const std::string before = text(path);
        ctrl(key);
        EXPECT_EQ(ctx->markdownModesByTab->get(str(path)), mode);
        EXPECT_EQ(text(path), before);
    }
    // The hidden source takes no keys; back on the split page it has them again.
    EXPECT_EQ(window->getKeyboardFocus().get(), nullptr);
    type("lost");
    EXPECT_EQ(text(path), readme);
    ctrl(SDLK_m);
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
    // Coming back to a tab that shows only its preview does not hand the source the keys.
    ctrl(SDLK_p);
    std::string other = pathOf("other.txt");
    spit(other, "x\n");
    ctx->openPathAction(str(other));
    settle();
    clickTab(path);
    EXPECT_NE(window->getKeyboardFocus().get(), editor.get());
    ctrl(SDLK_m);

    // On another kind of tab the items do nothing.
    std::string c = pathOf("main.c");
    spit(c, "int x;\n");
    ctx->openPathAction(str(c));
    settle();
    Ref<Vx::Uix::View> before = shownPage();
    EXPECT_TRUE(ctx->markdownSplitAction());
    EXPECT_EQ(shownPage().get(), before.get());
    EXPECT_FALSE(ctx->markdownModesByTab->containsKey(str(c)));
}

TEST_F(MarkdownTabs, TheDividerDragsAndTheSidesKeepARoom) {
    std::string path = openReadme();
    auto row = Vx::refCast<Vx::Uix::HStack>(shownPage());
    ASSERT_TRUE(row);
    ASSERT_EQ(row->getChildren()->getSize(), 3);
    Vx::Uix::View* left = row->getChildren()->get(0).get();
    auto* divider = dynamic_cast<Vx::Uix::SplitterView*>(row->getChildren()->get(1).get());
    Vx::Uix::View* right = row->getChildren()->get(2).get();
    ASSERT_TRUE(divider);
    window->layout();
    // The spare width is shared equally until the divider is dragged (the source's page has
    // 12 pixels of padding the preview's has not).
    EXPECT_NEAR(left->width, right->width + 12, 2.0);
    const double leftBefore = left->width, rightBefore = right->width;

    drag(divider, 1, 50, 121, 50);
    EXPECT_NEAR(left->width, leftBefore + 120, 2.0);
    EXPECT_NEAR(right->width, rightBefore - 120, 2.0);

    // Dragged far past the edge, the preview keeps a room.
    drag(divider, 1, 50, 2000, 50);
    EXPECT_GT(right->width, 50.0);
    EXPECT_GT(left->width, leftBefore);
}

TEST_F(MarkdownTabs, ThePreviewFollowsTypingAtThePauseAndOnlyWhileTheEditorHasTheFocus) {
    std::string path = openReadme();
    Ref<Vx::Uix::TextEditor> editor = ctx->editorsByTab->get(str(path));
    Ref<MarkdownView> view = viewOf(path);
    clickInto(editor.get());
    type("Typed ");
    EXPECT_EQ(firstText(view), "Ostrel");
    // The main loop ticks the focused view; the preview renders once the pause has passed.
    EXPECT_TRUE(VxTest::waitUntil([&] {
        window->tickFocusedView();
        return firstText(view) == "Typed # Ostrel";
    }));

    // Typing with the focus elsewhere waits for the editor's next focused pause.
    window->clearKeyboardFocus(editor.get());
    for (char c : std::string("More ")) editor->insertChar(static_cast<uint16_t>(c));
    for (int i = 0; i < 3; i++) {
        window->tickFocusedView();
        settle();
    }
    EXPECT_EQ(firstText(view), "Typed # Ostrel");
}

// Another program rewrites the file of a clean tab: the preview shows what the tab now holds,
// also on the preview-only page, whose editor never has the focus.
TEST_F(MarkdownTabs, AFileRewrittenOnDiskShowsInThePreview) {
    for (const char* mode : {"preview", "split"}) {
        SCOPED_TRACE(mode);
        settings->markdownDefaultView = str(mode);
        std::string path = pathOf(std::string(mode) + ".md");
        spit(path, readme);
        ctx->openPathAction(str(path));
        settle();
        Ref<MarkdownView> view = viewOf(path);
        ASSERT_EQ(firstText(view), "Ostrel");
        spit(path, "# Pulled\n\nNew text.\n");
        RiDir::MainLoop::lastPeriodicLookMs = 0;
        RiDir::MainLoop::runPass(*window);
        ASSERT_EQ(ctx->editorsByTab->get(str(path))->getText()->toStdString(), "# Pulled\n\nNew text.\n");
        EXPECT_EQ(firstText(view), "Pulled");
    }
}

TEST_F(MarkdownTabs, ScrollingEitherSideMovesTheOtherOnTheNextPass) {
    std::string text;
    for (int i = 0; i < 300; i++) text += "Paragraph " + std::to_string(i) + "\n\n";
    std::string path = openReadme(text.c_str());
    Ref<Vx::Uix::TextEditor> editor = ctx->editorsByTab->get(str(path));
    Ref<MarkdownView> view = viewOf(path);
    window->layout();
    window->paint();
    settle();

    // The wheel over one side brings the other along on the next pass of the main loop.
    auto wheelOver = [&](Vx::Uix::View* side, int steps) {
        Ref<Vx::Uix::Rectangle> r = side->computeWindowRect();
        H::pushMove(*window, int(window->contentLeft() + r->x + r->width / 2),
                    int(window->contentTop() + r->y + r->height / 2));
        for (int i = 0; i < steps; i++) H::pushWheel(*window, -3);
        H::drain(*window);
        window->paint();
    };
    wheelOver(editor.get(), 20);
    ASSERT_GT(editor->scrollLine, 0);
    EXPECT_EQ(view->scroll->getScrollY(), 0.0);
    settle();
    EXPECT_GT(view->scroll->getScrollY(), 0.0);
    EXPECT_NEAR(view->getScrollFraction(), editor->getScrollFraction(), 0.02);
    settle();

    const int32_t line = editor->scrollLine;
    wheelOver(view.get(), 20);
    EXPECT_EQ(editor->scrollLine, line);
    settle();
    EXPECT_GT(editor->scrollLine, line);
    EXPECT_NEAR(editor->getScrollFraction(), view->getScrollFraction(), 0.02);
}

// The split page painted in the IDE's palette: the source on the editor's background, the
// divider in the border pen, the code panel in the side-bar pen, the heading in bright text.
class SplitPagePixels : public ::testing::Test {
protected:
    void TearDown() override {
        if (window) window->close();
    }
    Ref<Vx::Uix::Screen> screen;
    Ref<Vx::Uix::Window> window;
};

TEST_F(SplitPagePixels, TheSplitTabPaintsSourceDividerAndPreview) {
    using RiDir::AppPen;
    auto pens = Vx::Lang::Array<uint8_t>::create(12);
    Vx::Uix::Screen::fillHostDrawInfoPens(pens, 12);
    screen = Vx::Uix::Screen::openScreen(32, 0, VX_STR("md"), pens, RiDir::Program::buildPalette(), 800, 400);
    window = H::openWindow(800, 400, screen);
    ASSERT_TRUE(window->isOpen());
    Ref<Vx::Uix::TextEditor> editor = RiDir::Program::makeEditorFor(str("README.md"));
    editor->setText(str(readme));
    Ref<MarkdownView> view = RiDir::Program::makeMarkdownView();
    view->renderSource(editor->getText());
    Ref<Vx::Uix::HStack> page = RiDir::Program::buildMarkdownSplitPage(editor, view);
    window->setRootView(page);
    window->layout();
    window->paint();

    auto colour = [](AppPen pen) { return 0xFF000000u | AppPen::rgbOf(pen.getValue()); };
    auto count = [&](Vx::Uix::View* area, uint32_t want) {
        Ref<Vx::Uix::Rectangle> r = area->computeWindowRect();
        int found = 0;
        for (int y = int(r->y); y < int(r->y + r->height); y += 2)
            for (int x = int(r->x); x < int(r->x + r->width); x += 2)
                if (H::pixel(*window, x, y) == want) found++;
        return found;
    };
    Vx::Uix::View* source = page->getChildren()->get(0).get();
    Vx::Uix::View* divider = page->getChildren()->get(1).get();
    Vx::Uix::View* preview = page->getChildren()->get(2).get();
    Ref<Vx::Uix::Rectangle> d = divider->computeWindowRect();
    EXPECT_EQ(H::pixel(*window, int(d->x), 200), colour(AppPen::border));
    EXPECT_GT(count(source, colour(AppPen::editorBg)), 1000);
    EXPECT_EQ(count(source, colour(AppPen::sidebarBg)), 0);
    // The code panel, and the heading's strokes.
    EXPECT_GT(count(preview, colour(AppPen::sidebarBg)), 500);
    Vx::Uix::View* heading = view->contentStack->getChildren()->get(0).get();
    EXPECT_GT(count(heading, colour(AppPen::textBright)), 20);
    EXPECT_GT(count(preview, colour(AppPen::editorBg)), 1000);
}

}  // namespace
}  // namespace EditorWindowTest
