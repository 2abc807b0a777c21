// The IDE program itself, started where it can open no window (no display it can use): the start
// fails, the reason reaches the terminal (standard error) and the log (standard output), and the
// process ends with status 1, not as a run that went well.
#include <gtest/gtest.h>

#include <string>

#include "foundation/process/ProgramRun.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ScratchFolder.h"

namespace StartFailureTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;

TEST(StartFailure, AStartThatFailsSaysWhyAndEndsWithAFailingStatus) {
    VxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.ready());
    auto argv = Vx::Lang::Array<Ref<String>>::create(1);
    (*argv)[0] = String::fromUtf8(VX_BINARY_DIR "/ide/ostrel-dovra");
    auto run = Vx::make<Vx::Lang::ProgramRun>(argv);
    run->directory = String::fromUtf8(folder.path());
    run->captureStandardError = true;
    run->timeoutMillis = 60000;
    run->setVariable("SDL_VIDEODRIVER", "no-such-display");
    // The sanitizers' own report of what an ended start leaves is not the point here.
    run->setVariable("ASAN_OPTIONS", "detect_leaks=0");
    run->run();
    EXPECT_EQ(run->exitStatus, 1) << run->outputBytes << run->errorBytes;
    const std::string reason = "Ostrel Dovra could not start: no window can be opened (no-such-display not available)";
    EXPECT_NE(run->errorBytes.find(reason + "\n"), std::string::npos) << run->errorBytes;
    EXPECT_NE(run->outputBytes.find("[exit] " + reason + "\n"), std::string::npos) << run->outputBytes;
}

}  // namespace
}  // namespace StartFailureTest
