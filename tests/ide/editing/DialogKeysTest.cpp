// What the user types while a question dialog is open, through the window with the real menu
// strip: the keys reach the dialog's field or the dialog itself, never the tab behind it, and
// Return never answers with the button that overwrites or discards.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "ide/mainwindow/SidebarActions.h"
#include "ide/program/MainLoop.h"
#include "ide/settings/Settings.h"
#include "tests/ide/editing/EditorWindowFixture.h"
#include "toolkit/text/TextField.h"

namespace EditorWindowTest {
namespace {

using DialogKeys = EditorWindowFixture;
using RiDir::Program;

// The new user's path: the Git tab without a git program, "Set git path...", a path typed and
// Save. The letters land in the dialog's field; README.md behind it stays as it was, and once
// the dialogs are gone the caret is back in README.md.
TEST_F(DialogKeys, TheGitPathTypedIntoItsDialogLeavesTheTabBehindAlone) {
    std::string readme = pathOf("README.md");
    spit(readme, "# Demo\n");
    openEditor(readme);
    make<RiDir::SidebarActions>(ctx)->gitTab();
    settle();
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_EQ(window->getKeyboardFocus().get(), topDialog());
    answer("Set git path...");

    Vx::Uix::TextField* field = nullptr;
    find<Vx::Uix::TextField>(topDialog(), [&](auto* f) { return field = f; });
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(window->getKeyboardFocus().get(), field);
    type("/usr/bin/git");
    EXPECT_EQ(field->getText()->toStdString(), "/usr/bin/git");
    answer("Save");

    EXPECT_EQ(text(readme), "# Demo\n");
    EXPECT_FALSE(dirty(readme));
    EXPECT_EQ(RiDir::Settings::current->gitPath->toStdString(), "/usr/bin/git");
    // "Git path set." is an alert: Return closes it, and typing goes on in the tab.
    ASSERT_NE(question().find("Git path set"), std::string::npos);
    H::key(*window, SDLK_RETURN);
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    type("x");
    EXPECT_EQ(text(readme), "x# Demo\n");
}

// Every dialog without a field holds the keys itself: letters, Backspace, Ctrl+V and Ctrl+Z
// leave the tab behind untouched, and Return presses the button that changes nothing.
TEST_F(DialogKeys, AFieldlessDialogTakesTheKeysAndReturnPressesItsHarmlessButton) {
    std::string path = pathOf("main.c");
    spit(path, "int x;\n");
    openEditor(path);
    window->copyToClipboard(str("pasted"));
    std::vector<std::string> ran;
    auto note = [&ran](const char* what) {
        return [&ran, what]() {
            ran.push_back(what);
            return true;
        };
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* onReturn;  // the callback that Return runs; "" for none
    };
    const Case cases[] = {
        {"alert", [] { Program::showAlert(str("Saved.")); }, ""},
        {"confirm",
         [&] { Program::showConfirm(str("Delete"), str("Delete main.o?"), str("Delete"), str("Cancel"),
                                    note("delete"), note("cancel")); },
         "cancel"},
        {"save question",
         [&] { Program::showSaveQuestion(nullptr, str("Save main.c?"), note("save"), note("discard"),
                                         note("cancel")); },
         "cancel"},
        {"git set-up", [&] { Program::showGitSetupPrompt(note("setPath"), note("install")); }, "setPath"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        const bool wasDirty = dirty(path);
        c.open();
        settle();
        ASSERT_NE(topDialog(), nullptr);
        EXPECT_EQ(window->getKeyboardFocus().get(), topDialog());
        type("abc ");
        H::key(*window, SDLK_BACKSPACE);
        ctrl(SDLK_v);
        ctrl(SDLK_z);
        EXPECT_EQ(text(path), "int x;\n");
        EXPECT_EQ(dirty(path), wasDirty);
        EXPECT_NE(topDialog(), nullptr);

        H::key(*window, SDLK_RETURN);
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(ran, std::vector<std::string>(*c.onReturn ? 1 : 0, c.onReturn));
        // The caret is back in the tab.
        type("y");
        EXPECT_EQ(text(path), "yint x;\n");
        H::key(*window, SDLK_BACKSPACE);
        settle();
    }
}

// "File changed on disk" opens right after Ctrl+S with "Overwrite" as its first answer: an
// Enter typed on answers Cancel, so the other program's text stays on disk.
TEST_F(DialogKeys, ReturnOnFileChangedOnDiskKeepsTheOtherProgramsText) {
    std::string path = pathOf("util.c");
    spit(path, "int x;\n");
    openEditor(path);
    type("mine ");
    spit(path, "int theirs;\n");
    RiDir::MainLoop::lastPeriodicLookMs = 0;
    RiDir::MainLoop::runPass(*window);
    ctrl(SDLK_s);
    ASSERT_NE(question().find("changed on disk"), std::string::npos) << question();
    type("more");
    H::key(*window, SDLK_RETURN);
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(slurp(path), "int theirs;\n");
    EXPECT_EQ(text(path), "mine int x;\n");
    EXPECT_TRUE(dirty(path));
}

// A click into the tab behind still moves the focus there, as before: the dialog stays open and
// what is typed next goes into the tab.
TEST_F(DialogKeys, AClickIntoTheTabBehindTakesTheFocusThere) {
    std::string path = pathOf("notes.txt");
    spit(path, "n\n");
    Ref<Vx::Uix::TextEditor> editor = openEditor(path);
    Program::showTextInputDialog(str("Name"), str("New name:"), nullptr, str("OK"),
                                 [](const Ref<String>&) { return true; });
    settle();
    clickInto(editor.get());
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
    type("k");
    EXPECT_EQ(text(path), "kn\n");
    EXPECT_NE(topDialog(), nullptr);
}

}  // namespace
}  // namespace EditorWindowTest
