// The authoring commands run from a shell against a registry on 127.0.0.1: what each command
// sends and in what order, the arguments and folder checks, where credentials may go, and the
// IDE's account file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/net/HostileUrls.h"
#include "extshelf/Publisher.h"
#include "tests/extshelf/ShelfRun.h"
#include "foundation/process/Process.h"
#include "foundation/process/RunningProcess.h"
#include "tests/support/OpenWatch.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/registry/FakeRegistry.h"

namespace {

using VxTest::ShelfOutcome;
using VxTest::ShelfRun;

// The whole text a command prints when it has neither a token nor a full name and password. Tests
// compare it with the complete output, so the final newline counts, and it is looked for in `out`,
// where these commands put their errors.
const char* const supplyCredentials =
    "Error: Supply --token or --username and --password (or OSTREL_ACCESS_TOKEN / OSTREL_USERNAME / OSTREL_PASSWORD)\n";

// Each test gets its own scratch folder, registry and runner, so the request counts and indexes in
// a test start from zero and grow over all its runs. A test that adds a run in the middle has to
// move the later counts and `line` indexes with it.
class Authoring : public testing::Test {
protected:
    VxTest::ScratchFolder scratch;
    VxTest::FakeRegistry registry;
    ShelfRun run;
    std::string ext;

    // `ext` has to be set before the first `write`, which builds its paths from it and makes the
    // folder itself. The replies set here are the successful ones; a test that wants a failure
    // gives the same path a new reply.
    void SetUp() override {
        run.folder = scratch.path();
        ext = scratch.path() + "/ext";
        write("extension.json", R"({"localName":"demo","name":"Demo","description":"Says \"hi\"","type":"tool"})");
        // The two resources share platform and name and differ only in source, so a publish has
        // one archive to build and upload while the version document still lists both. The stray
        // "name" shows which document wins where: it is sent with the version, but the staged
        // manifest keeps "Demo".
        write("version.json",
              R"({"version":"1.0.0","permissions":["internet"],"name":"not the manifest's","resources":[)"
              R"({"platform":"linux-x64","name":"linux.zip","source":"registry"},)"
              R"({"platform":"linux-x64","name":"linux.zip","source":"url","url":"https://example.org/l.zip"}]})");
        write("shared/bin/tool", "#!/bin/sh\necho tool\n");
        chmod((ext + "/shared/bin/tool").c_str(), 0755);
        write("shared/.hidden", "hidden");
        registry.reply("/users/login", 200, R"({"accessToken":"tok-from-login","refreshToken":"r"})");
        registry.reply("/extensions", 201, "{}");
        registry.reply("/extensions/demo/v", 201, "{}");
        registry.reply("/extensions/demo/v/1.0.0/linux-x64/r/linux.zip", 200, "{}");
    }

    // Writes a file below the extension folder, replacing an earlier one, and closes it before
    // returning, so the next run reads the full content.
    void write(const std::string& relative, const std::string& content) {
        std::string path = ext + "/" + relative;
        // The search starts past the scratch folder, which already exists. For "shared/bin/tool"
        // it makes ext, then ext/shared, then ext/shared/bin; the last part has no slash after it
        // and is left to be the file. Folders that exist already make mkdir fail, which does no
        // harm here.
        for (size_t at = path.find('/', scratch.path().size() + 1); at != std::string::npos; at = path.find('/', at + 1))
            mkdir(path.substr(0, at).c_str(), 0755);
        std::ofstream(path, std::ios::binary) << content;
    }

    // The output folders the builds left in the extension folder.
    std::vector<std::string> outputs() {
        std::vector<std::string> found;
        if (DIR* folder = opendir(ext.c_str())) {
            // The order of readdir is not defined, so callers use the number of folders, or the
            // name when there is exactly one. `rfind` with position 0 can only match at the start,
            // which makes it a prefix test.
            while (dirent* entry = readdir(folder))
                if (std::string(entry->d_name).rfind(".registry-build-", 0) == 0) found.push_back(entry->d_name);
            closedir(folder);
        }
        return found;
    }

