// The editing shortcuts: what a combination's text stands for, which action a key stroke
// is, the built-in key of each action, and reading "config/shortcuts.json" over the defaults.
#include <gtest/gtest.h>

#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/String.h"
#include "ide/settings/ShortcutsConfig.h"
#include "tests/support/ScratchFolder.h"
#include "toolkit/text/TextField.h"

namespace {

using RiDir::ShortcutsConfig;
using Vx::Ref;
using Vx::Lang::String;

// Checks shortcut handling on two levels. The plain tests build a ShortcutsConfig in memory, fill
// its combos map by hand and ask it for codes, shift flags and actions. The ShortcutsFolder tests
// write config/shortcuts.json and read it back through load() or active(). Two statics outlive a
// single test, ShortcutsConfig::current and TextField::shiftSelects, so the fixture puts both in
// order around each one.
Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// A letter's code is its place in the alphabet whatever its case, so C gives 3 and Z gives 26. A
// combination that ends in no letter, such as "Ctrl+1", gives 0, and so does an empty one.
TEST(Shortcuts, CombinationsGiveTheirLetterAndShift) {
    struct Case {
        const char* combo;
        int32_t code;
        bool shift;
    } cases[] = {{"ctrl+c", 3, false},      {"Alt+C", 3, false}, {"Cmd+Shift+Z", 26, true},
                 {"Ctrl+shift+a", 1, true}, {"Ctrl+1", 0, false}, {"", 0, false}};
    auto config = Vx::make<ShortcutsConfig>();
    for (const Case& c : cases) {
        // One config serves every case, so each set has to replace the text of the case before it.
        config->combos->set(s("copy"), s(c.combo));
        EXPECT_EQ(config->codeFor(s("copy")), c.code) << c.combo;
        EXPECT_EQ(config->shiftFor(s("copy")), c.shift) << c.combo;
    }
    // An action that was never set answers code 0 and an empty text, not null.
    EXPECT_EQ(config->codeFor(s("paste")), 0);
    EXPECT_EQ(config->comboFor(s("paste"))->toStdString(), "");
}

TEST(Shortcuts, AStrokeIsTheFirstMatchingActionWithRedoBeforeUndo) {
    auto config = Vx::make<ShortcutsConfig>();
    config->combos->set(s("undo"), s("Cmd+Z"));
    config->combos->set(s("redo"), s("Cmd+Shift+Z"));
    config->combos->set(s("save"), s("Cmd+S"));
    // Gives copy a combination without a letter, so its code is 0. The cases below show that a
    // stroke of code 0 still matches nothing, and that code 3 does not fall back to copy's
    // built-in key.
    config->combos->set(s("copy"), s("Ctrl+1"));
    // Undo and redo share code 26 and differ only in shift. Code 19 is S, which is bound to save
    // here, yet it yields an empty text because save is not among the editor's actions.
    struct Case {
        bool shift;
        int32_t code;
        const char* action;
    } cases[] = {{false, 26, "undo"}, {true, 26, "redo"}, {false, 19, ""}, {false, 0, ""}, {false, 3, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(config->editorActionForCode(c.shift, c.code)->toStdString(), c.action) << c.code << c.shift;
    // With both actions on the same stroke the order of the search decides, and redo is found
    // first.
    config->combos->set(s("redo"), s("Cmd+Z"));
    EXPECT_EQ(config->editorActionForCode(false, 26)->toStdString(), "redo");

    // The built-in codes come from a static lookup that needs no config. Undo and redo both have
    // 26 and only redo carries shift; save and unknown names give 0.
    const std::pair<const char*, int32_t> canonical[] = {{"copy", 3}, {"cut", 24}, {"paste", 22}, {"selectAll", 1},
                                                         {"undo", 26}, {"redo", 26}, {"save", 0}, {"other", 0}};
    for (auto [action, code] : canonical) {
        EXPECT_EQ(ShortcutsConfig::canonicalCode(s(action)), code) << action;
        EXPECT_EQ(ShortcutsConfig::canonicalShift(s(action)), std::string(action) == "redo") << action;
    }
}

class ShortcutsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        saved = ShortcutsConfig::current;
        // Without an instance in place, the next active() has to load one from the test's own
        // folder.
        ShortcutsConfig::current = nullptr;
        Vx::IO::File::createDirectory(s("config"));
    }
    void TearDown() override {
        ShortcutsConfig::current = saved;
        Vx::Uix::TextField::shiftSelects = false;
    }
    void write(const std::string& text) { Vx::IO::writeToFile(s(text), s("config/shortcuts.json")); }
    VxTest::ScratchFolder scratch;
    Ref<ShortcutsConfig> saved;
};

TEST_F(ShortcutsFolder, TheFileOverlaysTheDefaultsValueByValue) {
    // This build's platform is a desktop one: Ctrl, selection with Shift, no Shift paging.
    Ref<ShortcutsConfig> defaults = ShortcutsConfig::load();
    // No file has been written yet, so these values are the bare defaults.
    EXPECT_EQ(defaults->comboFor(s("redo"))->toStdString(), "Ctrl+Shift+Z");
    EXPECT_TRUE(defaults->selectionShiftHold());
    EXPECT_FALSE(defaults->shiftArrowsPage);
    EXPECT_FALSE(defaults->cacheLineBitmaps);

    // An empty combination leaves the default in place, as "cut" shows. A selectionStyle other
    // than the exact lower-case "shift" turns holding Shift off, so even "Shift" does. The
    // switches accept only a JSON true: "true" in quotes and 1 both leave them false. A root that
    // is no object, broken JSON and an empty file all give the defaults.
    struct Case {
        const char* file;
        const char* copy;
        const char* cut;
        bool shiftHold;
        bool shiftArrowsPage;
        bool cacheLineBitmaps;
    } cases[] = {
        {R"({"copy":"Alt+K","cut":"","selectionStyle":"toggle","shiftArrowsPage":true,"cacheLineBitmaps":true})",
         "Alt+K", "Ctrl+X", false, true, true},
        {R"({"selectionStyle":"Shift"})", "Ctrl+C", "Ctrl+X", false, false, false},
        {R"({"shiftArrowsPage":"true","cacheLineBitmaps":1})", "Ctrl+C", "Ctrl+X", true, false, false},
        // A copy that is no string keeps its default; cut and everything after it are read.
        {R"({"copy":5,"cut":"Alt+X","selectionStyle":"toggle","cacheLineBitmaps":true})", "Ctrl+C", "Alt+X", false,
         false, true},
        {"[1]", "Ctrl+C", "Ctrl+X", true, false, false},
        {"{", "Ctrl+C", "Ctrl+X", true, false, false},
        {"", "Ctrl+C", "Ctrl+X", true, false, false},
    };
    for (const Case& c : cases) {
        write(c.file);
        // Each case loads a new instance, so values overlaid by an earlier file must not show up
        // in a later one.
        Ref<ShortcutsConfig> config = ShortcutsConfig::load();
        EXPECT_EQ(config->comboFor(s("copy"))->toStdString(), c.copy) << c.file;
        EXPECT_EQ(config->comboFor(s("cut"))->toStdString(), c.cut) << c.file;
        EXPECT_EQ(config->selectionShiftHold(), c.shiftHold) << c.file;
        EXPECT_EQ(config->shiftArrowsPage, c.shiftArrowsPage) << c.file;
        EXPECT_EQ(config->cacheLineBitmaps, c.cacheLineBitmaps) << c.file;
    }
}

TEST_F(ShortcutsFolder, TheCurrentInstanceIsLoadedOnceAndSetsTheTextFields) {
    write(R"({"selectionStyle":"shift"})");
    // Starts from false so that the true expected below can only come from active().
    Vx::Uix::TextField::shiftSelects = false;
    Ref<ShortcutsConfig> first = ShortcutsConfig::active();
    EXPECT_TRUE(Vx::Uix::TextField::shiftSelects);
    // The file changes after the first active(). The same pointer and the old style must come
    // back, since later calls do not read the file again.
    write(R"({"selectionStyle":"toggle"})");
    EXPECT_EQ(ShortcutsConfig::active().get(), first.get());
    EXPECT_TRUE(ShortcutsConfig::active()->selectionShiftHold());
}

}  // namespace
