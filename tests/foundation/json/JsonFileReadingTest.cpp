// One reading of a hand-edited file beneath a folder (a workspace's .dovra): what it could not
// take is kept beside the file and never outside the folder, and its notice waits for the
// program's handler and is given once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/json/JsonFileReading.h"

namespace JsonFileReadingTest {
namespace {

namespace fs = std::filesystem;
using Vx::Json::JsonFileReading;
using Vx::Lang::String;

// The order of directory entries is not specified, so compare whole results only where at most one
// name is expected.
std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    return out;
}

// The notice handler and the remembered notices belong to JsonFileReading itself, not to one
// reading. They are therefore reset around each test, or one test's notices would reach the next.
class Beneath : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a string literal.
        char pattern[] = "/tmp/vx-json-reading-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        root = pattern;
        fs::create_directories(root + "/ws");
        fs::create_directories(root + "/outside");
        JsonFileReading::forgetNotices();
    }
    void TearDown() override {
        // The handlers set by the tests hold a reference to a local vector that is gone by now, so
        // a later notice would write into dead memory.
        JsonFileReading::setNoticeHandler(nullptr);
        JsonFileReading::forgetNotices();
        fs::remove_all(root);
    }
    std::string root;
};

TEST_F(Beneath, WhatCannotBeTakenIsKeptBesideTheFileAndNeverOutsideTheFolder) {
    // The second entry is the number 7 where an object is wanted; the first is sound and must
    // still be readable.
    const std::string damaged = R"({"messages":[{"role":"user","content":"q1"},7]})";
    struct Case {
        const char* what;
        bool dovraLeadsOut;
    } cases[] = {{"a .dovra of the workspace", false}, {"a .dovra that is a link out of it", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For the link of the second case this removes the link itself and not the folder it leads
        // to.
        fs::remove_all(root + "/ws/.dovra");
        if (c.dovraLeadsOut)
            fs::create_directory_symlink(root + "/outside", root + "/ws/.dovra");
        else
            fs::create_directory(root + "/ws/.dovra");
        std::vector<std::string> told;
        // Both rounds read the same path with the same damage. Without forgetting, the second
        // would count as already told and told would stay empty.
        JsonFileReading::forgetNotices();
        JsonFileReading::setNoticeHandler([&told](const Vx::Ref<String>& text) { told.push_back(text->toStdString()); });
        auto folder = Vx::make<Vx::IO::ConfinedFolder>(String::fromUtf8(root + "/ws"));
        {
            // The text is handed in directly and no chat-1.json is written, so a file found later
            // can only be the kept copy. The notice is checked after this block because the
            // reading ends with it.
            JsonFileReading reading(folder, String::fromUtf8(root + "/ws/.dovra/chat-1.json"), damaged,
                                    JsonFileReading::Written::Back);
            Vx::Json::JsonItems messages = reading.root().items(VX_STR("messages"));
            // The bad entry still counts, so indexes match the file and the notice can name
            // messages[1].
            ASSERT_EQ(messages.size(), 2);
            EXPECT_TRUE(messages.fields(0).present());
            EXPECT_FALSE(messages.fields(1).present());
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("messages[1] (wants an object)"), std::string::npos) << told[0];
        EXPECT_EQ(names(root + "/outside"), std::vector<std::string>{}) << "nothing is made outside the workspace";
        if (c.dovraLeadsOut) {
            EXPECT_NE(told[0].find("No copy of it could be kept"), std::string::npos) << told[0];
        } else {
            std::vector<std::string> kept = names(root + "/ws/.dovra");
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].rfind("chat-1.json.bad-", 0), 0u) << kept[0];
            std::ifstream in(root + "/ws/.dovra/" + kept[0], std::ios::binary);
            // The copy must match the damaged text byte for byte, so nothing the user typed is
            // lost.
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), damaged);
            EXPECT_NE(told[0].find(kept[0]), std::string::npos) << told[0];
        }
    }
}

// A reading before the program has a window waits for its handler; the same damage read again
// says nothing new.
TEST_F(Beneath, ANoticeWaitsForTheHandlerAndIsGivenOnce) {
    JsonFileReading::setNoticeHandler(nullptr);
    const std::string path = root + "/ws/settings.json";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(path) << R"({"a":1,})";
    // Two readings of the same damage with no handler set must leave one waiting notice, not two.
    for (int i = 0; i < 2; i++) JsonFileReading(String::fromUtf8(path), JsonFileReading::Written::Never).finish();
    std::vector<std::string> told;
    JsonFileReading::setNoticeHandler([&told](const Vx::Ref<String>& text) { told.push_back(text->toStdString()); });
    // Setting the handler is enough to deliver what waited; no further reading is needed.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("has a comma before a closing bracket"), std::string::npos) << told[0];
    JsonFileReading(String::fromUtf8(path), JsonFileReading::Written::Never).finish();
    EXPECT_EQ(told.size(), 1u);
}

}  // namespace
}  // namespace JsonFileReadingTest
