// The command line as a user types it: the usage text, the option loop, the command table's
// checks, the failure report in text and JSON, and where the registry address comes from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/extshelf/ShelfRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/registry/FakeRegistry.h"

namespace {

using VxTest::ShelfOutcome;
using VxTest::ShelfRun;

// Runs extshelf with many argument lists and compares its output and exit status with fixed text,
// such as this usage text, which must match byte for byte. The first two tests set no registry
// address, so their commands end in the usage text or in an error. The last test starts a fake
// registry and hands its address over by option, environment and settings file in turn. It counts
// the requests that arrive, to show which runs reached the registry.
const char* const usage =
    "Authoring: login | create [folder] | build [folder] | create-version [folder] | publish [folder]\n"
    "  --token TOKEN or --username USER --password PASS; --url URL; --json\n"
    "  Environment: OSTREL_ACCESS_TOKEN, OSTREL_USERNAME, OSTREL_PASSWORD\n"
    "extshelf \u2014 browse the Ostrel extension registry\n"
    "\n"
    "  extshelf list\n"
    "  extshelf versions <id> [page]\n"
    "  extshelf info <id> [version]\n"
    "  extshelf download <id> <version> <platform> [name] [dest]\n"
    "  extshelf console\n"
    "\n"
    "  --json          one machine-readable document instead of text\n"
    "  --url <base>    registry to talk to (or set OSTREL_REGISTRY_URL)\n"
    "\n"
    "  `version` may be omitted in console mode to mean the latest release.\n"
    "  `dest` ending in / (or : on AmigaOS) is treated as a directory.\n";

// Holds the bare message without "Error: " and the line end, which the tests add around it.
const char* const noAddress =
    "No registry address is set: give --url, set OSTREL_REGISTRY_URL, or set registryBaseUrl in config/settings.json";

// The fixture sets only the working folder. The cases that expect noAddress depend on this, so an
// address put in here would break them.
class CommandLine : public testing::Test {
protected:
    VxTest::ScratchFolder scratch;
    ShelfRun run;
    void SetUp() override { run.folder = scratch.path(); }
};

TEST_F(CommandLine, UsageTextWithStatusZero) {
    // Options alone leave no command, which counts as asking for help. Further words after help
    // are ignored, and --json does not turn the usage text into a document.
    const std::vector<std::vector<std::string>> lines = {
        {}, {"--json"}, {"--url", "https://r.example"}, {"help"}, {"--help"}, {"-h"}, {"--json", "help", "x"}};
    for (const auto& args : lines) {
        ShelfOutcome outcome = run(args);
        EXPECT_EQ(outcome.status, 0) << testing::PrintToString(args);
        EXPECT_EQ(outcome.out, usage) << testing::PrintToString(args);
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(CommandLine, FailuresPrintOneLineAndExitWithOne) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // A missing argument is reported although no address is set either, so a command's arguments
    // are checked before the address is looked up. An empty word is an unknown command, unlike an
    // empty command line, and command names are case-sensitive. JSON mode works on either side of
    // the command, and a --url with nothing after it counts as not given.
    const Case cases[] = {
        {{"--token", "t", "list"}, "Error: unknown command: --token\n"},
        {{""}, "Error: unknown command: \n"},
        {{"LIST"}, "Error: unknown command: LIST\n"},
        {{"versions"}, "Error: versions needs an extension id\n"},
        {{"info"}, "Error: info needs an extension id\n"},
        {{"download", "demo", "1.0"}, "Error: download needs <id> <version> <platform> [name] [dest]\n"},
        {{"--json", "versions"}, "{\"ok\":false,\"error\":\"versions needs an extension id\"}\n"},
        {{"versions", "--json"}, "{\"ok\":false,\"error\":\"versions needs an extension id\"}\n"},
        // "--token" takes "--json" as its value, so JSON mode stays off.
        {{"--token", "--json", "x"}, "Error: unknown command: --token\n"},
        {{"--json", "Bu\"ild"}, "{\"ok\":false,\"error\":\"unknown command: Bu\\\"ild\"}\n"},
        {{"list"}, std::string("Error: ") + noAddress + "\n"},
        {{"list", "--url"}, std::string("Error: ") + noAddress + "\n"},
    };
    for (const Case& c : cases) {
        ShelfOutcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(outcome.out, c.out) << testing::PrintToString(c.args);
    }
}

TEST_F(CommandLine, TheRegistryAddressComesFromUrlThenEnvironmentThenSettings) {
    VxTest::FakeRegistry registry;
    // An empty listing is enough: its one-line answer appears only if the registry was reached.
    registry.listing("[]");
    std::string base = registry.baseUrl();

    // Both trailing slashes must go, or the request would not be for "/extensions", the path
    // counted below.
    EXPECT_EQ(run({"list", "--url", base + "//"}).out, "No extensions published.\n");
    run.env["OSTREL_REGISTRY_URL"] = " \t" + base + "/ \n";
    // An empty --url, like one without a value in the next run, falls back to the environment
    // instead of overriding it with nothing.
    EXPECT_EQ(run({"--url", "", "list"}).out, "No extensions published.\n");
    EXPECT_EQ(run({"list", "--url"}).out, "No extensions published.\n");
    // A variable holding only blanks counts as unset.
    run.env["OSTREL_REGISTRY_URL"] = " \t ";
    EXPECT_EQ(run({"list"}).out, std::string("Error: ") + noAddress + "\n");
    // Three runs reached the registry; the one with the blank variable failed before sending a
    // request.
    EXPECT_EQ(registry.count("/extensions"), 3);

    // The program's own folder is the start-up folder whose settings name the registry.
    std::string startup = scratch.path() + "/startup";
    mkdir(startup.c_str(), 0755);
    mkdir((startup + "/config").c_str(), 0755);
    std::ofstream(startup + "/config/settings.json") << "{\"registryBaseUrl\":\"" << base << "/\"}";
    // The program is copied next to the settings because its own folder is what counts: the
    // working folder stays the scratch folder, which has no config. The quotes keep paths with
    // spaces whole for the shell.
    ASSERT_EQ(std::system(("cp '" + run.program + "' '" + startup + "/extshelf'").c_str()), 0);
    ShelfRun installed = run;
    installed.program = startup + "/extshelf";
    // The copied environment still holds the blank value from above; removing it leaves the
    // settings file as the only source of an address.
    installed.env.erase("OSTREL_REGISTRY_URL");
    ShelfOutcome listed = installed({"--json", "list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "{\"ok\":true,\"type\":\"list\",\"extensions\":[]}\n");
    // One more than the 3 before, so the empty list did come from the registry named in the
    // settings.
    EXPECT_EQ(registry.count("/extensions"), 4);
}

}  // namespace
