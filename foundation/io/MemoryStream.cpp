/*
 * Serves reads and writes from one list of bytes through a single position that both share, so
 * data just written is read back only after a seek. Both ways of writing end in put, which alone
 * chooses between overwriting and appending.
 */
#include "foundation/io/MemoryStream.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/IndexOutOfBoundsException.h"

namespace Vx::IO {

using Lang::Array;

MemoryStream::MemoryStream() : data_(make<Collections::List<uint8_t>>()) {}

// Fills the list directly rather than through put, so the position stays 0 and the first read
// gives the first byte.
Ref<MemoryStream> MemoryStream::newMemoryStream(const Array<uint8_t>& bytes) {
    VX_FRAME();
    auto stream = make<MemoryStream>();
    for (uint8_t b : bytes) stream->data_->add(b);
    return stream;
}

uint32_t MemoryStream::read(Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    uint32_t i = 0;
    while (i != count) {
        // Running out of data or of room in the array ends the loop without raising: with 5 bytes
        // held, position 3 and a count of 10, the result is 2.
        if (position_ >= data_->getSize()) break;
        if (offset >= bytes.length()) break;
        if (offset < 0) VX_RAISE(make<Lang::IndexOutOfBoundsException>(static_cast<int32_t>(offset), bytes.length()));
        bytes.data()[offset] = data_->begin()[position_];
        position_++;
        offset++;
        i++;
    }
    return i;
}

void MemoryStream::put(uint8_t byte) {
    // With 4 bytes held and a position of 10, the byte lands at index 4 and the position becomes
    // 11.
    if (position_ < data_->getSize())
        data_->data()[position_] = byte;
    else
        data_->add(byte);
    position_++;
}

void MemoryStream::write(const Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    for (uint32_t i = 0; i != count; i++, offset++) {
        if (offset >= bytes.length()) break;
        if (offset < 0) VX_RAISE(make<Lang::IndexOutOfBoundsException>(static_cast<int32_t>(offset), bytes.length()));
        put(bytes.data()[offset]);
    }
}

void MemoryStream::seekFromStart(int64_t position) { position_ = position < 0 ? 0 : position; }

int32_t MemoryStream::readByte() {
    if (position_ >= data_->getSize()) return -1;
    return data_->begin()[position_++];
}

void MemoryStream::writeByte(int32_t value) {
    VX_FRAME();
    put(static_cast<uint8_t>(value));
}

Ref<Array<uint8_t>> MemoryStream::toArray() const {
    VX_FRAME();
    return data_->toArray();
}

void MemoryStream::clear() {
    data_->clear();
    position_ = 0;
}

}  // namespace Vx::IO
