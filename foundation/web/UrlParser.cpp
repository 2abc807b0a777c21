#include "foundation/web/UrlParser.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>
#include <string_view>

namespace Vx::Web::Client {

using Lang::String;

Ref<String> UrlParser::remainder(const Ref<String>& url) {
    if (!url) return String::empty();
    if (url->startsWith(VX_STR("http://"))) return url->substringToEnd(7);
    if (url->startsWith(VX_STR("https://"))) return url->substringToEnd(8);
    return url;
}

bool UrlParser::read(const Ref<String>& url, Parts& parts) {
    parts.https = url && url->startsWith(VX_STR("https://"));
    parts.host = String::empty();
    parts.port = 0;
    parts.explicitPort = false;
    Ref<String> rest = remainder(url);
    std::string_view text = rest->view();
    if (text.size() != static_cast<size_t>(rest->byteLength())) {  // a NUL inside
        parts.path = VX_STR("/");
        return false;
    }
    size_t end = text.find_first_of("/?#");
    if (end == std::string_view::npos) end = text.size();
    if (end == text.size())
        parts.path = VX_STR("/");
    else if (text[end] == '/')
        parts.path = String::fromUtf8(text.substr(end));
    else
        parts.path = String::fromUtf8("/" + std::string(text.substr(end)));
    std::string_view authority = text.substr(0, end);
    // Credentials are no part of an address the client connects to, and the readers that
    // skip them disagree about where the host begins.
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host, port;
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        in6_addr v6{};
        if (inet_pton(AF_INET6, std::string(authority.substr(1, close - 1)).c_str(), &v6) != 1) return false;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            hasPort = true;
            port = after.substr(1);
        }
    } else {
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            port = authority.substr(colon + 1);
        }
        if (host.find_first_of("[]") != std::string_view::npos) return false;
    }
    if (host.empty()) return false;
    int32_t number = parts.https ? 443 : 80;
    if (hasPort) {
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        number = std::stoi(std::string(port));
        if (number < 1 || number > 65535) return false;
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

bool UrlParser::isHttps(const Ref<String>& url) const { return url && url->startsWith(VX_STR("https://")); }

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

bool UrlParser::isHttpsOrLoopback(const Ref<String>& url, Parts* given) {
    Parts own;
    Parts& parts = given ? *given : own;
    if (!url || !read(url, parts)) return false;
    if (url->startsWith(VX_STR("https://"))) return true;
    return url->startsWith(VX_STR("http://")) && isLoopbackHost(parts.host);
}

}  // namespace Vx::Web::Client
