#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/net/OpenDescriptorTable.h"
#include "foundation/net/Socket.h"
#include "foundation/net/SocketStream.h"
#include "tests/support/CloseOnExecProbe.h"
#include "tests/support/WaitUntil.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Net;
using VxTest::waitUntil;

namespace {

Ref<Socket> newSocket() { return Socket::create(AddressFamily::INET, SocketType::STREAM, ProtocolFamily::DEFAULT); }

// A connected pair over loopback: the client and the server's accepted end.
struct Pair {
    Ref<Socket> listener, client, server;
    Pair() {
        listener = newSocket();
        listener->bind(0);
        listener->listen(4);
        client = newSocket();
        client->connect(VX_STR("127.0.0.1"), listener->getLocalPort());
        server = listener->accept();
    }
};

std::string failureOf(const std::function<void()>& action, std::string* item = nullptr) {
    try {
        action();
    } catch (Raised<Exception>& e) {
        if (item && e->stackTraceItems->getSize() > 0) *item = e->stackTraceItems->get(0)->toStdString();
        return e.message()->toStdString();
    }
    return "";
}

Ref<Array<uint8_t>> bytesOf(const std::string& text) {
    auto bytes = make<Array<uint8_t>>(static_cast<uint32_t>(text.size()));
    for (size_t i = 0; i < text.size(); i++) bytes->set(static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    return bytes;
}

bool descriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The state letter of a thread of this process ('S' while it sleeps in a system call).
char threadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
}

}  // namespace

TEST(Socket, MisuseRaisesTheFixedTexts) {
    std::string item;
    EXPECT_EQ(failureOf([] { Socket::create(999, SocketType::STREAM, 0); }, &item), "Unable to create socket");
    EXPECT_EQ(item, "in Vx_Net_Socket_create_0");

    auto bare = make<Socket>();
    EXPECT_EQ(bare->getDescriptor(), -1);
    auto buffer = make<Array<uint8_t>>(4u);
    EXPECT_EQ(failureOf([&] { bare->send(*buffer, 0, 1); }), "Socket not created");
    EXPECT_EQ(failureOf([&] { bare->receive(*buffer, 0, 1); }), "Socket not created");
    EXPECT_EQ(failureOf([&] { bare->bind(0); }), "Socket not created");
    EXPECT_EQ(failureOf([&] { bare->listen(1); }), "Socket not created");
    EXPECT_EQ(failureOf([&] { bare->accept(); }), "Socket not created");
    EXPECT_EQ(failureOf([&] { bare->close(); }), "Socket not created");
    EXPECT_EQ(failureOf([&] { bare->connect(VX_STR("127.0.0.1"), 1); }), "Unable to connect to host");
    bare->setReceiveTimeout(5);  // ignored without a descriptor

    Ref<Socket> s = newSocket();
    // An empty name fails in the resolver itself, before any connection attempt.
    EXPECT_EQ(failureOf([&] { s->connect(String::empty(), 80); }), "Unable to resolve host");
    int fd = s->getDescriptor();
    s->close();
    EXPECT_FALSE(descriptorOpen(fd));
    EXPECT_EQ(failureOf([&] { s->close(); }), "Socket not created");

    auto stream = make<SocketStream>(s);
    EXPECT_EQ(failureOf([&] { stream->seekFromStart(0); }), "Not supported");
    EXPECT_EQ(failureOf([&] { stream->readByte(); }), "Not supported");
    EXPECT_EQ(failureOf([&] { stream->writeByte(1); }), "Not supported");
}

// A host is read as the address rules read it: a literal address (inet_pton's forms) and
// "localhost" are connected to as they are, a name is looked up, and a text the C library
// would take for an address of its own reading is no host at all.
TEST(Socket, LiteralAddressesAreTakenAsTheyAreAndLegacyFormsAreRefused) {
    using Kind = Socket::HostKind;
    const std::pair<const char*, Kind> cases[] = {
        {"127.0.0.1", Kind::Address},   {"10.1.2.3", Kind::Address},     {"[::1]", Kind::Address},
        {"::1", Kind::Address},         {"[::ffff:127.0.0.1]", Kind::Address}, {"localhost", Kind::Address},
        {"example.org", Kind::Name},    {"127.0.0.081", Kind::Name},     {"127.0.0.09", Kind::Name},
        {"127.1.1.327", Kind::Name},    {"127.0.0.1.example.org", Kind::Name},
        {"127.1", Kind::Unusable},      {"0x7f.0.0.1", Kind::Unusable},  {"2130706433", Kind::Unusable},
        {"127.0.0.01", Kind::Unusable}, {"[example.org]", Kind::Unusable}, {"[::1%lo]", Kind::Unusable},
        {"", Kind::Unusable},
    };
    for (const auto& [host, kind] : cases) EXPECT_EQ(Socket::readHost(String::fromUtf8(host)), kind) << host;
    Ref<Socket> listener = newSocket();
    listener->bind(0);
    listener->listen(4);
    const int32_t port = listener->getLocalPort();
    for (const char* host : {"127.0.0.1", "localhost"}) {
        Ref<Socket> client = newSocket();
        client->connect(String::fromUtf8(host), port);
        Ref<Socket> accepted = listener->accept();
        EXPECT_TRUE(accepted->isOpen()) << host;
    }
    // "127.1" would reach this computer through the C library; the rules see no address in it.
    Ref<Socket> legacy = newSocket();
    EXPECT_EQ(failureOf([&] { legacy->connect(VX_STR("127.1"), port); }), "Unable to resolve host");
}

