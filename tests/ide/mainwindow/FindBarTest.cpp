// The find bar in the editor column: opened through the editors' find callbacks, searching
// the active editor from its field, and closed by Escape or its close button.
#include <gtest/gtest.h>

#include "ide/git/FindCallbacks.h"
#include "tests/ide/mainwindow/MainWindowFixture.h"

namespace {

using namespace MainWindowTest;
using Vx::Lang::String;

// Adds one open editor to the main window fixture, since the find bar works on the editor of the
// active tab.
class FindBar : public MainWindowFixture {
protected:
    void SetUp() override {
        // Must come first, because it creates the context, the editor map and the tab bar used
        // below.
        MainWindowFixture::SetUp();
        editor = make<Vx::Uix::TextEditor>();
        editor->setText(VX_STR("alpha beta\nbeta gamma"));
        // The key equals the tab id, which ties the active tab to this editor.
        context->editorsByTab->set(VX_STR("/w/a.txt"), editor);
        context->tabBar->openTab(VX_STR("/w/a.txt"), VX_STR("a.txt"));
    }
    int32_t columnSize() { return context->editorColumn->getChildren()->getSize(); }
    // Replaces the field's whole text directly; only the final key goes through the window, which
    // is why the field needs the focus first.
    void typeInField(const char* text, SDL_Keycode key) {
        context->findField->setText(String::fromUtf8(text));
        window->setKeyboardFocus(context->findField.get());
        VxTest::Headless::key(*window, key);
    }
    Ref<Vx::Uix::TextEditor> editor;
};

TEST_F(FindBar, OpensBetweenTabBarAndEditorAreaOnceAndTakesTheFocus) {
    int32_t closed = columnSize();
    EXPECT_TRUE(context->findCallbacks->openFindBar());
    EXPECT_TRUE(context->findBarShown);
    ASSERT_EQ(columnSize(), closed + 1);
    // The bar must sit directly above the editor area, so the last two children are checked.
    // Opening again still returns true but adds no second bar.
    auto kids = context->editorColumn->getChildren();
    EXPECT_EQ(kids->get(kids->getSize() - 2), context->findBar);
    EXPECT_EQ(kids->get(kids->getSize() - 1), context->editorArea);
    EXPECT_EQ(window->getKeyboardFocus().get(), context->findField.get());
    EXPECT_TRUE(context->findCallbacks->openFindBar());
    EXPECT_EQ(columnSize(), closed + 1);
}

TEST_F(FindBar, ReturnAndTabSearchEscapeAndTheButtonClose) {
    context->findCallbacks->openFindBar();
    typeInField("beta", SDLK_RETURN);
    EXPECT_TRUE(context->findMessageLabel->text->isEmpty());
    EXPECT_EQ(editor->lastFindQuery->toStdString(), "beta");
    typeInField("delta", SDLK_TAB);
    EXPECT_EQ(context->findMessageLabel->text->toStdString(), "Not found");
    // Laid out for its new text at once, not cut to the room the empty text had.
    EXPECT_GE(context->findMessageLabel->width, context->findMessageLabel->minWidth());
    // The check above could pass with a tiny minimum width, so the label must also be wider than a
    // single letter.
    EXPECT_GT(context->findMessageLabel->width, window->calculateStringWidth(nullptr, VX_STR("N")));
    EXPECT_TRUE(context->findBarShown);

    // Escape closes without searching for "beta", so the editor's last query is still "delta" when
    // the bar opens again.
    typeInField("beta", SDLK_ESCAPE);
    EXPECT_FALSE(context->findBarShown);
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());

    context->findCallbacks->openFindBar();
    EXPECT_EQ(context->findField->getText()->toStdString(), "delta");  // the editor's last query
    // The close button is found by its position in the row; the tooltip check confirms that index
    // 2 is still that button.
    auto* row = static_cast<Vx::Uix::HStack*>(context->findBar->getChild().get());
    Ref<Vx::Uix::View> close = row->getChildren()->get(2);
    EXPECT_EQ(close->tooltip->toStdString(), "Close find bar (Esc)");
    clickView(close);
    EXPECT_FALSE(context->findBarShown);
}

TEST_F(FindBar, FindNextWithoutAQueryOpensTheBarAndWithoutAnEditorDoesNothing) {
    EXPECT_TRUE(context->findCallbacks->findNextMatch());
    EXPECT_TRUE(context->findBarShown);
    EXPECT_TRUE(context->findField->getText()->isEmpty());

    context->findField->onEscape();
    // This tab has no editor in the map. Opening the bar then reports false, while find next
    // reports true although no bar appears.
    context->tabBar->openTab(Program::welcomeTabId, VX_STR("Welcome"));
    EXPECT_FALSE(context->findCallbacks->openFindBar());
    EXPECT_TRUE(context->findCallbacks->findNextMatch());
    EXPECT_FALSE(context->findBarShown);
}

}  // namespace
