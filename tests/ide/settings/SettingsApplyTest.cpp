// How the Settings window and the Settings app read their texts back (scan depth, bounded
// numbers, window sizes, exclude lines, allowed commands), how the shortcut file is written,
// that published settings are snapshots a worker can read while the main thread replaces
// them, that a font search runs once per name and size, and the styler's button family.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/dialogs/DialogStyle.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/FontConfig.h"
#include "ide/settings/Settings.h"
#include "ide/settings/SettingsApp.h"
#include "ide/settings/SettingsView.h"
#include "ide/settings/SettingsWindowView.h"
#include "ide/settings/ShortcutsConfig.h"
#include "tests/support/ScratchFolder.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/text/TextField.h"

namespace SettingsApplyTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;
using RiDir::SettingsWindowView;

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }
// Turns a null string into visible text, so that a comparison fails with a readable message
// instead of dereferencing null.
std::string t(const Ref<String>& text) { return text ? text->toStdString() : "<null>"; }

// The second argument, 5, is the value already set, and it comes back when the trimmed text does
// not begin with a digit. So "12abc" gives 12, "99" is cut to 16, and "-3" gives 5 because the
// sign is no digit.
TEST(SettingsParsing, ScanDepthTakesLeadingDigitsClampedAndKeepsTheOldValueOtherwise) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {{" 7 ", 7}, {"12abc", 12}, {"99", 16}, {"0", 0}, {"-3", 5}, {"x1", 5}, {"", 5}, {"   ", 5}};
    for (const Case& c : cases) EXPECT_EQ(SettingsWindowView::parseDepth(s(c.text), 5), c.expected) << c.text;
    EXPECT_EQ(SettingsWindowView::parseDepth(nullptr, 5), 5);
    EXPECT_EQ(SettingsWindowView::digitVal(s("7")), 7);
    // A character that is no digit gives -1, which cannot be confused with the digit 0.
    EXPECT_EQ(SettingsWindowView::digitVal(s("a")), -1);
}

// Unlike the scan depth, a number here is taken whole or not at all: "64k" is refused for its last
// letter, and a value outside low to high is not moved to the nearest bound. Spaces around the
// number are still allowed. 4294967301 is 2^32 + 5 and 4294975488 is 2^32 + 8192, so a 32-bit read
// would put both in range.
TEST(SettingsParsing, BoundedNumbersAreIgnoredOutsideTheirRange) {
    struct Case {
        const char* text;
        int32_t low, high, expected;
    } cases[] = {
        {"8191", 8192, 4000000, 1}, {"4000001", 8192, 4000000, 1}, {"8192", 8192, 4000000, 8192},
        {"4000000", 8192, 4000000, 4000000}, {" 20000 ", 8192, 4000000, 20000}, {"64k", 8192, 4000000, 1},
        {"0", 1, 10, 1},  {"11", 1, 10, 1}, {"10", 1, 10, 10}, {"9", 10, 95, 1}, {"96", 10, 95, 1},
        {"95", 10, 95, 95}, {"0", 1, 200, 1}, {"201", 1, 200, 1}, {"200", 1, 200, 200}, {"", 1, 200, 1},
        // Too large for 32 bits: out of range, not wrapped to 5 or 8192.
        {"4294967301", 1, 10, 1}, {"4294975488", 8192, 4000000, 1}, {"-4294967291", 1, 10, 1},
        {"99999999999999999999999", 1, 10, 1},
    };
    // The last argument, 1, is the value to keep. It lies below the range starting at 8192, so
    // "8191" giving 1 shows a refusal and not a clamp; for the range 1 to 10 it is "11" giving 1
    // that shows this.
    for (const Case& c : cases)
        EXPECT_EQ(SettingsWindowView::boundedInt(s(c.text), c.low, c.high, 1), c.expected) << c.text;
}

// Sizes are clamped to 80 to 4000. Text without a number gives the lower bound, while an empty
// field gives the passed value, 640. 4294967396 is 2^32 + 100, and the expected 4000 shows that it
// is clamped before any narrowing could make it 100.
TEST(SettingsParsing, WindowSizesAreClampedAndAnEmptyFieldKeepsTheValue) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {{"50", 80}, {"5000", 4000}, {"wide", 80}, {"", 640}, {" 700 ", 700}, {"4294967396", 4000}};
    for (const Case& c : cases) {
        auto field = Vx::make<Vx::Uix::TextField>();
        field->setText(s(c.text));
        EXPECT_EQ(SettingsWindowView::wszPx(field, 640), c.expected) << c.text;
    }
    // A missing field counts as an empty one and keeps the value.
    EXPECT_EQ(SettingsWindowView::wszPx(nullptr, 640), 640);
}

