// The arcfind bridge through the fake tool: the tool's path rule, the quoting of hostile
// values, the reply files in the private folder, the awaitable runs on the Aminet worker, the
// reply readers, the time limit and reply bound, and the capped log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "foundation/async/Awaitable.h"
#include "foundation/process/Process.h"
#include "ide/aminet/ArcfindBridge.h"
#include "ide/cli/CommandPath.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/aminet/FakeArcfindScript.h"

namespace BridgeTest {

namespace fs = std::filesystem;
using RiDir::ArcfindBridge;
using Vx::Ref;
using Vx::Lang::String;
using Words = VxTest::FakeArcfindScript::Words;

// Each test sets up the fake arcfind script, calls ArcfindBridge through its blocking or its
// awaitable entry points, and then looks at what the script recorded, what the bridge returned or
// raised, and what stayed on disk. Blocking failures are caught as text by failureOf, and
// awaitable ones pass through collect into a shared Outcome that the test thread waits for. The
// fixture changes state that belongs to the whole process, namely TMPDIR, the forced platform and
// the bridge's static limits, so it saves or resets these around each test. Files are often named
// without a folder, which works because the scratch folder is also the working folder.
VX_FILE_CLASS("AminetTest.ArcfindBridgeTest")

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

// The array gets its full size first, then the words go in by index in the order given, so the
// first word is the subcommand.
Ref<ArcfindBridge::Words> words(std::initializer_list<std::string> list) {
    auto out = Vx::make<ArcfindBridge::Words>(static_cast<uint32_t>(list.size()));
    uint32_t at = 0;
    for (const std::string& w : list) out->data()[at++] = str(w);
    return out;
}

// Binary mode keeps line ends as they were written. A file that can't be opened gives an empty
// string, so a missing file and an empty one look the same to the caller.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns a raised Vx exception into its message so that a test can compare it as text. The fixed
// "(no failure)" result lets a test also ask only whether something was raised. Exceptions of
// other kinds aren't caught and go on to the test framework.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return e.message()->toStdString();
    }
    return "(no failure)";
}

// What an awaitable run ended with, and on which thread it went on.
struct Outcome {
    // The worker writes the plain fields first and sets this flag last. They may be read from the
    // test thread only after it has been seen as true, since nothing else guards them.
    std::atomic<bool> done{false};
    std::string text;
    // Stays empty when the run succeeds, which is how tests check for success.
    std::string error;
    std::thread::id thread;
};

// Both parameters are taken by value because the coroutine goes on after its caller has returned.
// The copy of op matters most: when the lambda is itself a coroutine, it reads its captures from
// that object for as long as it runs.
template <class Op>
Vx::Async::Awaitable<void> collect(std::shared_ptr<Outcome> out, Op op) {
    VX_FRAME();
    try {
        Ref<String> text = VX_AWAIT(op());
        out->text = text->toStdString();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        out->error = e.message()->toStdString();
    }
    // Taken after the awaited operation, on success and failure alike, so it names the thread the
    // coroutine resumed on and not the one that started it.
    out->thread = std::this_thread::get_id();
    out->done = true;
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        // The reply folders go under a temporary folder of this test's own, where no other
        // test's can be counted with them.
        const char* tmp = std::getenv("TMPDIR");
        // An unset TMPDIR and an empty one are both kept as an empty string, and TearDown unsets
        // the variable for either.
        savedTmp = tmp ? tmp : "";
        replyBase = scratch.path() + "/tmp";
        fs::create_directory(replyBase);
        setenv("TMPDIR", replyBase.c_str(), 1);
        // Path rule and shell quoting depend on the platform, so it is pinned here and the
        // expected strings hold on any host. Tests that switch it needn't switch it back, as
        // TearDown clears it.
        RiDir::CommandPath::forcedPlatform = str("linux-x64");
        savedLimit = ArcfindBridge::timeLimitMillis;
        savedBound = ArcfindBridge::maxReplyBytes;
        savedCap = ArcfindBridge::logCapBytes;
    }
    void TearDown() override {
        if (savedTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTmp.c_str(), 1);
        RiDir::CommandPath::forcedPlatform = nullptr;
        ArcfindBridge::timeLimitMillis = savedLimit;
        ArcfindBridge::maxReplyBytes = savedBound;
        ArcfindBridge::logCapBytes = savedCap;
    }

    // Runs an awaitable text operation of a bridge to its end.
    template <class Op>
    std::shared_ptr<Outcome> await(Op op) {
        // The outcome is shared with the coroutine. If the wait gives up, the check fails but the
        // test goes on, and a late finish still writes into live memory.
        auto out = std::make_shared<Outcome>();
        collect(out, op).start();
        EXPECT_TRUE(VxTest::waitUntil([&] { return out->done.load(); }, 20000));
        return out;
    }
    std::shared_ptr<Outcome> awaitRun(std::initializer_list<std::string> args) {
        Ref<ArcfindBridge> bridge = Vx::make<ArcfindBridge>();
        Ref<ArcfindBridge::Words> list = words(args);
        // The lambda holds its own references to the bridge and the words for the length of the
        // run. The time limit is read when the operation starts, so a test has to change it before
        // calling awaitRun.
        return await([bridge, list] { return bridge->runToolAsync(list, RiDir::ArcfindBridge::timeLimitMillis); });
    }
    // The folders and files left under the test's temporary folder: the private folder goes
    // with the last reply in it.
    int leftovers() const {
        // Folders count as well as files: a private folder with one reply in it gives 2, and 0
        // means that the folder itself is gone.
        int n = 0;
        for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(replyBase)) n++;
        return n;
    }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::istringstream in(slurp("aminet-bridge.log"));
        // The line feed that ends the last entry doesn't yield an extra empty line, so the size
        // equals the number of entries.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    VxTest::ScratchFolder scratch;
    VxTest::FakeArcfindScript arcfind;
    std::string savedTmp, replyBase;
    int64_t savedLimit = 0, savedBound = 0, savedCap = 0;
};

