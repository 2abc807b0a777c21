// Extension scripts as the headless runner runs them: each test writes a small extension into a
// scratch folder and runs one of its scripts with the permissions the test grants, then reads
// what the script printed and what it left on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ide/extensions/Extension.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SecretVariables.h"

namespace {

// What one run of the runner left behind: its exit code, or -1 when the shell did not exit
// normally, and everything it printed, standard output and standard error in one text.
struct Outcome {
    int status;
    std::string out;
};

// Reads in binary so that byte comparisons hold. A file that cannot be opened gives an empty
// string, not an error, so a missing file shows up as a failed comparison with the expected text.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ExtensionScripts : public testing::Test {
protected:
    VxTest::ScratchFolder scratch;
    // Both paths are built from scratch, so scratch has to stay declared above them: members are
    // initialised in the order of their declaration.
    std::string ext = scratch.path() + "/demo";
    std::string workspace = scratch.path() + "/ws";

    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        ::mkdir(ext.c_str(), 0755);
        ::mkdir(workspace.c_str(), 0755);
        // The folder and localName are both "demo", the name that the expected permission messages
        // and the "extensions/demo/..." paths carry.
        write("extension.json", R"({"name":"Demo","localName":"demo"})");
    }

    // The name is taken from the extension's folder, and a subfolder in it must exist already,
    // because the stream makes none and a failed open goes unreported. The temporary stream closes
    // at the end of the statement, so the content is on disk before the runner starts.
    void write(const std::string& name, const std::string& content) {
        std::ofstream(ext + "/" + name, std::ios::binary) << content;
    }

    // Runs `source` as the extension's main.js.
    Outcome run(const std::string& source, const std::string& grants = "", const std::string& limit = "10") {
        // A second run in the same test replaces main.js but keeps the other files that the test
        // wrote.
        write("main.js", source);
        std::string out = scratch.path() + "/out.txt";
        // The parts reach the shell unquoted, so grants must be a comma-separated list without
        // blanks; an empty one leaves out the option altogether. The order of the redirections
        // matters: standard error is pointed at the file only after standard output is, which puts
        // both into out.txt.
        std::string command = std::string(VX_BINARY_DIR) + "/tools/dovra-extrun --time-limit " + limit +
                              " --workspace " + workspace + (grants.empty() ? "" : " --grant " + grants) + " " + ext +
                              " main.js >" + out + " 2>&1";
        // This waits for the runner to finish, so out.txt is complete when it is read below.
        int status = std::system(command.c_str());
        // std::system answers a wait status, not an exit code: an exit with 1 has to be unpacked
        // by WEXITSTATUS. If no shell could be started, the -1 it returns fails WIFEXITED and
        // stays -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out)};
    }

    // The lines of a script that prints the message of every call in `calls` that fails, and
    // "ok: <result>" for one that does not.
    static std::string probe(const std::vector<std::string>& calls) {
        // Each call gets a try of its own, so one failure does not keep the later calls from
        // running. Each also takes exactly one script line, which a test relies on when it expects
        // a line number. The call is pasted into parentheses, so it has to be an expression, not a
        // statement.
        std::string source;
        for (const std::string& call : calls)
            source += "try { console.log('ok: ' + (" + call + ")) } catch (e) { console.log(e.message) }\n";
        return source;
    }
};

TEST_F(ExtensionScripts, ConsoleLinesJoinTheTextsOfTheirArguments) {
    Outcome r = run(
        "console.log(1, 'a', true); console.log(); console.warn([1, [2, 3]]); console.error({}); "
        "console.info(function () {}); console.debug(dovra); console.log(typeof JSON, typeof include)");
    EXPECT_EQ(r.status, 0) << r.out;
    // An empty console.log() still prints its line end, and a nested array is flattened to
    // "1,2,3". The warn and error lines stand in their place among the others because run()
    // collects both streams in one file.
    EXPECT_EQ(r.out, "1 a true\n\n1,2,3\n[object Object]\n[function]\n[host object]\nobject function\n");
}

