// Vx::Web::Client::StreamReader: a buffer of 8192 bytes in front of a blocking stream, read
// as bytes, blocks and lines.
//
// Lines are not decoded: each byte becomes the character of the same code (0 to 255). LF and
// CR LF end a line; a run of CRs before the LF counts as one. A line longer than
// maxLineLength bytes raises before more is gathered, so a peer that never ends its line
// cannot make the reader grow without bound. The reader never closes its stream.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/io/Stream.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Web::Client {

class StreamReader : public Lang::Object {
    VX_OBJECT(StreamReader, "Vx.Web.Client.StreamReader", Lang::Object)
public:
    static constexpr int32_t defaultMaxLineLength = 65536;

    explicit StreamReader(Ref<IO::Stream> stream);

    bool refill();
    // The next byte as 0 to 255, or -1 at the end of the stream.
    int32_t read1();
    // Copies up to count bytes; fewer only when the stream ended. 0 for a count of 0 or less.
    int32_t readInto(Lang::Array<uint8_t>& destination, int32_t offset, int32_t count);
    // Exactly n bytes, or the end-of-stream exception; a negative n raises.
    Ref<Lang::Array<uint8_t>> readExact(int32_t n);
    // The next line without its end, or null when the stream had ended before it.
    Ref<Lang::String> readLine();
    Ref<Lang::Array<uint8_t>> readToEnd();

    // One line gathered byte by byte, for this reader and its awaitable twin: `take` is given
    // each byte (or -1 at the end) and answers true once the line is complete; `line` is then
    // the line, or null when the stream had ended before it.
    class LineGather {
    public:
        explicit LineGather(int32_t maxLineLength) : maxLineLength(maxLineLength) {}
        bool take(int32_t byte);
        Ref<Lang::String> line() const;

    private:
        std::string text;
        int32_t bytes = 0;
        int32_t maxLineLength;
        bool crPending = false;
        bool ended = false;
    };

    // Asks for large pages under a block of at least 8 MB that is about to be filled from
    // start to end, which spares the system a fault for every 4 KB of it.
    static void preferLargePages(uint8_t* data, size_t size);

    Ref<IO::Stream> stream;
    Ref<Lang::Array<uint8_t>> buffer;
    int32_t bufferPos = 0;
    int32_t bufferLen = 0;
    bool eof = false;
    int32_t maxLineLength = defaultMaxLineLength;
};

}  // namespace Vx::Web::Client
