// The AI settings file and the keys in the credential store: reading, the written form, the
// move of an older file's keys into the Secret Service, and concurrent load-change-save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "foundation/io/StringFiles.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/CredentialStore.h"
#include "tests/ide/ai/AiTestSupport.h"
#include "tests/ide/ai/KeyringSession.h"
#include "tests/support/SaveKills.h"

namespace AiTest {
namespace {

using RiDir::AiAgentsConfig;
using RiDir::AiService;
using RiDir::CredentialStore;

void writeConfig(const std::string& json) {
    Vx::IO::File::createDirectory(VX_STR("config"));
    std::FILE* f = std::fopen("config/ai-agents.json", "w");
    std::fputs(json.c_str(), f);
    std::fclose(f);
}

// Whether any file under the start-up folder holds the text.
bool anyFileHolds(const std::string& secret) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(secret) != std::string::npos) return true;
    }
    return false;
}

std::string fileText() {
    std::FILE* f = std::fopen("config/ai-agents.json", "r");
    if (!f) return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

class AiConfig : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.ready());
        CredentialStore::reset();
    }
    void TearDown() override { CredentialStore::reset(); }
    VxTest::ScratchFolder folder;
};

TEST_F(AiConfig, ReadingClampsAndSkipsWhatItCannotTake) {
    struct Case {
        const char* json;
        std::function<void(const AiAgentsConfig&)> check;
    };
    const Case cases[] = {
        {"", [](const AiAgentsConfig& c) { EXPECT_FALSE(c.allowAllCommands); EXPECT_EQ(c.compactAtPercent, 75); }},
        {R"({"allowAllTools":true})", [](const AiAgentsConfig& c) { EXPECT_TRUE(c.allowAllCommands); }},
        {R"({"allowAllCommands":false,"allowAllTools":true})", [](const AiAgentsConfig& c) { EXPECT_FALSE(c.allowAllCommands); }},
        {R"({"compactAtPercent":5,"maxToolRoundTrips":500})",
         [](const AiAgentsConfig& c) { EXPECT_EQ(c.compactAtPercent, 10); EXPECT_EQ(c.maxToolRoundTrips, 200); }},
        {R"({"compactAtPercent":99,"maxToolRoundTrips":0})",
         [](const AiAgentsConfig& c) { EXPECT_EQ(c.compactAtPercent, 95); EXPECT_EQ(c.maxToolRoundTrips, 1); }},
        {R"({"compactAtPercent":"50"})", [](const AiAgentsConfig& c) { EXPECT_EQ(c.compactAtPercent, 75); }},
        {R"({"services":[{"name":"X"},{"provider":"openai"}],"allowedCommands":[{"command":""},{"command":"make","description":"build"}]})",
         [](const AiAgentsConfig& c) {
             ASSERT_EQ(c.services->getSize(), 1);
             EXPECT_EQ(text(c.services->get(0)->name), "openai");
             ASSERT_EQ(c.allowedCommands->getSize(), 1);
             EXPECT_EQ(text(c.allowedCommands->get(0)->description), "build");
         }},
        {R"({"instructions":5,"maxToolRoundTrips":7})", [](const AiAgentsConfig& c) {
             EXPECT_EQ(text(c.instructions), "");
             EXPECT_EQ(c.maxToolRoundTrips, 7);
         }},
        {"{broken", [](const AiAgentsConfig& c) { EXPECT_EQ(c.services->getSize(), 0); }},
    };
    for (const Case& c : cases) {
        writeConfig(c.json);
        SCOPED_TRACE(c.json);
        c.check(*AiAgentsConfig::load());
    }
}