TEST(Socket, ConnectToAClosedPortFails) {
    Ref<Socket> probe = newSocket();
    probe->bind(0);
    int port = probe->getLocalPort();
    probe->close();  // nothing listens there now
    Ref<Socket> s = newSocket();
    EXPECT_EQ(failureOf([&] { s->connect(VX_STR("127.0.0.1"), port); }), "Unable to connect to host");
}

TEST(Socket, ServerSocketsBindToLoopbackUnlessAskedForAll) {
    for (bool all : {false, true}) {
        Ref<Socket> s = newSocket();
        s->bind(0, all);
        sockaddr_in local{};
        socklen_t len = sizeof local;
        getsockname(s->getDescriptor(), reinterpret_cast<sockaddr*>(&local), &len);
        EXPECT_EQ(ntohl(local.sin_addr.s_addr), all ? INADDR_ANY : INADDR_LOOPBACK);
        EXPECT_GT(s->getLocalPort(), 0);
    }
}

TEST(Socket, SendAndReceiveCheckTheirRange) {
    Pair p;
    EXPECT_EQ(p.server->addressFamily, AddressFamily::INET);
    EXPECT_EQ(p.server->socketType, SocketType::STREAM);
    auto bytes = bytesOf("hello");
    EXPECT_EQ(p.client->send(*bytes, 0, 5), 5u);
    EXPECT_EQ(failureOf([&] { p.client->send(*bytes, 1, 5); }), "Send length is bigger than array");
    EXPECT_EQ(failureOf([&] { p.client->send(*bytes, -1, 1); }), "Send length is bigger than array");
    auto in = make<Array<uint8_t>>(5u);
    EXPECT_EQ(p.server->receive(*in, 0, 0), 0u);
    EXPECT_EQ(failureOf([&] { p.server->receive(*in, 4, 2); }), "Receive length is bigger than array");
    uint32_t got = 0;
    while (got < 5) got += p.server->receive(*in, got, 5 - got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in->data()), 5), "hello");
    p.client->close();
    EXPECT_EQ(p.server->receive(*in, 0, 5), 0u);  // the peer's orderly close
}

TEST(Socket, AStreamWriteSendsEveryByte) {
    Pair p;
    const uint32_t size = 8u << 20;  // far more than the socket buffers hold
    auto data = make<Array<uint8_t>>(size);
    for (uint32_t i = 0; i < size; i++) data->set(i, static_cast<uint8_t>(i * 7));
    uint64_t received = 0;
    bool same = true;
    std::thread reader([&] {
        auto in = make<Array<uint8_t>>(65536u);
        for (;;) {
            uint32_t n = p.server->receive(*in, 0, 65536);
            if (n == 0) break;
            for (uint32_t i = 0; i < n; i++) same = same && in->get(i) == static_cast<uint8_t>((received + i) * 7);
            received += n;
        }
    });
    make<SocketStream>(p.client)->write(*data, 0, size);
    p.client->close();
    reader.join();
    EXPECT_EQ(received, size);
    EXPECT_TRUE(same);
}

