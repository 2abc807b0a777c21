// The chat sessions on disk: file names, the part files of long conversations, the printer's
// layout, what a damaged index or session file leaves, the one-time conversion of the old
// single-file store, and a second IDE on the same workspace (this program started again).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonFileReading.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/Thread.h"
#include "ide/chat/ChatSessionStore.h"
#include "ide/settings/Settings.h"
#include "tests/ide/chat/OtherIde.h"
#include "tests/support/SaveKills.h"
#include "tests/support/ScratchFolder.h"

namespace StoreTest {

using RiDir::ChatSession;
using RiDir::ChatSessionStore;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using RiDir::Modules::ChatGpt::ChatMessage;

Ref<String> str(const std::string& s) { return String::fromUtf8(s); }
std::string text(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class ChatSessionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        workspace = scratch.path() + "/proj";
        ::mkdir(workspace.c_str(), 0755);
        RiDir::Settings::current = make<RiDir::Settings>(str(workspace));
        dir = workspace + "/.dovra/ai-sessions";
    }
    void TearDown() override { RiDir::Settings::current = nullptr; }

    static Ref<ChatSession> session(const std::string& id, int messages) {
        auto s = make<ChatSession>(str(id), str(id), str("openai"), str("gpt-4o"));
        for (int i = 0; i < messages; i++) s->messages->add(make<ChatMessage>(str(i % 2 ? "assistant" : "user"), str("m" + std::to_string(i))));
        return s;
    }
    static Ref<ChatSessionStore::SessionList> list(std::initializer_list<Ref<ChatSession>> items) {
        auto l = make<ChatSessionStore::SessionList>();
        for (const auto& s : items) l->add(s);
        return l;
    }
    static std::vector<std::string> contents(const Ref<ChatSession>& s) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < s->messages->getSize(); i++) out.push_back(text(s->messages->get(i)->content));
        return out;
    }
    static std::vector<std::string> range(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i < to; i++) out.push_back("m" + std::to_string(i));
        return out;
    }
    // The messages array of a stored file, as contents.
    static std::vector<std::string> stored(const std::string& path) {
        Vx::Json::JsonParser parser(make<Vx::Util::Parsers::Text::TextParser>(str(slurp(path))));
        Ref<Vx::Json::JsonArray> array = parser.parse()->asObject()->getJsonArray(str("messages"));
        std::vector<std::string> out;
        for (int32_t i = 0; i < array->size(); i++) out.push_back(text(array->getJsonObject(i)->getString(str("content"))));
        return out;
    }

    VxTest::ScratchFolder scratch;
    std::string workspace;
    std::string dir;
};

