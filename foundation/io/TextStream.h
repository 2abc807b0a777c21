// Vx::IO::TextStream: UTF-8 text over any stream.
//
// readString takes what the wrapped stream delivers in 1024-byte chunks and stops at the
// first chunk that comes back short, which on a file is its end; decoding happens once at the
// end, so a character split between two chunks reads whole. The wrapper neither owns nor
// closes the stream: whoever opened it closes it.
#pragma once

#include "foundation/io/Stream.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::IO {

class TextStream : public Lang::Object, public Stream {
    VX_OBJECT(TextStream, "Vx.IO.TextStream", Lang::Object)
    VX_IMPLEMENTS()
public:
    static constexpr uint32_t bufferSize = 1024;

    explicit TextStream(Ref<Stream> stream);

    uint32_t read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    void write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    void seekFromStart(int64_t position) override;
    int32_t readByte() override;
    void writeByte(int32_t value) override;

    Ref<Lang::String> readString();
    // The UTF-8 bytes of `s` in one write; no line end is added.
    void writeString(const Ref<Lang::String>& s);

private:
    Ref<Stream> stream_;
    Ref<Lang::Array<uint8_t>> buffer_;
};

}  // namespace Vx::IO