TEST(Socket, SendingToAResetPeerRaisesInsteadOfEndingTheProcess) {
    signal(SIGPIPE, SIG_DFL);  // as in the IDE: the signal would end the process
    Pair p;
    linger l{1, 0};
    setsockopt(p.server->getDescriptor(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    p.server->close();  // a reset
    auto bytes = make<Array<uint8_t>>(65536u);
    std::string failure;
    for (int i = 0; i < 100 && failure.empty(); i++)
        failure = failureOf([&] { make<SocketStream>(p.client)->write(*bytes, 0, bytes->length()); });
    EXPECT_EQ(failure, "Error sending data");
}

TEST(Socket, AReceiveInterruptedByASignalGoesOn) {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart by the system: the socket must retry itself
    struct sigaction old {};
    sigaction(SIGUSR1, &action, &old);
    Pair p;
    std::atomic<pid_t> tid{0};
    std::string got, failure;
    std::thread reader([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        auto in = make<Array<uint8_t>>(2u);
        failure = failureOf([&] {
            uint32_t n = p.server->receive(*in, 0, 2);
            got.assign(reinterpret_cast<char*>(in->data()), n);
        });
    });
    ASSERT_TRUE(waitUntil([&] { return tid.load() != 0 && threadState(tid) == 'S'; }));
    pthread_kill(reader.native_handle(), SIGUSR1);
    auto bytes = bytesOf("ok");
    ASSERT_TRUE(waitUntil([&] { return threadState(tid) == 'S'; }));
    p.client->send(*bytes, 0, 2);
    reader.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(got, "ok");
}

TEST(Socket, ASilentPeerEndsAReceiveAfterItsTimeout) {
    Pair p;
    p.client->setReceiveTimeout(0);  // no change
    p.client->setReceiveTimeout(1);
    auto in = make<Array<uint8_t>>(4u);
    EXPECT_EQ(failureOf([&] { p.client->receive(*in, 0, 4); }), "Time limit of 1 s reached");
}

TEST(Socket, ADeadlineEndsAPeerThatTricklesItsBytes) {
    Pair p;
    p.client->setReceiveTimeout(1);  // each byte comes well within it
    p.client->setDeadline(1);
    std::atomic<bool> stop{false};
    std::thread trickler([&] {
        auto one = bytesOf("t");
        for (int i = 0; i < 60 && !stop; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            try {
                p.server->send(*one, 0, 1);
            } catch (Raised<Exception>&) {
                return;
            }
        }
    });
    auto in = make<Array<uint8_t>>(4u);
    std::string item;
    std::string failure = failureOf([&] {
        while (p.client->receive(*in, 0, 4) > 0) {
        }
    }, &item);
    stop = true;
    trickler.join();
    EXPECT_EQ(failure, "Time limit of 1 s reached");
    EXPECT_EQ(item, "in Vx_Net_Socket_receive_0");
}

// Bytes the peer owes are taken in one receive however they are spaced, waited for by poll
// under a deadline or by the system call without one.
TEST(Socket, OwedBytesArriveInOneReceive) {
    for (bool deadline : {false, true}) {
        Pair p;
        p.client->setReceiveTimeout(5);
        if (deadline) p.client->setDeadline(10);
        p.client->setOwedBytes(6);
        std::thread sender([&] {
            for (const char* part : {"ab", "cd", "ef"}) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                p.server->send(*bytesOf(part), 0, 2);
            }
        });
        auto in = make<Array<uint8_t>>(16u);
        uint32_t got = p.client->receive(*in, 0, 16);
        sender.join();
        EXPECT_EQ(got, 6u) << (deadline ? "with a deadline" : "without");
    }
}

TEST(Socket, ConnectGivesUpAtItsTimeLimit) {
    // A listener whose queue is full and never accepts drops further handshakes.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    std::vector<Ref<Socket>> filling;
    std::string failure;
    for (int i = 0; i < 8 && failure.empty(); i++) {
        Ref<Socket> s = newSocket();
        s->connectTimeoutSeconds = 1;
        failure = failureOf([&] { s->connect(VX_STR("127.0.0.1"), port); });
        filling.push_back(s);
    }
    // A deadline shorter than the connect limit ends the connect first, and says so.
    Ref<Socket> late = newSocket();
    late->connectTimeoutSeconds = 30;
    late->setDeadline(1);
    std::string lateFailure = failureOf([&] { late->connect(VX_STR("127.0.0.1"), port); });
    ::close(listener);
    EXPECT_EQ(failure, "Unable to connect to host");
    EXPECT_EQ(lateFailure, "Time limit of 1 s reached");
}

TEST(Socket, DescriptorsAreClosedOnExecFromTheMomentTheyExist) {
    std::vector<std::string> leaks, seen;
    {
        VxTest::CloseOnExecProbe probe;
        Pair p;
        leaks = probe.leaks();
        seen = probe.seen;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"socket", "socket", "accept"}));
    EXPECT_TRUE(leaks.empty()) << leaks.front();
}

