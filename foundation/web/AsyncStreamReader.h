// Vx::Web::Client::AsyncStreamReader: the awaitable twin of StreamReader over a TLS stream
// whose reads are awaited (AsyncSecureSocketStream). The rules are StreamReader's, its line
// limit included; after each awaited read the method goes on on the IO worker.
#pragma once

#include <cstdint>

#include "foundation/async/Awaitable.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/net/AsyncSecureSocketStream.h"

namespace Vx::Web::Client {

class AsyncStreamReader : public Lang::Object {
    VX_OBJECT(AsyncStreamReader, "Vx.Web.Client.AsyncStreamReader", Lang::Object)
public:
    explicit AsyncStreamReader(Ref<Net::Ssl::AsyncSecureSocketStream> stream);

    Async::Awaitable<bool> refill();
    Async::Awaitable<int32_t> read1();
    Async::Awaitable<int32_t> readIntoAsync(Ref<Lang::Array<uint8_t>> destination, int32_t offset, int32_t count);
    Async::Awaitable<Ref<Lang::Array<uint8_t>>> readExactAsync(int32_t n);
    Async::Awaitable<Ref<Lang::String>> readLineAsync();
    // Everything until the end of the stream, at most maxBytes (more raises).
    Async::Awaitable<Ref<Lang::Array<uint8_t>>> readToEndAsync(int64_t maxBytes = 1LL << 30);

    Ref<Net::Ssl::AsyncSecureSocketStream> stream;
    Ref<Lang::Array<uint8_t>> buffer;
    int32_t bufferPos = 0;
    int32_t bufferLen = 0;
    bool eof = false;
    int32_t maxLineLength = 65536;
};

}  // namespace Vx::Web::Client