    // `at` throws when there are too few requests, so a missing request fails the test instead of
    // reading past the end.
    std::string line(size_t index) { return VxTest::requestLine(registry.requests().at(index)); }
};

TEST_F(Authoring, PublishLogsInCreatesRegistersAndUploads) {
    // The password holds a space, quotes and an at sign, so it has to come through the shell and
    // the JSON body unchanged.
    ShelfOutcome outcome = run({"publish", ext, "--username", "ann", "--password", "p@ss 'w'", "--url", registry.baseUrl()});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(outcome.out, "Completed publish for demo 1.0.0. Registry approval is separate.\n");
    EXPECT_EQ(outcome.out.find("p@ss"), std::string::npos);
    EXPECT_EQ(outcome.err.find("p@ss"), std::string::npos);

    std::vector<std::string> requests = registry.requests();
    // An assertion that stops the test, because the lines below index the list directly. Four
    // requests are the login, the extension, the version and one upload; the resource with source
    // "url" is declared but not uploaded.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(line(0), "POST /users/login HTTP/1.1");
    // Bodies are compared as text, not as parsed JSON, so the order of the keys is part of what is
    // expected here and below. Password comes before username although the options were given the
    // other way round.
    EXPECT_EQ(VxTest::requestBody(requests[0]), R"({"password":"p@ss 'w'","username":"ann"})");
    EXPECT_EQ(VxTest::requestHeader(requests[0], "Authorization"), "");
    EXPECT_EQ(line(1), "POST /extensions HTTP/1.1");
    // The manifest's "type" is not sent when the extension is created; it shows up only in the
    // staged manifest checked at the end.
    EXPECT_EQ(VxTest::requestBody(requests[1]), R"({"description":"Says \"hi\"","localName":"demo","name":"Demo"})");
    EXPECT_EQ(line(2), "POST /extensions/demo/v HTTP/1.1");
    EXPECT_EQ(VxTest::requestBody(requests[2]),
              R"({"resources":[{"platform":"linux-x64","source":"registry","name":"linux.zip"},)"
              R"({"platform":"linux-x64","url":"https://example.org/l.zip","source":"url","name":"linux.zip"}],)"
              R"("permissions":["internet"],"version":"1.0.0","name":"not the manifest's"})");
    EXPECT_EQ(line(3), "PUT /extensions/demo/v/1.0.0/linux-x64/r/linux.zip HTTP/1.1");
    // Starts at 1 because request 0 is the login, which has no token to send yet.
    for (size_t i = 1; i < 4; i++) {
        EXPECT_EQ(VxTest::requestHeader(requests[i], "Authorization"), "Bearer tok-from-login") << i;
        EXPECT_EQ(VxTest::requestHeader(requests[i], "User-Agent"), "Ostrel-extshelf") << i;
        EXPECT_EQ(VxTest::requestHeader(requests[i], "Accept"), "application/json") << i;
    }
    EXPECT_EQ(VxTest::requestHeader(requests[3], "Content-Type"), "application/octet-stream");

    // The upload is the archive left in the output folder, byte for byte.
    std::vector<std::string> built = outputs();
    ASSERT_EQ(built.size(), 1u);
    std::string archive = ext + "/" + built[0] + "/linux.zip";
    // Part of the folder name changes from run to run, so only its length is checked, 29
    // characters, together with the prefix that `outputs` has already matched.
    EXPECT_EQ(built[0].size(), std::string(".registry-build-_XXXXXX-files").size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary archives into the
    // test log.
    EXPECT_TRUE(VxTest::requestBody(requests[3]) == VxTest::readWhole(archive));
    std::string manifest = ext + "/" + built[0] + "/stage-linux-x64/extension.json";
    // The staged manifest is the extension's own fields plus version and permissions from
    // version.json. The resources are left out, and the name stays the extension's.
    EXPECT_EQ(VxTest::readWhole(manifest),
              R"({"description":"Says \"hi\"","type":"tool","permissions":["internet"],"localName":"demo",)"
              R"("version":"1.0.0","name":"Demo"})");
}

TEST_F(Authoring, TokensCreateAndFailedUploads) {
    run.env["OSTREL_ACCESS_TOKEN"] = "env-token";
    ShelfOutcome created = run({"--json", "create", ext, "--url", registry.baseUrl() + "/"});
    // `create` has no version and no output folder to report, so both are empty strings in the
    // JSON. The same empty version leaves the gap before the full stop in "demo ." in the plain
    // text below.
    EXPECT_EQ(created.out, R"({"extension":"demo","output":"","version":""})" "\n");
    EXPECT_EQ(run({"create", ext, "--token", "opt-token", "--url", registry.baseUrl()}).out,
              "Completed create for demo . Registry approval is separate.\n");
    std::vector<std::string> requests = registry.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(VxTest::requestHeader(requests[0], "Authorization"), "Bearer env-token");
    // The environment variable is still set in this run, so the option is shown to win over it.
    EXPECT_EQ(VxTest::requestHeader(requests[1], "Authorization"), "Bearer opt-token");
    EXPECT_TRUE(outputs().empty()) << "create builds nothing";

    // An empty --token beats the environment, so a login is needed.
    EXPECT_EQ(run({"create", ext, "--token", "", "--url", registry.baseUrl()}).out, supplyCredentials);

    // The reply body holds a word that must not reach the user. The exact comparison below allows
    // only the status code in the message.
    registry.reply("/extensions/demo/v/1.0.0/linux-x64/r/linux.zip", 503, "{\"detail\":\"secret\"}");
    ShelfOutcome failed = run({"create-version", ext, "--url", registry.baseUrl()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "Error: Upload linux.zip (version exists; rerun to retry) failed: HTTP 503\n");
    // Index 2 follows the two `create` requests, since the run with the empty token sent nothing.
    // It shows that `create-version` goes straight to the version and does not register the
    // extension again.
    EXPECT_EQ(line(2), "POST /extensions/demo/v HTTP/1.1");
}

TEST_F(Authoring, LoginPrintsTheTokenAndChecksItsArguments) {
    run.env["OSTREL_USERNAME"] = "ann";
    run.env["OSTREL_PASSWORD"] = "pw";
    EXPECT_EQ(run({"login", "--url", registry.baseUrl()}).out, "tok-from-login\n");
    EXPECT_EQ(run({"login", "--json", "--url", registry.baseUrl()}).out, R"({"accessToken":"tok-from-login"})" "\n");
    registry.reply("/users/login", 401, "{}");
    EXPECT_EQ(run({"login", "--url", registry.baseUrl()}).out, "Error: Login failed: HTTP 401\n");
    registry.reply("/users/login", 200, R"({"refreshToken":"r"})");
    EXPECT_EQ(run({"login", "--url", registry.baseUrl()}).out, "Error: Login returned no access token\n");
    // One request for each of the four logins so far, the two failed ones included. The later
    // checks against 4 rely on this count.
    EXPECT_EQ(registry.requests().size(), 4u);

    // On a terminal the token is not shown, and no login is made for it.
    registry.reply("/users/login", 200, R"({"accessToken":"tok-from-login"})");
    // `run.env` does not apply to a process started this way, so the variables stand in front of
    // the command. The program path is quoted for the shell.
    auto terminal = Vx::Lang::Process::start(
        Vx::Lang::String::fromUtf8("OSTREL_USERNAME=ann OSTREL_PASSWORD=pw '" + run.program + "' login --url " +
                                   registry.baseUrl()),
        Vx::Lang::String::fromUtf8(scratch.path()));
    std::string shown;
    // Reads in short waits and collects the pieces until the process ends, because the message may
    // arrive in more than one part. A process that never ends fails the check at the time limit
    // instead of hanging the test.
    EXPECT_TRUE(VxTest::waitUntil([&] {
        terminal->waitForOutput(50);
        shown += terminal->tryReadOutput()->toStdString();
        return !terminal->isAlive();
    }, 20000));
    EXPECT_EQ(terminal->exitCode(), 1);
    // The terminal turns the newline into "\r\n", unlike the plain "\n" in the runs above.
    EXPECT_EQ(shown, "Error: login does not show the access token on a terminal; send its output to a file or a "
                     "variable\r\n");
    EXPECT_EQ(registry.requests().size(), 4u);

    // Without this the name and password from the environment would satisfy the first case, which
    // expects the missing credentials message.
    run.env.clear();
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The case with "--" shows that it does not end the options but is refused like any unknown
    // argument. A second folder is refused too, even when it is the same one.
    const Case cases[] = {
        {{"login", "--token", "t"}, supplyCredentials},
        {{"login", "folder"}, "Error: Unexpected argument: folder\n"},
        {{"publish", ext, "--password"}, "Error: Missing value for --password\n"},
        {{"publish", "--", ext}, "Error: Unexpected argument: --\n"},
        {{"publish", ext, "--force"}, "Error: Unexpected argument: --force\n"},
        {{"publish", ext, ext}, "Error: Unexpected argument: " + ext + "\n"},
        {{"build", scratch.path() + "/none"}, "Error: Failed to open file '" + scratch.path() +
                                                   "/none/extension.json' (mode rb): No such file or directory\n"},
    };
    for (const Case& c : cases) {
        // The address goes in front of the case's own arguments so that a trailing "--password"
        // stays last and really has no value after it.
        ShelfOutcome outcome = run([&] {
            std::vector<std::string> args{"--url", registry.baseUrl()};
            args.insert(args.end(), c.args.begin(), c.args.end());
            return args;
        }());
        EXPECT_EQ(outcome.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(outcome.out, c.out) << testing::PrintToString(c.args);
    }
    EXPECT_EQ(registry.requests().size(), 4u);
}

TEST_F(Authoring, CredentialsGoOnlyOverHttpsOrToLoopback) {
    // build needs no registry at all.
    ShelfOutcome built = run({"build", ext, "--url", "http://registry.example.org"});
    EXPECT_EQ(built.status, 0);
    EXPECT_EQ(built.out.rfind("Built archives in " + ext + "/.registry-build-", 0), 0u) << built.out;
    std::string port = registry.baseUrl().substr(registry.baseUrl().rfind(':'));
    // Every element must be a std::string for the list's type to be deduced, hence the explicit
    // conversions where no port is appended. Each address misses one condition or more: a loopback
    // host, its exact spelling, or an explicit port.
    for (const std::string& url : {std::string("http://registry.example.org"), "http://LOCALHOST" + port,
                                   std::string("HTTP://registry.example.org"), std::string("http://127.0.0.1"),
                                   "http://127.0.0.1.example.org" + port, std::string("http://[::1]"),
                                   "http://[::2]" + port, "http://[::ffff:10.0.0.1]" + port}) {
        ShelfOutcome outcome = run({"publish", ext, "--token", "secret-token", "--url", url});
        EXPECT_EQ(outcome.status, 1) << url;
        EXPECT_EQ(outcome.out, "Error: Credentials require HTTPS (HTTP is allowed only for local testing)\n") << url;
    }
    // An address the client cannot read says what is wrong with it.
    ShelfOutcome unreadable = run({"publish", ext, "--token", "secret-token", "--url", "https://u:pw@registry.example.org"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.out, "Error: The registry address cannot be used: the address holds credentials (a name or "
                              "password before an \"@\"), which are never sent\n");
    EXPECT_TRUE(registry.requests().empty());
    // Every refused publish had built its archives first.
    EXPECT_EQ(outputs().size(), 10u);
    // A scheme is read in any capitals.
    EXPECT_EQ(run({"publish", ext, "--token", "t", "--url", "HTTP://localhost" + port}).status, 0);
    // With a token given there is no login, so the three requests are the extension, the version
    // and the upload.
    EXPECT_EQ(registry.requests().size(), 3u);
}

TEST(PublisherTransport, PlainHttpOnlyToThisComputerAtAnExplicitPort) {
    // HTTPS needs no port, while plain HTTP needs both a loopback host and a written port. The
    // scheme may be in capitals but "LOCALHOST" may not, text after the closing bracket spoils an
    // IPv6 host, and a name and password in the address rule out even HTTPS.
    const std::pair<const char*, bool> cases[] = {
        {"https://registry.example.org", true}, {"http://127.0.0.1:8080", true},
        {"http://localhost:8080/api", true},     {"http://[::1]:8080", true},
        {"http://[::ffff:127.0.0.1]:8080", true}, {"http://[::1]", false},
        {"http://127.0.0.1", false},             {"http://[::2]:8080", false},
        {"http://[::1]x:8080", false},           {"http://127.0.0.1.example.org:8080", false},
        {"http://LOCALHOST:8080", false},        {"ftp://127.0.0.1:21", false},
        {"HTTP://127.0.0.1:8080", true},         {"Https://registry.example.org", true},
        {"HTTP://127.0.0.1", false},             {"https://u:pw@registry.example.org", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(Extshelf::Publisher::transportAllowed(Vx::Lang::String::fromUtf8(url)), allowed) << url;
    for (const VxTest::RuleCase& c : VxTest::secretRuleCases()) {
        // The publisher is stricter than the shared table: a row that may carry a secret over
        // plain HTTP is still expected to be refused when it names no port.
        bool allowed = c.mayCarrySecret && (c.url.rfind("https://", 0) == 0 || c.explicitPort);
        EXPECT_EQ(Extshelf::Publisher::transportAllowed(Vx::Lang::String::fromUtf8(c.url)), allowed) << c.url;
    }
}

TEST_F(Authoring, VersionDocumentChecksComeBeforeAnyFolderIsMade) {
    struct Case {
        std::string resources, message;
    };
    // A source is matched by exact case, so "Registry" is unknown. The last two cases break the
    // two halves of one rule: the first repeats the platform with different archive names, the
    // second repeats the archive name on different platforms.
    const Case cases[] = {
        {"", "version.json must declare resources with platform, name and source"},
        {R"(,"resources":[])", "version.json must declare resources with platform, name and source"},
        {R"(,"resources":[{"platform":"p","name":"a.zip","source":"Registry"}])", "Unknown resource source"},
        {R"(,"resources":[{"platform":"../p","name":"a.zip","source":"registry"}])", "Unsafe identifier: ../p"},
        {R"(,"resources":[{"platform":"p","name":"a.zip"}])", "Key not found: source"},
        {R"(,"resources":[{"platform":"p","name":"a.zip","source":"registry"},{"platform":"p","name":"b.zip","source":"registry"}])",
         "Use one layout archive per platform, with distinct archive names"},
        {R"(,"resources":[{"platform":"p","name":"a.zip","source":"registry"},{"platform":"q","name":"a.zip","source":"registry"}])",
         "Use one layout archive per platform, with distinct archive names"},
    };
    for (const Case& c : cases) {
        // Each fragment brings its own leading comma, so the empty one leaves the key out
        // altogether and gives {"version":"1.0.0"}, which differs from the case with an empty
        // list.
        write("version.json", R"({"version":"1.0.0")" + c.resources + "}");
        ShelfOutcome outcome = run({"build", ext});
        EXPECT_EQ(outcome.out, "Error: " + c.message + "\n") << c.resources;
    }
    // The empty resources list would be an error as well, so the message shows that the version is
    // checked first.
    write("version.json", R"({"version":"1.0/0","resources":[]})");
    EXPECT_EQ(run({"build", ext}).out, "Error: Unsafe identifier: 1.0/0\n");
    // version.json still holds the bad version from the step above, so this message shows that the
    // extension's own name is checked before it.
    write("extension.json", R"({"localName":"..","name":"x"})");
    EXPECT_EQ(run({"build", ext}).out, "Error: Empty or unsafe identifier\n");
    EXPECT_TRUE(outputs().empty());
}

// Adds a copy of the program that sits beside a config folder, so that its default registry is the
// test's fake one. `run` still starts the program where it was; only `installed` knows the default
// address and is used with the account file.
class Session : public Authoring {
protected:
    ShelfRun installed;
    std::string account;

    void SetUp() override {
        Authoring::SetUp();
        // The program in its start-up folder, whose settings name this registry.
        std::string startup = scratch.path() + "/startup";
        mkdir(startup.c_str(), 0755);
        mkdir((startup + "/config").c_str(), 0755);
        std::ofstream(startup + "/config/settings.json") << "{\"registryBaseUrl\":\"" << registry.baseUrl() << "\"}";
        // A failed copy stops here, and the test body is then skipped instead of running a program
        // that is not there.
        ASSERT_EQ(std::system(("cp '" + run.program + "' '" + startup + "/extshelf'").c_str()), 0);
        // Copied after the base set-up so that it takes over the working folder; only the program
        // path differs.
        installed = run;
        installed.program = startup + "/extshelf";
        account = startup + "/config/account.json";
    }

    void session(const std::string& json, mode_t mode = 0600) {
        // A new file each time: one left read-only by the case before is not writable but by root.
        unlink(account.c_str());
        std::ofstream(account) << json;
        // The mode is set after writing, so the content can be written even when the case wants a
        // read-only file, and the process's umask cannot change the result.
        chmod(account.c_str(), mode);
    }

    // Passes a token next to the account file on purpose: the requests must carry the file's
    // token, never "ignored".
    ShelfOutcome publish(const std::string& url) {
        return installed({"publish", ext, "--account-file", account, "--token", "ignored", "--url", url, "--json"});
    }
};

TEST_F(Session, TheAccountFileSignsInOnlyAtTheDefaultRegistry) {
    session(R"({"accessToken":"ide-token","refreshToken":"r","expiresAt":99999999999999})");
    ShelfOutcome outcome = publish(registry.baseUrl());
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(outcome.out.rfind(R"({"extension":"demo","output":")" + ext + "/.registry-build-", 0), 0u) << outcome.out;
    std::vector<std::string> requests = registry.requests();
    // The session's token is used directly, so there is no login request before the extension, the
    // version and the upload.
    ASSERT_EQ(requests.size(), 3u);
    for (const std::string& request : requests)
        EXPECT_EQ(VxTest::requestHeader(request, "Authorization"), "Bearer ide-token");

    // Same host and port as the default registry, with only the scheme changed. HTTPS would pass
    // the transport rule, so the refusal comes from the address not being the default one.
    const std::string elsewhere = "https://127.0.0.1" + registry.baseUrl().substr(registry.baseUrl().rfind(':'));
    EXPECT_EQ(publish(elsewhere).out,
              R"({"ok":false,"error":"Dovra sessions can only publish to )" + registry.baseUrl() + "\"}\n");
    EXPECT_EQ(installed({"login", "--account-file", account, "--url", registry.baseUrl()}).out,
              "Error: Dovra sessions can only publish to " + registry.baseUrl() + "\n");

    struct Case {
        std::string json;
        mode_t mode;
        std::string error;
    };
    // The mode must be exactly 0600, so the tighter 0400 is refused as well. A missing expiry
    // counts as expired, and the empty token is paired with a valid expiry so that only the token
    // can be the reason.
    const Case cases[] = {
        {R"({"accessToken":"t","expiresAt":99999999999999})", 0644,
         "The account file " + account + " must be yours with mode 0600"},
        {R"({"accessToken":"t","expiresAt":99999999999999})", 0400,
         "The account file " + account + " must be yours with mode 0600"},
        {R"({"accessToken":"t"})", 0600, "Dovra session expired; sign in again in Ostrel Dovra > Account"},
        {R"({"accessToken":"t","expiresAt":1000})", 0600, "Dovra session expired; sign in again in Ostrel Dovra > Account"},
        {R"({"accessToken":"","expiresAt":99999999999999})", 0600, "Dovra account is signed out"},
    };
    for (const Case& c : cases) {
        session(c.json, c.mode);
        EXPECT_EQ(publish(registry.baseUrl()).out, R"({"ok":false,"error":")" + c.error + "\"}\n") << c.json;
    }
    // A named pipe in the file's place is said for what it is, and never opened.
    unlink(account.c_str());
    ASSERT_EQ(mkfifo(account.c_str(), 0600), 0);
    // The watch is set before the run so that it would count an open by the program. Opening a
    // pipe for reading with no writer blocks, so the type has to be found out without opening it.
    VxTest::OpenWatch watch;
    ASSERT_TRUE(watch.add(account));
    EXPECT_EQ(publish(registry.baseUrl()).out, R"({"ok":false,"error":"The account file )" + account +
                                                   " is not used: it is a named pipe, not a regular file\"}\n");
    EXPECT_EQ(watch.opens(), 0);
    // A link at the name is not followed to a session the IDE never stored there.
    unlink(account.c_str());
    std::ofstream(account + "-elsewhere") << R"({"accessToken":"theirs","expiresAt":99999999999999})";
    // The target is a valid session with the right mode, so the link itself is the only thing left
    // to refuse.
    chmod((account + "-elsewhere").c_str(), 0600);
    ASSERT_EQ(symlink((account + "-elsewhere").c_str(), account.c_str()), 0);
    EXPECT_EQ(publish(registry.baseUrl()).out, R"({"ok":false,"error":"The account file )" + account +
                                                   " is a symbolic link: name the file itself\"}\n");
    // Still the three requests of the first publish: every refusal since then came before anything
    // was sent.
    EXPECT_EQ(registry.requests().size(), 3u);
}

}  // namespace
