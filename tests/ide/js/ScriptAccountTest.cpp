// `dovra.account` as a script reads it: the sign-in state from the process's account and the
// quoted extshelf command line, with its permission and argument checks in their order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "ide/account/RegistryAccount.h"
#include "ide/js/JsExtensionHost.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/settings/Settings.h"
#include "tests/support/GrantedExtension.h"
#include "tests/support/ScratchFolder.h"

namespace {

using RiDir::RegistryAccount;
using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionPermissionChecker;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

// Evaluates short JavaScript calls in a runtime made for the extension "demo" and compares the
// joined text of their results. SetUp replaces the process-wide account and settings with fresh
// ones and grants the permissions; TearDown puts the earlier ones back. signIn fills the same
// account object SetUp installed, so it has to run before the probe that should see it. Each probe
// builds its own runtime, and its one string fixes both the answers and their order.
class ScriptAccount : public testing::Test {
protected:
    VxTest::ScratchFolder scratch;
    // Taken while the fixture is constructed, before SetUp overwrites the statics, so TearDown has
    // the right values even when SetUp stops at its assertion.
    Ref<RegistryAccount> previousAccount = RegistryAccount::currentAccount;
    Ref<RiDir::Settings> previousSettings = RiDir::Settings::current.get();
    Ref<RegistryAccount> account = make<RegistryAccount>();

    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        RegistryAccount::currentAccount = account;
        auto settings = make<RiDir::Settings>(String::empty());
        settings->registryBaseUrl = VX_STR("https://reg.example.org");
        RiDir::Settings::current = settings;
        grant({"system.execute", "internet"});
    }
    void TearDown() override {
        RegistryAccount::currentAccount = previousAccount;
        RiDir::Settings::current = previousSettings;
        VxTest::forgetGrants();
    }
    // A later call replaces the earlier set: granting only "internet" takes "system.execute" away
    // again.
    static void grant(const std::vector<std::string>& permissions) {
        VxTest::grantInstalled("demo", permissions);
    }
    void signIn() {
        account->username = VX_STR("ada");
        account->displayName = VX_STR("Ada L");
        account->accessToken = VX_STR("tok");
        // One hour ahead in milliseconds, so the token can't expire while a test runs.
        account->expiresAt = RegistryAccount::nowMillis() + 3600000;
    }
    // Each call's result, or its error's message.
    std::string probe(const std::vector<std::string>& calls) {
        std::string source = "var out = [];";
        // Each call gets its own try block, so one that throws adds its message and the following
        // calls still run. The '' + turns values into text: false becomes "false".
        for (const std::string& call : calls)
            source += "try { out.push('' + (" + call + ")) } catch (e) { out.push(e.message) }";
        source += "out.join('\\n')";
        Ref<Vx::Js::JsRuntime> runtime = RiDir::Js::JsExtensionHost::makeRuntime(
            String::fromUtf8(scratch.path()), VX_STR("demo"), nullptr, nullptr, nullptr, false);
        return runtime->run(String::fromUtf8(source)).toJsString()->toStdString();
    }
};

// JSON.stringify makes the empty user name visible as "". No extshelf file exists here either, so
// the third answer also shows that sign-in is checked before the tool is looked for.
TEST_F(ScriptAccount, SignedOutTheStateIsEmptyAndNoCommandIsBuilt) {
    EXPECT_EQ(probe({"dovra.account.loggedIn", "JSON.stringify(dovra.account.username)",
                     "dovra.account.registryCommand('create', '/x')", "dovra.account.nope()"}),
              "false\n\"\"\nSign in through Ostrel Dovra > Account first\ndovra.account has no method 'nope'");
}

TEST_F(ScriptAccount, TheCommandLineQuotesTheFolderAndChecksInOrder) {
    signIn();
    // Written to the working directory, which the expected path names as the scratch folder. The
    // command is only built as text, so the file just has to exist.
    std::ofstream("extshelf") << "#!/bin/sh\n";
    std::string here = scratch.path();
    std::string odd = here + "/it's";
    ::mkdir(odd.c_str(), 0755);
    // Inside single quotes a shell can't escape a quote, so it's becomes 'it'\''s': close, escaped
    // quote, reopen.
    std::string quotedOdd = "'" + here + "/it'\\''s'";
    // Action names are case-sensitive and exactly two arguments are needed. An empty folder is
    // refused, while a folder that doesn't exist is passed on as given.
    EXPECT_EQ(probe({"dovra.account.loggedIn + ' ' + dovra.account.username + ' ' + dovra.account.displayName",
                     "dovra.account.registryCommand('publish', " + std::string("\"") + odd + "\")",
                     "dovra.account.registryCommand('Publish', 'x')", "dovra.account.registryCommand('build', 'x')",
                     "dovra.account.registryCommand('create')", "dovra.account.registryCommand('create', 'x', 'y')",
                     "dovra.account.registryCommand('create', '')",
                     "dovra.account.registryCommand('create', 'missing/dir')"}),
              "true ada Ada L\n'" + here + "/extshelf' publish " + quotedOdd + " --account-file '" + here +
                  "/config/account.json' --url 'https://reg.example.org' --json\n"
                  "Registry action must be create or publish\nRegistry action must be create or publish\n"
                  "dovra.account.registryCommand(action, folder)\ndovra.account.registryCommand(action, folder)\n"
                  "Open an extension workspace first\n'" + here + "/extshelf' create 'missing/dir' --account-file '" +
                  here + "/config/account.json' --url 'https://reg.example.org' --json");
    ::remove("extshelf");
    EXPECT_EQ(probe({"dovra.account.registryCommand('create', 'x')"}), "The bundled extshelf is missing from " + here);
    grant({"internet"});
    // The arguments and the tool are missing too, yet the permission is what gets reported, so it
    // is checked first.
    EXPECT_EQ(probe({"dovra.account.registryCommand()"}),
              "extension 'demo' lacks permission 'system.execute'. Add it to the catalog entry's `permissions` array.");
}

}  // namespace