TEST_F(ExtensionScripts, APermissionIsCheckedBeforeTheArgumentsAreLookedAt) {
    // These calls lack arguments on purpose. Without grants each must answer with the missing
    // permission; with them, the same calls get as far as their own handling of the arguments.
    const std::vector<std::string> calls = {"dovra.cli.run()", "dovra.cli.capture()", "dovra.tasks.runSteps()",
                                            "dovra.readFile()", "dovra.writeFile('x')", "dovra.workspace.copy('a')"};
    auto lacks = [](const char* key) {
        return std::string("extension 'demo' lacks permission '") + key +
               "'. Add it to the catalog entry's `permissions` array.\n";
    };
    EXPECT_EQ(run(probe(calls)).out, lacks("system.execute") + lacks("system.execute") + lacks("system.execute") +
                                         lacks("system.read") + lacks("system.write") + lacks("workspace.write"));
    // With the permissions granted, the two cli calls accept the missing command and answer
    // undefined and an empty text, while the other four complain about their arguments.
    EXPECT_EQ(run(probe(calls), "system.execute,system.read,system.write,workspace.write").out,
              "ok: undefined\nok: \n"
              "dovra.tasks.runSteps(title, steps): steps must be an array\n"
              "dovra.readFile(path): needs a path\n"
              "dovra.writeFile(path, text): needs path + text\n"
              "dovra.workspace.copy(from, to)\n");
}

TEST_F(ExtensionScripts, FilesStayInsideTheirFolderByTextAndByRealPath) {
    // The folder lies beside the extension and the workspace inside the scratch folder, so
    // "../outside" from either of them reaches it.
    std::string outside = scratch.path() + "/outside";
    ::mkdir(outside.c_str(), 0755);
    std::ofstream(outside + "/secret.txt") << "secret";
    ASSERT_EQ(::symlink(outside.c_str(), (ext + "/out").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (workspace + "/out").c_str()), 0);
    // Dangling links whose targets would be made outside.
    ASSERT_EQ(::symlink((outside + "/made.txt").c_str(), (ext + "/dangling").c_str()), 0);
    // A relative target is resolved from the folder that holds the link, here the workspace, so
    // this one points at the same made.txt as the absolute link above.
    ASSERT_EQ(::symlink("../outside/made.txt", (workspace + "/dangling").c_str()), 0);
    // A link further down a folder that is itself inside: a copy must not carry what it leads to.
    ::mkdir((workspace + "/inner").c_str(), 0755);
    std::ofstream(workspace + "/inner/own.txt") << "own";
    ASSERT_EQ(::symlink(outside.c_str(), (workspace + "/inner/out").c_str()), 0);
    // Three kinds of escape are tried: by the text of the path ("..", a leading slash, a colon),
    // through a link to an existing folder, and through a dangling link that a write would fill.
    // The last four calls stay inside, to show that plain paths still work and what a copy leaves
    // out.
    Outcome r = run(probe({"dovra.fs.read('../x')", "dovra.fs.read('/etc/hosts')", "dovra.fs.exists('a:b')",
                           "dovra.fs.read('out/secret.txt')", "dovra.fs.write('out/new.txt', 'x')",
                           "dovra.workspace.read('../x')", "dovra.workspace.read('/etc/hosts')",
                           "dovra.workspace.exists('a:b')", "dovra.workspace.read('out/secret.txt')",
                           "dovra.workspace.write('out/new.txt', 'x')", "dovra.fs.write('dangling', 'x')",
                           "dovra.workspace.write('dangling', 'x')", "include('../x.js')", "include('/etc/x.js')",
                           "include('out/secret.txt')", "dovra.fs.read('extension.json').length > 0",
                           "dovra.workspace.copy('inner', 'copied')", "dovra.workspace.read('copied/own.txt')",
                           "dovra.workspace.exists('copied/out/secret.txt')"}),
                    "workspace.read,workspace.write");
    // The copy prints the path it skips before it returns, so that line precedes its "ok: false".
    // False here means incomplete, not undone: own.txt was copied and can be read on the next
    // line.
    EXPECT_EQ(r.out,
              "dovra.fs: refusing '..' path '../x'\n"
              "dovra.fs: refusing absolute path '/etc/hosts'\n"
              "dovra.fs: refusing absolute path 'a:b'\n"
              "dovra.fs: refusing path that leads outside the extension folder 'out/secret.txt'\n"
              "dovra.fs: refusing path that leads outside the extension folder 'out/new.txt'\n"
              "dovra.workspace: refusing '..' path '../x'\n"
              "dovra.workspace: refusing absolute path '/etc/hosts'\n"
              "dovra.workspace: refusing absolute path 'a:b'\n"
              "dovra.workspace: refusing path that leads outside the workspace 'out/secret.txt'\n"
              "dovra.workspace: refusing path that leads outside the workspace 'out/new.txt'\n"
              "dovra.fs: refusing path that leads outside the extension folder 'dangling'\n"
              "dovra.workspace: refusing path that leads outside the workspace 'dangling'\n"
              "include(): unsafe path '../x.js'\n"
              "include(): unsafe path '/etc/x.js'\n"
              "include(): unsafe path 'out/secret.txt'\n"
              "ok: true\n"
              "dovra.workspace.copy: skipping a path that leads outside the workspace: " + workspace + "/inner/out\n"
              "ok: false\n"
              "ok: own\n"
              "ok: false\n");
    // A refusal message alone does not prove that nothing was written, so the targets of the links
    // are looked for on disk as well.
    EXPECT_FALSE(std::ifstream(outside + "/new.txt").good());
    EXPECT_FALSE(std::ifstream(outside + "/made.txt").good());
}

