/*
 * Runs blocking TLS calls on the IO worker on behalf of awaiting coroutines. An operation makes a
 * result record, suspends, and schedules a task that fills the record and then resumes the
 * continuation; the coroutine reads the record only after that. A failure crosses from task to
 * coroutine as text in the record's error and is raised again there with the operation's name in
 * front. createAsync sets the stream that the reads and writes use, and a stream object without
 * one fails inside the task like any other IO error.
 */
#include "foundation/net/AsyncSecureSocketStream.h"

#include "foundation/async/Continuation.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/net/AsyncBytesResult.h"
#include "foundation/net/AsyncSslReadResult.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"

namespace Vx::Net::Ssl {

using Lang::String;
using Threading::TaskScheduler;
using Threading::TaskThreadType;

namespace {

// A non-null error is the failure flag that the awaiting methods test, so an exception without a
// message stores an empty string. Storing null would let the failure pass for a success.
template <class Record>
void storeFailure(const Ref<Record>& result, const Raised<Lang::Exception>& e) {
    result->error = e.message() ? e.message() : String::empty();
}

}  // namespace

Async::Awaitable<Ref<AsyncSecureSocketStream>> AsyncSecureSocketStream::createAsync(Ref<String> host, int32_t port,
                                                                                   Ref<String> serverName,
                                                                                   int32_t deadlineSeconds,
                                                                                   std::function<bool()> stopRequested) {
    // The new object doubles as the result record: the task fills in either its stream or its
    // error.
    auto created = make<AsyncSecureSocketStream>();
    VX_SUSPEND([created, host, port, serverName, deadlineSeconds, stopRequested](Ref<Async::Continuation> c) {
        TaskScheduler::schedule(TaskThreadType::IO, [created, host, port, serverName, deadlineSeconds, stopRequested, c] {
            try {
                Ref<Socket> socket = Socket::create(AddressFamily::INET, SocketType::STREAM, ProtocolFamily::DEFAULT);
                // The deadline and the stop must be in place before connect, or the connect itself
                // would run without them.
                socket->setDeadline(deadlineSeconds);
                socket->stopRequested = stopRequested;
                socket->connect(host, port);
                // Set before the TLS stream takes the socket over, so its traffic is already bound
                // by these time-outs.
                socket->setReceiveTimeout(Socket::defaultIoTimeoutSeconds);
                socket->setSendTimeout(Socket::defaultIoTimeoutSeconds);
                created->stream = make<SslSocketStream>(socket, serverName);
            } catch (Raised<Lang::Exception>& e) {
                storeFailure(created, e);
            }
            // Stands after the catch so that the coroutine continues after a failure too. It must
            // come last, because the coroutine reads the record as soon as it runs.
            c->resume();
        });
    });
    // Raised here rather than in the task, so the exception reaches whoever awaits this method.
    if (created->error) VX_FAIL("AsyncSecureSocketStream.createAsync failed: " + created->error);
    co_return created;
}

Async::Awaitable<int32_t> AsyncSecureSocketStream::readAsync(Ref<Lang::Array<uint8_t>> bytes, int64_t offset,
                                                            uint32_t count) {
    auto result = make<AsyncSslReadResult>();
    // The task works on the stream held at the time of the call, even if the member is replaced
    // while it waits.
    Ref<SslSocketStream> s = stream;
    VX_SUSPEND([result, s, bytes, offset, count](Ref<Async::Continuation> c) {
        TaskScheduler::schedule(TaskThreadType::IO, [result, s, bytes, offset, count, c] {
            try {
                // Checked inside the try, so a null stream or array is reported through the record
                // and the coroutine is still resumed.
                if (!s) Lang::Failures::nullReference("s");
                if (!bytes) Lang::Failures::nullReference("bytes");
                result->count = static_cast<int32_t>(s->read(*bytes, offset, count));
            } catch (Raised<Lang::Exception>& e) {
                storeFailure(result, e);
            }
            c->resume();
        });
    });
    if (result->error) VX_FAIL("AsyncSecureSocketStream.readAsync failed: " + result->error);
    co_return result->count;
}

Async::Awaitable<void> AsyncSecureSocketStream::writeAsync(Ref<Lang::Array<uint8_t>> bytes, int64_t offset,
                                                          uint32_t count) {
    // Only the error of this record is used; a write hands back no count.
    auto result = make<AsyncSslReadResult>();
    Ref<SslSocketStream> s = stream;
    VX_SUSPEND([result, s, bytes, offset, count](Ref<Async::Continuation> c) {
        TaskScheduler::schedule(TaskThreadType::IO, [result, s, bytes, offset, count, c] {
            try {
                if (!s) Lang::Failures::nullReference("s");
                if (!bytes) Lang::Failures::nullReference("bytes");
                s->write(*bytes, offset, count);
            } catch (Raised<Lang::Exception>& e) {
                storeFailure(result, e);
            }
            c->resume();
        });
    });
    if (result->error) VX_FAIL("AsyncSecureSocketStream.writeAsync failed: " + result->error);
}

// Gathers blocks of up to 4096 bytes in one task, so the worker is occupied until the loop ends.
// The limit is tested only after a block is added and nothing is cut off: with maxBytes 5000 and
// full reads, the total goes 4096, then 8192, and all 8192 bytes are returned. Even a limit of 0
// allows one read.
Async::Awaitable<Ref<Lang::Array<uint8_t>>> AsyncSecureSocketStream::readToEndAsync(int32_t maxBytes) {
    auto result = make<AsyncBytesResult>();
    Ref<SslSocketStream> s = stream;
    VX_SUSPEND([result, s, maxBytes](Ref<Async::Continuation> c) {
        TaskScheduler::schedule(TaskThreadType::IO, [result, s, maxBytes, c] {
            try {
                if (!s) Lang::Failures::nullReference("s");
                auto buffer = make<Lang::Array<uint8_t>>(4096u);
                auto gathered = make<Collections::List<uint8_t>>();
                int32_t total = 0;
                do {
                    uint32_t n = s->read(*buffer, 0, 4096);
                    // A read of 0 bytes marks the end of the stream.
                    if (n == 0) break;
                    for (uint32_t i = 0; i < n; i++) gathered->add(buffer->get(i));
                    total += static_cast<int32_t>(n);
                } while (total < maxBytes);
                auto bytes = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(gathered->getSize()));
                for (int32_t i = 0; i < gathered->getSize(); i++) bytes->set(static_cast<uint32_t>(i), gathered->get(i));
                // Set only once everything has been read, so a failure midway yields the error and
                // drops the bytes gathered so far.
                result->bytes = bytes;
            } catch (Raised<Lang::Exception>& e) {
                storeFailure(result, e);
            }
            c->resume();
        });
    });
    if (result->error) VX_FAIL("AsyncSecureSocketStream.readToEndAsync failed: " + result->error);
    co_return result->bytes;
}

// Merely passes through the IO worker and leaves the stream member set.
Async::Awaitable<void> AsyncSecureSocketStream::closeAsync() {
    VX_SUSPEND([](Ref<Async::Continuation> c) {
        TaskScheduler::schedule(TaskThreadType::IO, [c] { c->resume(); });
    });
}

}  // namespace Vx::Net::Ssl
