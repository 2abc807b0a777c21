// Keys, the wheel and the Edit menu as a user meets them in the IDE: the real menu strip with
// the in-window menu bar installed, SDL events through the window's own drain, the desktop
// clipboard through SDL, and the editor, text field and wrapped text focused by a click.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "foundation/io/StringFiles.h"
#include "ide/dialogs/ModalDialog.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/menu/MenuPopup.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"

namespace MenusTest {
namespace {

namespace H = VxTest::Headless;

constexpr uint16_t Ctrl = KMOD_LCTRL;
constexpr uint16_t CtrlShift = KMOD_LCTRL | KMOD_LSHIFT;

// The strip's Edit menu and its rows, as the bar shows them.
constexpr int32_t editMenu = 2;
constexpr int32_t undoRow = 0;
constexpr int32_t redoRow = 1;
constexpr int32_t copyRow = 3;
constexpr int32_t pasteRow = 5;

class KeysThroughTheWindow : public MenusFixture {
protected:
    void SetUp() override {
        MenusFixture::SetUp();
        bar = Vx::Uix::MenuBar::install(window);
        window->layout();
        settle();
    }

    // Main-thread tasks (the strip re-installs) and one drain, which rebuilds the bar.
    void settle() {
        Vx::Threading::TaskScheduler::handleMainTasks();
        H::drain(*window);
    }

    // A click a few pixels inside the view's top left corner.
    void clickInto(const Ref<Vx::Uix::View>& view, int dx = 4, int dy = 4) {
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        H::click(*window, int(window->contentLeft() + r->x) + dx, int(window->contentTop() + r->y) + dy);
    }

    // Opens the Edit menu by its title and clicks one of its rows, as a user picks an item.
    void pickEditRow(int32_t row) {
        H::click(*window, int(bar->titleX(editMenu) + bar->titleWidth(editMenu) / 2),
                 int(bar->getReservedHeight() / 2));
        ASSERT_EQ(bar->getOpenMenu(), editMenu);
        const Ref<Vx::Uix::MenuPopup>& popup = bar->getOpenPopups().at(0);
        H::click(*window, int(popup->x + popup->width / 2),
                 int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2));
    }

    void ctrl(SDL_Keycode key) { H::key(*window, key, Ctrl); }

    Ref<Vx::Uix::TextEditor> openEditor(const std::string& name, const std::string& text) {
        openFile(name, text);
        settle();
        Ref<Vx::Uix::TextEditor> editor = ctx->editorsByTab->get(str(pathOf(name)));
        clickInto(editor);
        EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
        return editor;
    }

    Ref<Vx::Uix::TextField> addField() {
        auto field = make<Vx::Uix::TextField>();
        field->font = window->font;
        ctx->leftSlot->addChild(field);
        window->layout();
        clickInto(field);
        EXPECT_TRUE(field->isFocused());
        return field;
    }

