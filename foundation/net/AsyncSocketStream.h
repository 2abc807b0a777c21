// Vx::Net::AsyncSocketStream: a plain socket whose connect, send, receive and close are
// awaitable. Each blocking step runs as a task on the IO worker (thread type 1), and the
// awaiting method goes on there, after a success and after a failure alike.
#pragma once

#include <cstdint>

#include "foundation/async/Awaitable.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/net/Socket.h"

namespace Vx::Net {

class AsyncSocketStream : public Lang::Object {
    VX_OBJECT(AsyncSocketStream, "Vx.Net.AsyncSocketStream", Lang::Object)
public:
    AsyncSocketStream() = default;

    static Async::Awaitable<Ref<AsyncSocketStream>> connectAsync(Ref<Lang::String> host, int32_t port);
    // The arrays travel with the task; the caller keeps them alive by holding the Ref.
    Async::Awaitable<uint32_t> sendAsync(Ref<Lang::Array<uint8_t>> bytes, int64_t offset, uint32_t count);
    Async::Awaitable<uint32_t> receiveAsync(Ref<Lang::Array<uint8_t>> bytes, int64_t offset, uint32_t count);
    Async::Awaitable<void> closeAsync();
    const Ref<Socket>& getSocket() const noexcept { return socket; }

    Ref<Socket> socket;
};

}  // namespace Vx::Net