// Walks down the order of choice: a value in ARCFIND wins, then a file in the working folder, then
// the bare name. A value of blanks counts as none, and a real one loses only its outer blanks, so
// the options inside it stay.
TEST_F(Bridge, TheToolPathFollowsArcfindTheWorkingFolderAndThePlatform) {
    setenv("ARCFIND", "   ", 1);
    EXPECT_EQ(ArcfindBridge::toolPath()->toStdString(), "arcfind");
    setenv("ARCFIND", " /opt/arcfind --mirror x ", 1);
    EXPECT_EQ(ArcfindBridge::toolPath()->toStdString(), "/opt/arcfind --mirror x");
    unsetenv("ARCFIND");
    // An empty file without the execute bit is enough, which shows that the rule asks only whether
    // the file exists.
    std::ofstream("arcfind") << "";
    EXPECT_EQ(ArcfindBridge::toolPath()->toStdString(), "./arcfind");
    // The file is still there, so the platform alone turns "./arcfind" back into the bare name.
    RiDir::CommandPath::forcedPlatform = str("morphos-ppc");
    EXPECT_EQ(ArcfindBridge::toolPath()->toStdString(), "arcfind");
    RiDir::CommandPath::forcedPlatform = str("linux-x64");
    fs::remove("arcfind");
    EXPECT_EQ(ArcfindBridge::toolPath()->toStdString(), "arcfind");
}

// The fake records its arguments after the shell has split the line, so equal words prove that
// quoting and parsing cancel out. Each query holds something a shell would act on: a quote, a
// separator, a substitution, a line feed, backticks or outer blanks.
TEST_F(Bridge, HostileValuesReachTheToolAsOneUnchangedArgument) {
    arcfind.reply("files0");
    const std::string queries[] = {"it's", "a;rm -rf x", "$(touch pwned)", "line\nfeed", "`id` \"q\" * \\", "  blanks  "};
    for (const std::string& q : queries) {
        ArcfindBridge::runToolSync(*words({"search", q, "1"}));
        // This has to stop the test when it fails, because back() on an empty list is undefined.
        ASSERT_FALSE(arcfind.runs().empty());
        EXPECT_EQ(arcfind.runs().back(), (Words{"search", q, "1", "--json"})) << q;
    }
    // Had the shell run the substitution in the third query, touch would have left this file in
    // the working folder.
    EXPECT_FALSE(fs::exists("pwned"));
    arcfind.reply("download");
    ArcfindBridge::runToolSync(*words({"download", "dev/misc/a b.lha", scratch.path() + "/it's here.lha"}));
    EXPECT_EQ(arcfind.runs().back(), (Words{"download", "dev/misc/a b.lha", scratch.path() + "/it's here.lha", "--json"}));
    EXPECT_EQ(slurp("it's here.lha"), "archive bytes");
}