TEST_F(ExtensionScripts, IncludesChainAndANestingWithoutEndIsStopped) {
    ::mkdir((ext + "/lib").c_str(), 0755);
    // The inner include names lib/b.js from the extension's folder, not from the folder of the
    // file that includes it.
    write("lib/a.js", "include('lib/b.js'); function a() { return 'a' + b() }");
    write("lib/b.js", "function b() { return 'b' }");
    // The counter goes up before the file includes itself, so it counts the files that were
    // entered. The typeof test covers the first pass, when depth does not exist yet.
    write("lib/self.js", "depth = (typeof depth === 'number' ? depth : 0) + 1; include('lib/self.js')");
    // Files 1 to 32 run and the 33rd include is refused. That error passes up through all the
    // nested files to the one catch of the probe, which is why the message appears once and depth
    // ends at 32.
    Outcome r = run("include('lib/a.js'); console.log(a());\n" +
                    probe({"include('lib/self.js')", "include('missing.js')", "include('')"}) + "console.log(depth)");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "ab\n"
              "include(): nested deeper than 32 files at 'lib/self.js'\n"
              "include(): file not found: missing.js\n"
              "include(): empty path\n"
              "32\n");
}

TEST_F(ExtensionScripts, AFolderReadAsAFileIsRefusedWithItsReason) {
    ::mkdir((ext + "/lib").c_str(), 0755);
    ::mkdir((workspace + "/src").c_str(), 0755);
    // The last two calls reach the same folder, once through the workspace and once by its
    // absolute path under system.read, and have to give the same reason.
    Outcome r = run(probe({"dovra.fs.read('lib')", "include('lib')", "dovra.workspace.read('src')",
                           "dovra.readFile(dovra.workspace.root + '/src')"}),
                    "workspace.read,system.read");
    // The extension's files are reported under extensions/demo, whereas those of the workspace
    // appear with their full path.
    auto refused = [](const std::string& path) {
        return "Failed to open file '" + path + "' (mode rb): Is a directory\n";
    };
    EXPECT_EQ(r.out, refused("extensions/demo/lib") + refused("extensions/demo/lib") + refused(workspace + "/src") +
                         refused(workspace + "/src"));
}

