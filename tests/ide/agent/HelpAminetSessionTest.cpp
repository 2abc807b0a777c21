// ostrel_help over a help folder, the Aminet tools through a fake arcfind, and new_session.
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/FakeArcfind.h"

namespace AgentTest {
namespace {

using HelpTool = AgentToolsFixture;

TEST_F(HelpTool, TopicsAreListedAndReadByTheirExactId) {
    EXPECT_EQ(call("ostrel_help", "").error(), "help topics not found (help/topics.json)");
    fs::create_directories(root + "/help");
    spit(root + "/help/topics.json", R"({"topics":[
        {"id":"editor","title":"Editor and Tabs","summary":"tabs","file":"editor.md"},
        "not an object",
        {"id":"editor","title":"Second","file":"second.md"},
        {"id":"empty","title":5,"file":"empty.md"},
        {"id":"nofile","title":"No file"}]})");
    spit(root + "/help/editor.md", "# Editor\n");
    spit(root + "/help/empty.md", "");
    for (const char* args : {"", "{}", "{not json", R"({"topic":3})"}) {
        Answer list = call("ostrel_help", args);
        ASSERT_TRUE(list.ok()) << args << list.text;
        EXPECT_EQ(list.result()->getArray(str("topics"))->size(), 4) << args;
    }
    EXPECT_EQ(call("ostrel_help", "").result()->getArray(str("topics"))->getJsonObject(2)->getString(str("title"))->toStdString(), "");
    Answer editor = call("ostrel_help", R"({"topic":"editor"})");
    EXPECT_EQ(editor.field("title"), "Editor and Tabs");
    EXPECT_EQ(editor.field("markdown"), "# Editor\n");
    EXPECT_EQ(call("ostrel_help", R"({"topic":"empty"})").field("markdown"), "");
    struct Case {
        const char *args, *error, *code;
    } cases[] = {
        {R"({"topic":"Editor"})", "no help topic with id 'Editor' (call with no arguments to list them)", "not_found"},
        {R"({"topic":"nofile"})", "topic 'nofile' declares no file", "io_error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call("ostrel_help", c.args).error(), c.error) << c.args;
        EXPECT_EQ(call("ostrel_help", c.args).code(), c.code) << c.args;
    }
    spit(root + "/help/topics.json", "[]");
    EXPECT_EQ(call("ostrel_help", "").error(), "help topics parse failed: JsonValue is not an object");
    spit(root + "/help/topics.json", "{}");
    EXPECT_EQ(call("ostrel_help", "").error(), "help topics file has no topics array");
}

TEST_F(HelpTool, EveryShippedTopicReads) {
    fs::copy(std::string(VX_SOURCE_DIR) + "/ide/data/help", root + "/help", fs::copy_options::recursive);
    Answer list = call("ostrel_help", "");
    ASSERT_TRUE(list.ok()) << list.text;
    Ref<Vx::Json::JsonArray> topics = list.result()->getArray(str("topics"));
    EXPECT_GE(topics->size(), 1);
    for (int32_t i = 0; i < topics->size(); i++) {
        std::string id = topics->getJsonObject(i)->getString(str("id"))->toStdString();
        Answer topic = call("ostrel_help", "{\"topic\":" + jsonText(id) + "}");
        ASSERT_TRUE(topic.ok()) << id << topic.text;
        EXPECT_EQ(topic.field("markdown").substr(0, 2), "# ") << id;
    }
}

// The words of each run of the fake tool, as its log holds them.
std::vector<std::vector<std::string>> runsOf(const std::string& log) {
    std::vector<std::vector<std::string>> runs(1);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line == "--") runs.emplace_back();
        else runs.back().push_back(line);
    }
    runs.pop_back();
    return runs;
}

// The Aminet tools are offered on the Amiga family only; on this host their handlers are called
// as execute calls them there.
class AminetTools : public AgentToolsFixture {
protected:
    Answer call(const std::string& name, const std::string& args) {
        Answer answer;
        if (name == "aminet_search") answer.text = std::string(executor->runAminetSearch(str(args))->view());
        else if (name == "aminet_recent") answer.text = std::string(executor->runAminetRecent()->view());
        else answer.text = std::string(executor->runAminetDownload(str(args))->view());
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(str(answer.text)));
        answer.json = parser.parse()->asObject();
        return answer;
    }
    VxTest::FakeArcfind arcfind;
    const std::string page = R"({"ok":true,"page":2,"totalPages":9,"totalCount":85,"files":[{"name":"foo.lha","path":"mus/play",)"
                             R"("size":"120K","description":"a player","version":"1.2","date":"2024-01-01","arch":"m68k-amigaos","downloads":7}]})";
};

