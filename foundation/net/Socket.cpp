/*
 * Opens, connects, serves and closes one system descriptor per socket object, and reports failures
 * by raising exceptions whose text tells a cancel, a time limit and a system error apart. A
 * descriptor enters through adopt and goes through release; in between, the calls that use it hold
 * it with a DescriptorUse, so that closeAllOpenFds on another thread cannot free the number under
 * them. Connect, send and receive share one deadline and one stop check, which the poll loops look
 * at again after every slice. Create, then connect, or bind, listen and accept, is the order the
 * calls need.
 */
#include "foundation/net/Socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/async/Continuation.h"
#include "foundation/lang/Exception.h"
#include "foundation/net/HostLookup.h"
#include "foundation/net/OpenDescriptorTable.h"
#include "foundation/net/SocketCreateResult.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "foundation/threading/Thread.h"

namespace Vx::Net {

using Lang::raiseNative;
using Lang::String;

namespace {

// Ids start at 1 and are not handed out twice, which lets the table tell two sockets apart when
// the system reuses a descriptor number. Relaxed order is enough, since nothing but uniqueness is
// asked of the counter.
std::atomic<uint64_t> nextSocketId{1};

// The host's addresses in the order the resolver gives them (IPv4 and IPv6, as an ordinary
// client tries them); a literal address without a lookup. A name is looked up by HostLookup,
// whose wait ends once `stop` answers true or `until` passes (the outcome says which).
HostLookup::Outcome resolve(const Ref<String>& host, std::vector<sockaddr_storage>& out,
                            const std::function<bool()>& stop = nullptr,
                            std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max()) {
    // From here on the name has lost its brackets, so "[::1]" reaches the literal reader as "::1".
    std::string name;
    Socket::HostKind kind = Socket::readHost(host, &name);
    if (kind == Socket::HostKind::Unusable) return HostLookup::Outcome::NotFound;
    if (kind == Socket::HostKind::Name) return HostLookup::find(name, out, stop, until);
    std::vector<std::string> names{name};
    // "localhost" counts as an Address but is no literal, so it is replaced by the two loopback
    // addresses, IPv4 first, and no lookup takes place.
    if (name == "localhost") names = {"127.0.0.1", "::1"};
    for (const std::string& each : names) {
        std::vector<sockaddr_storage> found = HostLookup::literal(each);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out.empty() ? HostLookup::Outcome::NotFound : HostLookup::Outcome::Found;
}

// Waits until a connect in progress ends; false on failure, once `until` (when given) is
// reached, or once the socket is stopped.
bool finishConnect(const Socket& socket, int fd, const std::chrono::steady_clock::time_point* until) {
    // Without a stop function nobody needs asking, so the poll may sleep until the descriptor or
    // the time limit ends it; with one it wakes at least every stopPollMillis.
    bool watched = static_cast<bool>(socket.stopRequested);
    for (;;) {
        if (watched && socket.stopped()) return false;
        int waitMs = watched ? Socket::stopPollMillis : -1;
        if (until) {
            // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and the answer false is given
            // only once the limit has really passed. With 250 ms left and a stop to watch, the
            // waits are about 100, 100 and 50 ms.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (waitMs < 0 || left.count() < waitMs)
                waitMs = left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left.count());
        }
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, waitMs);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) continue;  // the time left and the stop are looked at again
        if (r < 0) return false;
        // Poll reports a refused connection as well as a finished one. SO_ERROR tells which: 0
        // means connected, anything else is the reason the connect failed.
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return false;
        return error == 0;
    }
}

// A blocked call that exceeds this time comes back with EAGAIN, which send and receive turn into
// the time limit message.
void setTimeoutOption(int fd, int option, int32_t seconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    tv.tv_usec = 0;
    setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// The sum is made in 64 bits, so a large count cannot wrap round: length 10, offset 8, count 3
// gives 11 and is refused, while count 2 just fits. An offset at the very end with count 0 is
// accepted.
bool rangeInside(uint32_t length, int64_t offset, uint32_t count) {
    return offset >= 0 && offset + static_cast<int64_t>(count) <= static_cast<int64_t>(length);
}

}  // namespace

bool Socket::addressesOf(const Ref<String>& host, std::vector<sockaddr_storage>& addresses) {
    return resolve(host, addresses) == HostLookup::Outcome::Found;
}

