/*
 * Passes plain reads, writes and seeks straight to the wrapped stream and builds integers from its
 * single bytes, readInt from two readShort calls; with no buffer or position kept here, the two
 * kinds of call can be mixed.
 */
#include "foundation/io/BinaryStream.h"

#include "foundation/lang/Exception.h"

namespace Vx::IO {

using Lang::Array;

BinaryStream::BinaryStream(Ref<Stream> stream) : stream_(std::move(stream)) {
    VX_FRAME();
    // The other methods use stream_ without a check of their own.
    if (!stream_) Lang::Failures::nullReference("stream");
}

uint32_t BinaryStream::read(Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    return stream_->read(bytes, offset, count);
}

void BinaryStream::write(const Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    stream_->write(bytes, offset, count);
}

void BinaryStream::seekFromStart(int64_t position) {
    VX_FRAME();
    stream_->seekFromStart(position);
}

int32_t BinaryStream::readByte() {
    VX_FRAME();
    return stream_->readByte();
}

void BinaryStream::writeByte(int32_t value) {
    VX_FRAME();
    stream_->writeByte(value);
}

int16_t BinaryStream::readShort() {
    VX_FRAME();
    // Separate statements fix the order of the two reads: 0x12 then 0x34 gives 0x1234.
    int32_t first = stream_->readByte();
    int32_t second = stream_->readByte();
    // A missing byte arrives as -1, all bits set, and shows in the result as such.
    uint32_t value = ((static_cast<uint32_t>(first) & 0xFFFF) << 8) | static_cast<uint32_t>(second);
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

int32_t BinaryStream::readInt() {
    VX_FRAME();
    int32_t high = readShort();
    // The unsigned cast stops sign extension from overwriting the high half: 00 01 80 00 gives
    // 0x00018000, not 0xFFFF8000.
    uint32_t low = static_cast<uint16_t>(readShort());
    return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | low);
}

}  // namespace Vx::IO
