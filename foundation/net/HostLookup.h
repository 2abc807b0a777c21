// Vx::Net::HostLookup: a host name looked up so that whoever waits for it may stop waiting.
//
// The system's resolver (getaddrinfo) cannot be interrupted: a name server that never answers
// holds the calling thread for the resolver's whole time-out, which a hostile service can
// choose by naming such a host. So each name is looked up on a thread of its own ("host-lookup")
// that the caller waits for in slices of a tenth of a second, asking its stop and its time
// limit between them. A caller that stops goes on at once; the thread ends when the resolver
// answers at last, and its result goes with the last one holding it.
//
// A name that is being looked up is not asked again: a later caller waits for the lookup under
// way, so a request cancelled and made again and again never piles up threads; at most
// maxPending names are looked up at once, past that a lookup is refused. A thread that cannot
// be started leaves the lookup to the calling thread, as before.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace Vx::Net {

class HostLookup {
public:
    enum class Outcome { Found, NotFound, Stopped, TimedOut, Busy };

    // The name's addresses (IPv4 and IPv6, in the resolver's order) into `addresses`; waits
    // until the resolver answers, `stop` (may be empty) answers true, or `until` passes.
    static Outcome find(const std::string& name, std::vector<sockaddr_storage>& addresses,
                        const std::function<bool()>& stop, std::chrono::steady_clock::time_point until);

    // A literal address ("127.0.0.1", "::1") as the resolver reads it, at once and without
    // asking any name server; none for anything else.
    static std::vector<sockaddr_storage> literal(const std::string& address);

    // How many names are being looked up now (threads still waiting for the resolver).
    static int32_t pending();

    static constexpr int32_t maxPending = 32;
    static constexpr int32_t pollMillis = 100;
};

}  // namespace Vx::Net