// Both directions trim each item and drop the blank ones. " a , ,b ," therefore becomes two lines,
// without an empty one for the blank item or for the trailing comma.
TEST(SettingsParsing, ExcludeLinesAndCommasConvertBothWays) {
    EXPECT_EQ(t(SettingsWindowView::linesToCommas(s(".git\n  build  \n\n*.o"))), ".git,build,*.o");
    EXPECT_EQ(t(SettingsWindowView::linesToCommas(s(""))), "");
    EXPECT_EQ(t(SettingsWindowView::commasToLines(s(" a , ,b ,"))), "a\nb");
    EXPECT_EQ(t(SettingsWindowView::commasToLines(s("  single "))), "single");
}

TEST(SettingsParsing, AllowedCommandLinesSplitAtTheFirstBar) {
    // Each line is cut at its first bar and both halves are trimmed. "ls |" and "grep" both get an
    // empty description, "| orphan" is dropped because it has no command, and " a | b | c " keeps
    // its second bar inside the description "b | c".
    auto list = SettingsWindowView::parseAllowedCommands(
        s("make | build it\nls |\n| orphan\ngrep\n a | b | c \n\n"));
    std::vector<std::string> got;
    for (const auto& entry : *list) got.push_back(t(entry->command) + "=" + t(entry->description));
    EXPECT_EQ(got, (std::vector<std::string>{"make=build it", "ls=", "grep=", "a=b | c"}));
    EXPECT_EQ(SettingsWindowView::parseAllowedCommands(s(""))->getSize(), 0);

    auto config = Vx::make<RiDir::AiAgentsConfig>();
    config->allowedCommands = list;
    // An entry without a description is written without a bar, so "ls |" comes back as "ls".
    // Parsing that line again yields the same entry.
    EXPECT_EQ(t(SettingsWindowView::formatAllowedCommands(config)), "make | build it\nls\ngrep\na | b | c");
    config->allowedCommands->clear();
    EXPECT_EQ(t(SettingsWindowView::formatAllowedCommands(config)), "");
}

// Gives each test an empty folder for its config files and no published shortcuts. The current
// instance is static, so it is dropped both before and after a test.
class ConfigScratch : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so nothing is written when
        // the scratch folder could not be made.
        ASSERT_TRUE(scratch.ready());
        RiDir::ShortcutsConfig::current = nullptr;
    }
    void TearDown() override { RiDir::ShortcutsConfig::current = nullptr; }
    VxTest::ScratchFolder scratch;
};

TEST_F(ConfigScratch, ShortcutsSaveAllTenKeysAndReloadPublishesThem) {
    auto config = RiDir::ShortcutsConfig::load();
    config->setCombo(s("copy"), s("alt+k"));
    config->selectionStyle = s("toggle");
    config->cacheLineBitmaps = true;
    config->save();
    std::string text = t(Vx::IO::readFromFile(s("config/shortcuts.json")));
    // The key is searched with its quotes and colon, so that a word such as "toggle" or "save"
    // appearing as a value cannot stand in for a key.
    for (const char* key : {"copy", "cut", "paste", "selectAll", "undo", "redo", "save", "selectionStyle",
                            "shiftArrowsPage", "cacheLineBitmaps"})
        EXPECT_NE(text.find(std::string("\"") + key + "\":"), std::string::npos) << key << " in " << text;
    // Holding the old instance keeps its address in use, so the pointer comparison after reload()
    // cannot be fooled by a new object placed at the same address.
    Ref<RiDir::ShortcutsConfig> before = RiDir::ShortcutsConfig::active();
    RiDir::ShortcutsConfig::reload();
    Ref<RiDir::ShortcutsConfig> after = RiDir::ShortcutsConfig::active();
    EXPECT_NE(before.get(), after.get());
    // k is the eleventh letter, and alt+k has the code 11. The next line looks the same code up
    // the other way and has to arrive at "copy".
    EXPECT_EQ(after->codeFor(s("copy")), 11);
    EXPECT_EQ(t(after->editorActionForCode(false, 11)), "copy");
    // reload() also passes the selection style on to the text fields: "toggle" turns their static
    // shiftSelects flag off.
    EXPECT_FALSE(Vx::Uix::TextField::shiftSelects);
    EXPECT_TRUE(after->cacheLineBitmaps);
}

