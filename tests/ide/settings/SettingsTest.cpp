// The settings model: reading with defaults and clamps; writing all stored keys; the path rules
// and the git provider switch. (Damaged files: DamagedFilesTest.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "ide/settings/Settings.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;
using RiDir::Settings;

// Wraps UTF-8 text as the String that the settings API takes.
Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// Each test gets its own scratch folder, puts a settings file there and reads it back through a
// fresh Settings object. The published settings play no part.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ready()); }
    VxTest::ScratchFolder scratch;

    // Replaces the whole file on each call. Tests call it repeatedly, so the folder may already be
    // there.
    static void write(const std::string& json) {
        Vx::IO::File::createDirectory(s("config"));
        Vx::IO::writeToFile(s(json), s("config/settings.json"));
    }
    // Loads into a new object with its defaults, so no value can be left over from an earlier load
    // in the same test.
    static Ref<Settings> loaded() {
        auto settings = Vx::make<Settings>(String::empty());
        settings->load();
        return settings;
    }
};

// The ranges are 0 to 16 for the depth, 1 to 10 for the wheel and 8192 to 4000000 for the stack; a
// value outside moves to the nearest bound, and 2.9 is cut to 2. In the last case -4294967294 is
// -2^32 + 2 and -4294867296 is -2^32 + 100000. Wrapping would give the valid values 2 and 100000,
// so the expected 0 and 8192 prove the clamp.
TEST_F(SettingsFile, NumbersAreCutToIntegersAndClamped) {
    struct Case {
        const char* json;
        int32_t depth, wheel, stack;
    } cases[] = {
        {R"({"gitRepoScanDepth":99,"mouseWheelSpeed":0,"cliStackSize":100})", 16, 1, 8192},
        {R"({"gitRepoScanDepth":-4,"mouseWheelSpeed":11,"cliStackSize":10000000})", 0, 10, 4000000},
        {R"({"gitRepoScanDepth":2.9,"mouseWheelSpeed":5,"cliStackSize":65536})", 2, 5, 65536},
        // Too large for 32 bits: out of range, not wrapped into it (2^32 + 5, 2^32 + 8192).
        {R"({"gitRepoScanDepth":4294967301,"mouseWheelSpeed":4294967301,"cliStackSize":4294975488})", 16, 10, 4000000},
        {R"({"gitRepoScanDepth":-4294967294,"mouseWheelSpeed":99999999999999999999999,"cliStackSize":-4294867296})", 0,
         10, 8192},
    };
    for (const Case& c : cases) {
        write(c.json);
        auto settings = loaded();
        EXPECT_EQ(settings->gitRepoScanDepth, c.depth) << c.json;
        EXPECT_EQ(settings->mouseWheelSpeed, c.wheel) << c.json;
        EXPECT_EQ(settings->cliStackSize, c.stack) << c.json;
    }
}

TEST_F(SettingsFile, CommandPathsAreTrimmedAndABadItemIsLeftOut) {
    // Items are trimmed first and dropped if nothing remains, so only one of the three is left.
    write(R"({"commandPaths":["  /opt/tools  ",""," "]})");
    auto settings = loaded();
    ASSERT_EQ(settings->commandPaths->getSize(), 1);
    EXPECT_EQ(settings->commandPaths->get(0)->toStdString(), "/opt/tools");

    // A number among the paths costs only that item: the path before it and the key after the list
    // are still read.
    write(R"({"commandPaths":["/a",3],"cliStackSize":9000})");
    settings = loaded();
    ASSERT_EQ(settings->commandPaths->getSize(), 1);
    EXPECT_EQ(settings->commandPaths->get(0)->toStdString(), "/a");
    EXPECT_EQ(settings->cliStackSize, 9000);
}

// An empty text counts as not set and leaves the default, which for the git path is itself empty.
// For the exclude patterns, empty is a value of its own and replaces the default.
TEST_F(SettingsFile, EmptyStringsKeepDefaultsExceptTheExcludePatterns) {
    write(R"({"aminetDownloadPath":"","gitPath":"","markdownDefaultView":"","findExcludePatterns":""})");
    auto settings = loaded();
    EXPECT_EQ(settings->aminetDownloadPath->toStdString(), Settings::defaultDownloadPath()->toStdString());
    EXPECT_EQ(settings->gitPath->toStdString(), "");
    EXPECT_EQ(settings->markdownDefaultView->toStdString(), "split");
    EXPECT_EQ(settings->findExcludePatterns->toStdString(), "");
}

TEST_F(SettingsFile, UnreadableContentLeavesTheDefaults) {
    // Valid JSON that is not an object, broken JSON and an empty file all end the same way: load()
    // returns normally and the defaults stay.
    for (const char* json : {"[1,2]", "{not json", ""}) {
        write(json);
        auto settings = loaded();
        EXPECT_EQ(settings->gitRepoScanDepth, 3) << json;
        EXPECT_TRUE(settings->syntaxHighlightingEnabled) << json;
    }
}