Socket::HostKind Socket::readHost(const Ref<String>& host, std::string* name) {
    if (!host) return HostKind::Unusable;
    std::string text = host->toStdString();
    // A text whose size differs from the string's own byte count was cut or changed on the way,
    // and would name another host than the caller gave.
    if (text.empty() || text.size() != static_cast<size_t>(host->byteLength())) return HostKind::Unusable;
    bool bracketed = text.size() > 2 && text.front() == '[' && text.back() == ']';
    if (bracketed) text = text.substr(1, text.size() - 2);
    // Filled before the checks that follow, so a name can come back with an Unusable answer too;
    // callers go by the kind and not by the name.
    if (name) *name = text;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return HostKind::Address;
    if (bracketed) return HostKind::Unusable;
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1 || text == "localhost") return HostKind::Address;
    // The C library's lookup takes "127.1", "0x7f.0.0.1" or "2130706433" for an address of its
    // own reading, which the address rules (and inet_pton) do not see as one.
    if (inet_aton(text.c_str(), &v4) != 0) return HostKind::Unusable;
    return HostKind::Name;
}

Socket::Socket() : id_(nextSocketId.fetch_add(1, std::memory_order_relaxed)) {}

Socket::~Socket() { release(); }

// Overwrites fd_ without closing it, so the socket must hold no descriptor when this is called;
// connect calls release first. With a full table registered_ stays false, and the socket then
// looks after its descriptor without the table.
void Socket::adopt(int32_t fd) {
    fd_ = fd;
    registered_ = OpenDescriptorTable::registerFd(fd, id_);
}

// The two flags differ in one case: a socket outside the table is held without having entered, so
// its destructor has nothing to leave. A registered socket whose entry closeAll took gets false
// for both.
Socket::DescriptorUse::DescriptorUse(const Socket& socket) noexcept
    : socket_(socket),
      held_(false),
      entered_(socket.fd_ >= 0 && socket.registered_ && OpenDescriptorTable::enter(socket.fd_, socket.id_)) {
    // A socket the full table could not enter is on its own, as it always was.
    held_ = entered_ || (socket.fd_ >= 0 && !socket.registered_);
}

Socket::DescriptorUse::~DescriptorUse() {
    // Leaves with the number found in fd_ now, so fd_ must not change while the hold lasts. For
    // that reason connect swaps descriptors between two holds and not within one.
    if (entered_) OpenDescriptorTable::leave(socket_.fd_, socket_.id_);
}

bool Socket::isOpen() const noexcept {
    if (fd_ < 0) return false;
    return !registered_ || OpenDescriptorTable::contains(fd_, id_);
}

// Closes the descriptor unless closeAllOpenFds already did (then it is no longer ours).
void Socket::release() noexcept {
    if (fd_ < 0) return;
    int32_t fd = fd_;
    // Cleared before the descriptor is given up, so a second release, such as the destructor's
    // after close, returns at once.
    fd_ = -1;
    if (registered_) {
        registered_ = false;
        // False means that closing is no longer this socket's business: either closeAll took the
        // entry, or a call still holds it and the last holder closes it. Closing here as well
        // could hit a number already given to someone else.
        if (!OpenDescriptorTable::unregisterFd(fd, id_)) return;
    }
    ::close(fd);
}

Ref<Socket> Socket::create(int32_t addressFamily, int32_t socketType, int32_t protocol) {
    VX_FRAME();
    auto socket = make<Socket>();
    socket->addressFamily = addressFamily;
    socket->socketType = socketType;
    socket->protocol = protocol;
    // Closed on exec from the start: a child that another thread starts a moment later
    // must not inherit the connection.
    int fd = ::socket(addressFamily, socketType | SOCK_CLOEXEC, protocol);
    if (fd < 0) raiseNative("Unable to create socket", "in Vx_Net_Socket_create_0");
    socket->adopt(fd);
    return socket;
}

