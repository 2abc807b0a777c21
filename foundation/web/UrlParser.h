// Vx::Web::Client::UrlParser: splits an absolute URL into the host, port and request target.
//
// The scheme prefix is "http://" or "https://", compared case-sensitively; a URL with neither
// is taken whole as the part after the scheme. Nothing is decoded or validated here: the
// client refuses control characters before it sends, and a bad host fails the name lookup.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Web::Client {

class UrlParser : public Lang::Object {
    VX_OBJECT(UrlParser, "Vx.Web.Client.UrlParser", Lang::Object)
public:
    UrlParser() = default;

    // Up to the first "/" or ":", whichever comes first; an IPv6 address in brackets ("[::1]")
    // is taken whole, brackets included, up to its "]".
    Ref<Lang::String> extractHost(const Ref<Lang::String>& url) const;
    // The explicit port after the host and before the first "/", else 443 for https and 80
    // otherwise.
    int32_t extractPort(const Ref<Lang::String>& url) const;
    // From the first "/" on, query and fragment included; "/" when there is none.
    Ref<Lang::String> extractPath(const Ref<Lang::String>& url) const;
    bool isHttps(const Ref<Lang::String>& url) const;

    // Whether a host as extractHost gives it names this computer: "localhost", a dotted-quad
    // address in 127.0.0.0/8, or in brackets the IPv6 loopback address or an IPv4-mapped one
    // of 127.0.0.0/8 ("[::1]", "[::ffff:127.0.0.1]").
    static bool isLoopbackHost(const Ref<Lang::String>& host);

private:
    static Ref<Lang::String> remainder(const Ref<Lang::String>& url);
    // Where the host ends in the remainder.
    static int32_t hostEnd(const Ref<Lang::String>& rest);
    // Whether text[from, to) holds only what an IPv6 address is written with.
    static bool isAddressText(const Ref<Lang::String>& text, int32_t from, int32_t to);
};

}  // namespace Vx::Web::Client
