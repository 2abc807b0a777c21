// The AI services file, the pending script requests and the platform tests of the Amiga-only
// subsystems.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/lang/Date.h"
#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/aminet/ArcfindBridge.h"
#include "ide/drives/VirtualDrive.h"
#include "ide/js/JsHttpRegistry.h"
#include "javascript/engine/JsRuntime.h"
#include "tests/ide/neighbours/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace NeighboursTest {
namespace {

// AI service keys go to the Secret Service; these tests must not reach the keyring of the
// person running them, so no session bus answers.
const bool noSessionBus = [] { return setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vx-neighbour-tests", 1) == 0; }();

using Vx::make;
using Vx::Ref;

// Covers three separate areas: the AI services stored in config/ai-agents.json, the registry of
// script requests in flight, and the checks on platform names. The AI tests load, change, save and
// load again, and also search the raw file text, since what is left out of the file matters as
// much as what is read back. The registry is shared by the whole process, so its test clears it
// before and after use.
class ServicesTest : public ScratchFolder {};

TEST_F(ServicesTest, AiServicesRoundTripWithoutWritingKeys) {
    // No file exists yet, and load answers with an empty configuration rather than null.
    auto config = RiDir::AiAgentsConfig::load();
    EXPECT_TRUE(config->services->isEmpty());
    config->upsert(make<RiDir::AiService>(VX_STR("openai"), VX_STR("Mine"), VX_STR("sk-secret"), VX_STR("gpt")));
    config->upsert(make<RiDir::AiService>(VX_STR("anthropic"), VX_STR("Other"), VX_STR("k2"), VX_STR("")));
    // The provider decides what is replaced: this third call overwrites the first service, so two
    // remain, with "openai" still in front.
    config->upsert(make<RiDir::AiService>(VX_STR("openai"), VX_STR("Renamed"), VX_STR("sk-secret"), VX_STR("")));
    config->save();
    // Searching the raw text finds the key under whatever field it might have been written.
    EXPECT_EQ(read("config/ai-agents.json").find("sk-secret"), std::string::npos);

    auto again = RiDir::AiAgentsConfig::load();
    ASSERT_EQ(again->services->getSize(), 2);
    EXPECT_EQ(again->services->get(0)->name->toStdString(), "Renamed");  // replaced in place
    EXPECT_EQ(again->services->get(1)->provider->toStdString(), "anthropic");
    EXPECT_TRUE(again->remove(VX_STR("openai")));
    EXPECT_FALSE(again->remove(VX_STR("openai")));
    EXPECT_EQ(again->services->getSize(), 1);
}

TEST_F(ServicesTest, AiServicesFileKeepsWhatItDoesNotModelAndClampsLimits) {
    // The numbers would look valid if cut to 32 bits: 4294967346 is 2^32 + 50 and would become 50,
    // and -4294967096 is -2^32 + 200 and would become 200. The expected 95 and 1 show that the
    // limits are applied to the full value.
    write("config/ai-agents.json",
          R"({"compactAtPercent":4294967346,"maxToolRoundTrips":-4294967096,"allowAllTools":true,)"
          R"("allowedCommands":[{"command":"make","description":"build"}],)"
          R"("services":[{"provider":""},{"provider":"openai","apiKey":"old-key"}]})");
    auto config = RiDir::AiAgentsConfig::load();
    EXPECT_EQ(config->compactAtPercent, 95);
    EXPECT_EQ(config->maxToolRoundTrips, 1);
    // The file's "allowAllTools" is what sets allowAllCommands.
    EXPECT_TRUE(config->allowAllCommands);
    // The service with an empty provider is dropped; the other has no name and takes its
    // provider's.
    ASSERT_EQ(config->services->getSize(), 1);
    EXPECT_EQ(config->services->get(0)->name->toStdString(), "openai");
    EXPECT_EQ(config->services->get(0)->apiKey->toStdString(), "old-key");
    config->save();
    std::string text = read("config/ai-agents.json");
    // The command list has to come through load and save unharmed, so it is looked for in the
    // written text.
    EXPECT_NE(text.find(R"("allowedCommands":[{)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("make")"), std::string::npos) << text;
    // No Secret Service answers here to take the key over: it stays where it was, so no save
    // loses it.
    EXPECT_NE(text.find(R"("apiKey":"old-key")"), std::string::npos) << text;
    EXPECT_EQ(RiDir::AiAgentsConfig::load()->services->get(0)->apiKey->toStdString(), "old-key");
}

TEST_F(ServicesTest, PendingScriptRequestsLeaveOnlyPastTheirDeadlineAndOnce) {
    using RiDir::Js::JsHttpRegistry;
    JsHttpRegistry::clear();
    // Already past its deadline and not taken by anyone, so it is left for sweep to remove.
    JsHttpRegistry::registerExpiredForTest();
    int64_t later = JsHttpRegistry::registerForTest(60);
    int64_t done = JsHttpRegistry::registerExpiredForTest();
    // An expired request can still be taken as long as no sweep has removed it, but only once.
    // After the sweep, "later" alone is in flight.
    EXPECT_TRUE(JsHttpRegistry::take(done));
    EXPECT_FALSE(JsHttpRegistry::take(done));
    JsHttpRegistry::sweep();
    EXPECT_EQ(JsHttpRegistry::inFlight(), 1);
    // Unlike sweep, clear also drops a request whose deadline is still ahead.
    JsHttpRegistry::clear();
    EXPECT_FALSE(JsHttpRegistry::take(later));
}

TEST_F(ServicesTest, AmigaOnlyFeaturesFollowThePlatformName) {
    struct Case {
        const char* platform;
        bool aminet;
        bool drives;
    };
    // A suffix does not take a name out of the family, as "morphos-ppc" shows, but virtual drives
    // are refused to "amigaos-sim". "aros-x64" gets neither feature.
    for (const Case& c : std::vector<Case>{{"amigaos", true, true},
                                           {"amigaos-sim", true, false},
                                           {"morphos-ppc", true, false},
                                           {"aros-x64", false, false},
                                           {"linux-x64", false, false},
                                           {"macos-arm", false, false}}) {
        EXPECT_EQ(RiDir::ArcfindBridge::isAmigaFamily(str(c.platform)), c.aminet) << c.platform;
        EXPECT_EQ(RiDir::VirtualDrive::available(str(c.platform)), c.drives) << c.platform;
    }
    // Without an argument the checks ask about the running platform, so this test expects to run
    // outside the Amiga family.
    EXPECT_FALSE(RiDir::ArcfindBridge::isAmigaFamily());
    EXPECT_FALSE(RiDir::VirtualDrive::available());
}

}  // namespace
}  // namespace NeighboursTest
