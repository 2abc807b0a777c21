// Vx::IO::BinaryStream: big-endian integers over any stream, the byte order of the system's
// own binary formats. There is no end-of-stream check: a missing byte reads as -1 and shows
// in the value. The wrapper neither owns nor closes the stream.
#pragma once

#include "foundation/io/Stream.h"
#include "foundation/lang/Object.h"

namespace Vx::IO {

class BinaryStream : public Lang::Object, public Stream {
    VX_OBJECT(BinaryStream, "Vx.IO.BinaryStream", Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit BinaryStream(Ref<Stream> stream);

    uint32_t read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    void write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    void seekFromStart(int64_t position) override;
    int32_t readByte() override;
    void writeByte(int32_t value) override;

    int16_t readShort();
    int32_t readInt();

private:
    Ref<Stream> stream_;
};

}  // namespace Vx::IO
