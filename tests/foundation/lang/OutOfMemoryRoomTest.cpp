// The shared out-of-memory instance keeps its frames in room reserved when it was made: past
// that room frames are dropped, and a raise never grows its lists, which with memory exhausted
// would fail inside the raise itself, under the lock of those lists.
#include <gtest/gtest.h>

#include <string>

#include "foundation/lang/Failures.h"
#include "foundation/lang/OutOfMemoryException.h"
#include "foundation/process/ProgramRun.h"
#include "tests/support/BuildPaths.h"

namespace {

using namespace Vx;
using namespace Vx::Lang;

TEST(OutOfMemoryRoom, FramesPastTheReservedRoomAreDropped) {
    OutOfMemoryException& shared = OutOfMemoryException::instance();
    const int32_t sitesRoom = shared.stackTraceSites->getCapacity();
    const int32_t itemsRoom = shared.stackTraceItems->getCapacity();
    EXPECT_GE(sitesRoom, 2 * OutOfMemoryException::maxFrames);
    for (int i = 0; i < 3 * OutOfMemoryException::maxFrames; i++) {
        try {
            Failures::outOfMemory();
        } catch (Raised<OutOfMemoryException>&) {
        }
        shared.addStackTraceItem(VX_STR("an item"));
    }
    EXPECT_EQ(shared.frameCount(), sitesRoom / 2);
    EXPECT_EQ(shared.stackTraceSites->getCapacity(), sitesRoom);
    EXPECT_EQ(shared.stackTraceItems->getCapacity(), itemsRoom);
    EXPECT_EQ(shared.getStackTrace()->length(), static_cast<uint32_t>(shared.frameCount()));
}

// The child exhausts memory under an address-space limit and fails allocations through nested
// frames until the instance has met far more frames than its room; it must end, not hang.
TEST(OutOfMemoryRoom, RaisesWithMemoryExhaustedEnd) {
    auto args = make<ProgramRun::Arguments>(1);
    (*args)[0] = String::fromUtf8(std::string(VX_BINARY_DIR) + "/foundation/vx_out_of_memory_child");
    ProgramRun run(args);
    run.mergeStandardError = true;
    // Only a guard against the hang this test looks for; the child takes well under a second.
    run.timeoutMillis = 120000;
    run.run();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.outputBytes;
    EXPECT_EQ(run.outputBytes, "raised 2000, every frame within the reserved room\n");
}

}  // namespace