TEST_F(ConfigScratch, AShortcutsFileThatCannotBeReplacedKeepsWhatIsThere) {
    // A folder under the file's name is an obstacle that a file write cannot replace, which forces
    // save() to fail.
    Vx::IO::File::createDirectories(s("config/shortcuts.json"));
    auto config = RiDir::ShortcutsConfig::defaults();
    EXPECT_THROW(config->save(), Vx::Raised<Vx::Lang::Exception>);
    EXPECT_TRUE(Vx::IO::File(s("config/shortcuts.json")).isDirectory());
}

// The worker keeps reading the published settings while this thread replaces them 2000 times. Each
// update sets two fields that must agree, so a worker that saw a half-edited instance would count
// a mismatch.
TEST(SettingsSnapshots, AWorkerReadsWholeInstancesWhileTheMainThreadPublishes) {
    RiDir::Settings::current = Vx::make<RiDir::Settings>(String::empty());
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread worker([&]() {
        while (!stop.load()) {
            // Taking a Ref of its own keeps this instance alive while the checks run, even if the
            // main thread publishes another one meanwhile.
            Ref<RiDir::Settings> seen = RiDir::Settings::current;
            // Every instance is published with its git program and scan depth set together.
            std::string git = seen->gitPath ? seen->gitPath->toStdString() : "";
            // The first instance has no git program yet, so an empty path is skipped and not
            // counted as a mismatch.
            if (!git.empty() && git != "git" + std::to_string(seen->gitRepoScanDepth)) torn++;
        }
    });
    // The depth runs from 0 to 16 and starts again, so two neighbouring updates always differ and
    // a mix of them would show.
    for (int i = 0; i < 2000; i++) {
        int depth = i % 17;
        RiDir::Settings::update([depth](RiDir::Settings& next) {
            next.gitRepoScanDepth = depth;
            next.gitPath = String::fromUtf8("git" + std::to_string(depth));
        });
    }
    stop = true;
    // The worker dereferences the current settings without a null check, so it has to end before
    // they are set to null below.
    worker.join();
    EXPECT_EQ(torn.load(), 0);
    // 1999 % 17 is 10, so the last published path is "git10".
    EXPECT_EQ(t(RiDir::Settings::current->gitPath), "git" + std::to_string(1999 % 17));
    RiDir::Settings::current = nullptr;
}

TEST(SettingsSnapshots, ACopyHasItsOwnFolderListAndUpdateLeavesTheOldInstance) {
    auto first = Vx::make<RiDir::Settings>(String::empty());
    first->commandPaths->add(s("/opt/bin"));
    RiDir::Settings::current = first;
    // The edit runs on a copy that is then published and returned. If the copy shared its folder
    // list with the original, the first instance would also count two entries here.
    Ref<RiDir::Settings> next = RiDir::Settings::update([](RiDir::Settings& edit) { edit.commandPaths->add(s("/x")); });
    EXPECT_EQ(first->commandPaths->getSize(), 1);
    EXPECT_EQ(next->commandPaths->getSize(), 2);
    EXPECT_EQ(RiDir::Settings::current.get().get(), next.get());
    RiDir::Settings::current = nullptr;
}

TEST(FontSearch, AMissingFontIsSearchedOncePerNameAndSize) {
    // Starts from an empty cache, so that the first load has to do the search.
    RiDir::FontConfig::resolved = nullptr;
    Ref<String> name = s("helvetica.font");
    auto first = RiDir::FontConfig::loadFontOrThrow(name, 14);
    ASSERT_TRUE(RiDir::FontConfig::resolved);
    // The count after the first load is taken as the reference, so the test does not depend on how
    // many entries one search adds.
    int32_t entries = RiDir::FontConfig::resolved->getSize();
    for (int i = 0; i < 20; i++) EXPECT_EQ(RiDir::FontConfig::loadFontOrThrow(name, 14).get(), first.get());
    EXPECT_EQ(RiDir::FontConfig::resolved->getSize(), entries);
}