// The config folder is not created beforehand, so save() has to make it. The values set here
// differ from the defaults, so reading them back proves they came from the file.
TEST_F(SettingsFile, SaveMakesTheFolderAndWritesEveryStoredKeyBack) {
    auto settings = Vx::make<Settings>(s("/ws"));
    settings->hideGitFolders = true;
    settings->gitPath = s("/usr/bin/git");
    settings->commandPaths->add(s("/opt/a"));
    settings->gitRepoScanDepth = 5;
    settings->registryBaseUrl = s("http://127.0.0.1:8123");
    settings->scriptTimeLimitSeconds = 30;
    settings->extensionUnpackMaxBytes = 5000000;
    settings->save();

    auto text = Vx::IO::readFromFile(s("config/settings.json"))->toStdString();
    for (const char* key : {"hideInfoFiles", "hideGitFolders", "hideDovraFolders", "aminetDownloadPath",
                            "markdownDefaultView", "findExcludePatterns", "virtualDrives",
                            "virtualDrivesPendingDelete", "syntaxHighlightingEnabled", "gitPath", "commandPaths",
                            "gitRepoScanDepth", "cliStackSize", "mouseWheelSpeed", "mouseWheelInvert",
                            "openaiBaseUrl", "anthropicBaseUrl", "registryBaseUrl", "scriptTimeLimitSeconds",
                            "extensionUnpackMaxBytes", "extensionUnpackMaxEntries"})
        EXPECT_NE(text.find(std::string("\"") + key + "\""), std::string::npos) << key;
    // The workspace folder belongs to the running object and is not stored, although "/ws" was set
    // above. That is why the reloaded object still has the empty one it was made with.
    EXPECT_EQ(text.find("workspaceFolder"), std::string::npos);
    // The file is written as a single line.
    EXPECT_EQ(text.find('\n'), std::string::npos);

    auto back = loaded();
    EXPECT_TRUE(back->hideGitFolders);
    EXPECT_EQ(back->gitPath->toStdString(), "/usr/bin/git");
    ASSERT_EQ(back->commandPaths->getSize(), 1);
    EXPECT_EQ(back->gitRepoScanDepth, 5);
    EXPECT_EQ(back->registryBaseUrl->toStdString(), "http://127.0.0.1:8123");
    EXPECT_EQ(back->scriptTimeLimitSeconds, 30);
    EXPECT_EQ(back->extensionUnpackMaxBytes, 5000000);
    // This limit and the OpenAI address were not set above, so they show that defaults survive a
    // save and a load as well.
    EXPECT_EQ(back->extensionUnpackMaxEntries, 20000);
    EXPECT_EQ(back->openaiBaseUrl->toStdString(), "https://api.openai.com");
    EXPECT_EQ(back->workspaceFolder->toStdString(), "");
}

// The return value tells whether anything changed, and only a change is saved.
TEST_F(SettingsFile, TheGitProviderSwitchSavesOnlyOnAChange) {
    auto settings = Vx::make<Settings>(String::empty());
    EXPECT_TRUE(settings->applyGitProviderWith(true, s("git")));
    EXPECT_TRUE(Vx::IO::File(s("config/settings.json")).exists());
    // Deleting the file makes a needless write visible: if the second, identical call saved again,
    // the file would be back.
    Vx::IO::File(s("config/settings.json")).deleteFile();
    EXPECT_FALSE(settings->applyGitProviderWith(true, s("git")));
    EXPECT_FALSE(Vx::IO::File(s("config/settings.json")).exists());
    // Switching off clears the path, even though a program name is passed along.
    EXPECT_TRUE(settings->applyGitProviderWith(false, s("git")));
    EXPECT_EQ(settings->gitPath->toStdString(), "");
}

// A slash or a colon at the end of the first part counts as a separator, so "Work:" and "b" give
// "Work:b". An empty first part adds nothing, and a double slash is left as it is.
TEST(SettingsPaths, JoinAddsOneSlashUnlessTheFirstPartEndsInASeparator) {
    struct Case {
        const char *first, *second, *joined;
    } cases[] = {
        {"", "b", "b"}, {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"Work:", "b", "Work:b"}, {"a//", "b", "a//b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Settings::joinPath(s(c.first), s(c.second))->toStdString(), c.joined) << c.first;
    EXPECT_EQ(Settings::settingsPath()->toStdString(), "config/settings.json");
}

TEST(SettingsPaths, TheDownloadFolderFollowsHome) {
    const char* saved = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    std::string keep = saved ? saved : "";
    struct Case {
        const char* home;
        const char* folder;
    } cases[] = {{"/home/ann/", "/home/ann/Downloads"}, {"/home/ann", "/home/ann/Downloads"}, {"", "RAM:"}};
    for (const Case& c : cases) {
        setenv("HOME", c.home, 1);
        EXPECT_EQ(Settings::defaultDownloadPath()->toStdString(), c.folder) << c.home;
    }
    // An unset HOME has to give the same fallback as an empty one.
    unsetenv("HOME");
    EXPECT_EQ(Settings::defaultDownloadPath()->toStdString(), "RAM:");
    // If HOME was not set at the start, the unsetenv above has already restored that state.
    if (saved) setenv("HOME", keep.c_str(), 1);
}

}  // namespace
