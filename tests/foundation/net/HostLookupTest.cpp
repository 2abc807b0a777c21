// Host name lookups against a name server that reads every query and answers none, in network
// and mount namespaces of the test's own: Cancel, the deadline and the connect time-out end the
// wait at once, a request cancelled again and again keeps one lookup under way and no more
// threads, and the next request, to a name that answers, works; a lookup that waits for the
// name server holds up no other.
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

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

// The calling thread may start no thread of its own from here on (pthread_create fails), as
// where the process has reached its limit.
bool startNoThreads() {
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

struct Waiter {
    std::atomic<bool> done{false};
    HostLookup::Outcome outcome = HostLookup::Outcome::Busy;
    std::thread thread;
    void start(const std::string& name, std::function<bool()> stop, std::function<void()> first = {}) {
        thread = std::thread([this, name, stop, first] {
            if (first) first();
            std::vector<sockaddr_storage> addresses;
            outcome = HostLookup::find(name, addresses, stop, Clock::now() + std::chrono::seconds(60));
            done = true;
        });
    }
};

// A lookup that waits for the name server holds up no other: not one that has no thread and asks
// the resolver itself, nor one whose caller's stop takes its time.
TEST(HostLookupTest, ALookupThatWaitsHoldsUpNoOther) {
    VX_IN_LOOKUP_NAMESPACE();
    {
        VxTest::SilentNameServer dns;
        ASSERT_TRUE(dns.ready());
        Waiter threadless, other;
        std::atomic<bool> filtered{false};
        testing::internal::CaptureStdout();
        threadless.start("never.test", {}, [&] { filtered = startNoThreads(); });
        ASSERT_TRUE(VxTest::waitUntil([&] { return dns.queries() >= 1 || threadless.done; }, 10000));
        other.start("answers.test", {});
        EXPECT_TRUE(VxTest::waitUntil([&] { return other.done.load(); }, 3000)) << "held up by a lookup without a thread";
        dns.answerAll();
        threadless.thread.join();
        other.thread.join();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(filtered);
        EXPECT_EQ(other.outcome, HostLookup::Outcome::Found);
        EXPECT_EQ(threadless.outcome, HostLookup::Outcome::NotFound);
    }
    {
        VxTest::SilentNameServer dns;
        ASSERT_TRUE(dns.ready());
        std::atomic<bool> inStop{false}, letGo{false};
        Waiter slow, other;
        slow.start("never.test", [&] {
            inStop = true;
            VxTest::waitUntil([&] { return letGo.load(); }, 8000);
            return false;
        });
        ASSERT_TRUE(VxTest::waitUntil([&] { return inStop.load(); }, 10000));
        other.start("never.test", {});
        ASSERT_TRUE(VxTest::waitUntil([&] { return dns.queries() >= 1; }, 10000));
        dns.answerAll();
        EXPECT_TRUE(VxTest::waitUntil([&] { return other.done.load(); }, 4000)) << "held up by another caller's stop";
        letGo = true;
        slow.thread.join();
        other.thread.join();
        EXPECT_EQ(other.outcome, HostLookup::Outcome::NotFound);
        EXPECT_EQ(slow.outcome, HostLookup::Outcome::NotFound);
    }
    EXPECT_TRUE(VxTest::waitUntil([] { return HostLookup::pending() == 0; }, 10000));
}

}  // namespace
