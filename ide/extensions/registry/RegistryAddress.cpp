#include "ide/extensions/registry/RegistryAddress.h"

#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/web/UrlParser.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

Ref<String> RegistryAddress::segment(const Ref<String>& text) {
    VX_FRAME();
    if (String::isNullOrEmpty(text)) return String::empty();
    std::string_view bytes = text->view();
    if (bytes == "." || bytes == "..") VX_FAIL(String::fromUtf8("registry address: refusing the path segment '" + std::string(bytes) + "'"));
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x20 || c == 0x7F) VX_FAIL("registry address: a control character cannot be part of an address");
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return String::fromUtf8(out);
}

bool RegistryAddress::isLoopback(const Ref<String>& url) {
    if (String::isNullOrEmpty(url)) return false;
    std::string_view rest = url->view();
    size_t scheme = rest.find("://");
    if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // Credentials before an "@" do not name the host.
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    size_t end = rest.find(':');
    if (rest.starts_with("[")) {
        end = rest.find(']');
        if (end == std::string_view::npos || (end + 1 < rest.size() && rest[end + 1] != ':')) return false;
        end++;
    }
    return Vx::Web::Client::UrlParser::isLoopbackHost(String::fromUtf8(rest.substr(0, end)));
}

void RegistryAddress::requireDownloadable(const Ref<String>& url) {
    VX_FRAME();
    if (url && url->startsWith(VX_STR("https://"))) return;
    if (url && url->startsWith(VX_STR("http://")) && isLoopback(url)) return;
    VX_FAIL(VX_STR("downloads must use https: ") + (url ? url : String::empty()));
}

}  // namespace RiDir::Modules::Extensions
