// list, type, write and edit as the agent calls them, on a real workspace folder, with the open
// editor buffers and the cache behind them.
#include <unistd.h>

#include "tests/ide/agent/AgentToolsFixture.h"

namespace AgentTest {
namespace {

using FileTools = AgentToolsFixture;

TEST_F(FileTools, ListNamesTheWorkingFolderAndCapsAt200Entries) {
    for (const char* args : {"", "{}", R"({"path":""})"}) {
        Answer answer = call("list", args);
        ASSERT_TRUE(answer.ok()) << args << answer.text;
        EXPECT_EQ(answer.field("path"), ws) << args;
    }
    fs::create_directories(ws + "/many");
    for (int i = 0; i < 200; i++) spit(ws + "/many/f" + std::to_string(i), "abc");
    Answer full = call("list", R"({"path":"many"})");
    EXPECT_EQ(full.result()->getArray(str("entries"))->size(), 200);
    EXPECT_FALSE(full.result()->has(str("truncated")));
    EXPECT_EQ(full.result()->getArray(str("entries"))->getJsonObject(0)->getLong(str("size")), 3);
    spit(ws + "/many/one-more", "");
    Answer capped = call("list", R"({"path":"many"})");
    EXPECT_EQ(capped.result()->getArray(str("entries"))->size(), 200);
    EXPECT_TRUE(capped.result()->getBool(str("truncated")));

    struct Case {
        const char* args;
        const char* code;
        std::string error;
    } failures[] = {
        {R"({"path":"many/f1"})", "not_a_directory", "path is not a directory: " + ws + "/many/f1"},
        {R"({"path":"nothing"})", "not_found", "path does not exist: " + ws + "/nothing"},
        {R"({"path":7})", "bad_args", "invalid arguments JSON: JsonValue is not a string"},
    };
    for (const Case& c : failures) {
        Answer answer = call("list", c.args);
        EXPECT_EQ(answer.code(), c.code) << c.args;
        EXPECT_EQ(answer.error(), c.error) << c.args;
    }
}

TEST_F(FileTools, TypeReadsOpenBuffersFirstThenTheCacheWhileTheFileIsUnchanged) {
    spit(ws + "/a.c", "int a;\n");
    EXPECT_EQ(call("type", R"({"path":"a.c"})").text, R"({"ok":true,"result":"int a;\n"})");
    // Same size and second: the stored text answers without a read.
    spit(ws + "/a.c", "int b;\n");
    fs::last_write_time(ws + "/a.c", fs::last_write_time(ws + "/a.c"));
    executor->cache->get(str(ws + "/a.c"))->content = str("from the cache");
    executor->cache->get(str(ws + "/a.c"))->lastModified = Vx::IO::File(str(ws + "/a.c")).getLastModified();
    EXPECT_EQ(call("type", R"({"path":"a.c"})").resultText(), "from the cache");
    spit(ws + "/a.c", "int longer;\n");
    EXPECT_EQ(call("type", R"({"path":"a.c"})").resultText(), "int longer;\n");

    executor->editorSnapshot = Vx::make<RiDir::IdeToolExecutor::TextMap>();
    executor->editorSnapshot->set(str(ws + "/a.c"), str("unsaved text"));
    executor->editorSnapshot->set(str(ws + "/gone.c"), str("deleted on disk"));
    EXPECT_EQ(call("type", R"({"path":"a.c"})").resultText(), "unsaved text");
    EXPECT_EQ(call("type", R"({"path":"gone.c"})").resultText(), "deleted on disk");
    executor->editorSnapshot->set(str(ws + "/big.c"), str(std::string(65537, 'x')));
    EXPECT_EQ(call("type", R"({"path":"big.c"})").error(), "open buffer exceeds 64KB cap (65537 bytes)");
}

TEST_F(FileTools, TypeRefusalsCarryTheCacheCodes) {
    spit(ws + "/exact", std::string(65536, 'a'));
    spit(ws + "/over", std::string(65537, 'a'));
    fs::create_directories(ws + "/folder");
    EXPECT_EQ(call("type", R"({"path":"exact"})").resultText().size(), 65536u);
    struct Case {
        const char* args;
        const char* code;
        std::string error;
    } cases[] = {
        {R"({"path":"over"})", "too_big", "file exceeds 64KB cap (65537 bytes)"},
        {R"({"path":"folder"})", "is_directory", "path is a directory, not a file: " + ws + "/folder"},
        {R"({"path":"missing"})", "not_found", "file does not exist: " + ws + "/missing"},
        {"{}", "bad_args", "missing required 'path' argument"},
        {R"({"path":""})", "bad_args", "empty 'path' argument"},
        {"[1]", "bad_args", "invalid arguments JSON: JsonValue is not an object"},
    };
    for (const Case& c : cases) {
        Answer answer = call("type", c.args);
        EXPECT_EQ(answer.code(), c.code) << c.args;
        EXPECT_EQ(answer.error(), c.error) << c.args;
    }
}

TEST_F(FileTools, WriteCreatesOrReplacesAndRecordsThePendingWrite) {
    Answer created = call("write", R"({"path":"src.c","content":"abc"})");
    ASSERT_TRUE(created.ok()) << created.text;
    EXPECT_EQ(created.text, R"({"ok":true,"result":{"created":true,"bytesWritten":3,"path":")" + ws + R"(/src.c"}})");
    EXPECT_FALSE(call("write", R"({"path":"src.c","content":""})").result()->getBool(str("created")));
    EXPECT_EQ(slurp(ws + "/src.c"), "");
    EXPECT_EQ(executor->pendingEditorWrites->get(str(ws + "/src.c"))->toStdString(), "");
    fs::create_directories(ws + "/folder");
    EXPECT_EQ(call("write", R"({"path":"folder","content":"x"})").error(), ws + "/folder is a directory; refusing to overwrite");
    EXPECT_EQ(call("write", R"({"path":"no/such/dir/f","content":"x"})").code(), "io_error");
    EXPECT_EQ(call("write", R"({"path":"a"})").error(), "missing required 'content' argument");
}

TEST_F(FileTools, EditReplacesExactlyOneMatchAndShowsTheLinesAroundIt) {
    spit(ws + "/l.txt", "L1\nL2\nL3\nL4 old\nL5\nL6\nL7");
    executor->editorSnapshot = Vx::make<RiDir::IdeToolExecutor::TextMap>();
    Answer answer = call("edit", R"({"path":"l.txt","oldString":"old","newString":"new"})");
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(answer.field("snippet"), "L2\nL3\nL4 new\nL5\nL6\n");
    EXPECT_EQ(slurp(ws + "/l.txt"), "L1\nL2\nL3\nL4 new\nL5\nL6\nL7");
    EXPECT_EQ(call("edit", R"({"path":"l.txt","oldString":"L1","newString":"F1"})").field("snippet"), "F1\nL2\nL3\n");
    EXPECT_EQ(call("edit", R"({"path":"l.txt","oldString":"L7","newString":"E7"})").field("snippet"), "L5\nL6\nE7");
    Answer deleted = call("edit", R"({"path":"l.txt","oldString":"L4 ","newString":""})");
    EXPECT_EQ(deleted.result()->getInt(str("bytesAfter")), deleted.result()->getInt(str("bytesBefore")) - 3);
    // The next read comes from the cache and shows the new text.
    EXPECT_EQ(call("type", R"({"path":"l.txt"})").resultText(), "F1\nL2\nL3\nnew\nL5\nL6\nE7");

    spit(ws + "/twice", "aa aa aaa");
    struct Case {
        const char* args;
        const char* code;
        const char* error;
    } cases[] = {
        {R"({"path":"twice","oldString":"aa","newString":"b"})", "ambiguous",
         "oldString matches 3 places in the file -- add more surrounding context (more lines, or a unique identifier) so "
         "the match is unique"},
        {R"({"path":"twice","oldString":"zz","newString":"b"})", "no_match",
         "oldString not found in file -- content may have changed since you last read it, or your anchor doesn't match "
         "the file byte-for-byte (check whitespace)"},
        {R"({"path":"/outside/none","oldString":"x","newString":"x"})", "identical",
         "oldString equals newString -- nothing to change"},
        {R"({"path":"twice","oldString":"","newString":"b"})", "bad_args",
         "'oldString' must not be empty -- would match every byte position"},
        {R"({"path":"twice","oldString":"aa"})", "bad_args", "missing required 'newString' argument"},
    };
    for (const Case& c : cases) {
        Answer failed = call("edit", c.args);
        EXPECT_EQ(failed.code(), c.code) << c.args;
        EXPECT_EQ(failed.error(), c.error) << c.args;
    }
    EXPECT_EQ(slurp(ws + "/twice"), "aa aa aaa");
}

TEST_F(FileTools, EditOfAnOpenBufferWritesItsTextAndUpdatesTheRunsCopy) {
    spit(ws + "/open.c", "disk text\n");
    executor->editorSnapshot = Vx::make<RiDir::IdeToolExecutor::TextMap>();
    executor->editorSnapshot->set(str(ws + "/open.c"), str("buffer text with unsaved part\n"));
    ASSERT_TRUE(call("edit", R"({"path":"open.c","oldString":"buffer","newString":"edited"})").ok());
    EXPECT_EQ(slurp(ws + "/open.c"), "edited text with unsaved part\n");
    EXPECT_EQ(executor->editorSnapshot->get(str(ws + "/open.c"))->toStdString(), "edited text with unsaved part\n");
    EXPECT_EQ(executor->pendingEditorWrites->get(str(ws + "/open.c"))->toStdString(), "edited text with unsaved part\n");
    // A buffer whose file is gone on disk is not written back behind the user's back.
    executor->editorSnapshot->set(str(ws + "/gone.c"), str("only in the editor"));
    Answer gone = call("edit", R"({"path":"gone.c","oldString":"only","newString":"still"})");
    EXPECT_EQ(gone.error(), "could not remove original file " + ws + "/gone.c before swap");
    EXPECT_FALSE(fs::exists(ws + "/gone.c"));
}

TEST_F(FileTools, EditKeepsAFileThatIsNotUtf8ByteForByte) {
    // ISO-8859-1 bytes (e with acute accent, u with diaeresis) and CR LF line ends.
    spit(ws + "/latin1.c", "/* caf\xe9 */\r\nint m\xfcller;\r\n");
    Answer read = call("type", R"({"path":"latin1.c"})");
    EXPECT_EQ(read.resultText(), "/* caf\xc3\xa9 */\nint m\xc3\xbcller;\n");
    ASSERT_TRUE(call("edit", R"({"path":"latin1.c","oldString":"int","newString":"long"})").ok());
    EXPECT_EQ(slurp(ws + "/latin1.c"), "/* caf\xe9 */\r\nlong m\xfcller;\r\n");
    Answer refused = call("edit", R"({"path":"latin1.c","oldString":"long","newString":"\u20ac"})");
    EXPECT_EQ(refused.code(), "io_error") << refused.text;
    EXPECT_EQ(slurp(ws + "/latin1.c"), "/* caf\xe9 */\r\nlong m\xfcller;\r\n");
}

TEST_F(FileTools, UnknownToolsAndTheLogLinesFollowTheCallCaseExactly) {
    testing::internal::CaptureStdout();
    Answer answer = call("List", "{}");
    auto cut = Vx::make<RiDir::Modules::ChatGpt::ToolCall>(str("c"), str("type"), nullptr);
    executor->execute(cut);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer.text, R"({"code":"unknown_tool","ok":false,"error":"unknown tool: List"})");
    EXPECT_NE(out.find("[agent.tool] -> List args={}\n[agent.tool] <- List result={\"code\":\"unknown_tool\""), std::string::npos) << out;
    EXPECT_NE(out.find("[agent.tool] -> type args=<null>\n"), std::string::npos) << out;
    struct Case {
        std::string text;
        int max;
        std::string shortened;
    } cases[] = {
        {"abcdef", 3, "abc...(+3)"},
        {std::string(200, 'x'), 200, std::string(200, 'x')},
        {std::string(201, 'x'), 200, std::string(200, 'x') + "...(+1)"},
        // A character outside the basic plane is never cut in half.
        {"ab\xf0\x9f\x98\x80z", 3, "ab...(+3)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RiDir::IdeToolExecutor::truncate(str(c.text), c.max)->toStdString(), c.shortened) << c.text;
}

// A tool name and arguments as a hostile service sends them reach the console as visible
// escapes: a terminal that shows the log is never told to set its title, clear its screen or
// fill the clipboard.
TEST_F(FileTools, ControlBytesFromTheServiceNeverReachTheConsoleRaw) {
    testing::internal::CaptureStdout();
    Answer answer = call("evil\x1b]0;TITLE\x07\x1b[2J\xc2\x9b" "5m", "{\"x\":\"\x1b]52;c;cm0gLXJmIH4K\x07\"}\n[agent.tool] forged");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer.code(), "unknown_tool");
    for (const char* raw : {"\x1b", "\x07", "\xc2\x9b", "\n[agent.tool] forged"})
        EXPECT_EQ(out.find(raw), std::string::npos) << out;
    EXPECT_NE(out.find("[agent.tool] -> evil\\x1b]0;TITLE\\x07\\x1b[2J\\u009b5m args={\"x\":\"\\x1b]52;c;cm0gLXJmIH4K\\x07\"}"
                       "\\n[agent.tool] forged\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[agent.tool] <- evil\\x1b]0;TITLE\\x07\\x1b[2J\\u009b5m result="), std::string::npos) << out;
}

TEST(ToolPaths, PathOperationsFollowTheirRules) {
    using E = RiDir::IdeToolExecutor;
    struct Case {
        const char *path, *parent, *base;
        bool absolute;
    } cases[] = {
        {"Work:file", "Work:", "Work:file", true}, {"/x", "/", "x", true}, {"a/b/c", "a/b", "c", false},
        {"file", "", "file", false},              {"a/b/", "a/b", "", false}, {"src/a:b.c", "src", "a:b.c", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(E::parentOf(str(c.path))->toStdString(), c.parent) << c.path;
        EXPECT_EQ(E::baseName(str(c.path))->toStdString(), c.base) << c.path;
        EXPECT_EQ(E::isAbsolute(str(c.path)), c.absolute) << c.path;
    }
    EXPECT_EQ(E::join(str("Work:"), str("x"))->toStdString(), "Work:x");
    EXPECT_EQ(E::join(str("/a/"), str("x"))->toStdString(), "/a/x");
    EXPECT_EQ(E::join(str("/a"), str("x"))->toStdString(), "/a/x");
    EXPECT_EQ(E::countOccurrences(str("aaa"), str("aa")), 1);
}

}  // namespace
}  // namespace AgentTest