// A file of the extension's folder past the bound of an extension's files is refused with the
// reason and never read, whether the script reads it or includes it.
TEST_F(ExtensionScripts, AFilePastTheBoundIsRefusedWithTheReason) {
    // The file has to exist first, since truncate changes the size of a file but does not create
    // one.
    write("big.txt", "");
    // Growing the file by truncate gives it the smallest size past the bound, one byte more,
    // without writing all that content.
    ASSERT_EQ(::truncate((ext + "/big.txt").c_str(), RiDir::Modules::Extensions::Extension::maxFileBytes + 1), 0);
    Outcome r = run(probe({"dovra.fs.read('big.txt')", "include('big.txt')"}));
    EXPECT_EQ(r.out, "dovra.fs: extensions/demo/big.txt is larger than 16777216 bytes\n"
                     "include(): extensions/demo/big.txt is larger than 16777216 bytes\n");
}

TEST_F(ExtensionScripts, CommandsCaptureAndStepsReportTheirFailingStep) {
    // The first step succeeds, the second prints and exits with 3, and the third must not start.
    // failedStep counts from 0, so the second step is reported as 1.
    Outcome r = run(
        "console.log(JSON.stringify(dovra.cli.capture('echo hi')));"
        "dovra.tasks.runSteps('Build', [{command: 'true', label: 'first'}, {command: 'echo broke; exit 3', label: 'second'},"
        "  {command: 'touch never'}], function (r) { console.log(JSON.stringify(r)) });",
        "system.execute");
    // A failing step is a result handed to the callback, not an error of the script, so the runner
    // still exits with 0.
    EXPECT_EQ(r.status, 0) << r.out;
    // Steps run on a terminal: the output comes as the terminal delivers it.
    EXPECT_EQ(r.out, "\"hi\\n\"\n{\"ok\":false,\"failedStep\":1,\"label\":\"second\",\"exitCode\":3,\"output\":\"broke\\r\\n\"}\n");
    EXPECT_FALSE(std::ifstream(ext + "/never").good());
}

TEST_F(ExtensionScripts, CapturedCommandsAndStepsGetNoVariableThatMayHoldASecret) {
    VxTest::SecretVariables secrets;
    // The step ends with exit 1 so that its result is that of a failed step, which carries the
    // output. The callback puts a marker in front of it to part it from what capture printed.
    Outcome r = run(
        "console.log(dovra.cli.capture('printenv'));"
        "dovra.tasks.runSteps('Env', [{command: 'printenv; exit 1', label: 'env'}],"
        "  function (r) { console.log('--steps--' + r.output) });",
        "system.execute");
    EXPECT_EQ(r.status, 0) << r.out;
    size_t steps = r.out.find("--steps--");
    // This must stop the test: with npos as the start, the substr below would throw.
    ASSERT_NE(steps, std::string::npos) << r.out;
    // The two halves are checked separately, so a variable that leaks through only one of the two
    // ways of running a command is still noticed.
    EXPECT_EQ(VxTest::SecretVariables::shown(r.out.substr(0, steps)), VxTest::SecretVariables::plainOnly) << r.out;
    EXPECT_EQ(VxTest::SecretVariables::shown(r.out.substr(steps)), VxTest::SecretVariables::plainOnly) << r.out;
}

TEST_F(ExtensionScripts, AStepRunEndsAtTheTimeLimitItsCallerGave) {
    // The limit under test is the fourth argument, 0.5, well below the 10 that run() gives the
    // whole script. The stopped step reports exitCode -1 and keeps what it had printed until then.
    Outcome r = run(
        "dovra.tasks.runSteps('Wait', [{command: 'echo waiting; sleep 1000', label: 'forever'}, {command: 'touch never'}],"
        "  function (r) { console.log(JSON.stringify(r)) }, 0.5);",
        "system.execute");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "{\"ok\":false,\"failedStep\":0,\"label\":\"forever\",\"exitCode\":-1,\"output\":\"waiting\\r\\n\"}\n");
    EXPECT_FALSE(std::ifstream(ext + "/never").good());
}

