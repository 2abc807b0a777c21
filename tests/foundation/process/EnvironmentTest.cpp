// The environment's variables, and what of them each kind of child gets.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/process/Environment.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/process/RunningProcess.h"
#include "tests/foundation/process/ProcessTestSupport.h"
#include "tests/support/SecretVariables.h"

using namespace Vx;
using namespace Vx::Lang;
using ProcessTest::str;

TEST(Environment, SetGetUnset) {
    Ref<String> name = str("VX_ENV_TEST");
    // The variable may have come in from the environment the tests were started in, so it is
    // cleared first and the result of this call is ignored.
    Environment::unset(name);
    EXPECT_TRUE(Environment::get(name).isNull());
    EXPECT_FALSE(Environment::has(name));
    // The result of unset tells whether there was anything to remove: false here, where the name
    // is already gone, and true further down, where it holds an empty value.
    EXPECT_FALSE(Environment::unset(name));
    EXPECT_EQ(Environment::getOrDefault(name, str("fallback"))->toStdString(), "fallback");

    ASSERT_TRUE(Environment::set(name, str("one")));
    ASSERT_TRUE(Environment::set(name, str("two")));
    EXPECT_EQ(Environment::get(name)->toStdString(), "two");
    // The C library's own table must show the change too, since code that calls getenv directly
    // reads from there.
    EXPECT_EQ(std::string(getenv("VX_ENV_TEST")), "two");

    // An empty value is not the same as no value: has stays true, and getOrDefault gives "" and
    // not the fallback.
    ASSERT_TRUE(Environment::set(name, str("")));
    EXPECT_TRUE(Environment::has(name));
    EXPECT_EQ(Environment::get(name)->toStdString(), "");
    EXPECT_EQ(Environment::getOrDefault(name, str("fallback"))->toStdString(), "");

    EXPECT_TRUE(Environment::unset(name));
    EXPECT_FALSE(Environment::has(name));
    // The first '=' of an entry ends its name, so a name that contains one could not be read back;
    // set refuses it, and an empty name as well.
    EXPECT_FALSE(Environment::set(str("BAD=NAME"), str("x")));
    EXPECT_FALSE(Environment::set(str(""), str("x")));
}

TEST(Environment, SnapshotHoldsTheCurrentEntries) {
    // The value has a '=' of its own, so the entry reads VX_ENV_SNAPSHOT=a=b and only its first
    // '=' separates name from value.
    Environment::set(str("VX_ENV_SNAPSHOT"), str("a=b"));
    auto entries = Environment::snapshot();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "VX_ENV_SNAPSHOT=a=b"), entries.end());
    Environment::unset(str("VX_ENV_SNAPSHOT"));
    entries = Environment::snapshot();
    // With a start position of 0, rfind can match only at the beginning of the entry. The '=' in
    // the searched text keeps a longer name with the same beginning from counting.
    for (const std::string& entry : entries) EXPECT_NE(entry.rfind("VX_ENV_SNAPSHOT=", 0), 0u);
}

// Every way of starting a child gives it the whole environment or the one without the variables
// that may hold secrets, as its starter chose; the plain variables stay either way.
TEST(Environment, EachKindOfChildGetsTheEnvironmentItsStarterChose) {
    VxTest::SecretVariables secrets;
    ProcessTest::ScratchFolder scratch;
    using Start = std::function<std::string(ChildEnvironment)>;
    // Each starter takes the choice of environment and returns what printenv wrote, so one loop
    // can hold every route to the same two expectations. A new way to start a child needs an entry
    // here to be covered.
    const std::vector<std::pair<const char*, Start>> starts = {
        {"ProgramRun",
         [](ChildEnvironment environment) {
             auto run = make<ProgramRun>(ProcessTest::argv({"printenv"}));
             run->environment = environment;
             run->timeoutMillis = 20000;
             run->run();
             return run->outputBytes;
         }},
        {"RunningProcess",
         [](ChildEnvironment environment) {
             auto child = make<RunningProcess>();
             child->setEnvironment(environment);
             child->startProgramNative(ProcessTest::argv({"printenv"}), nullptr);
             return ProcessTest::drain(*child);
         }},
        {"Process::runAndCaptureOutputInDir",
         [](ChildEnvironment environment) {
             return Process::runAndCaptureOutputInDir(str("printenv"), nullptr, environment)->toStdString();
         }},
        {"Process::run",
         [&](ChildEnvironment environment) {
             std::string file = scratch.path() + "/env.txt";
             // Process::run hands back a status and no output, so the shell sends the listing to a
             // file. The '>' empties that file on each call, which keeps the second start from
             // seeing the first one's variables.
             EXPECT_EQ(Process::run(str("printenv > '" + file + "'"), environment), 0);
             std::ifstream in(file);
             return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
         }},
    };
    for (const auto& [name, start] : starts) {
        EXPECT_EQ(VxTest::SecretVariables::shown(start(ChildEnvironment::WithoutSecrets)),
                  VxTest::SecretVariables::plainOnly)
            << name;
        EXPECT_EQ(VxTest::SecretVariables::shown(start(ChildEnvironment::Whole)), VxTest::SecretVariables::all) << name;
    }
}

// The variables that lead to a server of the user's session, or hold one of its credentials, are
// known as such; the plain ones are not.
TEST(Environment, TheSessionsServersAndCredentialsAreKnownByTheirNames) {
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "AT_SPI_BUS_ADDRESS",
                             "PULSE_SERVER", "PIPEWIRE_REMOTE", "ZELLIJ", "ZELLIJ_SOCKET_DIR", "GNOME_KEYRING_CONTROL",
                             "KRB5CCNAME", "SSH_AUTH_SOCK", "KITTY_LISTEN_ON", "DOCKER_HOST"})
        EXPECT_TRUE(Environment::isSessionName(name)) << name;
    // Walking the lists themselves means that a name added to one of them is checked without a
    // change here.
    for (std::string_view name : Environment::socketNames) EXPECT_TRUE(Environment::isSessionName(name)) << name;
    for (std::string_view name : Environment::containerEngineNames) EXPECT_TRUE(Environment::isSessionName(name)) << name;
    // PULSE and DBUS are only the beginnings of names accepted above, so a match on a loose prefix
    // would fail here.
    for (const char* name : {"PATH", "HOME", "LANG", "TERM", "SHELL", "USER", "PULSE", "DBUS"})
        EXPECT_FALSE(Environment::isSessionName(name)) << name;
}
