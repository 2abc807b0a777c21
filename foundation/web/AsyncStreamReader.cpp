/*
 * Reads a TLS stream through an 8192-byte buffer with awaited refills. refill is the one place
 * that touches the stream; single bytes and blocks are served from the buffer, and lines, exact
 * counts and whole bodies are built on those two. The position and the end flag are shared by all
 * reads, so one read must finish before the next starts.
 */
#include "foundation/web/AsyncStreamReader.h"

#include <string>

#include "foundation/collections/List.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/web/StreamReader.h"

namespace Vx::Web::Client {

using Lang::String;

AsyncStreamReader::AsyncStreamReader(Ref<Net::Ssl::AsyncSecureSocketStream> s)
    : stream(std::move(s)), buffer(make<Lang::Array<uint8_t>>(8192u)) {}

Async::Awaitable<bool> AsyncStreamReader::refill() {
    // The end is remembered: once seen, the stream is not read again.
    if (eof) co_return false;
    // Discards what the buffer holds, so callers refill only when it is used up. Emptying it
    // before the wait also means that a failed read leaves no old bytes to be served again.
    bufferPos = 0;
    bufferLen = 0;
    int32_t got = VX_AWAIT(stream->readAsync(buffer, 0, 8192));
    if (got <= 0) {
        eof = true;
        co_return false;
    }
    bufferLen = got;
    co_return true;
}

Async::Awaitable<int32_t> AsyncStreamReader::read1() {
    if (bufferPos >= bufferLen) {
        bool more = VX_AWAIT(refill());
        // -1 cannot be mistaken for data, since bytes come back as 0 to 255.
        if (!more) co_return -1;
    }
    co_return static_cast<int32_t>(buffer->get(static_cast<uint32_t>(bufferPos++)));
}

Async::Awaitable<int32_t> AsyncStreamReader::readIntoAsync(Ref<Lang::Array<uint8_t>> destination, int32_t offset,
                                                          int32_t count) {
    if (count <= 0) co_return 0;
    if (!destination) Lang::Failures::nullReference("destination");
    // Added in 64 bits, because offset + count could overflow an int32_t.
    if (offset < 0 || static_cast<int64_t>(offset) + count > static_cast<int64_t>(destination->length()))
        Lang::Failures::copyRangeOutOfBounds(offset, destination->length());
    int32_t done = 0;
    while (done < count) {
        if (bufferPos >= bufferLen) {
            bool more = VX_AWAIT(refill());
            // A result shorter than count therefore means the end of the stream, not merely a
            // small read.
            if (!more) break;
        }
        while (done < count && bufferPos < bufferLen)
            destination->set(static_cast<uint32_t>(offset + done++), buffer->get(static_cast<uint32_t>(bufferPos++)));
    }
    co_return done;
}

Async::Awaitable<Ref<Lang::Array<uint8_t>>> AsyncStreamReader::readExactAsync(int32_t n) {
    if (n < 0) VX_FAIL("readExact: negative count " + String::fromUtf8(std::to_string(n)));
    auto result = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(n));
    int32_t got = 0;
    while (got < n) {
        // With n = 10 and a stream that ends after 4 bytes, the first pass gives 4 and the second
        // 0, which raises "wanted 10 bytes, got 4". For n = 0 the stream is not read at all.
        int32_t r = VX_AWAIT(readIntoAsync(result, got, n - got));
        if (r <= 0)
            VX_FAIL(String::fromUtf8("Unexpected EOF \xE2\x80\x94 wanted " + std::to_string(n) + " bytes, got " +
                                     std::to_string(got)));
        got += r;
    }
    co_return result;
}

Async::Awaitable<Ref<String>> AsyncStreamReader::readLineAsync() {
    StreamReader::LineGather gather(maxLineLength);
    for (;;) {
        int32_t b = VX_AWAIT(read1());
        // The -1 of the stream's end is handed to take as well; the loop ends only when take
        // answers true.
        if (gather.take(b)) co_return gather.line();
    }
}

Async::Awaitable<Ref<Lang::Array<uint8_t>>> AsyncStreamReader::readToEndAsync(int64_t maxBytes) {
    auto scratch = make<Lang::Array<uint8_t>>(4096u);
    auto gathered = make<Collections::List<uint8_t>>();
    for (;;) {
        int32_t r = VX_AWAIT(readIntoAsync(scratch, 0, 4096));
        if (r <= 0) break;
        // Checked before the piece is added, so gathered never grows past maxBytes; a body of
        // exactly maxBytes is accepted.
        if (gathered->getSize() + static_cast<int64_t>(r) > maxBytes)
            VX_FAIL(String::fromUtf8("Response body larger than " + std::to_string(maxBytes) + " bytes"));
        for (int32_t i = 0; i < r; i++) gathered->add(scratch->get(static_cast<uint32_t>(i)));
    }
    auto out = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(gathered->getSize()));
    for (int32_t i = 0; i < gathered->getSize(); i++) out->set(static_cast<uint32_t>(i), gathered->get(i));
    co_return out;
}

}  // namespace Vx::Web::Client