void Socket::connect(const Ref<String>& host, int32_t port) {
    VX_FRAME();
    if (stopped()) raiseStopped("in Vx_Net_Socket_connect_0");
    // Any limit or stop function makes the connect non-blocking, because a blocking one could not
    // be ended early.
    bool limited = connectTimeoutSeconds > 0 || deadlineSeconds_ > 0 || stopRequested;
    // One limit for the lookup and the connect together.
    auto until = std::chrono::steady_clock::time_point::max();
    if (connectTimeoutSeconds > 0) until = std::chrono::steady_clock::now() + std::chrono::seconds(connectTimeoutSeconds);
    // The earlier limit wins: with a time-out of 30 s and 10 s left to the deadline, lookup and
    // connect share 10 s.
    if (deadlineSeconds_ > 0 && deadline_ < until) until = deadline_;
    std::vector<sockaddr_storage> addresses;
    // The cases that raise do not return, which is why they need no break. An expired wait is
    // blamed on the deadline if that has passed, otherwise on connectTimeoutSeconds.
    switch (resolve(host, addresses, [this] { return stopped(); }, until)) {
        case HostLookup::Outcome::Found: break;
        case HostLookup::Outcome::Stopped: raiseStopped("in Vx_Net_Socket_connect_0");
        case HostLookup::Outcome::TimedOut:
            if (deadlinePassed()) raiseTimeLimit("in Vx_Net_Socket_connect_0");
            raiseNative(("Unable to resolve host: no answer within " + std::to_string(connectTimeoutSeconds) + " s").c_str(),
                        "in Vx_Net_Socket_connect_0");
        case HostLookup::Outcome::Busy:
            raiseNative("Unable to resolve host: too many host name lookups are under way", "in Vx_Net_Socket_connect_0");
        case HostLookup::Outcome::NotFound: raiseNative("Unable to resolve host", "in Vx_Net_Socket_connect_0");
    }
    bool ok = false, tried = false;
    for (sockaddr_storage& target : addresses) {
        // The limit is checked here from the second attempt on; the first address gets its try,
        // and finishConnect ends that one if time is up.
        if (tried && limited && std::chrono::steady_clock::now() >= until) break;
        // A socket whose connect failed cannot take another; one not yet used is made again
        // only for another address family.
        if (tried || target.ss_family != addressFamily) {
            int fd = ::socket(target.ss_family, socketType | SOCK_CLOEXEC, protocol);
            // The new descriptor is made before the old one is released, so a family the system
            // does not support just skips this address and leaves the socket as it was.
            if (fd < 0) continue;
            release();
            adopt(fd);
            addressFamily = target.ss_family;
        }
        tried = true;
        socklen_t length = sizeof(sockaddr_in);
        if (target.ss_family == AF_INET6) {
            // Only the low 16 bits of the port count, so 65616 would become 80.
            reinterpret_cast<sockaddr_in6*>(&target)->sin6_port = htons(static_cast<uint16_t>(port & 0xFFFF));
            length = sizeof(sockaddr_in6);
        } else {
            reinterpret_cast<sockaddr_in*>(&target)->sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
        }
        // The hold lasts for this attempt and ends with the loop body. If it reached into the next
        // round, release would find the descriptor held and merely shut it down.
        DescriptorUse use(*this);
        if (!use) raiseNative("Unable to connect to host", "in Vx_Net_Socket_connect_0");
        int flags = fcntl(fd_, F_GETFL, 0);
        if (limited) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        int r = ::connect(fd_, reinterpret_cast<sockaddr*>(&target), length);
        ok = r == 0;
        // An interrupted blocking connect goes on in the background, like a non-blocking one.
        if (!ok && (errno == EINPROGRESS || errno == EINTR))
            ok = finishConnect(*this, fd_,
                               limited && until != std::chrono::steady_clock::time_point::max() ? &until : nullptr);
        // The old flags come back whatever the outcome, since send and receive rely on a blocking
        // descriptor and its time-out options.
        if (limited) fcntl(fd_, F_SETFL, flags);
        // A passed deadline or a stop ends the whole search, whereas an ordinary failure moves on
        // to the next address.
        if (ok || deadlinePassed() || stopped()) break;
    }
    // A cancel is reported before a deadline, and both before the general failure. Running out of
    // connectTimeoutSeconds during the connect itself gives the general message.
    if (!ok && stopped()) raiseStopped("in Vx_Net_Socket_connect_0");
    if (!ok && deadlinePassed()) raiseTimeLimit("in Vx_Net_Socket_connect_0");
    if (!ok) raiseNative("Unable to connect to host", "in Vx_Net_Socket_connect_0");
}