// Where the tools are not offered, a call of one is an unknown tool and nothing runs arcfind
// (one planted where the IDE looks for it included).
TEST_F(AminetTools, OffThePlatformsThatOfferThemTheToolsAreUnknown) {
    arcfind.reply(page);
    for (const char* tool : {"aminet_search", "aminet_recent", "aminet_download"}) {
        Answer answer = callTool(executor, tool, R"({"query":"zz","path":"util/x.lha"})");
        EXPECT_EQ(answer.text, std::string(R"({"code":"unknown_tool","ok":false,"error":"unknown tool: )") + tool + "\"}");
    }
    EXPECT_EQ(arcfind.log(), "");
}

TEST_F(AminetTools, SearchPassesTheTermsAsOneArgumentAndReportsTheRepliesPage) {
    arcfind.reply(page);
    Answer found = call("aminet_search", R"({"query":"  mod \"player\" $HOME `id` ","page":0})");
    ASSERT_TRUE(found.ok()) << found.text;
    EXPECT_EQ(found.text,
              R"({"ok":true,"result":{"totalPages":9,"query":"mod \"player\" $HOME `id`","totalCount":85,"page":2,)"
              R"("files":[{"description":"a player","date":"2024-01-01","size":"120K","path":"mus/play","version":"1.2",)"
              R"("arch":"m68k-amigaos","name":"foo.lha"}]}})");
    call("aminet_search", R"({"query":"x","page":2})");
    call("aminet_search", R"({"query":"x","page":-3})");
    call("aminet_recent", "");
    EXPECT_EQ(arcfind.log(), "search\nmod \"player\" $HOME `id`\n1\n--json\n--\n"
                             "search\nx\n2\n--json\n--\n"
                             "search\nx\n1\n--json\n--\n"
                             "recent\n--json\n--\n");
    struct Case {
        const char* args;
        std::string reply;
        int status;
        std::string error;
    } cases[] = {
        {R"({"query":5})", page, 0, "missing required 'query' argument"},
        {R"({"query":"  "})", page, 0, "missing required 'query' argument"},
        {"{bad", page, 0, "could not parse arguments: "},
        {R"({"query":"x"})", R"({"ok":false,"error":"server down"})", 0, "aminet search failed: server down"},
        {R"({"query":"x"})", R"({"ok":false})", 0, "aminet search failed: arcfind failed"},
        {R"({"query":"x"})", page, 3, "aminet search failed: arcfind exited with code 3"},
        {R"({"query":"x"})", "", 0, "aminet search failed: arcfind produced no output"},
    };
    for (const Case& c : cases) {
        arcfind.reply(c.reply, c.status);
        Answer answer = call("aminet_search", c.args);
        EXPECT_EQ(answer.error().substr(0, c.error.size()), c.error) << c.args;
    }
}

TEST_F(AminetTools, DownloadWritesIntoTheDownloadFolderOrAConfinedDestination) {
    arcfind.reply(R"({"ok":true,"bytes":42})");
    Answer plain = call("aminet_download", R"({"path":" mus/play/foo.lha "})");
    ASSERT_TRUE(plain.ok()) << plain.text;
    EXPECT_EQ(plain.field("dest"), ws + "/foo.lha");
    EXPECT_EQ(plain.field("dir"), ws);
    EXPECT_EQ(plain.result()->getInt(str("bytes")), 42);
    EXPECT_EQ(slurp(ws + "/foo.lha"), "archive bytes");
    fs::create_directories(ws + "/incoming");
    arcfind.reply(R"({"ok":true})");
    Answer into = call("aminet_download", R"({"path":"mus/play/foo.lha","dest":"incoming"})");
    EXPECT_EQ(into.field("dest"), ws + "/incoming/foo.lha");
    EXPECT_EQ(into.result()->getInt(str("bytes")), 0);
    EXPECT_EQ(slurp(ws + "/incoming/foo.lha"), "archive bytes");
    // The tool wrote into a private folder of its own, which is gone.
    std::vector<std::vector<std::string>> runs = runsOf(arcfind.log());
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[1].size(), 4u);
    EXPECT_EQ(runs[1][1], "mus/play/foo.lha");
    const std::string& fetched = runs[1][2];
    EXPECT_NE(fetched.find("/ostrel-aminet-"), std::string::npos) << fetched;
    EXPECT_FALSE(fs::exists(fetched)) << fetched;
    EXPECT_FALSE(fs::exists(fs::path(fetched).parent_path())) << fetched;
}

