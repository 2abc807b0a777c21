// vxprobe http-get URL [NAME:VALUE...]: sends one GET through the blocking web client (https
// verified against the system's trust store, or SSL_CERT_FILE) and prints the status code, the
// headers as "name: value" under their lower-case names, an empty line and the body. A failure
// prints its message and exits with status 1.
#include <cstdio>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/web/WebClient.h"
#include "tools/vxprobe/Probe.h"

namespace {

using namespace Vx;
using namespace Vx::Lang;
using Vx::Web::Client::HttpResponse;
using Vx::Web::Client::WebClient;

int cmdHttpGet(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: vxprobe http-get URL [NAME:VALUE...]\n");
        return 2;
    }
    auto headers = make<WebClient::Headers>();
    for (size_t i = 1; i < args.size(); i++) {
        size_t colon = args[i].find(':');
        if (colon == std::string::npos || colon == 0) {
            std::fprintf(stderr, "vxprobe http-get: a header is NAME:VALUE, not '%s'\n", args[i].c_str());
            return 2;
        }
        size_t start = args[i].find_first_not_of(" \t", colon + 1);
        headers->set(String::fromUtf8(args[i].substr(0, colon)),
                     String::fromUtf8(start == std::string::npos ? std::string() : args[i].substr(start)));
    }
    Ref<HttpResponse> response;
    try {
        response = make<WebClient>()->getBytesWithHeaders(String::fromUtf8(args[0]), headers);
    } catch (Raised<Exception>& e) {
        std::printf("%s\n", e.message() ? e.message()->cString() : "");
        return 1;
    }
    std::printf("%d\n", response->getStatusCode());
    auto& map = *response->getHeaders();
    Ref<Collections::List<Ref<String>>> names = map.keys();
    for (const Ref<String>& name : *names) std::printf("%s: %s\n", name->cString(), map.get(name)->cString());
    std::printf("\n");
    const auto& body = response->getBodyAsBytes();
    std::fwrite(body->data(), 1, body->length(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

VXPROBE_COMMAND("http-get", "URL [NAME:VALUE...]", cmdHttpGet);