void Socket::setReceiveTimeout(int32_t seconds) {
    DescriptorUse use(*this);
    if (seconds < 1 || !use) return;
    setTimeoutOption(fd_, SO_RCVTIMEO, seconds);
    // Kept beside the system's option because waitReady needs the same limit for its own poll, and
    // the message needs the number.
    receiveTimeoutSeconds_ = seconds;
}

void Socket::setSendTimeout(int32_t seconds) {
    DescriptorUse use(*this);
    if (seconds < 1 || !use) return;
    setTimeoutOption(fd_, SO_SNDTIMEO, seconds);
    sendTimeoutSeconds_ = seconds;
}

void Socket::setDeadline(int32_t seconds) {
    // deadlineSeconds_ above 0 is what switches the deadline on; deadline_ is not consulted while
    // it is 0. The seconds are kept as given, so the message names the whole limit and not the
    // time left.
    deadlineSeconds_ = seconds > 0 ? seconds : 0;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds_);
}

bool Socket::deadlinePassed() const noexcept {
    return deadlineSeconds_ > 0 && std::chrono::steady_clock::now() >= deadline_;
}

bool Socket::stopped() const noexcept { return stopRequested && stopRequested(); }

void Socket::raiseStopped(const char* routine) const { raiseNative(stoppedMessage, routine); }

bool Socket::waitReady(short events, int32_t limitSeconds) const noexcept {
    bool watched = static_cast<bool>(stopRequested);
    // With no descriptor the answer is true as well, which leaves the failure to the system call
    // that follows.
    if ((deadlineSeconds_ <= 0 && !watched) || fd_ < 0) return true;
    using Clock = std::chrono::steady_clock;
    auto until = deadlineSeconds_ > 0 ? deadline_ : Clock::time_point::max();
    if (limitSeconds > 0) {
        auto limit = Clock::now() + std::chrono::seconds(limitSeconds);
        // The nearer end counts: a send limit of 300 s with 20 s left to the deadline waits 20 s.
        // A caller that gets false must ask stopped and deadlinePassed to learn which limit it
        // was.
        if (limit < until) until = limit;
    }
    for (;;) {
        if (watched && stopped()) return false;
        int waitMs = watched ? stopPollMillis : 0x7FFFFFFF;
        if (until != Clock::time_point::max()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            if (left.count() < waitMs) waitMs = static_cast<int>(left.count());
        }
        pollfd p{fd_, events, 0};
        int r = ::poll(&p, 1, waitMs);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) continue;  // the time left and the stop are looked at again
        return true;           // ready, or an error that the call itself reports
    }
}

Ref<String> Socket::timeLimitMessage() const {
    return String::fromUtf8("Time limit of " + std::to_string(deadlineSeconds_) + " s reached");
}

void Socket::raiseTimeLimit(const char* routine) const {
    std::string message = timeLimitMessage()->toStdString();
    raiseNative(message.c_str(), routine);
}

void Socket::raiseWaitLimit(int32_t seconds, const char* routine) {
    std::string message = "Time limit of " + std::to_string(seconds) + " s reached";
    raiseNative(message.c_str(), routine);
}

void Socket::bind(int32_t port, bool allInterfaces) {
    VX_FRAME();
    DescriptorUse use(*this);
    if (!use) raiseNative("Socket not created", "in Vx_Net_Socket_bind_0");
    sockaddr_in local{};
    local.sin_family = static_cast<sa_family_t>(addressFamily);
    local.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
    local.sin_addr.s_addr = htonl(allInterfaces ? INADDR_ANY : INADDR_LOOPBACK);
    int one = 1;
    // Lets a restarted listener take its port again while old connections on it are still in
    // TIME_WAIT.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
        raiseNative("Unable to bind socket", "in Vx_Net_Socket_bind_0");
}

void Socket::listen(int32_t backlog) {
    VX_FRAME();
    DescriptorUse use(*this);
    if (!use) raiseNative("Socket not created", "in Vx_Net_Socket_listen_0");
    std::printf("Setting socket %d to listen with backlog %d\n", fd_, backlog);
    std::fflush(stdout);
    if (::listen(fd_, backlog) < 0) raiseNative("Unable to listen on socket", "in Vx_Net_Socket_listen_0");
}

