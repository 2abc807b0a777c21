/*
 * Splits a URL into scheme, host, port and request target, and decides whether a host is this
 * computer. read does the whole split and sets Parts even when it refuses: host is then empty,
 * port 0, and refusal names the reason. The extract methods each run read anew and hand out one
 * field, so a refusal shows there only through those values. isHttpsOrLoopback joins read with
 * isLoopbackHost.
 */
#include "foundation/web/UrlParser.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <string>
#include <string_view>

namespace Vx::Web::Client {

using Lang::String;

// The length of the prefix to cut also tells read and isHttps which scheme it was: 7 or 8, and 0
// for neither or a null URL.
uint32_t UrlParser::schemeLength(const Ref<String>& url) {
    if (!url) return 0;
    std::string_view text = url->view();
    auto begins = [&](std::string_view scheme) {
        if (text.size() < scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); i++)
            if (static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))) != scheme[i]) return false;
        return true;
    };
    if (begins("http://")) return 7;
    if (begins("https://")) return 8;
    return 0;
}

bool UrlParser::read(const Ref<String>& url, Parts& parts) {
    uint32_t scheme = schemeLength(url);
    parts.https = scheme == 8;
    parts.http = scheme == 7;
    parts.host = String::empty();
    parts.port = 0;
    parts.explicitPort = false;
    parts.refusal = nullptr;
    auto refuse = [&parts](const char* why) {
        parts.refusal = why;
        return false;
    };
    Ref<String> rest = !url ? String::empty() : scheme > 0 ? url->substringToEnd(scheme) : url;
    std::string_view text = rest->view();
    if (text.size() != static_cast<size_t>(rest->byteLength())) {  // a NUL inside
        parts.path = VX_STR("/");
        return refuse(nulInAddress);
    }
    // "file:", "ftp:", "data:" and the like name a scheme of their own, not a host and port.
    if (scheme == 0 && !text.empty() && std::isalpha(static_cast<unsigned char>(text.front()))) {
        // The first character that cannot be part of a scheme decides. In "mailto:x" it is a colon
        // with no digit after it, so the URL is refused; "localhost:8080" passes as host and port,
        // and "example.com/a:b" stops at the slash.
        size_t colon = text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-");
        if (colon != std::string_view::npos && text[colon] == ':' &&
            (colon + 1 == text.size() || !std::isdigit(static_cast<unsigned char>(text[colon + 1])))) {
            parts.path = VX_STR("/");
            return refuse(otherScheme);
        }
    }
    size_t end = text.find_first_of("/?#");
    if (end == std::string_view::npos) end = text.size();
    // The target runs to the fragment, which stays with the one who reads the page.
    std::string_view target = text.substr(end, text.find('#', end) - end);
    // "example.com/a?b#c" gives "/a?b", and "example.com?x=1" gives "/?x=1", as the path must
    // begin with a slash. Without a "#" the length given to substr is oversized and is cut to what
    // is left.
    if (target.empty())
        parts.path = VX_STR("/");
    else if (target.front() == '/')
        parts.path = String::fromUtf8(target);
    else
        parts.path = String::fromUtf8("/" + std::string(target));
    std::string_view authority = text.substr(0, end);
    // Credentials are no part of an address the client connects to, and the readers that
    // skip them disagree about where the host begins.
    if (authority.find('@') != std::string_view::npos) return refuse(credentialsInAddress);
    std::string_view host, port;
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        // A close of 1 is "[]", with nothing between. For "[::1]:8443" close is 4, the host keeps
        // its brackets as "[::1]" and the port is "8443".
        if (close == std::string_view::npos || close < 2) return refuse(bracketsWithoutIpv6);
        in6_addr v6{};
        if (inet_pton(AF_INET6, std::string(authority.substr(1, close - 1)).c_str(), &v6) != 1)
            return refuse(bracketsWithoutIpv6);
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return refuse(textAfterIpv6);
            hasPort = true;
            port = after.substr(1);
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets is refused further
        // down: "2001:db8::1" would have the port "db8::1".
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            port = authority.substr(colon + 1);
        }
        if (host.find_first_of("[]") != std::string_view::npos) return refuse(bracketsWithoutIpv6);
    }
    if (host.empty()) return refuse(noHost);
    int32_t number = parts.https ? 443 : 80;
    if (hasPort) {
        if (port.empty()) return refuse(noPortAfterColon);
        // At most five digits keep std::stoi within range. 99999 gets past this line and is
        // refused by the range check, while "00080" is 80.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
            return refuse(portOutOfRange);
        number = std::stoi(std::string(port));
        if (number < 1 || number > 65535) return refuse(portOutOfRange);
    }
    parts.host = String::fromUtf8(host);
    parts.port = number;
    parts.explicitPort = hasPort;
    return true;
}

Ref<String> UrlParser::extractHost(const Ref<String>& url) const {
    Parts parts;
    read(url, parts);
    return parts.host;
}

int32_t UrlParser::extractPort(const Ref<String>& url) const {
    Parts parts;
    read(url, parts);
    return parts.port;
}

Ref<String> UrlParser::extractPath(const Ref<String>& url) const {
    Parts parts;
    read(url, parts);
    return parts.path;
}

bool UrlParser::isHttps(const Ref<String>& url) const { return schemeLength(url) == 8; }

bool UrlParser::isLoopbackHost(const Ref<String>& host) {
    if (!host) return false;
    std::string name(host->view());
    if (name.size() != static_cast<size_t>(host->byteLength())) return false;  // a NUL inside
    if (name == "localhost") return true;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        in6_addr v6{};
        if (inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), &v6) != 1) return false;
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    // The connecting side reads a dotted quad with inet_pton too, so "127.0.0.081" or "127.1"
    // is no address here and none there: a name, looked up or refused, never this computer.
    in_addr v4{};
    return inet_pton(AF_INET, name.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// Plain http must be written out for the loopback case: a bare "localhost" has no scheme and
// answers false. A null URL leaves given untouched; otherwise read has filled it, refusal
// included.
bool UrlParser::isHttpsOrLoopback(const Ref<String>& url, Parts* given) {
    Parts own;
    Parts& parts = given ? *given : own;
    if (!url || !read(url, parts)) return false;
    return parts.https || (parts.http && isLoopbackHost(parts.host));
}

}  // namespace Vx::Web::Client
