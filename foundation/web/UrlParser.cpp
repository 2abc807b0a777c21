#include "foundation/web/UrlParser.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#include "foundation/lang/Int.h"

namespace Vx::Web::Client {

using Lang::String;

Ref<String> UrlParser::remainder(const Ref<String>& url) {
    if (!url) return String::empty();
    if (url->startsWith(VX_STR("http://"))) return url->substringToEnd(7);
    if (url->startsWith(VX_STR("https://"))) return url->substringToEnd(8);
    return url;
}

bool UrlParser::isAddressText(const Ref<String>& text, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; i++) {
        char16_t c = text->codeUnitAt(static_cast<uint32_t>(i));
        bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex && c != u':' && c != u'.') return false;
    }
    return true;
}

int32_t UrlParser::hostEnd(const Ref<String>& rest) {
    int32_t slash = rest->indexOf(VX_STR("/"));
    int32_t end = slash >= 0 ? slash : rest->length();
    // An IPv6 address is written in brackets, its colons inside them; anything else in brackets
    // is no address, and the host ends at its first colon as any other.
    if (rest->startsWith(VX_STR("["))) {
        int32_t close = rest->indexOf(VX_STR("]"));
        if (close > 1 && close < end && isAddressText(rest, 1, close)) return close + 1;
    }
    int32_t colon = rest->indexOf(VX_STR(":"));
    return colon >= 0 && colon < end ? colon : end;
}

Ref<String> UrlParser::extractHost(const Ref<String>& url) const {
    Ref<String> rest = remainder(url);
    return rest->substring(0, static_cast<uint32_t>(hostEnd(rest)));
}

int32_t UrlParser::extractPort(const Ref<String>& url) const {
    Ref<String> rest = remainder(url);
    int32_t slash = rest->indexOf(VX_STR("/"));
    int32_t end = slash >= 0 ? slash : rest->length();
    int32_t host = hostEnd(rest);
    if (host < end && rest->codeUnitAt(static_cast<uint32_t>(host)) == u':')
        return Lang::Int::parse(rest->substring(static_cast<uint32_t>(host + 1), static_cast<uint32_t>(end - host - 1)));
    return isHttps(url) ? 443 : 80;
}

Ref<String> UrlParser::extractPath(const Ref<String>& url) const {
    Ref<String> rest = remainder(url);
    int32_t slash = rest->indexOf(VX_STR("/"));
    return slash >= 0 ? rest->substringToEnd(static_cast<uint32_t>(slash)) : VX_STR("/");
}

bool UrlParser::isHttps(const Ref<String>& url) const { return url && url->startsWith(VX_STR("https://")); }

bool UrlParser::isLoopbackHost(const Ref<String>& host) {
    if (!host) return false;
    std::string name(host->view());
    if (name.find('\0') != std::string::npos) return false;
    if (name == "localhost") return true;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        in6_addr v6{};
        if (inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), &v6) != 1) return false;
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    // A dotted-quad address in 127.0.0.0/8; a name that merely starts with "127." is not one.
    int parts = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        if (parts == 0 && part != "127") return false;
        parts++;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

}  // namespace Vx::Web::Client
