// Vx::Net::Socket: a blocking IPv4 TCP socket, one system descriptor.
//
// A socket owns its descriptor: close, or the release of the object, closes it. Every
// descriptor that create and accept make is entered in the process-wide OpenDescriptorTable,
// which closeAllOpenFds empties at exit; a socket whose descriptor was closed that way no
// longer counts as open and never closes that number again (it may belong to someone else
// by then).
//
// No call waits for good: connect gives up after connectTimeoutSeconds (0 leaves it to the
// system), the host name lookup included, and callers set receive and send time-outs. A name
// is looked up by HostLookup, on a thread of its own, so the stop and the limits end the wait
// for a resolver that does not answer. A deadline (setDeadline) bounds the
// whole life of a connection as well, so a peer that trickles a byte now and then cannot keep
// it going past that. A caller that may be cancelled sets stopRequested, which every wait asks
// a few times a second. A send never raises SIGPIPE, and calls interrupted by a signal are made
// again. Descriptors are made and accepted closed-on-exec in the same system call, so no
// child process, whichever thread starts it, holds a connection or a listening port of the
// IDE.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "foundation/async/Awaitable.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/net/AddressFamily.h"
#include "foundation/net/ProtocolFamily.h"
#include "foundation/net/SocketType.h"

namespace Vx::Net {

class Socket : public Lang::Object {
    VX_OBJECT(Socket, "Vx.Net.Socket", Lang::Object)
public:
    Socket();
    ~Socket() override;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    static Ref<Socket> create(int32_t addressFamily, int32_t socketType, int32_t protocol);

    // Resolves the host and connects, waiting at most connectTimeoutSeconds for both. A literal
    // address (and "localhost") is connected to as readHost reads it, with no lookup.
    void connect(const Ref<Lang::String>& host, int32_t port);
    // How connect reads a host; an IPv6 address may come in brackets, as a URL writes it.
    // Address: an IPv6 address or an IPv4 dotted quad as inet_pton reads them, or "localhost"
    // (127.0.0.1, then ::1). Name: looked up. Unusable: empty, a NUL inside, brackets around
    // no IPv6 address, or a text that the C library's lookup would take for an address in a
    // form of its own ("127.1", "0x7f.0.0.1"), which the address rules do not read as one.
    // `name`, when given, gets the host without its brackets.
    enum class HostKind { Address, Name, Unusable };
    static HostKind readHost(const Ref<Lang::String>& host, std::string* name = nullptr);
    // The addresses connect tries for the host, in its order: an Address as it is, a Name as
    // the lookup answers; false when there are none.
    static bool addressesOf(const Ref<Lang::String>& host, std::vector<sockaddr_storage>& addresses);
    // Whole seconds; 0 or less, or no descriptor, leaves the setting as it is.
    void setReceiveTimeout(int32_t seconds);
    void setSendTimeout(int32_t seconds);
    // From now on, connect and every send and receive (also those of a TLS stream over this
    // socket) end within `seconds` in all; past that they raise timeLimitMessage. 0 or less
    // lifts the deadline.
    void setDeadline(int32_t seconds);
    bool deadlinePassed() const noexcept;
    // With a deadline, waits until the descriptor is ready for `events` (POLLIN, POLLOUT),
    // at most until the deadline and at most `limitSeconds` (when above 0); false when the
    // time ran out. Without a deadline it answers true at once and leaves the waiting to the
    // system call and its time-out option.
    // With stopRequested set it waits in slices of stopPollMillis, also without a deadline, and
    // answers false once stopped() does.
    bool waitReady(short events, int32_t limitSeconds) const noexcept;
    // Whether stopRequested is set and answers true.
    bool stopped() const noexcept;
    // Raises stoppedMessage.
    [[noreturn]] void raiseStopped(const char* routine) const;
    // "Time limit of N s reached", N being the deadline's seconds.
    Ref<Lang::String> timeLimitMessage() const;
    [[noreturn]] void raiseTimeLimit(const char* routine) const;
    // A single wait that ran out (the receive or send time-out, `seconds`), rather than a
    // broken connection: "Time limit of N s reached" as well.
    [[noreturn]] static void raiseWaitLimit(int32_t seconds, const char* routine);
    int32_t getReceiveTimeout() const noexcept { return receiveTimeoutSeconds_; }
    int32_t getSendTimeout() const noexcept { return sendTimeoutSeconds_; }
    // Binds to the port on 127.0.0.1, or on every local address when allInterfaces is set;
    // port 0 lets the system choose (getLocalPort tells which).
    void bind(int32_t port, bool allInterfaces = false);
    void listen(int32_t backlog);
    Ref<Socket> accept();
    // One system call; answers how many bytes went.
    uint32_t send(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count);
    // One system call; 0 when the peer has closed.
    uint32_t receive(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count);
    // The bytes the peer still owes (a body whose length it announced), 0 when it owes nothing
    // known. A receive that has to wait then asks the system to wake it only once
    // min(count, owed, receiveBatchBytes) bytes are there or the peer has closed: one wake-up a
    // batch where it would be one an arriving segment. When a time limit runs out first, the
    // receive hands over what did arrive. Every byte received counts off.
    void setOwedBytes(int64_t bytes) noexcept { owedBytes_ = bytes > 0 ? bytes : 0; }
    static constexpr int32_t receiveBatchBytes = 262144;
    void close();
    // The port the descriptor is bound to, -1 when it has none.
    int32_t getLocalPort() const;

