/*
 * Serves bytes, blocks and lines from a blocking stream through one buffer. read1 and readInto use
 * up what lies between bufferPos and bufferLen before going to the stream, so the kinds of read
 * can be mixed without losing or reordering input. readExact and readToEnd build on readInto,
 * readLine on read1. Once a read yields nothing, eof is set and the stream is not asked again.
 */
#include "foundation/web/StreamReader.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/web/ByteAccumulator.h"

namespace Vx::Web::Client {

using Lang::String;

namespace {

// Appends the character whose code is the byte, as UTF-8.
void addLatin1(std::string& text, uint8_t byte) {
    // 0xE9 becomes the two bytes C3 A9; codes under 0x80 stay one byte.
    if (byte < 0x80) {
        text += static_cast<char>(byte);
    } else {
        text += static_cast<char>(0xC0 | (byte >> 6));
        text += static_cast<char>(0x80 | (byte & 0x3F));
    }
}

}  // namespace

void StreamReader::preferLargePages(uint8_t* data, size_t size) {
    const uintptr_t page = 2u << 20;
    if (size < 4 * page) return;
    // Start is rounded up and end down to 2 MB borders, so the advice covers only whole large
    // pages inside the block. The result of madvise is ignored: it is a hint, and the block works
    // without it.
    uintptr_t start = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

StreamReader::StreamReader(Ref<IO::Stream> s) : stream(std::move(s)), buffer(make<Lang::Array<uint8_t>>(8192u)) {}

bool StreamReader::refill() {
    VX_FRAME();
    if (eof) return false;
    // Emptied before the read, so a stream that raises leaves no old bytes to be served again.
    bufferPos = 0;
    bufferLen = 0;
    uint32_t got = stream->read(*buffer, 0, buffer->length());
    if (static_cast<int32_t>(got) <= 0) {
        eof = true;
        return false;
    }
    bufferLen = static_cast<int32_t>(got);
    return true;
}

int32_t StreamReader::read1() {
    VX_FRAME();
    if (bufferPos >= bufferLen && !refill()) return -1;
    return buffer->get(static_cast<uint32_t>(bufferPos++));
}

int32_t StreamReader::readInto(Lang::Array<uint8_t>& destination, int32_t offset, int32_t count) {
    VX_FRAME();
    if (count <= 0) return 0;
    if (offset < 0 || static_cast<int64_t>(offset) + count > static_cast<int64_t>(destination.length()))
        Lang::Failures::copyRangeOutOfBounds(offset, destination.length());
    int32_t done = 0;
    while (done < count) {
        if (bufferPos >= bufferLen) {
            // A large block goes straight from the stream into the destination.
            if (!eof && count - done >= static_cast<int32_t>(buffer->length())) {
                // Reached only with the buffer empty, so no buffered byte is overtaken. For 20000
                // bytes with 100 buffered, those are copied first and 19900 asked for here; if
                // 16000 come, the remaining 3900 go through refill.
                uint32_t got = stream->read(destination, offset + done, static_cast<uint32_t>(count - done));
                if (static_cast<int32_t>(got) <= 0) {
                    eof = true;
                    bufferPos = bufferLen = 0;
                    break;
                }
                done += static_cast<int32_t>(got);
                continue;
            }
            if (!refill()) break;
        }
        int32_t k = count - done < bufferLen - bufferPos ? count - done : bufferLen - bufferPos;
        std::memcpy(destination.data() + offset + done, buffer->data() + bufferPos, static_cast<size_t>(k));
        bufferPos += k;
        done += k;
    }
    return done;
}

Ref<Lang::Array<uint8_t>> StreamReader::readExact(int32_t n) {
    VX_FRAME();
    if (n < 0) VX_FAIL("readExact: negative count " + String::fromUtf8(std::to_string(n)));
    // Every byte is set below or the array is dropped with the failure.
    auto result = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(n), Lang::Array<uint8_t>::Unset{});
    preferLargePages(result->data(), static_cast<size_t>(n));
    int32_t got = 0;
    while (got < n) {
        int32_t r = readInto(*result, got, n - got);
        // readInto falls short only at the end of the stream, so the next round gets 0 and raises,
        // with got telling how much did arrive.
        if (r <= 0)
            VX_FAIL(String::fromUtf8("Unexpected EOF \xE2\x80\x94 wanted " + std::to_string(n) + " bytes, got " +
                                     std::to_string(got)));
        got += r;
    }
    return result;
}

// A CR is held back until the next byte shows whether it belongs to the line end: a, CR, LF gives
// "a", while a, CR, b keeps the CR inside the line.
bool StreamReader::LineGather::take(int32_t b) {
    VX_FRAME();
    if (b < 0) {
        // A last line without LF still counts, and a lone CR before the end gives an empty line;
        // only an end with nothing gathered makes line answer null.
        ended = text.empty() && !crPending;
        return true;
    }
    if (b == 13) {
        crPending = true;
        return false;
    }
    if (b == 10) return true;
    if (crPending) {
        text += '\r';
        bytes++;
        crPending = false;
    }
    if (++bytes > maxLineLength)
        VX_FAIL("Line longer than " + String::fromUtf8(std::to_string(maxLineLength)) + " bytes");
    addLatin1(text, static_cast<uint8_t>(b));
    return false;
}

Ref<String> StreamReader::LineGather::line() const { return ended ? nullptr : String::fromUtf8(text); }

Ref<String> StreamReader::readLine() {
    VX_FRAME();
    LineGather gather(maxLineLength);
    while (!gather.take(read1())) {
    }
    return gather.line();
}

Ref<Lang::Array<uint8_t>> StreamReader::readToEnd() {
    VX_FRAME();
    auto gathered = make<ByteAccumulator>();
    auto scratch = make<Lang::Array<uint8_t>>(8192u);
    for (;;) {
        int32_t r = readInto(*scratch, 0, 8192);
        if (r <= 0) break;
        gathered->append(*scratch, r);
    }
    return gathered->toArray();
}

}  // namespace Vx::Web::Client