Ref<Socket> Socket::accept() {
    VX_FRAME();
    // Made before the system call, so that once a descriptor has been accepted nothing but the two
    // log lines stands between it and its owner. The client takes over family, type and protocol,
    // but not the time-outs, the deadline or stopRequested.
    auto client = make<Socket>();
    client->addressFamily = addressFamily;
    client->socketType = socketType;
    client->protocol = protocol;
    DescriptorUse use(*this);
    if (!use) raiseNative("Socket not created", "in Vx_Net_Socket_accept_0");
    std::printf("Waiting for connection on socket %d\n", fd_);
    // Flushed now because the next call may block for a long time and the line would otherwise sit
    // in the buffer.
    std::fflush(stdout);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd;
    do {
        fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) raiseNative("Unable to accept connection", "in Vx_Net_Socket_accept_0");
    std::printf("Accepted connection, client socket: %d\n", fd);
    std::fflush(stdout);
    client->adopt(fd);
    return client;
}

// May send fewer bytes than asked, so a caller with a whole message must go on from offset plus
// the answer. Count has to fit inside the array from offset on, or nothing is sent.
uint32_t Socket::send(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    DescriptorUse use(*this);
    if (!use) raiseNative("Socket not created", "in Vx_Net_Socket_send_0");
    if (!rangeInside(bytes.length(), offset, count))
        raiseNative("Send length is bigger than array", "in Vx_Net_Socket_send_0");
    if (stopped()) raiseStopped("in Vx_Net_Socket_send_0");
    if (!waitReady(POLLOUT, sendTimeoutSeconds_)) {
        if (stopped()) raiseStopped("in Vx_Net_Socket_send_0");
        if (deadlinePassed()) raiseTimeLimit("in Vx_Net_Socket_send_0");
        raiseWaitLimit(sendTimeoutSeconds_, "in Vx_Net_Socket_send_0");
    }
    ssize_t r;
    do {
        r = ::send(fd_, bytes.data() + offset, count, MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    // Reached when waitReady left the waiting to the system and the SO_SNDTIMEO option ran out; it
    // gives the same message as a limit noticed by waitReady.
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && sendTimeoutSeconds_ > 0)
        raiseWaitLimit(sendTimeoutSeconds_, "in Vx_Net_Socket_send_0");
    if (r < 0) raiseNative("Error sending data", "in Vx_Net_Socket_send_0");
    return static_cast<uint32_t>(r);
}

uint32_t Socket::receive(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    DescriptorUse use(*this);
    if (!use) raiseNative("Socket not created", "in Vx_Net_Socket_receive_0");
    if (!rangeInside(bytes.length(), offset, count))
        raiseNative("Receive length is bigger than array", "in Vx_Net_Socket_receive_0");
    if (stopped()) raiseStopped("in Vx_Net_Socket_receive_0");
    // Asked up front because bytes that are already waiting are taken without waitReady; a peer
    // that keeps sending would otherwise never meet the deadline.
    if (deadlinePassed()) raiseTimeLimit("in Vx_Net_Socket_receive_0");
    // Owed bytes are waited for in batches, never more than this call takes or the peer owes.
    int64_t batch = std::min<int64_t>({static_cast<int64_t>(count), owedBytes_, receiveBatchBytes});
    int32_t lowWater = batch > 1 ? static_cast<int32_t>(batch) : 1;
    // The system is asked only when the mark changes, and lowWater_ follows only if it agreed, so
    // a refused setting is tried again at the next receive.
    if (lowWater != lowWater_ && setsockopt(fd_, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater) == 0)
        lowWater_ = lowWater;
    // Bytes that are waiting already are taken at once; only an empty socket is waited on.
    auto take = [&](int flags) {
        ssize_t got;
        do {
            got = ::recv(fd_, bytes.data() + offset, count, flags);
        } while (got < 0 && errno == EINTR);
        return got;
    };
    // MSG_DONTWAIT hands over whatever is there, even less than the low-water mark, so the mark
    // delays no bytes that have already arrived.
    ssize_t r = take(MSG_DONTWAIT);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (waitReady(POLLIN, receiveTimeoutSeconds_)) {
            // After a poll this finds the descriptor ready. Without a deadline or stop function
            // waitReady has not waited at all, and this call blocks under SO_RCVTIMEO instead.
            r = take(0);
        } else {
            if (stopped()) raiseStopped("in Vx_Net_Socket_receive_0");
            if (deadlinePassed()) raiseTimeLimit("in Vx_Net_Socket_receive_0");
            // A batch still short when the time limit ran out: what did arrive is the answer.
            r = lowWater_ > 1 ? take(MSG_DONTWAIT) : -1;
            if (r < 0) raiseWaitLimit(receiveTimeoutSeconds_, "in Vx_Net_Socket_receive_0");
        }
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && receiveTimeoutSeconds_ > 0)
        raiseWaitLimit(receiveTimeoutSeconds_, "in Vx_Net_Socket_receive_0");
    if (r < 0) raiseNative("Error receiving data", "in Vx_Net_Socket_receive_0");
    // Kept at 0 or above, so a peer that sends more than it announced leaves no negative debt.
    owedBytes_ = std::max<int64_t>(owedBytes_ - r, 0);
    return static_cast<uint32_t>(r);
}