TEST_F(Bridge, CommandLinesQuoteByThePlatformsShell) {
    // A single quote can't be escaped inside single quotes, so the text is closed, an escaped
    // quote is put in and the text is opened again: it's becomes 'it'\''s'. Plain words such as
    // search and 7 stay bare.
    Ref<String> posix = ArcfindBridge::argumentString(*words({"search", "it's", "7"}));
    EXPECT_EQ(posix->toStdString(), "search 'it'\\''s' 7");
    // The tool goes in unquoted because it may carry options, as the value with --mirror does;
    // quoted as a whole it would become one word. The reply path is always one word and is quoted.
    EXPECT_EQ(ArcfindBridge::commandLine(str("./arcfind"), posix, str("/r/ostrel-aminet-3.json"))->toStdString(),
              "./arcfind search 'it'\\''s' 7 --json > '/r/ostrel-aminet-3.json'");
    RiDir::CommandPath::forcedPlatform = str("amigaos");
    // In the Amiga form the asterisk is the escape sign, so it has to be doubled itself. In a*"b"
    // and a line feed before c, the asterisk becomes **, each quote becomes *" and the line feed
    // becomes *N.
    EXPECT_EQ(ArcfindBridge::argumentString(*words({"detail", "dev/misc", "a*\"b\"\nc"}))->toStdString(),
              "detail \"dev/misc\" \"a***\"b*\"*Nc\"");
    Ref<String> path = ArcfindBridge::tempReplyPath();
    // Finding the prefix at position 0 means that the text starts with it. The rest of the name
    // varies and is left open.
    EXPECT_EQ(path->toStdString().rfind("T:ostrel-aminet-", 0), 0u) << path->toStdString();
}

TEST_F(Bridge, ReplyFilesLandInTheProcesssPrivateFolderAndGoAfterEveryRun) {
    Ref<String> first = ArcfindBridge::tempReplyPath();
    Ref<String> second = ArcfindBridge::tempReplyPath();
    // Both in the one private folder under TMPDIR, owner only, each a fresh empty file.
    fs::path folder = fs::path(first->toStdString()).parent_path();
    EXPECT_EQ(fs::path(second->toStdString()).parent_path(), folder);
    EXPECT_EQ(folder.parent_path(), fs::path(replyBase)) << folder;
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const Ref<String>& path : {first, second}) {
        EXPECT_EQ(fs::path(path->toStdString()).filename().string().rfind("ostrel-aminet-", 0), 0u) << path->toStdString();
        // The file already exists when its path is handed out, since file_size raises an error for
        // a missing one.
        EXPECT_EQ(fs::file_size(path->toStdString()), 0u);
    }
    EXPECT_NE(first->toStdString(), second->toStdString());
    // A released path goes, with whatever the tool left at it.
    std::ofstream(first->toStdString()) << "{}";
    ArcfindBridge::releaseReplyPath(first);
    ArcfindBridge::releaseReplyPath(second);
    EXPECT_EQ(leftovers(), 0);

    // Paths are handed out once each, whichever threads ask.
    std::set<std::string> seen;
    // Guards the set alone. The path is asked for before the lock is taken, so that those calls
    // really overlap between threads, also with releases that may empty the folder.
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 40; i++) {
                Ref<String> p = ArcfindBridge::tempReplyPath();
                std::lock_guard<std::mutex> hold(lock);
                seen.insert(p->toStdString());
                ArcfindBridge::releaseReplyPath(p);
            }
        });
    for (auto& t : threads) t.join();
    // Six threads with 40 paths each make 240. A name given out twice, even after its release,
    // would fall together in the set and lower the count.
    EXPECT_EQ(seen.size(), 240u);
    EXPECT_EQ(leftovers(), 0);

    arcfind.reply("files50");
    ArcfindBridge::runToolSync(*words({"recent"}));
    EXPECT_EQ(leftovers(), 0);
    arcfind.exitCode(2);
    EXPECT_EQ(failureOf([] { ArcfindBridge::runToolSync(*words({"recent"})); }), "arcfind exited with code 2");
    // The exit code is reported alike by both kinds of run. The count of leftovers further down
    // covers these failed runs too, as anything they left would still be there.
    EXPECT_EQ(awaitRun({"recent"})->error, "arcfind exited with code 2");
    arcfind.exitCode(0);
    EXPECT_EQ(awaitRun({"recent"})->error, "");
    EXPECT_EQ(leftovers(), 0);
}

