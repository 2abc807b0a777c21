// Host name lookups against a name server that reads every query and answers none, in network
// and mount namespaces of the test's own: Cancel, the deadline and the connect time-out end the
// wait at once, a request cancelled again and again keeps one lookup under way and no more
// threads, and the next request, to a name that answers, works.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "foundation/lang/Exception.h"
#include "foundation/net/HostLookup.h"
#include "foundation/net/Socket.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/net/LookupNamespace.h"

using namespace Vx;
using namespace Vx::Net;
using Clock = std::chrono::steady_clock;

namespace {

Ref<Socket> newSocket() { return Socket::create(AddressFamily::INET, SocketType::STREAM, ProtocolFamily::DEFAULT); }

struct Attempt {
    std::string failure;
    Clock::duration took{};
    bool ended = false;
};

// Connects on a thread of its own and waits at most `patience` for it: a connect that waits
// for the resolver past that is a failure of the test, and the name server is then told to
// answer, so the thread ends.
Attempt connectWithin(const Ref<Socket>& socket, const char* host, int32_t port, Clock::duration patience,
                      VxTest::SilentNameServer& dns) {
    Attempt attempt;
    std::atomic<bool> done{false};
    auto start = Clock::now();
    std::thread run([&] {
        try {
            socket->connect(Lang::String::fromUtf8(host), port);
        } catch (Raised<Lang::Exception>& e) {
            attempt.failure = e.message()->toStdString();
        }
        attempt.took = Clock::now() - start;
        done = true;
    });
    attempt.ended = VxTest::waitUntil([&] { return done.load(); }, static_cast<int>(
                                          std::chrono::duration_cast<std::chrono::milliseconds>(patience).count()));
    if (!attempt.ended) dns.answerAll();
    run.join();
    return attempt;
}

TEST(HostLookupTest, CancelAndTheLimitsEndTheWaitForANameServerThatNeverAnswers) {
    VX_IN_LOOKUP_NAMESPACE();
    VxTest::SilentNameServer dns;
    ASSERT_TRUE(dns.ready());
    const int threadsBefore = VxTest::threadCount();

    // Cancelled a quarter of a second in, ten times over: each ends at once, and the one name
    // is looked up once.
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        Ref<Socket> socket = newSocket();
        auto cancelAt = Clock::now() + std::chrono::milliseconds(250);
        socket->stopRequested = [cancelAt] { return Clock::now() >= cancelAt; };
        Attempt attempt = connectWithin(socket, "never.test", 80, std::chrono::seconds(3), dns);
        ASSERT_TRUE(attempt.ended) << "Cancel waited for the resolver";
        EXPECT_EQ(attempt.failure, Socket::stoppedMessage);
        EXPECT_LT(attempt.took, std::chrono::milliseconds(250) + std::chrono::seconds(1));
        EXPECT_EQ(HostLookup::pending(), 1);
        EXPECT_LE(VxTest::threadCount(), threadsBefore + 1);
    }
    EXPECT_GE(dns.queries(), 1);

    // The connection's deadline and the connect time-out bound the lookup as well.
    struct Limit {
        std::function<void(Socket&)> set;
        const char* failure;
    } limits[] = {
        {[](Socket& s) { s.setDeadline(1); }, "Time limit of 1 s reached"},
        {[](Socket& s) { s.connectTimeoutSeconds = 1; }, "Unable to resolve host: no answer within 1 s"},
    };
    for (const Limit& limit : limits) {
        Ref<Socket> socket = newSocket();
        limit.set(*socket);
        Attempt attempt = connectWithin(socket, "never.test", 80, std::chrono::seconds(4), dns);
        ASSERT_TRUE(attempt.ended) << limit.failure;
        EXPECT_EQ(attempt.failure, limit.failure);
        EXPECT_LT(attempt.took, std::chrono::seconds(2)) << limit.failure;
    }

    // The next request, to a name that answers, goes through.
    Ref<Socket> listener = newSocket();
    listener->bind(0);
    listener->listen(4);
    Ref<Socket> next = newSocket();
    next->stopRequested = [] { return false; };
    Attempt works = connectWithin(next, "answers.test", listener->getLocalPort(), std::chrono::seconds(3), dns);
    EXPECT_TRUE(works.ended);
    EXPECT_EQ(works.failure, "");
    EXPECT_TRUE(listener->accept());

    // Once the name server answers, the lookup's thread ends and nothing of it stays.
    dns.answerAll();
    EXPECT_TRUE(VxTest::waitUntil([] { return HostLookup::pending() == 0; }, 10000));
    EXPECT_TRUE(VxTest::waitUntil([&] { return VxTest::threadCount() <= threadsBefore; }, 10000))
        << VxTest::threadCount() << " threads, " << threadsBefore << " before";
    Ref<Socket> gone = newSocket();
    EXPECT_EQ(connectWithin(gone, "never.test", 80, std::chrono::seconds(3), dns).failure, "Unable to resolve host");
}

}  // namespace
