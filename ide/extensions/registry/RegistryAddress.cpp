/*
 * Turns outside text into path segments and decides which addresses a download may use. segment()
 * encodes byte by byte, while the two address checks leave the reading of the address to
 * UrlParser.
 */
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
    // Both consist of plain characters, so encoding would not change them, and URL readers resolve
    // them as steps within the path.
    if (bytes == "." || bytes == "..") VX_FAIL(String::fromUtf8("registry address: refusing the path segment '" + std::string(bytes) + "'"));
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    // Unsigned, because a negative char from a UTF-8 byte of 0x80 or more would pass for a control
    // character below.
    for (unsigned char c : bytes) {
        if (c < 0x20 || c == 0x7F) VX_FAIL("registry address: a control character cannot be part of an address");
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High four bits first: "/" is 0x2F and becomes "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return String::fromUtf8(out);
}

bool RegistryAddress::isLoopback(const Ref<String>& url) {
    Vx::Web::Client::UrlParser::Parts parts;
    return url && Vx::Web::Client::UrlParser::read(url, parts) && Vx::Web::Client::UrlParser::isLoopbackHost(parts.host);
}

void RegistryAddress::requireDownloadable(const Ref<String>& url) {
    VX_FRAME();
    Vx::Web::Client::UrlParser::Parts parts;
    // The parts are used after a false answer too: they choose which message is raised.
    if (Vx::Web::Client::UrlParser::isHttpsOrLoopback(url, &parts)) return;
    // An address that cannot be read may hold credentials: it is not shown.
    if (parts.refusal && (parts.http || parts.https))
        VX_FAIL(VX_STR("download refused: ") + String::fromUtf8(parts.refusal));
    VX_FAIL(VX_STR("downloads must use https: ") + (url ? url : String::empty()));
}

}  // namespace RiDir::Modules::Extensions