// A link stands at a fixed name in /tmp and points at a file with known content. A shell
// redirection to that name would follow the link and empty the file, so its unchanged text shows
// that replies go elsewhere.
TEST_F(Bridge, APlantedReplyFileAtTheOldNameIsNeitherReadNorWritten) {
    std::string planted = "/tmp/ostrel-aminet-1.json";
    std::string victim = scratch.path() + "/victim.txt";
    std::ofstream(victim) << "precious";
    // symlink_status looks at the link itself, so a dangling one also counts as present. Only a
    // link made here may be removed at the end; with something else already at that name, the runs
    // are still checked.
    bool mine = !fs::exists(fs::symlink_status(planted)) && symlink(victim.c_str(), planted.c_str()) == 0;
    arcfind.reply("fail-error");
    for (int i = 0; i < 3; i++) {
        // A reply with ok set to false is still a successful run. The blocking line fails only
        // because parseReply raises the error in it, while the awaitable run below returns the raw
        // text.
        EXPECT_EQ(failureOf([] { ArcfindBridge::parseReply(ArcfindBridge::runToolSync(*words({"recent"}))); }), "server said no");
        EXPECT_EQ(awaitRun({"recent"})->text, "{\"ok\":false,\"error\":\"server said no\"}\n");
    }
    EXPECT_EQ(slurp(victim), "precious");
    if (mine) {
        EXPECT_TRUE(fs::is_symlink(planted));
        fs::remove(planted);
    }
}