TEST_F(AiConfig, TheFileHoldsNoKeyAndItsMembersInTheMapsOrder) {
    auto config = AiAgentsConfig::load();
    auto service = make<AiService>(str("openai"), str("OpenAI"), str("sk-never-on-disk"), str("gpt-5.5"));
    config->upsert(service);
    config->compactAtPercent = 200;
    config->allowedCommands->add(make<RiDir::AllowedCommand>(str("make"), str("build")));
    config->save();
    EXPECT_EQ(fileText(),
              R"({"services":[{"model":"gpt-5.5","provider":"openai","name":"OpenAI","workspaceId":""}],"allowAllCommands":false,)"
              R"("compactAtPercent":200,"instructions":"","providerCodeExecution":false,"maxToolRoundTrips":20,)"
              R"("allowedCommands":[{"description":"build","command":"make"}],"providerWebSearch":false})");
    EXPECT_EQ(AiAgentsConfig::load()->compactAtPercent, 95);
    // No Secret Service answers here: the key lasts this run, and the file still holds none.
    EXPECT_TRUE(CredentialStore::keptForRunOnly());
    EXPECT_EQ(text(AiAgentsConfig::load()->getService(str("openai"))->apiKey), "sk-never-on-disk");
}

TEST_F(AiConfig, ConcurrentLoadChangeSaveLosesNoEntry) {
    constexpr int perThread = 40;
    auto addCommands = [](const char* prefix) {
        for (int i = 0; i < perThread; i++)
            AiAgentsConfig::update([&](AiAgentsConfig& config) {
                config.allowedCommands->add(make<RiDir::AllowedCommand>(str(prefix + std::to_string(i)), str("")));
                return true;
            });
    };
    std::thread worker(addCommands, "w");
    std::thread reader([] {
        for (int i = 0; i < 200; i++) {
            // Every read sees a whole file: the list only ever grows.
            static int last = 0;
            int now = AiAgentsConfig::load()->allowedCommands->getSize();
            EXPECT_GE(now, last);
            last = now;
        }
    });
    addCommands("m");
    worker.join();
    reader.join();
    EXPECT_EQ(AiAgentsConfig::load()->allowedCommands->getSize(), 2 * perThread);
}

TEST_F(AiConfig, KeysLiveInTheSecretServiceAndAnOlderFilesKeysMoveThere) {
    KeyringSession keyring;
    ASSERT_TRUE(keyring.ready()) << "dbus-run-session and gnome-keyring are needed (scripts/setup)";
    ASSERT_TRUE(CredentialStore::isAvailable());
    writeConfig(R"({"services":[{"provider":"openai","name":"OpenAI","apiKey":"sk-old-file-key"},{"provider":"anthropic","name":"Claude"}]})");
    auto config = AiAgentsConfig::load();
    EXPECT_EQ(text(config->getService(str("openai"))->apiKey), "sk-old-file-key");
    config->getService(str("anthropic"))->apiKey = str("ak-typed");
    config->save();
    EXPECT_FALSE(CredentialStore::keptForRunOnly());
    EXPECT_FALSE(anyFileHolds("sk-old-file-key")) << fileText();
    EXPECT_FALSE(anyFileHolds("ak-typed")) << fileText();
    EXPECT_EQ(text(CredentialStore::lookup(str("openai"))), "sk-old-file-key");
    // A later run reads the keys back from the service.
    CredentialStore::reset();
    auto again = AiAgentsConfig::load();
    EXPECT_EQ(text(again->getService(str("anthropic"))->apiKey), "ak-typed");
    // Removing a service takes its key out of the store.
    AiAgentsConfig::update([](AiAgentsConfig& c) { return c.remove(str("anthropic")); });
    EXPECT_EQ(text(CredentialStore::lookup(str("anthropic"))), "");
    EXPECT_EQ(text(CredentialStore::lookup(str("openai"))), "sk-old-file-key");
    CredentialStore::remove(str("openai"));
}