TEST_F(ExtensionScripts, StepListsAreCheckedBeforeAnythingRunsAndAThrowingOnDoneGoesNoFurther) {
    Outcome r = run(probe({"dovra.tasks.runSteps('t')", "dovra.tasks.runSteps('t', 'make')",
                           "dovra.tasks.runSteps('t', [])",
                           "dovra.tasks.runSteps('t', [{command: 'touch one'}, 'x'])",
                           "dovra.tasks.runSteps('t', [{label: 'no command'}])",
                           "dovra.tasks.runSteps('t', [{command: 'touch two', workingDir: ''}], 'not a function')",
                           "dovra.tasks.listPropertyNames"}) +
                        "dovra.tasks.runSteps('t', [{command: 'true'}], function () { missing() });"
                        "dovra.tasks.runSteps('t', [{command: 'true'}], function () { throw new Error('no luck') });",
                    "system.execute");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "dovra.tasks.runSteps(title, steps): steps must be an array\n"
              "dovra.tasks.runSteps(title, steps): steps must be an array\n"
              "dovra.tasks.runSteps: steps array is empty\n"
              "dovra.tasks.runSteps: step 1 is not an object\n"
              "dovra.tasks.runSteps: step 0 has no 'command'\n"
              "ok: undefined\n"
              "ok: undefined\n"
              "[dovra.tasks] onDone callback threw: at <script>:8: ReferenceError: missing is not defined\n"
              "[dovra.tasks] onDone callback threw: no luck\n");
}

TEST_F(ExtensionScripts, AThrownValueIsReportedByItsMessage) {
    for (auto [script, said] : {std::pair{"throw new Error('bad input')", "bad input"}, {"throw 'plain words'", "plain words"}}) {
        Outcome r = run(script);
        EXPECT_EQ(r.status, 1) << script;
        // rfind with position 0 can match only at the start, so this tests a prefix and leaves
        // room for further output after the message.
        EXPECT_EQ(r.out.rfind(std::string("[js] script 'extensions/demo/main.js' threw: ") + said + "\n", 0), 0u) << r.out;
    }
}

TEST_F(ExtensionScripts, AScriptThatNeverEndsIsStoppedByTheTimeLimit) {
    // The second script catches every error it can, including those of its own endless recursion,
    // so it ends only if the stop cannot be caught by the script.
    for (const char* endless : {"while (true) {}", "function f() { for (;;) { try { f() } catch (e) {} } } f()"}) {
        Outcome r = run(std::string("console.log('before'); ") + endless, "", "1");
        EXPECT_EQ(r.status, 1) << endless;
        EXPECT_EQ(r.out.rfind("before\n[js] script 'extensions/demo/main.js' threw: script stopped: it ran past its time limit\n", 0),
                  0u)
            << r.out;
    }
}

// A command the script waits for runs under the script's remaining time: the command is stopped
// at the limit and the script with it, however long the command would have run.
TEST_F(ExtensionScripts, ACapturedCommandEndsAtTheScriptsTimeLimit) {
    // One command outlasts the limit by itself. The other script runs many short ones, each far
    // below the limit, so it stops only if the time is counted over the whole script. The expected
    // prefix leaves no room for "late" or "after" ahead of the stop message.
    for (const char* waiting : {"console.log(dovra.cli.capture('sleep 600; echo late'))",
                                "for (;;) dovra.cli.capture('sleep 0.05')"}) {
        Outcome r = run(std::string("console.log('before'); ") + waiting + "; console.log('after')", "system.execute", "1");
        EXPECT_EQ(r.status, 1) << waiting;
        EXPECT_EQ(r.out.rfind("before\n[js] script 'extensions/demo/main.js' threw: script stopped: it ran past its time limit\n", 0),
                  0u)
            << r.out;
    }
}