TEST(Socket, TheTableKeepsRegistrationOrderAndMovesTheLastIntoAGap) {
    int32_t base = OpenDescriptorTable::count();
    Ref<Socket> a = newSocket(), b = newSocket(), c = newSocket();
    ASSERT_EQ(OpenDescriptorTable::count(), base + 3);
    EXPECT_EQ(OpenDescriptorTable::fdAt(base + 1), b->getDescriptor());
    b->close();
    EXPECT_EQ(OpenDescriptorTable::count(), base + 2);
    EXPECT_EQ(OpenDescriptorTable::fdAt(base), a->getDescriptor());
    EXPECT_EQ(OpenDescriptorTable::fdAt(base + 1), c->getDescriptor());
    int fd = c->getDescriptor();
    c = nullptr;  // release closes
    EXPECT_FALSE(descriptorOpen(fd));
    EXPECT_EQ(OpenDescriptorTable::count(), base + 1);
}

TEST(Socket, AFullTableStillGivesWorkingSocketsThatCloseThemselves) {
    std::vector<Ref<Socket>> held;
    while (OpenDescriptorTable::count() < OpenDescriptorTable::capacity) held.push_back(newSocket());
    Pair extra;  // three more: none entered
    EXPECT_EQ(OpenDescriptorTable::count(), OpenDescriptorTable::capacity);
    auto bytes = bytesOf("x");
    extra.client->send(*bytes, 0, 1);
    EXPECT_EQ(extra.server->receive(*bytes, 0, 1), 1u);
    Socket::closeAllOpenFds();
    EXPECT_EQ(OpenDescriptorTable::count(), 0);
    int fd = extra.client->getDescriptor();
    EXPECT_TRUE(descriptorOpen(fd));
    EXPECT_TRUE(extra.client->isOpen());
    extra.client->close();
    EXPECT_FALSE(descriptorOpen(fd));
    EXPECT_FALSE(held.front()->isOpen());
}

TEST(Socket, CloseAllWakesABlockedReceiveAndNeverClosesAReusedNumber) {
    Pair p;
    std::atomic<bool> returned{false};
    std::string failure;
    std::thread reader([&] {
        auto in = make<Array<uint8_t>>(4u);
        failure = failureOf([&] { p.client->receive(*in, 0, 4); });
        returned = true;
    });
    Socket::closeAllOpenFds();
    ASSERT_TRUE(waitUntil([&] { return returned.load(); }));
    reader.join();
    EXPECT_EQ(OpenDescriptorTable::count(), 0);
    // Another file takes the client's old number; the socket must leave it alone.
    int number = p.client->getDescriptor();
    EXPECT_FALSE(descriptorOpen(number));
    int file = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::dup2(file, number), number);
    EXPECT_FALSE(p.client->isOpen());
    p.client->close();
    p.client = nullptr;
    EXPECT_TRUE(descriptorOpen(number));
    ::close(number);
    ::close(file);
    // Sockets made afterwards are entered again.
    Ref<Socket> later = newSocket();
    EXPECT_EQ(OpenDescriptorTable::count(), 1);
}

TEST(Socket, CloseAllShutsAHeldDescriptorDownAndTheLastHolderClosesIt) {
    // The peer is a bare descriptor, outside the table, so that the close-all leaves it alone.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof local;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&local), &len), 0);
    Ref<Socket> client = newSocket();
    client->connect(VX_STR("127.0.0.1"), ntohs(local.sin_port));
    int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    int number = client->getDescriptor();
    std::thread closer;
    {
        // A call to the system holds the client's descriptor, as a receive or the TLS layer's
        // reads and writes do.
        Socket::DescriptorUse call(*client);
        ASSERT_TRUE(call);
        closer = std::thread([] { Socket::closeAllOpenFds(); });
        // The peer sees the end of the stream once the close-all has shut the client down.
        char in[4];
        EXPECT_EQ(::recv(peer, in, sizeof in, 0), 0);
        // The number is still the held socket's own: a new file cannot be given it under the call.
        EXPECT_TRUE(descriptorOpen(number));
        EXPECT_EQ(call.descriptor(), number);
        EXPECT_FALSE(client->isOpen());
        EXPECT_FALSE(Socket::DescriptorUse(*client));
    }
    closer.join();
    EXPECT_FALSE(descriptorOpen(number));
    EXPECT_EQ(OpenDescriptorTable::count(), 0);
    client->close();  // the number is no longer the socket's: it stays closed
    EXPECT_FALSE(descriptorOpen(number));
    ::close(peer);
    ::close(listener);
}

TEST(Socket, LocalAddressQueriesNameNoLoopback) {
    std::string all = Socket::getLocalIpAddresses()->toStdString();
    EXPECT_LE(all.size(), 511u);
    EXPECT_EQ(all.find("127."), std::string::npos);
    Socket::nativeInit();  // the main thread has no thread object: nothing happens
}
