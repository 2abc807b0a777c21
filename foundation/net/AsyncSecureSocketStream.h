// Vx::Net::Ssl::AsyncSecureSocketStream: a verified TLS connection whose create, read, write
// and read-to-end are awaitable. Each blocking step runs as a task on the IO worker (thread
// type 1), and the awaiting method goes on there. The connection gets the socket layer's
// default connect and IO time-outs, so a silent server cannot hold the worker for good.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/async/Awaitable.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/net/SslSocketStream.h"

namespace Vx::Net::Ssl {

class AsyncSecureSocketStream : public Lang::Object {
    VX_OBJECT(AsyncSecureSocketStream, "Vx.Net.Ssl.AsyncSecureSocketStream", Lang::Object)
public:
    AsyncSecureSocketStream() = default;

    // deadlineSeconds, when above 0, bounds everything the connection does from its connect
    // on (Socket::setDeadline); stopRequested, when set, becomes the socket's
    // (Socket::stopRequested), so that every later step ends soon after it answers true.
    static Async::Awaitable<Ref<AsyncSecureSocketStream>> createAsync(Ref<Lang::String> host, int32_t port,
                                                                     Ref<Lang::String> serverName,
                                                                     int32_t deadlineSeconds = 0,
                                                                     std::function<bool()> stopRequested = nullptr);
    Async::Awaitable<int32_t> readAsync(Ref<Lang::Array<uint8_t>> bytes, int64_t offset, uint32_t count);
    Async::Awaitable<void> writeAsync(Ref<Lang::Array<uint8_t>> bytes, int64_t offset, uint32_t count);
    // Reads until the peer closes or until the read that brings the total to maxBytes or more.
    Async::Awaitable<Ref<Lang::Array<uint8_t>>> readToEndAsync(int32_t maxBytes);
    // Does no IO: the connection closes when the stream is released.
    Async::Awaitable<void> closeAsync();

    Ref<SslSocketStream> stream;
    Ref<Lang::String> error;
};

}  // namespace Vx::Net::Ssl