    // Whether the socket holds a descriptor that is still its own.
    bool isOpen() const noexcept;
    int32_t getDescriptor() const noexcept { return fd_; }

    // Holds the socket's descriptor for one call to the system: closeAllOpenFds then only
    // shuts it down (waking the call) and the descriptor is closed when the hold ends, so the
    // call never goes on with a number that may be someone else's. False when the socket
    // holds no descriptor that is still its own.
    class DescriptorUse {
    public:
        explicit DescriptorUse(const Socket& socket) noexcept;
        ~DescriptorUse();
        DescriptorUse(const DescriptorUse&) = delete;
        DescriptorUse& operator=(const DescriptorUse&) = delete;
        explicit operator bool() const noexcept { return held_; }
        int32_t descriptor() const noexcept { return socket_.fd_; }

    private:
        const Socket& socket_;
        bool held_;
        bool entered_;
    };

    static Ref<Lang::String> getLocalIpAddress();
    static Ref<Lang::String> getLocalIpAddresses();
    static void closeAllOpenFds();
    static void captureMainSocketBase() {}
    static void closeBsdsocketForThread() {}
    static void nativeInit();
    // Creates and connects a socket on the IO worker; the caller goes on there.
    static Async::Awaitable<Ref<Socket>> createOnIOThreadAsync(Ref<Lang::String> host, int32_t port);

    // The limits that the HTTP client and the awaitable streams use when their caller sets
    // none, so that a silent server never holds a thread for good.
    static inline int32_t defaultConnectTimeoutSeconds = 30;
    static inline int32_t defaultIoTimeoutSeconds = 300;

    int32_t addressFamily = AddressFamily::UNSPECIFIED;
    int32_t socketType = SocketType::STREAM;
    int32_t protocol = ProtocolFamily::DEFAULT;
    int32_t connectTimeoutSeconds = defaultConnectTimeoutSeconds;
    // Asked before connect, send and receive and in every wait of theirs (also those of a TLS
    // stream over this socket), at least every stopPollMillis: once it answers true the call
    // raises stoppedMessage. For the requests of a run its user may cancel; it must be cheap
    // and safe to call from the thread that uses the socket.
    std::function<bool()> stopRequested;
    static constexpr int32_t stopPollMillis = 100;
    static constexpr const char* stoppedMessage = "Request cancelled";

private:
    void adopt(int32_t fd);
    void release() noexcept;

    int32_t fd_ = -1;
    bool registered_ = false;
    int32_t receiveTimeoutSeconds_ = 0;
    int32_t sendTimeoutSeconds_ = 0;
    int32_t deadlineSeconds_ = 0;
    int64_t owedBytes_ = 0;
    // The descriptor's low-water mark for receives, as last set.
    int32_t lowWater_ = 1;
    std::chrono::steady_clock::time_point deadline_{};
    uint64_t id_;
};

}  // namespace Vx::Net
