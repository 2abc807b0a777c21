// Feeds arbitrary bytes to the HTTP response reader over a memory stream, as the client reads
// a reply from a connection. A reply either parses or raises; a parsed body never exceeds the
// cap nor the bytes given, the status is 100 to 999, the status message is never null, and
// header names hold no capital letters. A small line limit and body cap make the bounds
// reachable.
#include <cstdint>
#include <cstdlib>

#include "foundation/io/MemoryStream.h"
#include "foundation/web/WebClient.h"

namespace {

using namespace Vx;
using namespace Vx::Web::Client;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(size));
    for (size_t i = 0; i < size; i++) bytes->set(static_cast<uint32_t>(i), data[i]);
    auto reader = make<StreamReader>(IO::MemoryStream::newMemoryStream(*bytes));
    reader->maxLineLength = 1024;
    const int64_t cap = 4096;
    Ref<HttpResponse> response;
    try {
        response = WebClient::readResponse(*reader, cap);
    } catch (RaisedBase&) {
        return 0;
    }
    if (!response->getStatusMessage() || !response->getBodyAsBytes()) std::abort();
    // A status is three digits the reply held, never 0 for a reply that was none.
    if (response->getStatusCode() < 100 || response->getStatusCode() > 999) std::abort();
    uint32_t length = response->getBodyAsBytes()->length();
    if (length > cap || length > size) std::abort();
    Ref<Collections::List<Ref<Lang::String>>> names = response->getHeaders()->keys();
    for (const Ref<Lang::String>& name : *names) {
        for (char c : name->view())
            if (c >= 'A' && c <= 'Z') std::abort();
        if (!response->getHeader(name)) std::abort();
    }
    response->getBodyAsString();
    response->toString();
    return 0;
}
