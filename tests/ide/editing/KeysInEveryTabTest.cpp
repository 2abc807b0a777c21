// Every file type takes the same keys and selection rules in its tab, and the shortcuts
// configuration applies to all of them: a file without a language (a README, a text file) is
// edited as a C file is.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "ide/settings/ShortcutsConfig.h"
#include "tests/ide/editing/EditorWindowFixture.h"

namespace EditorWindowTest {
namespace {

class KeysInEveryTab : public EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        saved = RiDir::ShortcutsConfig::current;
        Ref<RiDir::ShortcutsConfig> config = RiDir::ShortcutsConfig::defaults();
        config->selectionStyle = str("shift");
        config->shiftArrowsPage = false;
        config->combos->set(str("selectAll"), str("Ctrl+Shift+K"));
        RiDir::ShortcutsConfig::current = config;
    }
    void TearDown() override {
        RiDir::ShortcutsConfig::current = saved;
        EditorWindowFixture::TearDown();
    }
    Ref<RiDir::ShortcutsConfig> saved;
};

TEST_F(KeysInEveryTab, ShiftSelectsArrowsLeaveAMouseSelectionAndConfiguredChordsWork) {
    for (const char* name : {"README.md", "notes.txt", "util.c"}) {
        SCOPED_TRACE(name);
        std::string path = pathOf(name);
        spit(path, "alpha beta\ngamma delta\n");
        Ref<Vx::Uix::TextEditor> editor = openEditor(path);
        ASSERT_EQ(editor->getCursorCol(), 0);

        for (int i = 0; i < 3; i++) H::key(*window, SDLK_RIGHT, KMOD_LSHIFT);
        EXPECT_EQ(editor->getSelectedText()->toStdString(), "alp");
        H::key(*window, SDLK_RIGHT);
        EXPECT_FALSE(editor->hasSelection());
        EXPECT_EQ(editor->getCursorCol(), 4);

        // A mouse selection of the first line; a plain arrow leaves it instead of stretching
        // it, so a paste then inserts and replaces nothing.
        const double line = editor->getLineHeight();
        drag(editor.get(), 1, line / 2, 1, line * 1.5);
        EXPECT_EQ(editor->getSelectedText()->toStdString(), "alpha beta\n");
        H::key(*window, SDLK_RIGHT);
        EXPECT_FALSE(editor->hasSelection());
        window->copyToClipboard(str("X"));
        H::key(*window, SDLK_v, KMOD_LCTRL);
        EXPECT_EQ(editor->getText()->toStdString(), "alpha beta\ngXamma delta\n");

        // The configured chord, beside the built-in one.
        H::key(*window, SDLK_k, KMOD_LCTRL | KMOD_LSHIFT);
        EXPECT_EQ(editor->getSelectedText()->toStdString(), "alpha beta\ngXamma delta\n");
    }
}

}  // namespace
}  // namespace EditorWindowTest
