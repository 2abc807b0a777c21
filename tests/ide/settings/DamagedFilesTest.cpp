// The settings and AI agents files as a hand edit, a sync tool or another program leaves them
// damaged: a value of the wrong type first, last or in a list, a trailing comma, an empty file,
// text that is no JSON, a folder in the file's place. Every other key is read; a save (for the
// AI agents, the load-change-save that answering Allow to "Allow command?" runs) keeps them; the
// file as it was is kept beside before that save; and the user is told once which file and
// which values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/json/JsonFileReading.h"
#include "ide/account/RegistryAccount.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/CredentialStore.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/editing/HighlightingConfig.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/git/GitFolderGrants.h"
#include "ide/git/RepoRegistry.h"
#include "ide/settings/ExtensionsConfig.h"
#include "ide/settings/FontConfig.h"
#include "ide/settings/Settings.h"
#include "ide/settings/ShortcutsConfig.h"
#include "ide/settings/WindowSizesConfig.h"
#include "ide/workspace/RecentFolders.h"
#include "tests/support/ScratchFolder.h"

namespace DamagedFilesTest {
namespace {

namespace fs = std::filesystem;
using RiDir::AiAgentsConfig;
using RiDir::Settings;
using Vx::Json::JsonFileReading;
using Vx::Lang::String;

// Null becomes a visible marker, so a missing string fails a comparison instead of crashing the
// test.
std::string text(const Vx::Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The copies kept beside the file.
std::vector<std::string> keptBeside(const std::string& name) {
    // Looks only in config/ and matches the start of the name, since what follows ".bad-" is not
    // fixed. The paths come back in the relative form "config/...", the form in which the notice
    // is expected to give them.
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator("config"))
        if (entry.path().filename().string().rfind(name + ".bad-", 0) == 0) kept.push_back(entry.path().string());
    return kept;
}

// One damaged file: how it is made, and which values the notice must name.
struct Damage {
    const char* what;
    std::string body;  // "" with folder false: an empty file
    bool folder;
    bool othersRead;  // the file holds good keys beside the damage
    // Pieces of text that must all appear in the one notice, such as a key, an indexed path like
    // commandPaths[0], or the kind of damage.
    std::vector<std::string> told;
};

// Catches the notices in a vector in place of their usual output, so the tests can count them and
// look for file names and keys in them.
class DamagedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        JsonFileReading::forgetNotices();
        JsonFileReading::setNoticeHandler([this](const Vx::Ref<String>& notice) { notices.push_back(text(notice)); });
        // Also cleared in TearDown, because the store is shared by the whole process and would
        // carry state from one test to the next.
        RiDir::CredentialStore::reset();
    }
    void TearDown() override {
        // The handler holds a pointer to this fixture, so it must be removed before the fixture is
        // destroyed; a later notice would otherwise write into a vector that is gone.
        JsonFileReading::setNoticeHandler(nullptr);
        JsonFileReading::forgetNotices();
        RiDir::CredentialStore::reset();
    }

    // Lays the damaged file out in a fresh config folder.
    void make(const Damage& damage, const std::string& path) {
        // Removes copies kept by the previous case as well, so that expectKept can insist on
        // exactly one.
        fs::remove_all("config");
        fs::create_directory("config");
        // Only the caught texts are cleared, and forgetNotices() is not called. Every case uses
        // the same path, so new damage in the same file has to be told again although the file was
        // told of before.
        notices.clear();
        if (damage.folder) {
            fs::create_directory(path);
            // Something inside the folder lets expectKept see that its contents were kept, and not
            // just its name.
            std::ofstream(path + "/inside.txt") << "the folder's own";
        } else {
            std::ofstream(path, std::ios::binary) << damage.body;
        }
    }

