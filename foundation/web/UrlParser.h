// Vx::Web::Client::UrlParser: splits an absolute URL into the host, port and request target.
//
// The scheme prefix is "http://" or "https://" in any mix of capitals, as schemes are
// case-insensitive; a URL with neither is taken whole as the part after the scheme. The
// request target ends before a "#": a fragment belongs to the reader of a page, never to a
// request. Nothing is decoded here: the client refuses control characters before it sends,
// and a bad name fails the lookup.
//
// One reading (`read`) serves both the client, which connects to the host and port it gives,
// and the rules that decide where a secret may travel (`isHttpsOrLoopback`), so the host a rule
// judged is the host the client reaches. That reading refuses what two readers could take
// apart differently: credentials before an "@", a port that is not 1 to 5 digits in 1..65535,
// an empty host, and brackets that hold no IPv6 address; each refusal says which it was.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Web::Client {

class UrlParser : public Lang::Object {
    VX_OBJECT(UrlParser, "Vx.Web.Client.UrlParser", Lang::Object)
public:
    UrlParser() = default;

    // A URL as the client uses it.
    struct Parts {
        // The host as Socket::connect takes it: a name, a dotted quad, or an IPv6 address in
        // its brackets ("[::1]").
        Ref<Lang::String> host;
        int32_t port = 0;
        // Whether the URL names its port; otherwise the port is 443 for https and 80 otherwise.
        bool explicitPort = false;
        // From the first "/" on, the query included, up to a "#"; a query that follows the
        // host directly comes after a "/"; "/" when there is none.
        Ref<Lang::String> path;
        bool https = false;
        // Whether the URL begins with "http://" (in any capitals); false for https and for a
        // URL without a scheme.
        bool http = false;
        // What is wrong with a URL that read refuses, in words for the user that quote none of
        // it (what it refuses may be credentials); null for one it takes.
        const char* refusal = nullptr;
    };

    // The refusals of read.
    static constexpr const char* nulInAddress = "the address holds a NUL character";
    static constexpr const char* credentialsInAddress =
        "the address holds credentials (a name or password before an \"@\"), which are never sent";
    static constexpr const char* otherScheme = "the address's scheme is not http or https";
    static constexpr const char* noPortAfterColon = "the address has a \":\" with no port after it";
    static constexpr const char* portOutOfRange = "the address's port is not a number from 1 to 65535";
    static constexpr const char* noHost = "the address names no host";
    static constexpr const char* bracketsWithoutIpv6 = "the address has brackets around no IPv6 address";
    static constexpr const char* textAfterIpv6 = "the address has something other than a port after its IPv6 address";

    // The authority is the text after the scheme up to the first "/", "?" or "#". False, with
    // the host empty, the port 0 and the refusal set, when it cannot be read: it holds an "@",
    // its port is not 1 to 5 digits in 1..65535, its host is empty, or a "[" opens no IPv6
    // address that its "]" closes right before the port or the end.
    static bool read(const Ref<Lang::String>& url, Parts& parts);

    // The parts of `read`, for a URL that it refuses the empty host and port 0.
    Ref<Lang::String> extractHost(const Ref<Lang::String>& url) const;
    int32_t extractPort(const Ref<Lang::String>& url) const;
    Ref<Lang::String> extractPath(const Ref<Lang::String>& url) const;
    bool isHttps(const Ref<Lang::String>& url) const;

    // Whether a host as `read` gives it names this computer: "localhost", a dotted-quad address
    // in 127.0.0.0/8 (as inet_pton reads one: four decimal numbers up to 255 without leading
    // zeros), or in brackets the IPv6 loopback address or an IPv4-mapped one of 127.0.0.0/8
    // ("[::1]", "[::ffff:127.0.0.1]").
    static bool isLoopbackHost(const Ref<Lang::String>& host);

    // Whether a secret (a key, a token, credentials) may travel to the URL: `read` takes it and
    // it is https, or plain http to a loopback host. The parts, when asked for, are those that
    // were judged.
    static bool isHttpsOrLoopback(const Ref<Lang::String>& url, Parts* parts = nullptr);

private:
    // The length of the URL's scheme prefix ("http://" 7, "https://" 8, compared ignoring
    // case), 0 when it has neither.
    static uint32_t schemeLength(const Ref<Lang::String>& url);
};

}  // namespace Vx::Web::Client