void Socket::close() {
    VX_FRAME();
    // A second close raises, but a socket whose descriptor closeAllOpenFds took still has its
    // number in fd_ and closes quietly.
    if (fd_ < 0) raiseNative("Socket not created", "in Vx_Net_Socket_close_0");
    release();
}

int32_t Socket::getLocalPort() const {
    DescriptorUse use(*this);
    if (!use) return -1;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0) return -1;
    return ntohs(local.sin_port);
}

Ref<String> Socket::getLocalIpAddress() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return String::empty();
    sockaddr_in resolver{};
    resolver.sin_family = AF_INET;
    resolver.sin_port = htons(53);
    inet_pton(AF_INET, "9.9.9.9", &resolver.sin_addr);  // no packet is sent
    char text[64] = {};
    sockaddr_in own{};
    socklen_t len = sizeof own;
    // Connecting a datagram socket merely makes the system choose a route, and getsockname then
    // reads the local address that route uses. With no route the text stays empty, and so does the
    // answer.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&resolver), sizeof resolver) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&own), &len) == 0) {
        if (!inet_ntop(AF_INET, &own.sin_addr, text, sizeof text)) text[0] = 0;
    }
    ::close(fd);
    return String::fromUtf8(text);
}

Ref<String> Socket::getLocalIpAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return String::empty();
    std::string joined;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the family
        // is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        in_addr addr = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
        if ((ntohl(addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &addr, text, sizeof text)) continue;
        size_t add = std::strlen(text) + (joined.empty() ? 0 : 1);
        // The joined text stays within 511 bytes and is not cut inside an address: at 500 bytes,
        // an address of 11 characters and its comma would make 512, so the list ends there.
        if (joined.size() + add > 511) break;
        if (!joined.empty()) joined += ',';
        joined += text;
    }
    freeifaddrs(list);
    return String::fromUtf8(joined);
}

void Socket::closeAllOpenFds() { OpenDescriptorTable::closeAll(); }

void Socket::nativeInit() {
    // Without a current thread object no finalizer is added.
    Ref<Threading::Thread> current = Threading::Thread::getCurrent();
    if (current) current->addFinalizer([] { closeBsdsocketForThread(); });
}

Async::Awaitable<Ref<Socket>> Socket::createOnIOThreadAsync(Ref<String> host, int32_t port) {
    // Shared by the worker and the waiting coroutine. The worker fills it in before it resumes the
    // continuation, so the two do not touch it at the same time.
    auto result = make<SocketCreateResult>();
    VX_SUSPEND([result, host, port](Ref<Async::Continuation> c) {
        Threading::TaskScheduler::schedule(Threading::TaskThreadType::IO, [result, host, port, c] {
            try {
                Ref<Socket> socket = create(AddressFamily::INET, SocketType::STREAM, ProtocolFamily::DEFAULT);
                socket->connect(host, port);
                // Set after connect, because connect may have replaced the descriptor to suit the
                // address family, and options set on the old one would be gone with it.
                socket->setReceiveTimeout(defaultIoTimeoutSeconds);
                socket->setSendTimeout(defaultIoTimeoutSeconds);
                result->socket = socket;
            } catch (Raised<Lang::Exception>& e) {
                // A non-null error is what marks the failure below, so an exception without a
                // message is given an empty text.
                result->error = e.message() ? e.message() : String::empty();
            }
            // Runs on success and on a caught exception alike; without it the awaiting caller
            // would stay suspended.
            c->resume();
        });
    });
    if (result->error) VX_FAIL("Socket.createOnIOThreadAsync failed: " + result->error);
    co_return result->socket;
}

}  // namespace Vx::Net