TEST_F(Bridge, AwaitableRunsGoOnOnTheAminetWorkerAndLogEachStep) {
    std::thread::id main = std::this_thread::get_id();
    arcfind.reply("files49");
    Ref<ArcfindBridge> bridge = Vx::make<ArcfindBridge>();
    auto out = std::make_shared<Outcome>();
    collect(out, [bridge]() -> Vx::Async::Awaitable<Ref<String>> {
        VX_FRAME();
        // Page -3 reaches the tool as 1, as the recorded words show, so the bridge raises it to
        // the first page before it builds the command.
        Ref<RiDir::AminetSearchResult> page = VX_AWAIT(bridge->searchAsync(str("mod player"), -3));
        co_return str(std::to_string(page->files->getSize()) + " on page " + std::to_string(page->page));
    }).start();
    ASSERT_TRUE(VxTest::waitUntil([&] { return out->done.load(); }, 20000));
    EXPECT_EQ(out->text, "49 on page 1");
    EXPECT_NE(out->thread, main);
    EXPECT_EQ(arcfind.runs().back(), (Words{"search", "mod player", "1", "--json"}));
    std::vector<std::string> lines = logLines();
    // Six entries in a fixed order: tool, command, exit code, run time, reply, parse time. The
    // count must hold before the entries are indexed.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "run: tool='" + VxTest::FakeArcfindScript::script() + "' cwd='" + fs::current_path().string() + "'");
    EXPECT_EQ(lines[1].rfind("run: cmd: " + VxTest::FakeArcfindScript::script() + " search 'mod player' 1 --json > '", 0), 0u);
    EXPECT_EQ(lines[2], "run: exit code 0");
    EXPECT_EQ(lines[3].rfind("time: child run+read ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("run: reply ", 0), 0u);
    // The milliseconds vary, so only both ends are compared. The text " ms, 49 files" has 13
    // characters, and finding it 13 before the end means that the entry ends with it.
    EXPECT_TRUE(lines[5].rfind("time: parse+models (search) ", 0) == 0 && lines[5].find(" ms, 49 files") == lines[5].size() - 13)
        << lines[5];

    // A lone line feed fails the awaitable run and passes the blocking one.
    fs::remove("aminet-bridge.log");
    arcfind.reply("linefeed");
    EXPECT_EQ(awaitRun({"recent"})->error,
              "arcfind produced no output (is '" + VxTest::FakeArcfindScript::script() + "' installed next to the IDE?)");
    lines = logLines();
    // One entry fewer than before: the message about the empty reply takes the place of the reply
    // entry, and the run fails before there is anything to parse.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4].rfind("run: reply file empty or unreadable (" + replyBase + "/ostrel-tools-", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find("/ostrel-aminet-"), std::string::npos) << lines[4];
    EXPECT_EQ(leftovers(), 0);
    Ref<String> text = ArcfindBridge::runToolSync(*words({"recent"}));
    EXPECT_EQ(text->toStdString(), "\n");
    // The blocking run hands the line feed on, so the failure comes only from the parser. Its
    // wording is left open here.
    EXPECT_NE(failureOf([&] { ArcfindBridge::parseReply(text); }), "(no failure)");
}

TEST_F(Bridge, RepliesAreReadIntoTheRecords) {
    struct Case {
        const char* kind;
        std::string error;
    } failures[] = {
        {"fail-error", "server said no"},
        {"fail-plain", "arcfind failed"},
        {"missing-key", "Key not found: downloads"},
    };
    for (const Case& c : failures) {
        arcfind.reply(c.kind);
        EXPECT_EQ(failureOf([] { ArcfindBridge::listFromJson(ArcfindBridge::parseReply(ArcfindBridge::runToolSync(*words({"recent"})))); }),
                  c.error)
            << c.kind;
    }
    // These replies go straight to the readers without running the tool. A missing ok counts as
    // failure, and a value of the wrong type is refused and not converted: "yes" is no boolean,
    // and a size of 5 is no string.
    struct Text {
        const char* reply;
        std::string error;
    } texts[] = {
        {R"({"error":"no ok"})", "no ok"},
        {R"({"ok":"yes"})", "JsonValue is not a boolean"},
        {R"({"ok":false,"error":3})", "JsonValue is not a string"},
        {R"([1])", "JsonValue is not an object"},
        {R"({"ok":true,"page":1,"totalPages":1,"totalCount":1,"files":[{"name":"a","path":"p","size":5}]})",
         "JsonValue is not a string"},
        {R"({"ok":true,"page":1,"totalPages":1,"totalCount":1,"files":{}})", "JsonValue is not an array"},
    };
    for (const Text& c : texts)
        EXPECT_EQ(failureOf([&] { ArcfindBridge::listFromJson(ArcfindBridge::parseReply(str(c.reply))); }), c.error) << c.reply;

    arcfind.reply("files50");
    Ref<RiDir::AminetSearchResult> page =
        ArcfindBridge::listFromJson(ArcfindBridge::parseReply(ArcfindBridge::runToolSync(*words({"search", "x", "4"}))));
    EXPECT_EQ(page->page, 4);
    // Zero pages beside 50 files is accepted; the reader doesn't hold the two numbers against each
    // other.
    EXPECT_EQ(page->totalPages, 0);
    EXPECT_EQ(page->totalCount, 50);
    ASSERT_EQ(page->files->getSize(), 50);
    // Indexes start at 0, so 2 is the third record, tool3.lha.
    Ref<RiDir::AminetFile> third = page->files->get(2);
    EXPECT_EQ(third->name->toStdString(), "tool3.lha");
    EXPECT_EQ(third->path->toStdString(), "dev/misc");
    EXPECT_EQ(third->size->toStdString(), "3K");
    EXPECT_EQ(third->description->toStdString(), "Test archive\n\tnumber 3");
    EXPECT_EQ(third->version->toStdString(), "1.3");
    EXPECT_EQ(third->arch->toStdString(), "m68k-amigaos");
    EXPECT_EQ(third->downloads, 3);

    arcfind.reply("");
    Ref<ArcfindBridge> bridge = Vx::make<ArcfindBridge>();
    // The record's fields are joined into one text inside the coroutine, so that collect, which
    // handles only strings, can carry them back and a single comparison covers them.
    auto detail = await([bridge]() -> Vx::Async::Awaitable<Ref<String>> {
        VX_FRAME();
        Ref<RiDir::AminetFileDetail> d = VX_AWAIT(bridge->getDetailAsync(str("dev/misc"), str("tool3.lha")));
        co_return d->path + "|" + d->name + "|" + d->author + "|" + d->url + "|" + d->readmePath + "|" +
            str(std::to_string(d->downloads)) + "|" + d->readme;
    });
    EXPECT_EQ(detail->text, "dev/misc|tool3.lha|A. Author|https://aminet.example/dev/misc/tool3.lha|dev/misc/tool3.lha.readme|7|"
                            "Short: A test archive\n\nThis archive exists only for tests.");
    auto bytes = await([bridge, this]() -> Vx::Async::Awaitable<Ref<String>> {
        VX_FRAME();
        int32_t n = VX_AWAIT(bridge->downloadToAsync(str("dev/misc/tool3.lha"), str(scratch.path() + "/got.lha")));
        co_return str(std::to_string(n));
    });
    // The result is the size of the saved file: "archive bytes" has 13 characters.
    EXPECT_EQ(bytes->text, "13");
    EXPECT_EQ(slurp("got.lha"), "archive bytes");
    EXPECT_EQ(arcfind.runs().back(), (Words{"download", "dev/misc/tool3.lha", scratch.path() + "/got.lha", "--json"}));
}

TEST_F(Bridge, ARunThatHangsOrFloodsEndsInAnError) {
    // A limit of 1000 ms appears as 1 s in the message. The fake sleeps far longer, so the run can
    // end only by being stopped.
    ArcfindBridge::timeLimitMillis = 1000;
    arcfind.sleepSeconds("60");
    EXPECT_EQ(failureOf([] { ArcfindBridge::runToolSync(*words({"recent"})); }), "arcfind did not finish within 1 s and was stopped");
    EXPECT_EQ(awaitRun({"recent"})->error, "arcfind did not finish within 1 s and was stopped");
    arcfind.sleepSeconds("");
    // Raised again so that the flood ends by the size bound and not by the clock.
    ArcfindBridge::timeLimitMillis = 60000;
    ArcfindBridge::maxReplyBytes = 200000;
    arcfind.reply("flood");
    EXPECT_EQ(failureOf([] { ArcfindBridge::runToolSync(*words({"recent"})); }),
              "arcfind's reply is larger than 200000 bytes and was dropped");
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(Bridge, AnExtensionsFolderNeverSuppliesTheTool) {
    // Without ARCFIND, and with no arcfind directly in the working folder, the bare name is used
    // and has to be looked up in a path list.
    unsetenv("ARCFIND");
    fs::create_directories("ext/bin");
    fs::create_directories("sys/bin");
    for (const char* dir : {"ext/bin", "sys/bin"}) {
        std::string tool = scratch.path() + "/" + dir + "/arcfind";
        // Each script prints the folder it lies in, so the reply tells which of the two ran.
        std::ofstream(tool) << "#!/bin/sh\nprintf '{\"ok\":true,\"from\":\"" << dir << "\"}'\n";
        fs::permissions(tool, fs::perms::owner_all);
    }
    std::string original = getenv("PATH") ? getenv("PATH") : "";
    bool captured = RiDir::CommandPath::inheritedPathCaptured;
    Ref<String> inherited = RiDir::CommandPath::inheritedPath;
    // Set by hand before PATH changes, so that the lookup works from a list without the extension
    // folder.
    RiDir::CommandPath::inheritedPathCaptured = true;
    RiDir::CommandPath::inheritedPath = str(original);
    // The PATH the IDE gives its children ends with the extensions' folders.
    setenv("PATH", (original + ":" + scratch.path() + "/ext/bin").c_str(), 1);
    std::string failure = failureOf([] { ArcfindBridge::runToolSync(*words({"recent"})); });
    RiDir::CommandPath::inheritedPath = str(scratch.path() + "/sys/bin:" + original);
    std::string found = ArcfindBridge::runToolSync(*words({"recent"}))->toStdString();
    // The results were kept in locals so that the environment is restored before they are
    // compared.
    setenv("PATH", original.c_str(), 1);
    RiDir::CommandPath::inheritedPath = inherited;
    RiDir::CommandPath::inheritedPathCaptured = captured;
    // 127 is the shell's status for a command it can't find, so ext/bin wasn't searched although
    // PATH names it. This needs a machine with no arcfind on its own PATH.
    EXPECT_EQ(failure, "arcfind exited with code 127");
    EXPECT_EQ(found, R"({"ok":true,"from":"sys/bin"})");
}

TEST_F(Bridge, TheLogKeepsOneOlderGenerationBelowItsCap) {
    ArcfindBridge::logCapBytes = 1000;
    // The entries take 29 bytes up to number 9 and 30 after that, 2990 in all. Two files of at
    // most 1000 bytes can't hold them, so the oldest entries have to be dropped.
    for (int i = 0; i < 100; i++) ArcfindBridge::log(str("line " + std::to_string(i) + " of the diagnostic log"));
    std::string now = slurp("aminet-bridge.log");
    std::string older = slurp("aminet-bridge.log.1");
    EXPECT_LE(now.size(), 1000u);
    EXPECT_LE(older.size(), 1000u);
    // The log is moved aside only when nearly full: 33 entries of 30 bytes make 990, and one more
    // would pass the cap.
    EXPECT_GT(older.size(), 900u);
    EXPECT_EQ(now.substr(now.rfind("line ")), "line 99 of the diagnostic log\n");
    EXPECT_FALSE(fs::exists("aminet-bridge.log.2"));
}

}  // namespace BridgeTest
