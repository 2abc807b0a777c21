// The find bar in the editor column: opened through the editors' find callbacks, searching
// the active editor from its field, and closed by Escape or its close button.
#include <gtest/gtest.h>

#include "ide/search/FindCallbacks.h"
#include "tests/ide/mainwindow/MainWindowFixture.h"

namespace {

using namespace MainWindowTest;
using Vx::Lang::String;

class FindBar : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        editor = make<Vx::Uix::TextEditor>();
        editor->setText(VX_STR("alpha beta\nbeta gamma"));
        context->editorsByTab->set(VX_STR("/w/a.txt"), editor);
        context->tabBar->openTab(VX_STR("/w/a.txt"), VX_STR("a.txt"));
    }
    int32_t columnSize() { return context->editorColumn->getChildren()->getSize(); }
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
    EXPECT_GT(context->findMessageLabel->width, window->calculateStringWidth(nullptr, VX_STR("N")));
    EXPECT_TRUE(context->findBarShown);

    typeInField("beta", SDLK_ESCAPE);
    EXPECT_FALSE(context->findBarShown);
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());

    context->findCallbacks->openFindBar();
    EXPECT_EQ(context->findField->getText()->toStdString(), "delta");  // the editor's last query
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
    context->tabBar->openTab(Program::welcomeTabId, VX_STR("Welcome"));
    EXPECT_FALSE(context->findCallbacks->openFindBar());
    EXPECT_TRUE(context->findCallbacks->findNextMatch());
    EXPECT_FALSE(context->findBarShown);
}

}  // namespace

namespace {

using namespace MainWindowTest;

// The bar's states, step by step over two editor tabs and a tab that shows no text editor.
class FindBarStates : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        for (const char* id : {"/w/a.txt", "/w/b.txt"}) {
            auto editor = make<Vx::Uix::TextEditor>();
            editor->setText(VX_STR("one two\ntwo three"));
            context->editorsByTab->set(Vx::Lang::String::fromUtf8(id), editor);
            context->tabBar->openTab(Vx::Lang::String::fromUtf8(id), Vx::Lang::String::fromUtf8(id + 3));
        }
        context->tabBar->openTab(VX_STR("/w/page"), VX_STR("page"));
    }
};

TEST_F(FindBarStates, StepsAndWhatTheyLeave) {
    enum Action { Activate, OpenKey, NextKey, Close, Typed, Submit };
    struct Step {
        Action action;
        const char* text;  // the tab to activate, or the field's text
        bool handled;
        bool shown;
        const char* field;   // the field's text afterwards, or null when not checked
        const char* status;  // the status label's text afterwards
    } steps[] = {
        {OpenKey, nullptr, false, false, nullptr, ""},  // no text editor in the active tab
        {NextKey, nullptr, true, false, nullptr, ""},   // consumed, nothing happens
        {Activate, "/w/a.txt", true, false, nullptr, ""},
        {NextKey, nullptr, true, true, "", ""},  // never searched: opens the bar, empty
        {Submit, "", true, true, "", "Not found"},
        {Submit, "two", true, true, "two", ""},
        {Typed, "unsent", true, true, "unsent", ""},
        {OpenKey, nullptr, true, true, "two", ""},  // refilled with the last search
        {Submit, "zzz", true, true, "zzz", "Not found"},
        {OpenKey, nullptr, true, true, "zzz", ""},  // the status cleared
        {Activate, "/w/b.txt", true, true, "zzz", ""},
        {Submit, "three", true, true, "three", ""},  // searches the editor now active
        {Close, nullptr, true, false, nullptr, ""},
        {Close, nullptr, true, false, nullptr, ""},  // closing a closed bar changes nothing
        {NextKey, nullptr, true, false, nullptr, ""},
        {Activate, "/w/page", true, false, nullptr, ""},
        {OpenKey, nullptr, false, false, nullptr, ""},
    };
    const int32_t closedSize = context->editorColumn->getChildren()->getSize();
    int index = 0;
    for (auto& s : steps) {
        bool handled = true;
        Ref<Vx::Lang::String> text = s.text ? Vx::Lang::String::fromUtf8(s.text) : nullptr;
        switch (s.action) {
            case Activate: context->tabBar->openTab(text, text); break;
            case OpenKey: handled = context->findCallbacks->openFindBar(); break;
            case NextKey: handled = context->findCallbacks->findNextMatch(); break;
            case Close: handled = context->findField->onEscape(); break;
            case Typed: context->findField->setText(text); break;
            case Submit:
                context->findField->setText(text);
                handled = context->findField->onSubmit(text);
                break;
        }
        SCOPED_TRACE("step " + std::to_string(index++));
        EXPECT_EQ(handled, s.handled);
        EXPECT_EQ(context->findBarShown, s.shown);
        EXPECT_EQ(context->editorColumn->getChildren()->getSize(), closedSize + (s.shown ? 1 : 0));
        if (s.field) { EXPECT_EQ(context->findField->getText()->toStdString(), s.field); }
        EXPECT_EQ(context->findMessageLabel->text->toStdString(), s.status);
    }
    // b.txt was searched last; a.txt keeps its own last search.
    auto a = context->editorsByTab->get(VX_STR("/w/a.txt"));
    EXPECT_EQ(a->lastFindQuery->toStdString(), "zzz");
}

}  // namespace
