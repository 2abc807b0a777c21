// Sys and Fs as extension scripts use them: commands only with the user's "system.execute"
// grant, values quoted so they reach a program as one argument, commands bounded by the
// script's time limit and an output cap; files only inside the extension's folder, by text and
// by real path, and written whole or not at all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "foundation/lang/String.h"
#include "ide/cli/CommandPath.h"
#include "ide/script/SysWrapper.h"
#include "tests/ide/script/HeadlessScriptFixture.h"
#include "tests/support/SecretVariables.h"

namespace ScriptHostTest {
namespace {

using Vx::Lang::String;

// Runs small script bodies through the headless fixture and checks what they print and what they
// leave on disk, since an answer alone would not show that nothing ran or was touched. A command
// that is refused or out of time throws and ends onOpen, so nothing is said after it. Refused file
// calls and folders that cannot be entered print a reason, answer false or an empty text, and let
// the script go on. Grants, settings and files have to be in place before runBody; the forced
// platform and the process limits are put back afterwards.
const std::string refused =
    "[vxs] onOpen threw: extension 'demo' lacks permission 'system.execute'. Grant it by installing the extension "
    "again from Extensions > Manage extensions..., whose card lists the permissions it asks for.\n";

TEST_F(HeadlessScriptFixture, CommandsNeedTheGrantedPermissionAndTheOtherCallsDoNot) {
    for (const char* call : {"Sys.capture(\"touch ran\")", "Sys.captureIn(\"touch ran\", \"\")", "Sys.run(\"touch ran\")"})
        EXPECT_EQ(runBody(std::string("say(\"x\" + ") + call + ".toString())"), refused) << call;
    // The command could leave its file in the current folder or in the extension's, so both are
    // looked at.
    EXPECT_FALSE(fs::exists("ran") || fs::exists("extensions/demo/ran"));
    // A manifest that asks for it is not enough: the grant is the user's.
    std::ofstream("extensions/demo/extension.json")
        << R"({"name":"Demo","localName":"demo","permissions":["system.execute"]})";
    loadCatalog();
    EXPECT_EQ(runBody("say(Sys.capture(\"echo no\"))"), refused);
    EXPECT_EQ(runBody("say(Sys.extensionDir() + \"|\" + Sys.platform() + \"|\" + Sys.quote(\"it's\") + \"|\" + "
                      "Sys.toolPath(\"tool\"))\n say(Sys.workspaceDir())"),
              "[vxs:demo] extensions/demo/|linux-x64|'it'\\''s'|./tool\n[vxs:demo] " + scratch.path() + "/ws\n");
}

TEST_F(HeadlessScriptFixture, WithTheGrantCommandsRunAndAQuotedValueArrivesAsOneArgument) {
    grant(R"(["system.execute"])");
    // The captured text keeps its final line feed, and an empty folder means the one that capture
    // uses. run answers the exit status: 3 as given, and 127 from the shell for a command it
    // cannot find.
    EXPECT_EQ(runBody("say(\"[\" + Sys.capture(\"echo hi\") + \"]\")\n"
                      "say(b(Sys.capture(\"pwd\") == Sys.captureIn(\"pwd\", \"\")))\n"
                      "say(i(Sys.run(\"exit 3\")) + \" \" + i(Sys.run(\"no-such-program-here 2>/dev/null\")))"),
              "[vxs:demo] [hi\n]\n[vxs:demo] true\n[vxs:demo] 3 127\n");
    EXPECT_EQ(runBody("say(Sys.capture(\"pwd\"))").substr(0, 12), "[vxs:demo] /");
    EXPECT_NE(runBody("say(Sys.capture(\"pwd\"))").find("/extensions/demo\n"), std::string::npos);

    // Every character that means something to the shell, and a line feed.
    const std::string value = "it's; $(touch pwned) `touch pwned` \\\"x\"\nnext";
    std::string literal;
    // Writes the value as a script string literal: the line feed becomes \n, and quotes and
    // backslashes get a backslash. Without this the value would not reach Sys.quote as it stands
    // above.
    for (char c : value) literal += c == '\n' ? std::string("\\n") : c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    // The inner sh takes x as $0 and the quoted value as $1, so $# is 1 only if the value was not
    // split. printf %s adds no line feed, which lets the file be compared byte for byte.
    EXPECT_EQ(runBody("say(i(Sys.run(\"sh -c 'printf %s \\\"$#\\\" > argc; printf %s \\\"$1\\\" > arg1' x \" + "
                      "Sys.quote(\"" + literal + "\"))))"),
              "[vxs:demo] 0\n");
    EXPECT_EQ(slurp("argc"), "1");
    EXPECT_EQ(slurp("arg1"), value);
    EXPECT_FALSE(fs::exists("pwned"));
}

// One folder is missing, the other is a file. In both cases the script gets an empty text and runs
// on, and the command must not run in some other folder instead.
TEST_F(HeadlessScriptFixture, ACommandInAFolderThatCannotBeEnteredIsSaidAndAnswersNothing) {
    grant(R"(["system.execute"])");
    const struct {
        const char* folder;
        const char* reason;
    } cases[] = {
        {"no/such/dir", "No such file or directory"},
        {"extensions/demo/extension.json", "Not a directory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runBody(std::string("say(\"[\" + Sys.captureIn(\"touch ran\", \"") + c.folder + "\") + \"]\")"),
                  std::string("[vxs] Sys.capture threw: cannot enter the folder \"") + c.folder + "\": " + c.reason +
                      "\n[vxs:demo] []\n");
    EXPECT_FALSE(fs::exists("ran") || fs::exists("extensions/demo/ran"));
}

TEST_F(HeadlessScriptFixture, ACommandGetsWhatTheCallHasLeftOfTheTimeLimitAndItsOutputIsCapped) {
    grant(R"(["system.execute"])");
    settings->scriptTimeLimitSeconds = 1;
    const std::string stopped = "[vxs] onOpen threw: script: time limit of 1 s exceeded\n";
    EXPECT_EQ(runBody("say(Sys.capture(\"sleep 30\"))"), stopped);
    // A single command here is well within the limit; it is their sum that passes 1 s, after about
    // five rounds, so the time has to be counted over the whole onOpen call.
    EXPECT_EQ(runBody("while (true) { Sys.run(\"sleep 0.2\") }"), stopped);
    // The longer limit leaves the output cap as what ends the command: 17000000 bytes exceed
    // 16777216 by 222784. What was captured up to then is discarded, hence the empty brackets.
    settings->scriptTimeLimitSeconds = 10;
    EXPECT_EQ(runBody("say(\"[\" + Sys.capture(\"head -c 17000000 /dev/zero\") + \"]\")"),
              "[vxs] Sys.capture: the command wrote more than 16777216 bytes and was stopped\n[vxs:demo] []\n");
}

TEST_F(HeadlessScriptFixture, CommandsGetTheEnvironmentWithoutTheVariablesThatMayHoldSecrets) {
    VxTest::SecretVariables secrets;
    grant(R"(["system.execute"])");
    std::string captured = runBody("say(Sys.capture(\"printenv\"))");
    EXPECT_EQ(VxTest::SecretVariables::shown(captured), VxTest::SecretVariables::plainOnly) << captured;
    // Sys.run answers only the status, so the environment goes through a file to check this second
    // way of starting a command.
    EXPECT_EQ(runBody("say(i(Sys.run(\"printenv > run.txt\")))"), "[vxs:demo] 0\n");
    EXPECT_EQ(VxTest::SecretVariables::shown(slurp("run.txt")), VxTest::SecretVariables::plainOnly);
}

// The Unix family wraps in single quotes, where backslash and line feed stand for themselves and a
// quote is closed, escaped and reopened. The Amiga family uses double quotes with * as the escape:
// a"* becomes a*"** inside them, and a line feed becomes *N. An empty value still gives a pair of
// quotes, or the argument would vanish.
TEST(SysQuoting, EachPlatformFamilyQuotesForItsOwnShell) {
    struct Case {
        const char* platform;
        const char* value;
        const char* quoted;
        const char* tool;
    };
    for (const Case& c : {Case{"linux-x64", "it's", "'it'\\''s'", "./t"}, {"linux-x64", "", "''", "./t"},
                          {"linux-x64", "a\\b\nc", "'a\\b\nc'", "./t"}, {"amigaos", "a\"*", "\"a*\"**\"", "t"},
                          {"morphos-ppc", "", "\"\"", "t"}, {"aros-x64", "two\nlines", "\"two*Nlines\"", "t"},
                          {"amigaos-sim", "it's", "\"it's\"", "t"}, {"macos-arm", "it's", "'it'\\''s'", "./t"}}) {
        RiDir::CommandPath::forcedPlatform = String::fromUtf8(c.platform);
        EXPECT_EQ(RiDir::Script::SysWrapper::quoteArg(String::fromUtf8(c.value))->toStdString(), c.quoted) << c.platform;
        EXPECT_EQ(RiDir::Script::SysWrapper::toolPath(String::fromUtf8("t"))->toStdString(), c.tool) << c.platform;
    }
    // The override is static; left set, it would change quoting and path checks in later tests.
    RiDir::CommandPath::forcedPlatform = nullptr;
}

TEST_F(HeadlessScriptFixture, FilesOutsideTheExtensionFolderAreRefusedByTextAndByRealPath) {
    fs::create_directories("outside");
    std::ofstream("outside/secret.txt") << "secret";
    // The target is absolute, since a relative one would be resolved from the link's own folder.
    // Paths through this link contain neither ".." nor a leading slash, so only the real path
    // gives them away.
    fs::create_directory_symlink(fs::absolute("outside"), "extensions/demo/out");
    // A real file of this name shows that ".." is refused anywhere in the text, even inside a name
    // where it does not mean the parent folder.
    write("x..y", "dots");
    struct Case {
        const char* path;
        const char* line;
    };
    for (const Case& c : {Case{"", "[vxs] Fs: empty path"}, {"/etc/hosts", "[vxs] Fs: refusing absolute path '/etc/hosts'"},
                          {"a:b", "[vxs] Fs: refusing absolute path 'a:b'"},
                          {"../outside/secret.txt", "[vxs] Fs: refusing '..' path '../outside/secret.txt'"},
                          {"x..y", "[vxs] Fs: refusing '..' path 'x..y'"},
                          {"out/secret.txt", "[vxs] Fs: refusing path that leads outside the extension folder 'out/secret.txt'"},
                          {"out/new.txt", "[vxs] Fs: refusing path that leads outside the extension folder 'out/new.txt'"}}) {
        std::string line = std::string(c.line) + "\n";
        // The four calls print their refusals while the argument of say is still being built, so
        // those lines come before the answers.
        EXPECT_EQ(runBody(std::string("say(\"[\" + Fs.readText(\"") + c.path + "\") + \"] \" + b(Fs.writeText(\"" +
                          c.path + "\", \"x\")) + \" \" + b(Fs.exists(\"" + c.path + "\")) + \" \" + b(Fs.remove(\"" +
                          c.path + "\")))"),
                  line + line + line + line + "[vxs:demo] [] false false false\n")
            << c.path;
    }
    EXPECT_EQ(slurp("outside/secret.txt"), "secret");
    EXPECT_FALSE(fs::exists("outside/new.txt"));
    EXPECT_EQ(slurp("extensions/demo/x..y"), "dots");
    // On the Amiga family "//" names the parent folder.
    RiDir::CommandPath::forcedPlatform = String::fromUtf8("amigaos");
    EXPECT_EQ(runBody("say(b(Fs.exists(\"a//b\")))"), "[vxs] Fs: refusing '..' path 'a//b'\n[vxs:demo] false\n");
    RiDir::CommandPath::forcedPlatform = nullptr;
}

// Links in the extension folder are followed while they stay inside: a dangling one makes its
// target there and stays a link, and removing a link removes the link. One that leads out, also
// a dangling one whose target would be made outside, is refused and nothing outside is touched.
TEST_F(HeadlessScriptFixture, LinksAreFollowedInsideTheFolderAndRefusedWhenTheyLeadOut) {
    fs::create_directories("outside");
    std::ofstream("outside/kept.txt") << "kept";
    fs::create_directories("extensions/demo/inner");
    // The target does not exist yet, so a check that resolved only existing files would miss where
    // the write would land.
    fs::create_symlink(fs::absolute("outside/made.txt"), "extensions/demo/dangling-out");
    fs::create_symlink(fs::absolute("outside/kept.txt"), "extensions/demo/file-out");
    fs::create_symlink("inner/target.txt", "extensions/demo/dangling-in");
    for (const char* path : {"dangling-out", "file-out"}) {
        std::string line = std::string("[vxs] Fs: refusing path that leads outside the extension folder '") + path + "'\n";
        EXPECT_EQ(runBody(std::string("say(b(Fs.writeText(\"") + path + "\", \"x\")) + Fs.readText(\"" + path +
                          "\") + b(Fs.exists(\"" + path + "\")))"),
                  line + line + line + "[vxs:demo] falsefalse\n")
            << path;
    }
    EXPECT_FALSE(fs::exists("outside/made.txt"));
    EXPECT_EQ(slurp("outside/kept.txt"), "kept");
    EXPECT_EQ(runBody("say(b(Fs.writeText(\"dangling-in\", \"in\")) + Fs.readText(\"dangling-in\"))"),
              "[vxs:demo] truein\n");
    // A write that put a new file at this path would turn the link into a plain file and leave its
    // target unmade.
    EXPECT_TRUE(fs::is_symlink("extensions/demo/dangling-in"));
    EXPECT_EQ(slurp("extensions/demo/inner/target.txt"), "in");
    // Removing works on the link itself, which lies inside the folder, so file-out can go although
    // reading and writing through it are refused.
    EXPECT_EQ(runBody("say(b(Fs.remove(\"dangling-in\")) + \" \" + b(Fs.remove(\"file-out\")))"),
              "[vxs:demo] true true\n");
    EXPECT_FALSE(fs::is_symlink("extensions/demo/dangling-in"));
    EXPECT_EQ(slurp("extensions/demo/inner/target.txt"), "in");
    EXPECT_EQ(slurp("outside/kept.txt"), "kept");
}

TEST_F(HeadlessScriptFixture, FilesInsideAreReadWrittenAndRemovedWithTheirBytesKept) {
    // The bytes FF and FE cannot occur in valid UTF-8, so the copy would differ if the text were
    // decoded with replacement characters on its way through the script.
    write("odd.bin", std::string("caf\xc3\xa9 \xff\xfe\r\n", 10));
    fs::create_directories("extensions/demo/full");
    write("full/kept.txt", "k");
    // A missing file reads as an empty text and cannot be removed, and a folder with contents
    // stays; none of these prints a reason.
    EXPECT_EQ(runBody("say(b(Fs.writeText(\"copy.bin\", Fs.readText(\"odd.bin\"))))\n"
                      "say(b(Fs.writeText(\"notes.txt\", \"one\")) + Fs.readText(\"notes.txt\") + b(Fs.exists(\"notes.txt\")))\n"
                      "say(\"[\" + Fs.readText(\"missing.txt\") + \"] \" + b(Fs.remove(\"missing.txt\")) + \" \" + "
                      "b(Fs.remove(\"full\")) + \" \" + b(Fs.remove(\"notes.txt\")) + \" \" + b(Fs.exists(\"notes.txt\")))"),
              "[vxs:demo] true\n[vxs:demo] trueonetrue\n[vxs:demo] [] false false true false\n");
    EXPECT_EQ(slurp("extensions/demo/copy.bin"), std::string("caf\xc3\xa9 \xff\xfe\r\n", 10));
    EXPECT_TRUE(fs::exists("extensions/demo/full/kept.txt"));
    std::string said = runBody("say(b(Fs.writeText(\"no/such/folder.txt\", \"x\")))");
    EXPECT_EQ(said.rfind("[vxs] Fs.writeText failed: ", 0), 0u) << said;
    EXPECT_EQ(linesWith(said, "[vxs:demo]"), "[vxs:demo] false\n");
    EXPECT_FALSE(fs::exists("extensions/demo/no"));
}

// The folder is writable, so a rename could replace the file; its own mode says it may not be.
// Files of the extension's folder past the bound of an extension's files are never read: Fs
// answers nothing for one and says why, and a script past it does not run.
TEST_F(HeadlessScriptFixture, FilesPastTheBoundAreNeverRead) {
    for (const char* name : {"big.txt", "big.vxs"}) {
        write(name, "");
        // Setting the size alone puts the file one byte past the bound without writing 16 MiB.
        fs::resize_file(std::string("extensions/demo/") + name, Extensions::Extension::maxFileBytes + 1);
    }
    EXPECT_EQ(runBody("say(\"[\" + Fs.readText(\"big.txt\") + \"]\")"),
              "[vxs] Fs.readText failed: larger than 16777216 bytes\n[vxs:demo] []\n");
    testing::internal::CaptureStdout();
    context = RiDir::Program::runExtensionVxsScript(str("extensions/demo/big.vxs"), str("extensions/demo/"), str("demo"),
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    str(scratch.path() + "/ws"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(context);
    EXPECT_NE(out.find("[vxs] extensions/demo/big.vxs is larger than 16777216 bytes\n"), std::string::npos) << out;
}

TEST_F(HeadlessScriptFixture, AFileThatMayNotBeWrittenKeepsItsBytesAndAnswersFalse) {
    write("locked.txt", "the old contents");
    fs::permissions("extensions/demo/locked.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(runBody("say(b(Fs.writeText(\"locked.txt\", \"new\")) + Fs.readText(\"locked.txt\"))"),
              "[vxs] Fs.writeText failed: Permission denied\n[vxs:demo] falsethe old contents\n");
    // The mode is compared as well, so a write that loosened the permissions to get through would
    // show here.
    EXPECT_EQ(fs::status("extensions/demo/locked.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(HeadlessScriptFixture, AWriteThatFailsPartWayLeavesTheOldFileAndAnswersFalse) {
    write("big.txt", "the old contents");
    // No file may grow past 16 KiB (room for the printed lines the test reads), so the new
    // text of 128 KiB cannot be written whole.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process, so it is ignored before the limit is lowered; a write
    // past the limit then fails with an error that Fs can report.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, because a lowered hard limit could not be raised again
    // without privileges.
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Doubling one character 17 times gives 131072, eight times the limit.
    std::string said = runBody("var t = \"x\"\n var n = 0\n while (n < 17) { t = t + t\n n = n + 1 }\n"
                               "say(b(Fs.writeText(\"big.txt\", t)))");
    // The limit goes back before the signal handler does, so no write can meet the small limit
    // with the default action in force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(linesWith(said, "[vxs] Fs.writeText failed: ").size() > 0, true) << said;
    EXPECT_EQ(linesWith(said, "[vxs:demo]"), "[vxs:demo] false\n");
    // The old bytes survive only if the new text is written elsewhere and takes the file's place
    // once complete.
    EXPECT_EQ(slurp("extensions/demo/big.txt"), "the old contents");
}

}  // namespace
}  // namespace ScriptHostTest
