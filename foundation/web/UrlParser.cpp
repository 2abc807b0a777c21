#include "foundation/web/UrlParser.h"

#include "foundation/lang/Int.h"

namespace Vx::Web::Client {

using Lang::String;

Ref<String> UrlParser::remainder(const Ref<String>& url) {
    if (!url) return String::empty();
    if (url->startsWith(VX_STR("http://"))) return url->substringToEnd(7);
    if (url->startsWith(VX_STR("https://"))) return url->substringToEnd(8);
    return url;
}

Ref<String> UrlParser::extractHost(const Ref<String>& url) const {
    Ref<String> rest = remainder(url);
    int32_t slash = rest->indexOf(VX_STR("/"));
    int32_t colon = rest->indexOf(VX_STR(":"));
    int32_t end = rest->length();
    if (slash >= 0) end = slash;
    if (colon >= 0 && colon < end) end = colon;
    return rest->substring(0, static_cast<uint32_t>(end));
}

int32_t UrlParser::extractPort(const Ref<String>& url) const {
    Ref<String> rest = remainder(url);
    int32_t slash = rest->indexOf(VX_STR("/"));
    int32_t colon = rest->indexOf(VX_STR(":"));
    if (colon >= 0 && (slash < 0 || colon < slash)) {
        int32_t end = slash >= 0 ? slash : rest->length();
        return Lang::Int::parse(rest->substring(static_cast<uint32_t>(colon + 1), static_cast<uint32_t>(end - colon - 1)));
    }
    return isHttps(url) ? 443 : 80;
}

Ref<String> UrlParser::extractPath(const Ref<String>& url) const {
    Ref<String> rest = remainder(url);
    int32_t slash = rest->indexOf(VX_STR("/"));
    return slash >= 0 ? rest->substringToEnd(static_cast<uint32_t>(slash)) : VX_STR("/");
}

bool UrlParser::isHttps(const Ref<String>& url) const { return url && url->startsWith(VX_STR("https://")); }

}  // namespace Vx::Web::Client
