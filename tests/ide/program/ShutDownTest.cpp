#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "foundation/lang/Exception.h"
#include "foundation/net/Socket.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/program/Program.h"
#include "tests/support/WaitUntil.h"

using namespace Vx;

namespace {

// Blocks a worker in a receive from a peer that never sends, runs the exit steps and answers
// what went wrong, or null.
const char* exitStepsWithAWorkerInAReceive() {
    Ref<Net::Socket> listener = Net::Socket::create(Net::AddressFamily::INET, Net::SocketType::STREAM, 0);
    listener->bind(0);
    listener->listen(1);
    Ref<Net::Socket> client = Net::Socket::create(Net::AddressFamily::INET, Net::SocketType::STREAM, 0);
    client->connect(VX_STR("127.0.0.1"), listener->getLocalPort());
    Ref<Net::Socket> server = listener->accept();
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};
    Threading::TaskScheduler::schedule(5, [client, &entered, &returned] {
        auto buffer = make<Lang::Array<uint8_t>>(8u);
        entered = true;
        try {
            client->receive(*buffer, 0, 8);
        } catch (Raised<Lang::Exception>&) {
        }
        returned = true;
    });
    if (!VxTest::waitUntil([&] { return entered.load(); })) return "the worker never started";
    RiDir::Program::shutDownProcess();
    if (!returned.load()) return "the worker is still in its receive";
    if (server->isOpen()) return "the accepted socket is still open";
    return nullptr;
}

}  // namespace

// A worker blocked in the network must not hold up the end of the process: the exit steps
// close every registered socket before they wait for the workers. The exit steps stop every
// worker for good, so they run in a process of their own, and the workers of this program
// stay for the tests after this one and for the next repetition.
TEST(ShutDown, TheExitStepsWakeAWorkerBlockedInAReceive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const char* problem = exitStepsWithAWorkerInAReceive();
            if (problem) std::fprintf(stderr, "%s\n", problem);
            std::fflush(stderr);
            std::exit(problem ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
