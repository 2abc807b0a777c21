/*
 * Adds whole-text reading and writing to a byte stream. The five stream operations pass straight
 * through, so the wrapper has no position of its own, and mixing byte and text calls moves the
 * wrapped stream's position. readString starts from wherever that position is.
 */
#include "foundation/io/TextStream.h"

#include <new>
#include <string>

#include "foundation/lang/Exception.h"

namespace Vx::IO {

using Lang::Array;
using Lang::String;

TextStream::TextStream(Ref<Stream> stream)
    : stream_(std::move(stream)), buffer_(make<Array<uint8_t>>(bufferSize)) {
    VX_FRAME();
    // The one null test for the stream; the other methods dereference it without looking.
    if (!stream_) Lang::Failures::nullReference("stream");
}

uint32_t TextStream::read(Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    return stream_->read(bytes, offset, count);
}

void TextStream::write(const Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    stream_->write(bytes, offset, count);
}

void TextStream::seekFromStart(int64_t position) {
    VX_FRAME();
    stream_->seekFromStart(position);
}

int32_t TextStream::readByte() {
    VX_FRAME();
    return stream_->readByte();
}

void TextStream::writeByte(int32_t value) {
    VX_FRAME();
    stream_->writeByte(value);
}

Ref<String> TextStream::readString() {
    VX_FRAME();
    std::string collected;
    uint32_t n = stream_->read(*buffer_, 0, bufferSize);
    while (n != 0) {
        // A text too big for memory is the library's out-of-memory error, as every other
        // allocation that fails.
        try {
            collected.append(reinterpret_cast<const char*>(buffer_->data()), n);
        } catch (const std::bad_alloc&) {
            Lang::Failures::outOfMemory();
        }
        // A text of 2500 bytes comes as 1024, 1024 and 452, and the short chunk ends the loop
        // without another read. One of exactly 2048 bytes needs a third read that returns 0.
        n = n == bufferSize ? stream_->read(*buffer_, 0, bufferSize) : 0;
    }
    return String::fromByteRange(reinterpret_cast<const uint8_t*>(collected.data()),
                                 static_cast<uint32_t>(collected.size()));
}

void TextStream::writeString(const Ref<String>& s) {
    VX_FRAME();
    if (!s) Lang::Failures::nullReference("s");
    Ref<Array<uint8_t>> bytes = s->toBytes(VX_STR("UTF-8"));
    // The length is that of the encoded bytes, which exceeds the number of characters once the
    // text leaves ASCII.
    stream_->write(*bytes, 0, bytes->length());
}

}  // namespace Vx::IO
