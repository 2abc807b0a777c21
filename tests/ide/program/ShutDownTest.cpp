#include <gtest/gtest.h>

#include <atomic>

#include "foundation/lang/Exception.h"
#include "foundation/net/Socket.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/program/Program.h"
#include "tests/support/WaitUntil.h"

using namespace Vx;

// A worker blocked in the network must not hold up the end of the process: the exit steps
// close every registered socket before they wait for the workers.
TEST(ShutDown, TheExitStepsWakeAWorkerBlockedInAReceive) {
    Ref<Net::Socket> listener = Net::Socket::create(Net::AddressFamily::INET, Net::SocketType::STREAM, 0);
    listener->bind(0);
    listener->listen(1);
    Ref<Net::Socket> client = Net::Socket::create(Net::AddressFamily::INET, Net::SocketType::STREAM, 0);
    client->connect(VX_STR("127.0.0.1"), listener->getLocalPort());
    Ref<Net::Socket> server = listener->accept();
    std::atomic<bool> entered{false}, returned{false};
    Threading::TaskScheduler::schedule(5, [client, &entered, &returned] {
        auto buffer = make<Lang::Array<uint8_t>>(8u);
        entered = true;
        try {
            client->receive(*buffer, 0, 8);  // the server never sends
        } catch (Raised<Lang::Exception>&) {
        }
        returned = true;
    });
    ASSERT_TRUE(VxTest::waitUntil([&] { return entered.load(); }));
    RiDir::Program::shutDownProcess();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(server->isOpen());
}