// An empty download path keeps the old "/dl", whereas an empty git path is stored as empty. A
// stack size that is out of range or has trailing letters, like "12ab", leaves the default of
// 100000.
TEST(SettingsApp, SaveCopiesTheFieldsByTheirRules) {
    struct Case {
        const char* download;
        const char* git;
        const char* stack;
        const char* wantDownload;
        const char* wantGit;
        int32_t wantStack;
    } cases[] = {
        {"", "", "8192", "/dl", "", 8192},           {"/new", "git", "8191", "/new", "git", 100000},
        {"/new", "", "4000001", "/new", "", 100000}, {"/dl", "g", " 20000 ", "/dl", "g", 20000},
        {"/dl", "g", "12ab", "/dl", "g", 100000},
    };
    for (const Case& c : cases) {
        auto settings = Vx::make<RiDir::Settings>(String::empty());
        settings->aminetDownloadPath = s("/dl");
        // No save action is passed, and save() still reports success below.
        auto app = Vx::make<RiDir::SettingsApp>(settings, nullptr);
        EXPECT_EQ(t(app->title), "Settings");
        EXPECT_TRUE(app->overlay && app->singleton);
        auto* view = dynamic_cast<RiDir::SettingsView*>(app->content.get());
        ASSERT_TRUE(view);
        view->aminetPathField->setText(s(c.download));
        view->gitPathField->setText(s(c.git));
        view->cliStackField->setText(s(c.stack));
        EXPECT_TRUE(view->save());
        EXPECT_EQ(t(settings->aminetDownloadPath), c.wantDownload) << c.stack;
        EXPECT_EQ(t(settings->gitPath), c.wantGit) << c.stack;
        EXPECT_EQ(settings->cliStackSize, c.wantStack) << c.stack;
    }
}

// The check box writes straight into the settings object and does not call the save action. save()
// calls it once and hands its result back, which is why the action returns false here.
TEST(SettingsApp, ACheckBoxSetsItsFlagAtOnceAndSaveRunsTheAction) {
    auto settings = Vx::make<RiDir::Settings>(String::empty());
    int saves = 0;
    auto app = Vx::make<RiDir::SettingsApp>(settings, [&saves]() {
        saves++;
        return false;
    });
    auto* view = dynamic_cast<RiDir::SettingsView*>(app->content.get());
    view->hideGitCheck->toggle();
    EXPECT_TRUE(settings->hideGitFolders);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(view->save());
    EXPECT_EQ(saves, 1);
}

TEST(AppStyler, TheButtonFamilyAndOneLinerSetTheirInsets) {
    RiDir::AppStyler styler;
    auto view = Vx::make<Vx::Uix::View>();
    // Four different paddings show which side counts: the right takes over the left's 10, while
    // top and bottom both become 4 whatever they were.
    view->padding->left = 10;
    view->padding->top = 2;
    view->padding->right = 3;
    view->padding->bottom = 7;
    styler.oneLiner(view);
    EXPECT_EQ(view->padding->left, 10);
    EXPECT_EQ(view->padding->right, 10);
    EXPECT_EQ(view->padding->top, 4);
    EXPECT_EQ(view->padding->bottom, 4);

    struct Case {
        // A pointer to a member function lets one loop run the same checks on each of the three
        // styles.
        Ref<Vx::Uix::Button> (RiDir::AppStyler::*style)(const Ref<Vx::Uix::Button>&) const;
        double padX, padY;
        uint8_t face;
    } cases[] = {{&RiDir::AppStyler::styleButton, 8, 4, styler.fieldPen},
                 {&RiDir::AppStyler::styleSecondaryButton, 14, 8, styler.fieldPen},
                 {&RiDir::AppStyler::stylePrimaryButton, 14, 8, styler.accentPen}};
    for (const Case& c : cases) {
        auto button = Vx::make<Vx::Uix::Button>(s("Cancel"), nullptr);
        (styler.*c.style)(button);
        (styler.*c.style)(button);  // twice is the same as once
        EXPECT_EQ(button->padding->left, c.padX);
        EXPECT_EQ(button->padding->top, c.padY);
        EXPECT_EQ(button->backgroundPen, c.face);
        EXPECT_FALSE(button->drawBorder);
        EXPECT_EQ(button->pressedOffset, 1.0);
    }

    // Dialog buttons are the styler's: no outline, the full padding, the face of their kind.
    auto cancel = RiDir::DialogStyle::secondaryButton(s("Cancel"), nullptr);
    auto ok = RiDir::DialogStyle::primaryButton(s("Save"), nullptr);
    EXPECT_FALSE(cancel->drawBorder);
    EXPECT_EQ(cancel->padding->left, 14);
    EXPECT_EQ(cancel->backgroundPen, styler.fieldPen);
    EXPECT_EQ(ok->backgroundPen, styler.accentPen);
    EXPECT_TRUE(ok->hoverFrame);
}

}  // namespace
}  // namespace SettingsApplyTest