    // What was there is kept beside, once, for the user alone: the very bytes, or the folder.
    void expectKept(const Damage& damage, const std::string& name) {
        std::vector<std::string> kept = keptBeside(name);
        // kept[0] is read below, so a wrong count has to end this helper here. That returns only
        // from the helper, and the test itself carries on.
        ASSERT_EQ(kept.size(), 1u);
        if (damage.folder) {
            EXPECT_EQ(slurp(kept[0] + "/inside.txt"), "the folder's own");
        } else {
            EXPECT_EQ(slurp(kept[0]), damage.body);
            // The copy must have exactly owner read and write, whatever mode the damaged file was
            // created with.
            EXPECT_EQ(fs::status(kept[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        }
        ASSERT_EQ(notices.size(), 1u) << "told once";
        EXPECT_NE(notices[0].find("config/" + name), std::string::npos) << notices[0];
        // The user has to be able to find the copy, so the notice must give its path as well as
        // that of the damaged file.
        EXPECT_NE(notices[0].find(kept[0]), std::string::npos) << notices[0];
        for (const std::string& value : damage.told) EXPECT_NE(notices[0].find(value), std::string::npos) << notices[0];
    }

    VxTest::ScratchFolder scratch;
    std::vector<std::string> notices;
};

TEST_F(DamagedFiles, SettingsKeepEveryKeyTheyCouldRead) {
    // Members without the outer braces, so each case can put its damage before or after them.
    const std::string good = R"("virtualDrives":"DH1:od-drive/Unit1","openaiBaseUrl":"http://127.0.0.1:9",)"
                             R"("cliStackSize":200000,"gitPath":"git","mouseWheelSpeed":7)";
    // In the list case the number and the object are dropped and reported under their positions 0
    // and 2, while the text between them is kept with its spaces trimmed, which leaves one entry.
    // The case that is no JSON contains all the good keys in its text, but none of them may be
    // picked out of it.
    const Damage damages[] = {
        {"a wrong type first", R"({"hideInfoFiles":"yes",)" + good + R"(,"commandPaths":["/opt/cross/bin"]})", false,
         true, {"hideInfoFiles"}},
        {"a wrong type last", "{" + good + R"(,"commandPaths":["/opt/cross/bin"],"hideGitFolders":1})", false, true,
         {"hideGitFolders"}},
        {"a wrong type in a list", "{" + good + R"(,"commandPaths":[1,"  /opt/cross/bin  ",{}]})", false, true,
         {"commandPaths[0]", "commandPaths[2]"}},
        {"a trailing comma", "{" + good + R"(,"commandPaths":["/opt/cross/bin",],})", false, true, {"comma"}},
        {"an empty file", "", false, false, {"empty"}},
        {"no JSON at all", "<<<<<<< HEAD\n{" + good + "}\n=======\n", false, false, {"not valid JSON"}},
        {"a folder in the file's place", "", true, false, {"is a folder"}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        make(damage, "config/settings.json");
        // Used both on the damaged file and on the file written from it, so the save is shown to
        // lose none of the values that were read.
        auto check = [&](const Vx::Ref<Settings>& s) {
            // Neither the text "yes" nor the number 1 may switch a flag on; both stay false in
            // every case.
            EXPECT_FALSE(s->hideInfoFiles);
            EXPECT_FALSE(s->hideGitFolders);
            // Nothing could be read from the file, so the defaults must be in place. The return
            // leaves only this lambda.
            if (!damage.othersRead) {
                EXPECT_EQ(text(s->gitPath), "");
                EXPECT_EQ(s->cliStackSize, Settings::defaultCliStackSize);
                return;
            }
            EXPECT_EQ(text(s->virtualDrives), "DH1:od-drive/Unit1");
            EXPECT_EQ(text(s->openaiBaseUrl), "http://127.0.0.1:9");
            EXPECT_EQ(s->cliStackSize, 200000);
            EXPECT_EQ(text(s->gitPath), "git");
            EXPECT_EQ(s->mouseWheelSpeed, 7);
            ASSERT_EQ(s->commandPaths->getSize(), 1);
            EXPECT_EQ(text(s->commandPaths->get(0)), "/opt/cross/bin");
        };
        auto settings = Vx::make<Settings>(String::empty());
        settings->load();
        check(settings);
        // Read again (another start, another reader): nothing new is told or kept.
        Vx::make<Settings>(String::empty())->load();
        // Checked before the save: the copy must exist once the file has been read, as the save
        // then replaces the only other one. Two loads have run by now, and still one copy and one
        // notice are expected.
        expectKept(damage, "settings.json");

        // For the folder case this also shows that a regular file can be written where the folder
        // stood, since the load below must read the values back.
        settings->save();
        auto back = Vx::make<Settings>(String::empty());
        back->load();
        check(back);
        // The count is still the one from the first load, so reading the newly written file added
        // nothing.
        EXPECT_EQ(notices.size(), 1u) << "a whole file says nothing";
        EXPECT_EQ(keptBeside("settings.json").size(), 1u);
    }
}

TEST_F(DamagedFiles, AiAgentsKeepEveryKeyTheyCouldRead) {
    const std::string good = R"("services":[{"provider":"openai","name":"Work account","model":"gpt-5.5"}],)"
                             R"("allowedCommands":["make","ls"],"compactAtPercent":60)";
    // In the list case two services are dropped and one remains. Among the commands, 5 is dropped,
    // but the object is kept although its description has the wrong type, which gives "make;ls;".
    // The case that is no JSON only lacks its closing brace, as in a file cut short.
    const Damage damages[] = {
        {"a wrong type first", R"({"allowAllCommands":"false",)" + good + "}", false, true, {"allowAllCommands"}},
        {"a wrong type last", "{" + good + R"(,"maxToolRoundTrips":"many"})", false, true, {"maxToolRoundTrips"}},
        {"a wrong type in a list",
         R"({"services":[1,{"provider":"openai","name":"Work account","model":"gpt-5.5"},"x"],)"
         R"("allowedCommands":["make",5,{"command":"ls","description":7}],"compactAtPercent":60})",
         false, true, {"services[0]", "services[2]", "allowedCommands[1]", "allowedCommands[2].description"}},
        {"a trailing comma", R"({"services":[{"provider":"openai","name":"Work account","model":"gpt-5.5",},],)"
                             R"("allowedCommands":["make","ls",],"compactAtPercent":60,})",
         false, true, {"comma"}},
        {"an empty file", "", false, false, {"empty"}},
        {"no JSON at all", "{" + good, false, false, {"not valid JSON"}},
        {"a folder in the file's place", "", true, false, {"is a folder"}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        make(damage, "config/ai-agents.json");
        // The flag tells whether the command added by the update further down is expected yet.
        auto check = [&](const AiAgentsConfig& c, bool ninja) {
            EXPECT_FALSE(c.allowAllCommands);
            // 20 is the default; the text "many" must not replace it, and the other cases do not
            // set the key.
            EXPECT_EQ(c.maxToolRoundTrips, 20);
            // Joined into one string, so a single comparison covers the number, the content and
            // the order of the commands.
            std::string commands;
            for (const auto& command : *c.allowedCommands) commands += text(command->command) + ";";
            if (!damage.othersRead) {
                EXPECT_EQ(c.services->getSize(), 0);
                EXPECT_EQ(commands, ninja ? "ninja;" : "");
                return;
            }
            ASSERT_EQ(c.services->getSize(), 1);
            EXPECT_EQ(text(c.services->get(0)->name), "Work account");
            EXPECT_EQ(text(c.services->get(0)->model), "gpt-5.5");
            EXPECT_EQ(c.compactAtPercent, 60);
            EXPECT_EQ(commands, ninja ? "make;ls;ninja;" : "make;ls;");
        };
        check(*AiAgentsConfig::load(), false);
        expectKept(damage, "ai-agents.json");

        // What the agent's tool runs when the user answers Allow to "Allow command?".
        AiAgentsConfig::update([](AiAgentsConfig& config) {
            // The new command must be added to what could be read, giving "make;ls;ninja;". Where
            // nothing could be read, "ninja;" stands alone.
            config.allowedCommands->add(Vx::make<RiDir::AllowedCommand>(VX_STR("ninja"), VX_STR("")));
            return true;
        });
        check(*AiAgentsConfig::load(), true);
        EXPECT_EQ(notices.size(), 1u) << "a whole file says nothing";
        EXPECT_EQ(keptBeside("ai-agents.json").size(), 1u);
    }
}

// Every other file the IDE reads from config/ and .dovra/ reads through the same reading: text
// that is no JSON is told, naming the file, and a file the IDE writes back is kept beside before
// its next save replaces it.
TEST_F(DamagedFiles, EveryOtherFileIsKeptAndToldTheSameWay) {
    // Cut off inside a list, so the text cannot be parsed as a whole.
    const std::string broken = R"({"broken": [1, )";
    const std::string workspace = scratch.path() + "/ws";
    struct Reader {
        const char* path;
        // True for files the IDE also writes, which must be kept beside; false for those it only
        // reads, where no copy may appear.
        bool written;
        // Makes the module read its file. The checks in the loop expect the notice, and the copy
        // if there is one, straight after this call.
        std::function<void()> readAndSave;
    } readers[] = {
        {"config/workspaces.json", true,
         [] {
             auto recent = Vx::make<RiDir::RecentFolders>(VX_STR("config/workspaces.json"));
             recent->load();
         }},
        {"config/shortcuts.json", true, [] { RiDir::ShortcutsConfig::load(); }},
        {"config/window-sizes.json", true, [] { RiDir::WindowSizesConfig::load(); }},
        {"config/extension-grants.json", true,
         [] {
             // The notice is counted after both calls, so the reload and the query together may
             // tell of the file only once.
             RiDir::Modules::Extensions::ExtensionGrants::reload();
             RiDir::Modules::Extensions::ExtensionGrants::isGranted(VX_STR("demo"), VX_STR("internet"));
         }},
        {"config/git-folder-grants.json", true,
         [&] {
             RiDir::GitFolderGrants::reload();
             RiDir::GitFolderGrants::isAllowed(String::fromUtf8(workspace), VX_STR("/elsewhere"), {});
         }},
        {"config/account.json", true,
         [] {
             // The file has just been created with the process's default permissions; this narrows
             // it to its owner before the account is loaded.
             fs::permissions("config/account.json", fs::perms::owner_read | fs::perms::owner_write);
             RiDir::RegistryAccount::load();
         }},
        {"ws/.dovra/menus.json", true,
         [&] { Vx::make<RiDir::WorkspaceMenus>(String::fromUtf8(workspace))->load(); }},
        {"ws/.dovra/repos.json", true,
         [&] {
             // Drops the list cached by earlier use, so that ensureLoaded has to go to the file.
             RiDir::RepoRegistry::cachedRepos = nullptr;
             RiDir::RepoRegistry::ensureLoaded(String::fromUtf8(workspace));
         }},
        {"config/fonts.json", false,
         [] {
             RiDir::FontConfig::reload();
         }},
        {"config/extensions.json", false, [] { RiDir::ExtensionsConfig::reload(); }},
        {"config/highlighting.json", false,
         [] {
             RiDir::HighlightingConfig::loaded = false;
             RiDir::HighlightingConfig::ensureLoaded();
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.path);
        // Each reader starts with empty folders, so a copy made for one file cannot be counted for
        // another.
        fs::remove_all("config");
        fs::remove_all("ws");
        fs::create_directories("config");
        fs::create_directories("ws/.dovra");
        notices.clear();
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the reader runs.
        std::ofstream(reader.path, std::ios::binary) << broken;
        reader.readAndSave();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(reader.path), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find("not valid JSON"), std::string::npos) << notices[0];
        const fs::path file(reader.path);
        std::vector<std::string> kept;
        // keptBeside looks only in config/, while two of these files lie in ws/.dovra, so the
        // search runs in the file's own folder and gathers contents rather than paths.
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().rfind(file.filename().string() + ".bad-", 0) == 0)
                kept.push_back(slurp(entry.path().string()));
        // Comparing whole vectors checks the count and the bytes together: exactly one copy
        // holding the broken text, or no copy at all.
        EXPECT_EQ(kept, reader.written ? std::vector<std::string>{broken} : std::vector<std::string>{});
    }
    // The modules above have now read broken files from this scratch folder. Dropping their static
    // state makes later tests in the same process read again instead of using what is left here.
    RiDir::Modules::Extensions::ExtensionGrants::reload();
    RiDir::GitFolderGrants::reload();
    RiDir::RepoRegistry::cachedRepos = nullptr;
    RiDir::HighlightingConfig::loaded = false;
    RiDir::FontConfig::loaded = false;
    RiDir::FontConfig::root = nullptr;
    RiDir::ExtensionsConfig::loaded = false;
    RiDir::ExtensionsConfig::root = nullptr;
}

}  // namespace
}  // namespace DamagedFilesTest
