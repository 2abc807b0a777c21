/*
 * Gives a plain socket awaitable operations by handing the blocking call to the IO worker. Send,
 * receive and close each pass a small step to runOnWorker, which records its count or error and
 * resumes the coroutine; the coroutine then raises the error or returns the count. Connecting
 * relies on the socket's own awaitable instead and wraps the socket it gets.
 */
#include "foundation/net/AsyncSocketStream.h"

#include "foundation/async/Continuation.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/net/AsyncIoResult.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"

namespace Vx::Net {

using Lang::String;

namespace {

// Runs `step` on the IO worker with the socket the stream held when the operation began,
// stores its count or its failure in the record, then continues the awaiting method.
template <class Step>
void runOnWorker(Ref<AsyncIoResult> result, Ref<Socket> s, Ref<Async::Continuation> c, Step step) {
    // The references are captured by value, so the record, socket and continuation live until the
    // task is done.
    Threading::TaskScheduler::schedule(Threading::TaskThreadType::IO, [result, s, c, step] {
        try {
            // Inside the try, so a stream without a socket ends as a recorded failure and not as a
            // coroutine left suspended.
            if (!s) Lang::Failures::nullReference("s");
            result->count = step(s);
        } catch (Raised<Lang::Exception>& e) {
            // Never null after a failure, since the awaiting methods take a null error for
            // success.
            result->error = e.message() ? e.message() : String::empty();
        }
        c->resume();
    });
}

}  // namespace

Async::Awaitable<Ref<AsyncSocketStream>> AsyncSocketStream::connectAsync(Ref<String> host, int32_t port) {
    Ref<Socket> connected = VX_AWAIT(Socket::createOnIOThreadAsync(host, port));
    auto stream = make<AsyncSocketStream>();
    // The stream is made only after the await has returned, so a connect that raises leaves no
    // half-made stream.
    stream->socket = connected;
    co_return stream;
}

Async::Awaitable<uint32_t> AsyncSocketStream::sendAsync(Ref<Lang::Array<uint8_t>> bytes, int64_t offset,
                                                       uint32_t count) {
    auto result = make<AsyncIoResult>();
    // Taken before suspending: replacing the member later does not redirect this operation.
    Ref<Socket> s = socket;
    VX_SUSPEND([result, s, bytes, offset, count](Ref<Async::Continuation> c) {
        runOnWorker(result, s, c, [bytes, offset, count](const Ref<Socket>& sock) {
            if (!bytes) Lang::Failures::nullReference("bytes");
            // One call to the socket, with no loop here; the caller gets the count that this call
            // reports.
            return sock->send(*bytes, offset, count);
        });
    });
    if (result->error) VX_FAIL("sendAsync failed: " + result->error);
    co_return result->count;
}

Async::Awaitable<uint32_t> AsyncSocketStream::receiveAsync(Ref<Lang::Array<uint8_t>> bytes, int64_t offset,
                                                          uint32_t count) {
    auto result = make<AsyncIoResult>();
    Ref<Socket> s = socket;
    VX_SUSPEND([result, s, bytes, offset, count](Ref<Async::Continuation> c) {
        runOnWorker(result, s, c, [bytes, offset, count](const Ref<Socket>& sock) {
            if (!bytes) Lang::Failures::nullReference("bytes");
            return sock->receive(*bytes, offset, count);
        });
    });
    if (result->error) VX_FAIL("receiveAsync failed: " + result->error);
    co_return result->count;
}

Async::Awaitable<void> AsyncSocketStream::closeAsync() {
    auto result = make<AsyncIoResult>();
    Ref<Socket> s = socket;
    VX_SUSPEND([result, s](Ref<Async::Continuation> c) {
        runOnWorker(result, s, c, [](const Ref<Socket>& sock) {
            sock->close();
            // A step must return a count for the record; closing has none to report.
            return 0u;
        });
    });
    // The member still refers to the closed socket afterwards, so getSocket keeps returning it.
    if (result->error) VX_FAIL("closeAsync failed: " + result->error);
}

}  // namespace Vx::Net