    std::string clipboard() {
        Ref<String> text = window->pasteFromClipboard();
        return text ? text->toStdString() : "<none>";
    }
};

TEST_F(KeysThroughTheWindow, TheEditorsCtrlKeysEditWhileTheBarKeepsItsOtherShortcuts) {
    Ref<Vx::Uix::TextEditor> editor = openEditor("keys.c", "");
    H::type(*window, "abc");
    ASSERT_EQ(editor->getText()->toStdString(), "abc");

    ctrl(SDLK_z);
    EXPECT_EQ(editor->getText()->toStdString(), "ab");
    H::key(*window, SDLK_z, CtrlShift);
    EXPECT_EQ(editor->getText()->toStdString(), "abc");

    window->copyToClipboard(VX_STR("before"));
    ctrl(SDLK_a);
    ctrl(SDLK_c);
    EXPECT_EQ(clipboard(), "abc");
    ctrl(SDLK_x);
    EXPECT_EQ(editor->getText()->toStdString(), "");
    ctrl(SDLK_v);
    ctrl(SDLK_v);
    EXPECT_EQ(editor->getText()->toStdString(), "abcabc");
    ctrl(SDLK_b);
    EXPECT_EQ(editor->selectMode, 1);
    ctrl(SDLK_b);
    EXPECT_EQ(editor->selectMode, 0);

    // Ctrl+S is no key of the editor's: the bar's Save runs it and writes the file.
    ctrl(SDLK_s);
    EXPECT_EQ(Vx::IO::readFromFile(str(pathOf("keys.c")))->toStdString(), "abcabc");
}

TEST_F(KeysThroughTheWindow, EditMenuItemsDoWhatTheEditorsKeysDo) {
    Ref<Vx::Uix::TextEditor> editor = openEditor("menu.c", "");
    H::type(*window, "xy");
    testing::internal::CaptureStderr();
    pickEditRow(undoRow);
    EXPECT_EQ(editor->getText()->toStdString(), "x");
    pickEditRow(redoRow);
    EXPECT_EQ(editor->getText()->toStdString(), "xy");
    // Copy without a selection takes the cursor line; Paste puts it in at the caret.
    window->copyToClipboard(VX_STR("before"));
    pickEditRow(copyRow);
    EXPECT_EQ(clipboard(), "xy");
    pickEditRow(pasteRow);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(editor->getText()->toStdString(), "xyxy");
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
}

TEST_F(KeysThroughTheWindow, TextFieldsTakeCtrlACAndVAndKeepTheFocusThroughTheEditMenu) {
    openEditor("behind.c", "editor text");
    Ref<Vx::Uix::TextField> field = addField();
    H::type(*window, "hello");
    window->copyToClipboard(VX_STR("before"));
    ctrl(SDLK_a);
    ctrl(SDLK_c);
    EXPECT_EQ(clipboard(), "hello");
    H::key(*window, SDLK_END);
    ctrl(SDLK_v);
    EXPECT_EQ(field->getText()->toStdString(), "hellohello");

    // Picking Edit > Copy with the mouse leaves the field focused and copies from it.
    ctrl(SDLK_a);
    window->copyToClipboard(VX_STR("before"));
    testing::internal::CaptureStderr();
    pickEditRow(copyRow);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(clipboard(), "hellohello");
    // Undo goes to the field, which has none: the editor behind it keeps its text.
    ctrl(SDLK_z);
    EXPECT_EQ(ctx->editorsByTab->get(str(pathOf("behind.c")))->getText()->toStdString(), "editor text");
}

TEST_F(KeysThroughTheWindow, WrappedTextSelectsAllAndCopiesWithItsKeysAndTheMenu) {
    auto view = make<Vx::Uix::WrappedTextView>();
    view->font = window->font;
    view->setText(VX_STR("some read-only words"));
    ctx->leftSlot->addChild(view);
    window->layout();
    clickInto(view);
    ASSERT_EQ(window->getKeyboardFocus().get(), view.get());
    window->copyToClipboard(VX_STR("before"));
    ctrl(SDLK_a);
    ctrl(SDLK_c);
    EXPECT_EQ(clipboard(), "some read-only words");
    window->copyToClipboard(VX_STR("before"));
    EXPECT_TRUE(pick("Edit", "Copy"));
    EXPECT_EQ(clipboard(), "some read-only words");
}

TEST_F(KeysThroughTheWindow, HomeEndAndTheirCtrlFormsMoveTheCaretAndShiftSelects) {
    Ref<Vx::Uix::TextEditor> editor = openEditor("pc.c", "first line\nsecond\nthird");
    editor->goToLineCol(1, 3, 0);
    struct Step {
        SDL_Keycode key;
        uint16_t mods;
        int32_t line, col;
        const char* selected;
    };
    const Step steps[] = {
        {SDLK_END, KMOD_NONE, 1, 6, ""},
        {SDLK_HOME, KMOD_NONE, 1, 0, ""},
        {SDLK_END, KMOD_LSHIFT, 1, 6, "second"},
        {SDLK_HOME, KMOD_NONE, 1, 0, ""},
        {SDLK_END, Ctrl, 2, 5, ""},
        {SDLK_HOME, CtrlShift, 0, 0, "first line\nsecond\nthird"},
        // Page Down is the raw page key: it moves the caret and leaves the anchor alone.
        {SDLK_PAGEDOWN, KMOD_NONE, 2, 0, "third"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(SDL_GetKeyName(s.key) + std::string(s.mods ? " with modifiers" : ""));
        H::key(*window, s.key, s.mods);
        EXPECT_EQ(editor->getCursorLine(), s.line);
        EXPECT_EQ(editor->getCursorCol(), s.col);
        EXPECT_EQ(editor->getSelectedText()->toStdString(), s.selected);
    }

    Ref<Vx::Uix::TextField> field = addField();
    H::type(*window, "field");
    H::key(*window, SDLK_HOME);
    EXPECT_EQ(field->getCursorPosition(), 0);
    H::key(*window, SDLK_END, KMOD_LSHIFT);
    EXPECT_EQ(field->getSelectionStart(), 0);
    EXPECT_EQ(field->getSelectionEnd(), 5);
}

TEST_F(KeysThroughTheWindow, WheelUpShowsEarlierLines) {
    std::string text;
    for (int i = 0; i < 300; i++) text += "line " + std::to_string(i) + "\n";
    Ref<Vx::Uix::TextEditor> editor = openEditor("long.c", text);
    Ref<Vx::Uix::Rectangle> r = editor->computeWindowRect();
    H::pushMove(*window, int(r->x + 20), int(window->contentTop() + r->y + 20));
    H::pushWheel(*window, -2);  // towards the user: down
    H::drain(*window);
    int32_t down = editor->getScrollLine();
    EXPECT_GT(down, 0);
    H::pushWheel(*window, 1);  // away from the user: up
    H::drain(*window);
    EXPECT_LT(editor->getScrollLine(), down);
}

TEST_F(KeysThroughTheWindow, EscapeClosesTheTopDialogAsItsCancelDoes) {
    openEditor("esc.c", "text");
    int cancels = 0;
    int confirms = 0;
    RiDir::Program::showConfirm(VX_STR("Question"), VX_STR("Go on?"), VX_STR("Yes"), VX_STR("No"),
                                [&confirms]() { return ++confirms > 0; }, [&cancels]() { return ++cancels > 0; });
    Ref<RiDir::ModalDialog> window1 =
        RiDir::Program::openModalWindow(VX_STR("Above"), make<Vx::Uix::Label>(VX_STR("content")), 200.0, 100.0);
    window->layout();
    ASSERT_TRUE(pane->containsLayer(window1.get()));
    int32_t open = RiDir::Program::openDialogCount;

    H::key(*window, SDLK_ESCAPE);
    EXPECT_FALSE(pane->containsLayer(window1.get()));
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(RiDir::Program::openDialogCount, open - 1);

    H::key(*window, SDLK_ESCAPE);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(confirms, 0);
    EXPECT_EQ(RiDir::Program::openDialogCount, open - 2);
    // With no dialog left, Escape changes nothing in the editor.
    H::key(*window, SDLK_ESCAPE);
    EXPECT_EQ(ctx->editorsByTab->get(str(pathOf("esc.c")))->getText()->toStdString(), "text");
}

}  // namespace
}  // namespace MenusTest
