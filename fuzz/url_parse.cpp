// Feeds arbitrary text to the URL parser. It never raises; the host and target it gives are
// pieces of the URL (the target starts with "/" and never holds the fragment's "#"), the host
// never holds "/", nor ":" but inside the brackets of an IPv6 address, and a URL it cannot read
// always comes with the words for what is wrong with it.
// The rule that lets a secret travel to a URL judges the very host and port the client reads
// from it, and the host it takes for this computer is one the socket connects to as a literal
// loopback address, with no lookup; a host it takes for elsewhere is none.
// Whatever it gives, the request head built from it either holds exactly the lines it
// should or is refused: outside text never adds a line to a request.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/net/Socket.h"
#include "foundation/web/UrlParser.h"
#include "foundation/web/WebClient.h"

namespace {

using namespace Vx;
using namespace Vx::Web::Client;

// This computer as the rule counts it: 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104.
bool loopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ref<Lang::String> url = Lang::String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    UrlParser parser;
    Ref<Lang::String> host = parser.extractHost(url);
    Ref<Lang::String> path = parser.extractPath(url);
    int32_t port = parser.extractPort(url);
    bool https = parser.isHttps(url);
    if (!host || !path) std::abort();
    if (host->indexOf(VX_STR("/")) >= 0) std::abort();
    if (host->indexOf(VX_STR(":")) >= 0) {
        std::string h = host->toStdString();
        if (h.size() < 3 || h.front() != '[' || h.back() != ']' ||
            h.find_first_not_of("0123456789abcdefABCDEF:.", 1) != h.size() - 1)
            std::abort();
    }
    if (path->length() == 0 || path->characterAt(0) != '/') std::abort();
    if (path->indexOf(VX_STR("#")) >= 0) std::abort();
    if (https != url->toLowerCase()->startsWith(VX_STR("https://"))) std::abort();

    // One reading: the client's parts, and what the rule judged.
    UrlParser::Parts read, judged;
    bool readable = UrlParser::read(url, read);
    bool mayCarry = UrlParser::isHttpsOrLoopback(url, &judged);
    if (!read.host->equals(host.get()) || read.port != port || !read.path->equals(path.get())) std::abort();
    if (!judged.host->equals(host.get()) || judged.port != port) std::abort();
    if (readable != !host->isEmpty()) std::abort();
    if (readable != (read.refusal == nullptr)) std::abort();
    if (!readable && (port != 0 || mayCarry)) std::abort();
    if (readable && (port < 1 || port > 65535 || host->indexOf(VX_STR("@")) >= 0)) std::abort();
    if (readable) {
        // The host the rule takes for this computer is a literal loopback address to the
        // socket, and one it takes for elsewhere is not: the two agree both ways.
        bool literal = Net::Socket::readHost(host) == Net::Socket::HostKind::Address;
        std::vector<sockaddr_storage> addresses;
        bool here = false;
        if (literal) {
            if (!Net::Socket::addressesOf(host, addresses)) std::abort();
            here = std::all_of(addresses.begin(), addresses.end(), loopback);
        }
        if (UrlParser::isLoopbackHost(host) != here) std::abort();
        if (mayCarry && !https && !here) std::abort();
    }

    Ref<Lang::String> head;
    try {
        head = WebClient::buildHead(VX_STR("GET"), host, port, https, path, 0, nullptr);
    } catch (RaisedBase&) {
        return 0;
    }
    // Request line, Host, User-Agent, Connection, Accept-Encoding, and the empty line.
    std::string text = head->toStdString();
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) lines++;
    if (lines != 6) std::abort();
    if (text.find('\n') != text.find("\r\n") + 1) std::abort();
    std::string first = text.substr(0, text.find("\r\n"));
    if (std::count(first.begin(), first.end(), ' ') != 2) std::abort();
    return 0;
}