TEST_F(ExtensionScripts, TextKeepsItsBytesThroughReadAndWrite) {
    // UTF-8 letters, a lone Latin-1 byte and a NUL-free control character.
    const std::string bytes = "caf\xc3\xa9 \xe9 \x01 \xe2\x82\xac\n";
    // The lone \xe9 is not valid UTF-8, so a route that decoded the text and replaced bad
    // sequences would change the bytes and fail the comparisons below.
    std::ofstream(ext + "/data.txt", std::ios::binary) << bytes;
    std::ofstream(workspace + "/data.txt", std::ios::binary) << bytes;
    // The extension runs from a copy, so what dovra.fs wrote comes back through dovra.writeFile.
    Outcome r = run(
        "dovra.fs.write('copy.txt', dovra.fs.read('data.txt'));"
        "dovra.writeFile(dovra.workspace.root + '/fs-copy.txt', dovra.fs.read('copy.txt'));"
        "dovra.workspace.write('copy.txt', dovra.workspace.read('data.txt'));"
        "dovra.writeFile(dovra.workspace.root + '/abs.txt', dovra.readFile(dovra.workspace.root + '/data.txt'));"
        "console.log(dovra.fs.read('data.txt').length);" +
            probe({"dovra.fs.write('no/such/folder/x.txt', 'x')"}),
        "workspace.read,workspace.write,system.read,system.write");
    // Each file took a different route: the extension's own folder, the workspace, and absolute
    // paths.
    EXPECT_EQ(slurp(workspace + "/fs-copy.txt"), bytes);
    EXPECT_EQ(slurp(workspace + "/copy.txt"), bytes);
    EXPECT_EQ(slurp(workspace + "/abs.txt"), bytes);
    // A failed write is an error the script sees, never a success.
    EXPECT_EQ(r.out.find("ok:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("no/such/folder"), std::string::npos) << r.out;

    // Text cannot hold a NUL byte with more after it: the read fails rather than cut the text,
    // so nothing shortened can be written back.
    std::ofstream(ext + "/nul.bin", std::ios::binary) << std::string("ab\0cd", 5);
    // The length is passed because a string built from the literal alone would end at the NUL and
    // hold just "ab".
    std::ofstream(workspace + "/nul.bin", std::ios::binary) << std::string("ab\0cd", 5);
    r = run(probe({"dovra.fs.read('nul.bin')", "dovra.workspace.read('nul.bin')", "include('nul.bin')"}),
            "workspace.read");
    EXPECT_EQ(r.out.find("ok:"), std::string::npos) << r.out;
    size_t refusals = 0;
    // Stepping at past each match lets the next find go on from there; without it the loop would
    // find the same place forever. One refusal is expected from each of the three calls.
    for (size_t at = 0; (at = r.out.find("holds a NUL byte at offset 2", at)) != std::string::npos; at++) refusals++;
    EXPECT_EQ(refusals, 3u) << r.out;
}

TEST_F(ExtensionScripts, TheWorkspaceListsMakesAndCopiesInsideItsRoot) {
    ::mkdir((workspace + "/src").c_str(), 0755);
    std::ofstream(workspace + "/src/a.txt") << "a";
    // mkdir answers true for a folder that exists, but false for a file of that name and for x/y,
    // whose parent is missing. A missing source makes copy answer false, whereas list raises an
    // error. Method names are case-sensitive, as 'Read' shows.
    Outcome r = run(probe({"dovra.workspace.list('src').map(function (e) { return e.name + ':' + e.dir }).join()",
                           "dovra.workspace.mkdir('src')", "dovra.workspace.mkdir('src/a.txt')",
                           "dovra.workspace.mkdir('x/y')", "dovra.workspace.copy('src', 'dst')",
                           "dovra.workspace.read('dst/a.txt')", "dovra.workspace.copy('missing', 'dst2')",
                           "dovra.workspace.list('missing')", "dovra.workspace.Read('a')"}),
                    "workspace.read,workspace.write");
    EXPECT_EQ(r.out, "ok: a.txt:false\nok: true\nok: false\nok: false\nok: true\nok: a\nok: false\n"
                     "dovra.workspace.list: not a directory: " + workspace + "/missing\n"
                     "dovra.workspace has no method 'Read'\n");
}

}  // namespace