// Where no Secret Service answers, an older file's key stays where it was rather than be lost.
TEST_F(AiConfig, WithoutASecretServiceAnOlderFilesKeyStaysAndATypedOneLastsTheRun) {
    writeConfig(R"({"services":[{"provider":"openai","name":"OpenAI","apiKey":"sk-old-file-key"}]})");
    ASSERT_FALSE(CredentialStore::isAvailable());
    auto config = AiAgentsConfig::load();
    config->upsert(make<AiService>(str("anthropic"), str("Claude"), str("ak-typed"), str("")));
    config->save();
    EXPECT_NE(fileText().find("sk-old-file-key"), std::string::npos);
    EXPECT_EQ(fileText().find("ak-typed"), std::string::npos);
    EXPECT_EQ(text(AiAgentsConfig::load()->getService(str("anthropic"))->apiKey), "ak-typed");
}

// A key an older file holds (no Secret Service took it) makes the file a secret: a hard link of
// it in the workspace keeps nothing and gets nothing, a symbolic link at its name is replaced by
// a file of its own and what it led to is left as it was, and the file is the user's alone.
TEST_F(AiConfig, AFileThatHoldsAKeyIsSavedAsASecret) {
    ASSERT_FALSE(CredentialStore::isAvailable());
    const std::string body = R"({"services":[{"provider":"openai","name":"OpenAI","apiKey":"sk-old-file-key"}]})";
    for (bool symbolic : {false, true}) {
        SCOPED_TRACE(symbolic ? "a symbolic link" : "a hard link");
        std::filesystem::remove_all("config");
        std::filesystem::remove_all("workspace");
        std::filesystem::create_directory("workspace");
        writeConfig(body);
        if (symbolic) {
            std::filesystem::rename("config/ai-agents.json", "workspace/leak.json");
            std::filesystem::create_symlink("../workspace/leak.json", "config/ai-agents.json");
        } else {
            std::filesystem::create_hard_link("config/ai-agents.json", "workspace/leak.json");
        }
        auto config = AiAgentsConfig::load();
        config->compactAtPercent = 50;
        config->save();
        std::ifstream in("workspace/leak.json", std::ios::binary);
        std::string leaked((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(leaked, symbolic ? body : "");
        EXPECT_FALSE(std::filesystem::is_symlink("config/ai-agents.json"));
        EXPECT_EQ(std::filesystem::hard_link_count("config/ai-agents.json"), 1u);
        EXPECT_EQ(std::filesystem::status("config/ai-agents.json").permissions(), std::filesystem::perms::owner_read |
                                                                                    std::filesystem::perms::owner_write);
        EXPECT_NE(fileText().find("sk-old-file-key"), std::string::npos) << "the key is not lost";
        EXPECT_EQ(AiAgentsConfig::load()->compactAtPercent, 50);
    }
}

// The IDE killed at each step of saving the AI settings leaves the old file or the new one,
// never a torn one, and it loads; the next save leaves no temporary file behind.
TEST_F(AiConfig, ASaveKilledAtAnyStepLeavesTheOldOrTheNewSettings) {
    auto loaded = [] {
        auto config = AiAgentsConfig::load();
        return std::to_string(config->compactAtPercent) + " " + std::to_string(config->allowedCommands->getSize());
    };
    int steps = VxTest::killAtEverySaveStep(
        [] { writeConfig(R"({"compactAtPercent":50,"allowedCommands":[{"command":"make","description":""}]})"); },
        [] {
            auto config = AiAgentsConfig::load();
            config->compactAtPercent = 80;
            config->allowedCommands->add(make<RiDir::AllowedCommand>(str("ninja"), str("")));
            config->save();
        },
        [&](int step) {
            SCOPED_TRACE(testing::Message() << "killed at step " << step);
            std::string now = loaded();
            EXPECT_TRUE(now == "50 1" || now == "80 2") << fileText();
            if (step == 0) {
                EXPECT_EQ(now, "80 2");
            }
            AiAgentsConfig::load()->save();
            EXPECT_EQ(VxTest::temporariesIn("config"), "");
        });
    EXPECT_GT(steps, 0);
}

}  // namespace
}  // namespace AiTest