// On the Amiga family, where the tools are offered: an Aminet path that names no file is refused
// before the tool runs, and the tool is only ever handed a fresh file of its own to write, never
// a folder or a file of the user's. The download folder outside the workspace keeps what the
// user has there (a free name is taken and the answer names it); in the workspace a download
// replaces as every write of a tool does.
TEST_F(AminetTools, ADownloadNeverReplacesTheUsersFileNorWritesIntoAFolder) {
    RiDir::CommandPath::forcedPlatform = str("amigaos4");
    const std::string downloads = root + "/Downloads";
    fs::create_directories(downloads);
    spit(downloads + "/notes.txt", "the user's notes");
    settings->aminetDownloadPath = str(downloads);
    arcfind.reply(R"({"ok":true,"bytes":13})");
    struct Case {
        const char* path;
        const char* dest;   // the file written, or "" for a refusal
        const char* error;
    } cases[] = {
        {"dev/misc/notes.txt", "Downloads/notes (1).txt", ""},
        {"dev/misc/notes.txt", "Downloads/notes (2).txt", ""},
        {"..", "", "the Aminet path names no file: .."},
        {"dev/misc/..", "", "the Aminet path names no file: dev/misc/.."},
        {"dev/misc/.", "", "the Aminet path names no file: dev/misc/."},
        {"dev/misc/", "", "the Aminet path names no file: dev/misc/"},
        {"--help", "", "an Aminet path does not begin with '-': --help"},
    };
    int runs = 0;
    for (const Case& c : cases) {
        Answer answer = callTool(executor, "aminet_download", std::string(R"({"path":)") + jsonText(c.path) + "}");
        if (*c.error) {
            EXPECT_EQ(answer.error(), c.error) << c.path;
            EXPECT_EQ(answer.code(), "bad_args") << c.path;
            continue;
        }
        runs++;
        ASSERT_TRUE(answer.ok()) << c.path << answer.text;
        EXPECT_EQ(answer.field("dest"), root + "/" + c.dest) << c.path;
        EXPECT_EQ(slurp(root + "/" + c.dest), "archive bytes") << c.path;
    }
    EXPECT_EQ(slurp(downloads + "/notes.txt"), "the user's notes");
    // Only the downloads ran the tool, each with a fresh file to write that is gone now.
    std::vector<std::string> targets;
    for (const std::vector<std::string>& run : runsOf(arcfind.log()))
        if (run.size() == 4 && run[0] == "download") targets.push_back(run[2]);
    ASSERT_EQ(targets.size(), static_cast<size_t>(runs)) << arcfind.log();
    for (const std::string& target : targets) {
        EXPECT_EQ(target.rfind("T:ostrel-aminet-", 0), 0u) << target;
        EXPECT_FALSE(fs::exists(target)) << target;
    }
    EXPECT_NE(targets.front(), targets.back());

    settings->aminetDownloadPath = String::empty();
    spit(ws + "/notes.txt", "old");
    Answer inside = callTool(executor, "aminet_download", R"({"path":"dev/misc/notes.txt"})");
    EXPECT_EQ(inside.field("dest"), ws + "/notes.txt");
    EXPECT_EQ(slurp(ws + "/notes.txt"), "archive bytes");
}

using SessionTools = AgentToolsFixture;

TEST_F(SessionTools, NewSessionNeedsAContextAndAPanelThatKeepsSessions) {
    struct Case {
        const char *args, *error, *code;
    } cases[] = {
        {R"({"context":"   "})", "missing required 'context' argument", "bad_args"},
        {R"({"name":"x"})", "missing required 'context' argument", "bad_args"},
        {"[]", "invalid arguments JSON: JsonValue is not an object", "bad_args"},
        {R"({"context":"  notes","name":5})", "no chat view is mounted", "io_error"},
    };
    for (const Case& c : cases) {
        Answer answer = call("new_session", c.args);
        EXPECT_EQ(answer.error(), c.error) << c.args;
        EXPECT_EQ(answer.code(), c.code) << c.args;
    }
    EXPECT_EQ(call("refresh_file_tree", "").error(), "no workspace is open");
}

}  // namespace
}  // namespace AgentTest