TEST_F(ChatSessionStoreTest, FileNamesComeFromTheIdAndNeverReplaceAnotherSession) {
    const std::pair<const char*, const char*> stems[] = {
        {"Chat 1", "chat-1"},
        {"  \xC3\x9C" "ber Tests!! ", "ber-tests"},
        {"!?.", "-"},
        {"", ""},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
    };
    for (const auto& [id, stem] : stems) EXPECT_EQ(text(ChatSessionStore::sanitize(str(id))), stem) << id;

    ::mkdir((workspace + "/.dovra").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    EXPECT_EQ(text(ChatSessionStore::deriveFileName(str(""), str(dir))), "session.json");
    spit(dir + "/chat-1.json", "{}");
    spit(dir + "/chat-1-2.json", "{}");
    EXPECT_EQ(text(ChatSessionStore::deriveFileName(str("Chat 1"), str(dir))), "chat-1-3.json");
    EXPECT_EQ(text(ChatSessionStore::partFileName(str("chat-1.json"), 1)), "chat-1.p0001.json");
    EXPECT_EQ(text(ChatSessionStore::partFileName(str("chat-1.json"), 10000)), "chat-1.p10000.json");
}

TEST_F(ChatSessionStoreTest, ThePrinterKeepsStringsAndIndentsByTwo) {
    EXPECT_EQ(text(ChatSessionStore::prettyPrintJson(str("{\"a\":[1,2],\"b\":{}}"))),
              "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
    EXPECT_EQ(text(ChatSessionStore::prettyPrintJson(str("{\"s\":\"x\\\"[{,:}]\\\\\",\"e\":[]}"))),
              "{\n  \"s\": \"x\\\"[{,:}]\\\\\",\n  \"e\": []\n}");
    ChatSessionStore::save(list({}));
    EXPECT_EQ(slurp(dir + "/index.json"), "{\n  \"sessions\": []\n}");
}

TEST_F(ChatSessionStoreTest, LongConversationsRollIntoPartsAndComeBackNewestFirst) {
    Ref<ChatSession> s = session("Chat 1", 39);
    ChatSessionStore::save(list({s}));
    EXPECT_FALSE(exists(dir + "/chat-1.p0001.json"));
    for (int i = 39; i < 60; i++) s->messages->add(make<ChatMessage>(str("user"), str("m" + std::to_string(i))));
    ChatSessionStore::save(list({s}));
    EXPECT_EQ(stored(dir + "/chat-1.p0001.json"), range(0, 20));
    EXPECT_EQ(stored(dir + "/chat-1.p0002.json"), range(20, 40));
    EXPECT_EQ(stored(dir + "/chat-1.json"), range(40, 60));
    EXPECT_FALSE(exists(dir + "/chat-1.p0003.json"));

    Ref<ChatSessionStore::SessionList> again = ChatSessionStore::loadIndex();
    ASSERT_EQ(again->getSize(), 1);
    Ref<ChatSession> back = again->get(0);
    EXPECT_FALSE(back->messagesLoaded);
    ChatSessionStore::loadMessages(back);
    EXPECT_EQ(contents(back), range(40, 60));
    EXPECT_EQ(back->partCount, 2);
    ASSERT_TRUE(ChatSessionStore::loadOlderPart(back));
    EXPECT_EQ(contents(back), range(20, 60));
    // A save while a part is still on disk only writes the tail after the loaded parts.
    ChatSessionStore::save(again);
    EXPECT_EQ(stored(dir + "/chat-1.json"), range(40, 60));
    ASSERT_TRUE(ChatSessionStore::loadOlderPart(back));
    EXPECT_EQ(contents(back), range(0, 60));
    EXPECT_FALSE(ChatSessionStore::loadOlderPart(back));
    EXPECT_FALSE(ChatSessionStore::hasOlderParts(back));

    // A short tail is topped up with the newest part at once.
    spit(dir + "/chat-1.json", "{\"id\":\"Chat 1\",\"messages\":[{\"role\":\"user\",\"content\":\"t\"}]}");
    Ref<ChatSession> topped = ChatSessionStore::loadIndex()->get(0);
    ChatSessionStore::loadMessages(topped);
    std::vector<std::string> expected = range(20, 40);
    expected.push_back("t");
    EXPECT_EQ(contents(topped), expected);
}

TEST_F(ChatSessionStoreTest, ReadingTakesWhatItCanAndFillsTheDefaults) {
    ::mkdir((workspace + "/.dovra").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    spit(dir + "/index.json",
         "{\"sessions\":[{\"id\":\"a\",\"file\":\"a.json\",\"agentMode\":\"yes\"},{\"id\":\"b\",\"name\":\"B\",\"provider\":\"anthropic\","
         "\"agentMode\":true,\"includeEditorContext\":false,\"charsPerTokenX100\":333,\"file\":\"b.json\"}]}");
    spit(dir + "/a.json", "{\"messages\":[{\"role\":\"\",\"content\":\"dropped\"},{\"role\":\"user\"},"
                          "{\"role\":\"assistant\",\"content\":\"c\",\"toolCalls\":[{\"id\":\"1\",\"name\":\"type\",\"argumentsJson\":\"{}\"}]}]}");
    Ref<ChatSessionStore::SessionList> sessions = ChatSessionStore::loadIndex();
    ASSERT_EQ(sessions->getSize(), 2);
    Ref<ChatSession> a = sessions->get(0);
    Ref<ChatSession> b = sessions->get(1);
    EXPECT_EQ(text(a->provider), "openai");
    EXPECT_EQ(text(a->name), "Chat");
    EXPECT_FALSE(a->agentMode);
    EXPECT_EQ(text(b->provider), "anthropic");
    EXPECT_TRUE(b->agentMode);
    EXPECT_FALSE(b->includeEditorContext);
    EXPECT_EQ(b->charsPerTokenX100, 333);
    ChatSessionStore::loadMessages(a);
    ASSERT_EQ(a->messages->getSize(), 2);
    EXPECT_EQ(text(a->messages->get(0)->content), "");
    ASSERT_TRUE(a->messages->get(1)->toolCalls);
    EXPECT_EQ(text(a->messages->get(1)->toolCalls->get(0)->name), "type");
}

TEST_F(ChatSessionStoreTest, ADamagedIndexLosesNoSessionAndADamagedFileIsKept) {
    Ref<ChatSession> first = session("First", 3);
    Ref<ChatSession> second = session("Second", 4);
    ChatSessionStore::save(list({first, second}));
    // A crash of another program, a bad disk: the index ends in the middle of its second entry.
    std::string index = slurp(dir + "/index.json");
    spit(dir + "/index.json", index.substr(0, index.find("Second") + 3));
    spit(dir + "/second.json.bak", "not a session");

    Ref<ChatSessionStore::SessionList> listed = ChatSessionStore::loadIndex();
    std::vector<std::string> names;
    for (int32_t i = 0; i < listed->getSize(); i++) names.push_back(text(listed->get(i)->name));
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second"}));
    ChatSessionStore::save(listed);
    Ref<ChatSessionStore::SessionList> after = ChatSessionStore::loadIndex();
    ASSERT_EQ(after->getSize(), 2);
    ChatSessionStore::loadMessages(after->get(1));
    EXPECT_EQ(contents(after->get(1)), range(0, 4));

    // A session file that cannot be read is not overwritten by the next save.
    spit(dir + "/first.json", "{\"messages\":[{\"role\":\"user\",\"content\":\"kept\"},");
    Ref<ChatSession> damaged = after->get(0);
    ChatSessionStore::loadMessages(damaged);
    damaged->messages->add(make<ChatMessage>(str("user"), str("new")));
    ChatSessionStore::save(after);
    EXPECT_EQ(slurp(dir + "/first.json"), "{\"messages\":[{\"role\":\"user\",\"content\":\"kept\"},");
    EXPECT_EQ(text(damaged->file), "first-2.json");
    EXPECT_EQ(stored(dir + "/first-2.json"), (std::vector<std::string>{"new"}));
}

// A value of the wrong kind in the chat's files, as a hand edit or a merge leaves them: every
// other value is read and the user is told once which file and which values. The index is kept
// beside before the next save rewrites it; a session file or a part that was not taken whole is
// never written over, and the chat goes on in a file of its own with all that could be read of
// it, the parts before a damaged part too.
TEST_F(ChatSessionStoreTest, AValueOfTheWrongKindKeepsTheRestAndIsTold) {
    std::vector<std::string> told;
    Vx::Json::JsonFileReading::forgetNotices();
    Vx::Json::JsonFileReading::setNoticeHandler([&told](const Ref<String>& notice) { told.push_back(text(notice)); });
    struct Quiet {
        ~Quiet() {
            Vx::Json::JsonFileReading::setNoticeHandler(nullptr);
            Vx::Json::JsonFileReading::forgetNotices();
        }
    } quiet;
    auto toldOf = [&](const std::string& file) {
        std::string all;
        for (const std::string& notice : told)
            if (notice.rfind(dir + "/" + file + " ", 0) == 0 || notice.rfind(dir + "/" + file + ":", 0) == 0) all += notice + "\n";
        return all;
    };
    ChatSessionStore::save(list({session("Chat 1", 65), session("Second", 2)}));
    const std::string index = R"({"sessions":[7,{"id":"Chat 1","name":"Chat 1","file":"chat-1.json","agentMode":"yes"},)"
                              R"({"id":"Second","name":"Second","file":"second.json","model":"m2"}]})";
    spit(dir + "/index.json", index);
    const std::string tail = R"({"id":"Chat 1","parts":2,"messages":[{"role":"user","content":"m60"},5,)"
                             R"({"role":"assistant","content":"m62","toolCalls":[{"id":"1","name":"read"},"x"]}]})";
    spit(dir + "/chat-1.json", tail);
    spit(dir + "/chat-1.p0002.json", "{\"messages\":[");

    Ref<ChatSessionStore::SessionList> listed = ChatSessionStore::loadIndex();
    ASSERT_EQ(listed->getSize(), 2);
    EXPECT_EQ(text(listed->get(0)->file), "chat-1.json");
    EXPECT_FALSE(listed->get(0)->agentMode);
    EXPECT_EQ(text(listed->get(1)->model), "m2");
    std::string aboutIndex = toldOf("index.json");
    EXPECT_NE(aboutIndex.find("sessions[0] (wants an object), sessions[1].agentMode (wants true or false)"), std::string::npos)
        << aboutIndex;
    std::vector<std::string> kept;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* entry = ::readdir(d))
            if (std::string(entry->d_name).rfind("index.json.bad-", 0) == 0) kept.push_back(entry->d_name);
        ::closedir(d);
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(slurp(dir + "/" + kept[0]), index);
    EXPECT_NE(aboutIndex.find(kept[0]), std::string::npos) << aboutIndex;

    Ref<ChatSession> chat = listed->get(0);
    ChatSessionStore::loadMessages(chat);
    std::vector<std::string> readable = range(0, 20);
    readable.push_back("m60");
    readable.push_back("m62");
    EXPECT_EQ(contents(chat), readable) << "the part before the damaged one comes too";
    ASSERT_TRUE(chat->messages->get(21)->toolCalls);
    EXPECT_EQ(chat->messages->get(21)->toolCalls->getSize(), 1);
    EXPECT_NE(toldOf("chat-1.json").find("messages[1] (wants an object), messages[2].toolCalls[1] (wants an object), so "
                                         "Dovra leaves that file as it is"),
              std::string::npos)
        << toldOf("chat-1.json");
    EXPECT_NE(toldOf("chat-1.p0002.json").find("is not valid JSON"), std::string::npos) << toldOf("chat-1.p0002.json");

    chat->messages->add(make<ChatMessage>(str("user"), str("new")));
    readable.push_back("new");
    ChatSessionStore::save(listed);
    EXPECT_EQ(slurp(dir + "/chat-1.json"), tail);
    EXPECT_EQ(slurp(dir + "/chat-1.p0002.json"), "{\"messages\":[");
    EXPECT_EQ(text(chat->file), "chat-1-2.json");
    Ref<ChatSessionStore::SessionList> again = ChatSessionStore::loadIndex();
    ASSERT_EQ(again->getSize(), 2) << "a file that was not read whole is not listed again";
    ChatSessionStore::loadMessages(again->get(0));
    while (ChatSessionStore::loadOlderPart(again->get(0))) {
    }
    EXPECT_EQ(contents(again->get(0)), readable);
    EXPECT_NE(toldOf("chat-1.json").find("so it is not among the chats, and Dovra leaves it as it is"), std::string::npos)
        << toldOf("chat-1.json");
    const size_t heard = told.size();
    ChatSessionStore::loadIndex();
    EXPECT_EQ(told.size(), heard) << "told once";
}

TEST_F(ChatSessionStoreTest, AnIndexEntryNamesOnlyASessionFileInTheSessionsFolder) {
    // A workspace from somewhere else brings its own .dovra: the index names files that lie
    // outside the sessions folder.
    ::mkdir((workspace + "/.dovra").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    spit(workspace + "/outside.json", "{\"messages\":[{\"role\":\"user\",\"content\":\"not a session\"}]}");
    spit(dir + "/index.json", "{\"sessions\":[{\"id\":\"a\",\"file\":\"../../outside.json\"},"
                              "{\"id\":\"b\",\"file\":\"/" + workspace.substr(1) + "/outside.json\"}]}");
    Ref<ChatSessionStore::SessionList> sessions = ChatSessionStore::loadIndex();
    ASSERT_EQ(sessions->getSize(), 2);
    for (int32_t i = 0; i < sessions->getSize(); i++) {
        Ref<ChatSession> s = sessions->get(i);
        ChatSessionStore::loadMessages(s);
        EXPECT_EQ(s->messages->getSize(), 0) << i;
        s->messages->add(make<ChatMessage>(str("user"), str("mine")));
    }
    ChatSessionStore::save(sessions);
    EXPECT_EQ(slurp(workspace + "/outside.json"), "{\"messages\":[{\"role\":\"user\",\"content\":\"not a session\"}]}");
    EXPECT_EQ(stored(dir + "/a.json"), (std::vector<std::string>{"mine"}));
    EXPECT_EQ(stored(dir + "/b.json"), (std::vector<std::string>{"mine"}));

    // Nor files of the store's own that are no session file: the index, another session's part.
    // (The index keeps the entries of the sessions the saved list does not hold, a and b.)
    ChatSessionStore::save(list({session("Long", 60)}));
    std::string part = slurp(dir + "/long.p0001.json");
    std::string index = slurp(dir + "/index.json");
    spit(dir + "/index.json", index.substr(0, index.rfind(']')) +
                                  ",{\"id\":\"c\",\"file\":\"index.json\"},{\"id\":\"d\",\"file\":\"long.p0001.json\"}]}");
    Ref<ChatSessionStore::SessionList> odd = ChatSessionStore::loadIndex();
    ASSERT_EQ(odd->getSize(), 5);
    EXPECT_EQ(text(odd->get(1)->file), "a.json");
    for (int32_t i = 3; i < 5; i++) {
        ChatSessionStore::loadMessages(odd->get(i));
        EXPECT_EQ(odd->get(i)->messages->getSize(), 0) << i;
        odd->get(i)->messages->add(make<ChatMessage>(str("user"), str("mine")));
    }
    ChatSessionStore::save(odd);
    EXPECT_EQ(slurp(dir + "/long.p0001.json"), part);
    Ref<ChatSessionStore::SessionList> back = ChatSessionStore::loadIndex();
    ASSERT_EQ(back->getSize(), 5);
    ChatSessionStore::loadMessages(back->get(0));
    while (ChatSessionStore::loadOlderPart(back->get(0))) {
    }
    EXPECT_EQ(contents(back->get(0)), range(0, 60));
    for (int32_t i = 1; i < 5; i++) {
        ChatSessionStore::loadMessages(back->get(i));
        EXPECT_EQ(contents(back->get(i)), (std::vector<std::string>{"mine"})) << i;
    }
}

TEST_F(ChatSessionStoreTest, TheOldSingleFileIsConvertedOnceAndKept) {
    ::mkdir((workspace + "/.dovra").c_str(), 0755);
    std::string messages;
    for (int i = 0; i < 45; i++) messages += std::string(i ? "," : "") + "{\"role\":\"user\",\"content\":\"m" + std::to_string(i) + "\"}";
    std::string legacy = "{\"sessions\":[{\"id\":\"Old\",\"name\":\"Old one\",\"messages\":[" + messages + "]},{\"id\":\"Two\"}]}";
    spit(workspace + "/.dovra/ai-sessions.json", legacy);
    Ref<ChatSessionStore::SessionList> sessions = ChatSessionStore::loadIndex();
    ASSERT_EQ(sessions->getSize(), 2);
    EXPECT_EQ(text(sessions->get(0)->name), "Old one");
    EXPECT_EQ(stored(dir + "/old.p0001.json"), range(0, 20));
    EXPECT_EQ(stored(dir + "/old.json"), range(20, 45));
    EXPECT_TRUE(exists(dir + "/two.json"));
    EXPECT_EQ(slurp(workspace + "/.dovra/ai-sessions.json"), legacy);
    // With the index in place the old file is never read again.
    spit(workspace + "/.dovra/ai-sessions.json", "{\"sessions\":[{\"id\":\"Third\"}]}");
    EXPECT_EQ(ChatSessionStore::loadIndex()->getSize(), 2);
}

// Every file of the store lies beneath the workspace: a ".dovra", a sessions folder or an index
// that is a link leading out of it is neither read nor written through (the save raises, and the
// chat logs why); a link that stays inside the workspace is followed.
TEST_F(ChatSessionStoreTest, ALinkLeadingOutOfTheWorkspaceIsNeitherReadNorWritten) {
    const std::string outside = scratch.path() + "/site";
    struct Shape {
        const char* name;
        std::string linkAt, target;
    } shapes[] = {
        {".dovra linked to a folder outside", workspace + "/.dovra", outside},
        {".dovra/ai-sessions linked to a folder outside", dir, outside},
        {"the index linked to a file outside", dir + "/index.json", outside + "/index.json"},
    };
    for (const Shape& shape : shapes) {
        std::string cleanup = "rm -rf '" + workspace + "/.dovra' '" + outside + "'";
        ASSERT_EQ(std::system(cleanup.c_str()), 0);
        ::mkdir(outside.c_str(), 0755);
        spit(outside + "/index.json", "{\"sessions\":[{\"id\":\"theirs\",\"file\":\"theirs.json\"}]}");
        spit(outside + "/theirs.json", "{\"messages\":[{\"role\":\"user\",\"content\":\"their page\"}]}");
        if (shape.linkAt != workspace + "/.dovra") ::mkdir((workspace + "/.dovra").c_str(), 0755);
        if (shape.linkAt == dir + "/index.json") ::mkdir(dir.c_str(), 0755);
        ASSERT_EQ(::symlink(shape.target.c_str(), shape.linkAt.c_str()), 0) << shape.name;

        EXPECT_EQ(ChatSessionStore::loadIndex()->getSize(), 0) << shape.name;
        try {
            ChatSessionStore::save(list({session("mine", 2)}));
            ADD_FAILURE() << shape.name << ": the save went through";
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            EXPECT_NE(text(e.message()).find("leads outside " + workspace), std::string::npos) << text(e.message());
        }
        std::vector<std::string> names;
        if (DIR* d = ::opendir(outside.c_str())) {
            while (dirent* entry = ::readdir(d))
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"index.json", "theirs.json"})) << shape.name;
        EXPECT_EQ(slurp(outside + "/index.json"), "{\"sessions\":[{\"id\":\"theirs\",\"file\":\"theirs.json\"}]}")
            << shape.name;
    }
    // A ".dovra" linked to a folder inside the workspace is the workspace's own.
    ASSERT_EQ(std::system(("rm -rf '" + workspace + "/.dovra' && mkdir '" + workspace + "/kept'").c_str()), 0);
    ASSERT_EQ(::symlink((workspace + "/kept").c_str(), (workspace + "/.dovra").c_str()), 0);
    ChatSessionStore::save(list({session("mine", 2)}));
    EXPECT_EQ(stored(workspace + "/kept/ai-sessions/mine.json"), range(0, 2));
    EXPECT_EQ(ChatSessionStore::loadIndex()->getSize(), 1);
}

// The panel's saves: each call returns once the session is copied, while the writer is still
// busy; a burst of them, rolls into parts among them, is written in the order asked, each heard
// of on the main thread in that order, and what is on disk is what the last call copied.
TEST_F(ChatSessionStoreTest, SavesHandedToTheWriterAreWrittenInOrder) {
    std::atomic<bool> held{true};
    struct Release {
        std::atomic<bool>& held;
        ~Release() { held = false; }
    } release{held};
    Vx::Threading::TaskScheduler::schedule(ChatSessionStore::writerThread, [&held] {
        while (held) Vx::Threading::Thread::sleep(2);
    });
    Ref<ChatSession> s = session("Chat 1", 30);
    Ref<ChatSessionStore::SessionList> sessions = list({s});
    std::vector<int> heard;
    std::vector<int> asked;
    for (int n = 30; n < 70; n++) {
        s->messages->add(make<ChatMessage>(str("user"), str("m" + std::to_string(n))));
        s->name = str("Chat 1 (" + std::to_string(n) + ")");
        auto done = [&heard, n](const Ref<String>& failure) { heard.push_back(failure ? -n : n); };
        if (n % 10 == 5) ChatSessionStore::saveSessionLater(s, done);
        else ChatSessionStore::saveLater(sessions, done);
        asked.push_back(n);
    }
    EXPECT_FALSE(exists(dir + "/index.json")) << "a save was written by the call";
    // Changed after the last save: not written.
    s->messages->get(1)->content = str("changed");
    s->messages->add(make<ChatMessage>(str("user"), str("not saved")));
    held = false;
    ASSERT_TRUE(ChatSessionStore::waitForWrites(20000));
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_EQ(heard, asked);

    Ref<ChatSession> back = ChatSessionStore::loadIndex()->get(0);
    ChatSessionStore::loadMessages(back);
    while (ChatSessionStore::loadOlderPart(back)) {
    }
    EXPECT_EQ(contents(back), range(0, 70));
    EXPECT_EQ(text(back->name), "Chat 1 (69)");
    EXPECT_EQ(back->partCount, 2);

    // A save that failed is written whole by the next one, whether the session changed or not.
    const std::string elsewhere = workspace + "/.dovra/elsewhere";
    ASSERT_EQ(::symlink(scratch.path().c_str(), elsewhere.c_str()), 0);
    Ref<ChatSession> lost = session("Lost", 2);
    lost->folder = str(elsewhere);
    std::vector<std::string> outcomes;
    auto note = [&outcomes](const Ref<String>& failure) { outcomes.push_back(failure ? "failed" : "written"); };
    ChatSessionStore::saveSessionLater(lost, note);
    ASSERT_TRUE(ChatSessionStore::waitForWrites(20000));
    Vx::Threading::TaskScheduler::handleMainTasks();
    ASSERT_EQ(::unlink(elsewhere.c_str()), 0);
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    ChatSessionStore::saveSessionLater(lost, note);
    ASSERT_TRUE(ChatSessionStore::waitForWrites(20000));
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_EQ(outcomes, (std::vector<std::string>{"failed", "written"}));
    EXPECT_EQ(stored(elsewhere + "/lost.json"), range(0, 2));
}

TEST_F(ChatSessionStoreTest, NoWorkspaceWritesNothing) {
    RiDir::Settings::current = make<RiDir::Settings>(String::empty());
    EXPECT_EQ(text(ChatSessionStore::dovraDir()), "");
    ChatSessionStore::save(list({session("x", 2)}));
    EXPECT_EQ(ChatSessionStore::loadIndex()->getSize(), 0);
    EXPECT_FALSE(exists(workspace + "/.dovra"));
}

// A save that rolls two parts out is killed at each of its syncs and renames, from a saved
// session and from an empty folder (the first save of a workspace): what comes back is the whole
// old conversation (none, at first) or the whole new one, each message once, and the save after
// it leaves no file that nothing reads.
TEST_F(ChatSessionStoreTest, AKilledRollLeavesTheOldOrTheNewConversation) {
    auto fill = [](const Ref<ChatSession>& s, int from, int to) {
        for (int i = from; i < to; i++) s->messages->add(make<ChatMessage>(str("user"), str("m" + std::to_string(i))));
    };
    auto names = [&] {
        std::vector<std::string> found;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string name = e->d_name; name != "." && name != "..") found.push_back(name);
            closedir(d);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    // The stored conversation, or null when none is listed.
    auto loadAll = []() -> Ref<ChatSession> {
        Ref<ChatSessionStore::SessionList> sessions = ChatSessionStore::loadIndex();
        if (sessions->getSize() == 0) return nullptr;
        Ref<ChatSession> back = sessions->get(0);
        ChatSessionStore::loadMessages(back);
        while (ChatSessionStore::loadOlderPart(back)) {
        }
        return back;
    };
    auto fresh = [&](int count) {
        auto made = make<ChatSession>(str("Chat 1"), str("Chat 1"), str("openai"), str("gpt-4o"));
        fill(made, 0, count);
        return made;
    };
    for (int oldCount : {39, 0}) {
        SCOPED_TRACE(oldCount ? "from a saved session" : "from an empty folder");
        int kills = VxTest::killAtEverySaveStep(
            [&] {
                Vx::IO::File(str(workspace + "/.dovra")).deleteRecursive();
                if (oldCount) ChatSessionStore::save(list({fresh(oldCount)}));
            },
            [&] {
                Ref<ChatSession> s = oldCount ? loadAll() : fresh(0);
                if (oldCount) ChatSessionStore::loadMessages(s);
                fill(s, oldCount, 60);
                ChatSessionStore::save(list({s}));
            },
            [&](int step) {
                SCOPED_TRACE(testing::Message() << "killed at step " << step);
                Ref<ChatSession> back = loadAll();
                std::vector<std::string> got = back ? contents(back) : std::vector<std::string>{};
                EXPECT_TRUE(got == range(0, oldCount) || got == range(0, 60)) << got.size() << " messages";
                if (step == 0) {
                    EXPECT_EQ(got, range(0, 60));
                }
                // Where nothing came back, the user's next chat is made anew under the same id.
                if (!back) back = fresh(60);
                ChatSessionStore::save(list({back}));
                std::vector<std::string> expected = {"chat-1.json", "index.json"};
                if (back->messages->getSize() == 60)
                    expected = {"chat-1.json", "chat-1.p0001.json", "chat-1.p0002.json", "index.json"};
                EXPECT_EQ(names(), expected);
                Ref<ChatSession> again = loadAll();
                ASSERT_TRUE(again);
                EXPECT_EQ(contents(again), contents(back));
            });
        EXPECT_GE(kills, 12) << "two parts, the session file and the index, four steps each";
    }
}

// A long chat that the other IDE saved after this one read its newest messages only: this
// window's own file holds the whole conversation, the older parts it had not shown included.
TEST_F(ChatSessionStoreTest, AChatThatMovesToAFileOfItsOwnTakesItsOlderPartsAlong) {
    ChatSessionStore::save(list({session("Long", 65)}));
    Ref<ChatSession> held = ChatSessionStore::loadIndex()->get(0);
    ChatSessionStore::loadMessages(held);
    ASSERT_TRUE(ChatSessionStore::hasOlderParts(held));
    ASSERT_TRUE(VxTest::otherIde(workspace, "chat", "long.json", "from the other IDE", "Other"));
    held->messages->add(make<ChatMessage>(str("user"), str("from this IDE")));
    EXPECT_THROW(ChatSessionStore::save(list({held})), Vx::Raised<Vx::Lang::Exception>);
    ASSERT_EQ(text(held->file), "long-2.json");
    std::vector<std::string> ours = range(0, 65), theirs = range(0, 65);
    ours.push_back("from this IDE");
    theirs.push_back("from the other IDE");
    auto whole = [&](const std::string& file) {
        Ref<ChatSessionStore::SessionList> all = ChatSessionStore::loadIndex();
        for (int32_t i = 0; i < all->getSize(); i++) {
            if (text(all->get(i)->file) != file) continue;
            ChatSessionStore::loadMessages(all->get(i));
            while (ChatSessionStore::loadOlderPart(all->get(i))) {
            }
            return contents(all->get(i));
        }
        return std::vector<std::string>{"no session in " + file};
    };
    EXPECT_EQ(whole("long-2.json"), ours);
    EXPECT_EQ(whole("long.json"), theirs);
}

// Another program leaves a long chat's file unreadable after this IDE read its newest messages
// (damaged, empty, a pipe in its place): the chat is not read again over what this window holds;
// it takes in the older parts it had not shown, and its own file holds all of it, while the
// other program's file and the parts stay as they are.
TEST_F(ChatSessionStoreTest, AChatFileAnotherProgramSpoiledIsNotReadOverTheConversation) {
    struct Spoil {
        const char* what;
        std::function<void(const std::string&)> make;
    } spoils[] = {
        {"damaged", [](const std::string& file) { spit(file, "<<<<<<< HEAD\n{}\n"); }},
        {"empty", [](const std::string& file) { spit(file, ""); }},
        {"a pipe", [](const std::string& file) { ASSERT_EQ(::unlink(file.c_str()), 0); ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
    };
    for (const Spoil& spoil : spoils) {
        SCOPED_TRACE(spoil.what);
        ASSERT_EQ(std::system(("rm -rf '" + workspace + "/.dovra'").c_str()), 0);
        ChatSessionStore::save(list({session("Long", 65)}));
        Ref<ChatSessionStore::SessionList> mine = ChatSessionStore::loadIndex();
        Ref<ChatSession> held = mine->get(0);
        ChatSessionStore::loadMessages(held);
        ASSERT_EQ(contents(held), range(40, 65));
        const std::string part = slurp(dir + "/long.p0001.json");
        spoil.make(dir + "/long.json");

        EXPECT_TRUE(ChatSessionStore::readAgainIfSavedElsewhere(held)) << "the older parts came in";
        EXPECT_EQ(contents(held), range(0, 65));
        held->messages->add(make<ChatMessage>(str("user"), str("after")));
        ChatSessionStore::save(mine);
        EXPECT_EQ(text(held->file), "long-2.json");
        std::vector<std::string> all = range(0, 65);
        all.push_back("after");
        Ref<ChatSession> back = ChatSessionStore::loadIndex()->get(0);
        EXPECT_EQ(text(back->file), "long-2.json");
        ChatSessionStore::loadMessages(back);
        while (ChatSessionStore::loadOlderPart(back)) {
        }
        EXPECT_EQ(contents(back), all);
        EXPECT_EQ(slurp(dir + "/long.p0001.json"), part);
        struct stat st {};
        ASSERT_EQ(::lstat((dir + "/long.json").c_str(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode), std::string(spoil.what) == "a pipe");
    }
}

// A file split by a save cut short before the session file had a part count: its first 40
// messages are also in the two parts. It is read once, in order, and the next save mends it.
TEST_F(ChatSessionStoreTest, ASplitFileIsReadOnceWithoutTheDuplicates) {
    auto messages = [](int from, int to) {
        std::string out;
        for (int i = from; i < to; i++)
            out += std::string(i > from ? "," : "") + "{\"role\":\"user\",\"content\":\"m" + std::to_string(i) + "\"}";
        return "{\"messages\":[" + out + "]}";
    };
    ChatSessionStore::save(list({session("Chat 1", 2)}));
    spit(dir + "/chat-1.json", "{\"id\":\"Chat 1\"," + messages(0, 45).substr(1));
    spit(dir + "/chat-1.p0001.json", messages(0, 20));
    spit(dir + "/chat-1.p0002.json", messages(20, 40));
    Ref<ChatSession> back = ChatSessionStore::loadIndex()->get(0);
    ChatSessionStore::loadMessages(back);
    EXPECT_EQ(back->partCount, 0);
    EXPECT_FALSE(ChatSessionStore::loadOlderPart(back));
    EXPECT_EQ(contents(back), range(0, 45));
    ChatSessionStore::save(list({back}));
    EXPECT_EQ(stored(dir + "/chat-1.p0001.json"), range(0, 20));
    EXPECT_FALSE(exists(dir + "/chat-1.p0002.json"));
    EXPECT_EQ(stored(dir + "/chat-1.json"), range(20, 45));

    // With only the second part repeating the file's head, the first part comes before it.
    spit(dir + "/chat-1.json", "{\"id\":\"Chat 1\"," + messages(20, 45).substr(1));
    spit(dir + "/chat-1.p0002.json", messages(20, 40));
    Ref<ChatSession> again = ChatSessionStore::loadIndex()->get(0);
    ChatSessionStore::loadMessages(again);
    while (ChatSessionStore::loadOlderPart(again)) {
    }
    EXPECT_EQ(contents(again), range(0, 45));
}

// Two IDEs on one workspace, as a user with two windows has them: each lists what the other
// stored, neither index drops the other's sessions, and a chat the other IDE saved after this
// one read it is left as the other saved it, with the reason, while this window's conversation
// goes on in a file of its own, its later messages too.
TEST_F(ChatSessionStoreTest, TwoIdesOnOneWorkspaceLoseNoSessionAndNoMessage) {
    ChatSessionStore::save(list({session("Chat 1", 3)}));
    Ref<ChatSessionStore::SessionList> mine = ChatSessionStore::loadIndex();
    ASSERT_EQ(mine->getSize(), 1);
    Ref<ChatSession> held = mine->get(0);
    ChatSessionStore::loadMessages(held);
    // The other IDE adds to the chat and stores a session of its own; then one more, killed
    // before its index was written.
    ASSERT_TRUE(VxTest::otherIde(workspace, "chat", "chat-1.json", "from the other IDE", "Other"));
    ASSERT_TRUE(VxTest::otherIde(workspace, "unlisted", "", "lost its index", "Stray"));
    auto namesOf = [](const Ref<ChatSessionStore::SessionList>& sessions) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < sessions->getSize(); i++) names.push_back(text(sessions->get(i)->name));
        return names;
    };
    EXPECT_EQ(namesOf(ChatSessionStore::loadIndex()), (std::vector<std::string>{"Chat 1", "Other", "Stray"}));

    held->messages->add(make<ChatMessage>(str("user"), str("from this IDE")));
    mine->add(session("Mine", 2));
    std::string failure;
    try {
        ChatSessionStore::save(mine);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        failure = text(e.message());
    }
    EXPECT_EQ(failure, "another Dovra saved the chat \"Chat 1\" after this window read it, so this window leaves that "
                       "file as the other saved it and keeps its own conversation in a chat of its own beside it");
    std::vector<std::string> theirs = {"m0", "m1", "m2", "from the other IDE"};
    EXPECT_EQ(stored(dir + "/chat-1.json"), theirs);
    EXPECT_EQ(text(held->file), "chat-1-2.json");
    EXPECT_EQ(stored(dir + "/chat-1-2.json"), (std::vector<std::string>{"m0", "m1", "m2", "from this IDE"}));
    EXPECT_EQ(stored(dir + "/mine.json"), range(0, 2));
    std::string index = slurp(dir + "/index.json");
    for (const char* file : {"chat-1.json", "chat-1-2.json", "mine.json", "other.json"})
        EXPECT_NE(index.find(std::string("\"file\": \"") + file + "\""), std::string::npos) << file << " in " << index;
    // Later saves go to this window's file and leave the other's alone.
    held->messages->add(make<ChatMessage>(str("user"), str("and more")));
    EXPECT_NO_THROW(ChatSessionStore::save(mine));
    EXPECT_EQ(stored(dir + "/chat-1.json"), theirs);
    EXPECT_EQ(stored(dir + "/chat-1-2.json"), (std::vector<std::string>{"m0", "m1", "m2", "from this IDE", "and more"}));

    Ref<ChatSessionStore::SessionList> all = ChatSessionStore::loadIndex();
    EXPECT_EQ(namesOf(all), (std::vector<std::string>{"Chat 1", "Mine", "Chat 1", "Other", "Stray"}));
    for (int32_t i = 0; i < all->getSize(); i++) ChatSessionStore::loadMessages(all->get(i));
    EXPECT_EQ(contents(all->get(0)), (std::vector<std::string>{"m0", "m1", "m2", "from this IDE", "and more"}));
    EXPECT_EQ(contents(all->get(2)), theirs);
    EXPECT_EQ(contents(all->get(3)), (std::vector<std::string>{"from the other IDE"}));
    EXPECT_EQ(contents(all->get(4)), (std::vector<std::string>{"lost its index"}));

    // A file removed meanwhile holds nothing to lose: the next save makes it again.
    ASSERT_EQ(::unlink((dir + "/mine.json").c_str()), 0);
    mine->get(1)->messages->add(make<ChatMessage>(str("user"), str("again")));
    ChatSessionStore::save(mine);
    EXPECT_EQ(stored(dir + "/mine.json"), (std::vector<std::string>{"m0", "m1", "again"}));
}

// A new session is named when its save is asked for and written by the writer later; when the
// other IDE stores a session under that name in between, the file stays the other's and the
// next save writes this one under a name of its own.
TEST_F(ChatSessionStoreTest, ANewSessionWhoseNameTheOtherIdeTookGetsAnotherOne) {
    std::atomic<bool> held{true};
    struct Release {
        std::atomic<bool>& held;
        ~Release() { held = false; }
    } release{held};
    Vx::Threading::TaskScheduler::schedule(ChatSessionStore::writerThread, [&held] {
        while (held) Vx::Threading::Thread::sleep(2);
    });
    Ref<ChatSession> shared = session("Shared", 2);
    Ref<ChatSessionStore::SessionList> sessions = list({shared});
    std::vector<std::string> heard;
    auto done = [&heard](const Ref<String>& failure) { heard.push_back(failure ? text(failure) : "written"); };
    ChatSessionStore::saveLater(sessions, done);
    EXPECT_EQ(text(shared->file), "shared.json");
    ASSERT_TRUE(VxTest::otherIde(workspace, "unlisted", "", "the other's", "Shared"));
    held = false;
    ASSERT_TRUE(ChatSessionStore::waitForWrites(20000));
    Vx::Threading::TaskScheduler::handleMainTasks();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].find("shared.json: another Dovra saved a chat under that name meanwhile"), std::string::npos) << heard[0];
    EXPECT_EQ(stored(dir + "/shared.json"), (std::vector<std::string>{"the other's"}));
    EXPECT_TRUE(ChatSessionStore::hasUnwritten(sessions));

    ChatSessionStore::saveLater(sessions, done);
    ASSERT_TRUE(ChatSessionStore::waitForWrites(20000));
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_EQ(heard, (std::vector<std::string>{heard[0], "written"}));
    EXPECT_FALSE(ChatSessionStore::hasUnwritten(sessions));
    EXPECT_EQ(text(shared->file), "shared-2.json");
    EXPECT_EQ(stored(dir + "/shared-2.json"), range(0, 2));
    EXPECT_EQ(stored(dir + "/shared.json"), (std::vector<std::string>{"the other's"}));
    EXPECT_EQ(ChatSessionStore::loadIndex()->getSize(), 2);
}

}  // namespace StoreTest
