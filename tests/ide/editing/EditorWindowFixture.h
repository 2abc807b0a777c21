// The editor tabs in the main window as a user meets them: the real menu strip with the
// in-window menu bar installed, keys, clicks and drags through the window's own drain, and the
// dialogs answered by pressing their buttons.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ide/dialogs/ModalDialog.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/program/MainLoop.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/controls/ScrollView.h"

namespace EditorWindowTest {

namespace H = VxTest::Headless;
using MenusTest::str;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class EditorWindowFixture : public MenusTest::MenusFixture {
protected:
    void SetUp() override {
        MenusFixture::SetUp();
        bar = Vx::Uix::MenuBar::install(window);
        window->layout();
        settle();
    }

    void settle() {
        Vx::Threading::TaskScheduler::handleMainTasks();
        H::drain(*window);
    }
    // A click just inside the view's top left corner (in an editor: before the first
    // character).
    void clickInto(Vx::Uix::View* view, int dx = 1, int dy = 4) {
        window->layout();
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        H::click(*window, int(window->contentLeft() + r->x) + dx, int(window->contentTop() + r->y) + dy);
        settle();
    }
    // Press at one point, move to another and release there, as a mouse drag selects.
    void drag(Vx::Uix::View* view, double fromX, double fromY, double toX, double toY) {
        window->layout();
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        auto at = [&](double x, double y, auto&& push) {
            push(int(window->contentLeft() + r->x + x), int(window->contentTop() + r->y + y));
        };
        at(fromX, fromY, [&](int x, int y) { H::pushMove(*window, x, y); });
        at(fromX, fromY, [&](int x, int y) { H::pushButton(*window, true, x, y); });
        at(toX, toY, [&](int x, int y) { H::pushMove(*window, x, y); });
        at(toX, toY, [&](int x, int y) { H::pushButton(*window, false, x, y); });
        H::drain(*window);
        settle();
    }
    void clickTab(const std::string& id) {
        Ref<Vx::Uix::TabView> tab = ctx->tabBar->findTab(str(id));
        ASSERT_TRUE(tab);
        clickInto(tab.get(), 8, 6);
        ASSERT_EQ(ctx->tabBar->getActiveId()->toStdString(), id);
    }
    void ctrl(SDL_Keycode key) {
        H::key(*window, key, KMOD_LCTRL);
        settle();
    }
    void type(const char* text) {
        H::type(*window, text);
        settle();
    }
    // Opens the file as the file tree does and puts the caret into it with a click.
    Ref<Vx::Uix::TextEditor> openEditor(const std::string& path) {
        ctx->openPathAction(str(path));
        settle();
        Ref<Vx::Uix::TextEditor> editor = ctx->editorsByTab->get(str(path));
        clickInto(editor.get());
        EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
        return editor;
    }
    std::string text(const std::string& id) const { return ctx->editorsByTab->get(str(id))->getText()->toStdString(); }
    // The main loop's look at the open tabs' files, as it comes about once a second, and what its
    // worker read for the large ones taken in.
    void look() {
        RiDir::MainLoop::lastPeriodicLookMs = 0;
        RiDir::MainLoop::runPass(*window);
        auto looking = [&] {
            Ref<Vx::Collections::List<Ref<String>>> ids = ctx->textFormatsByTab->keys();
            for (const Ref<String>& id : *ids)
                if (ctx->textFormatsByTab->get(id)->lookPending) return true;
            return false;
        };
        EXPECT_TRUE(VxTest::waitUntil([&] {
            settle();
            return !looking();
        }, 60000)) << "a look that never came back";
    }
    bool dirty(const std::string& id) const { return ctx->tabBar->isDirty(str(id)); }

    RiDir::ModalDialog* topDialog() const {
        RiDir::ModalDialog* top = nullptr;
        for (const auto& layer : *pane->getChildren())
            if (auto* d = dynamic_cast<RiDir::ModalDialog*>(layer.get())) top = d;
        return top;
    }
    // The first text of the top dialog, or "" when none is open.
    std::string question() const {
        RiDir::ModalDialog* dialog = topDialog();
        Vx::Uix::WrappedTextView* found = nullptr;
        if (dialog) find<Vx::Uix::WrappedTextView>(dialog, [&](auto* t) { return !found && (found = t); });
        return found ? found->text->toStdString() : "";
    }
    // Presses the top dialog's button with that label through the window.
    void answer(const std::string& label) {
        RiDir::ModalDialog* dialog = topDialog();
        ASSERT_NE(dialog, nullptr);
        Vx::Uix::Button* button = nullptr;
        find<Vx::Uix::Button>(dialog, [&](auto* b) {
            if (!button && b->text && b->text->toStdString() == label) button = b;
            return false;
        });
        ASSERT_NE(button, nullptr) << label;
        window->layout();
        Ref<Vx::Uix::Rectangle> r = button->computeWindowRect();
        H::click(*window, int(window->contentLeft() + r->x + r->width / 2),
                 int(window->contentTop() + r->y + r->height / 2));
        settle();
    }
    template <class T, class Visit>
    static void find(Vx::Uix::View* view, Visit&& visit) {
        if (!view) return;
        if (auto* hit = dynamic_cast<T*>(view)) visit(hit);
        if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
            for (const auto& child : *group->getChildren()) find<T>(child.get(), visit);
        else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view))
            find<T>(panel->getChild().get(), visit);
        else if (auto* scroll = dynamic_cast<Vx::Uix::ScrollView*>(view))
            find<T>(scroll->getChild().get(), visit);
    }

    Ref<Vx::Uix::MenuBar> bar;
};

}  // namespace EditorWindowTest
