// Feeds arbitrary text to the URL parser. It never raises; the host and target it gives are
// pieces of the URL (the target starts with "/"), and the host never holds "/", nor ":" but
// inside the brackets of an IPv6 address.
// Whatever it gives, the request head built from it either holds exactly the lines it
// should or is refused: outside text never adds a line to a request.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/web/UrlParser.h"
#include "foundation/web/WebClient.h"

namespace {

using namespace Vx;
using namespace Vx::Web::Client;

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
    if (https != url->startsWith(VX_STR("https://"))) std::abort();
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
