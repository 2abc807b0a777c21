/*
 * Gathers bytes whose total is not known beforehand into one array that grows by doubling. Both
 * ways in, a copy from memory and a direct read from a StreamReader, check the size limit, make
 * room through ensure and only then advance size, so storage past size holds no content. toArray
 * copies out the filled part.
 */
#include "foundation/web/ByteAccumulator.h"

#include <cstring>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/web/StreamReader.h"

namespace Vx::Web::Client {

namespace {

[[noreturn]] void tooMany() {
    VX_FAIL(
        Lang::String::fromUtf8("ByteAccumulator: more than " + std::to_string(ByteAccumulator::maxSize) + " bytes"));
}

}  // namespace

ByteAccumulator::ByteAccumulator() : data(make<Lang::Array<uint8_t>>(16384u)) {}

void ByteAccumulator::append(const Lang::Array<uint8_t>& source, int32_t count) {
    VX_FRAME();
    if (count <= 0) return;
    if (static_cast<uint32_t>(count) > source.length()) Lang::Failures::copyRangeOutOfBounds(count, source.length());
    append(source.data(), count);
}

void ByteAccumulator::append(const uint8_t* source, int32_t count) {
    VX_FRAME();
    if (count <= 0) return;
    // Compared by subtraction because size + count could overflow. With 824 bytes left, a count of
    // 1000 raises here and changes nothing.
    if (count > maxSize - size) tooMany();
    ensure(size + count);
    std::memcpy(data->data() + size, source, static_cast<size_t>(count));
    size += count;
}

// Doubles until needed fits: 40000 takes 16384 through 32768 to 65536. The array is replaced, so a
// pointer into data taken before this call must not be used after it.
void ByteAccumulator::ensure(int32_t needed) {
    VX_FRAME();
    if (needed > maxSize) tooMany();
    int32_t length = static_cast<int32_t>(data->length());
    if (length >= needed) return;
    while (length < needed) length *= 2;
    // Only the first `size` bytes are ever read before they are written.
    auto grown = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(length), Lang::Array<uint8_t>::Unset{});
    StreamReader::preferLargePages(grown->data(), static_cast<size_t>(length));
    std::memcpy(grown->data(), data->data(), static_cast<size_t>(size));
    data = grown;
}

Ref<Lang::Array<uint8_t>> ByteAccumulator::toArray() const {
    auto out = make<Lang::Array<uint8_t>>(static_cast<uint32_t>(size), Lang::Array<uint8_t>::Unset{});
    StreamReader::preferLargePages(out->data(), static_cast<size_t>(size));
    std::memcpy(out->data(), data->data(), static_cast<size_t>(size));
    return out;
}

int32_t ByteAccumulator::appendFrom(StreamReader& reader, int32_t count) {
    VX_FRAME();
    if (count <= 0) return 0;
    if (count > maxSize - size) tooMany();
    // Room for the full count must exist first, as readInto raises when the range passes the
    // array's end; size then grows only by what arrived.
    ensure(size + count);
    int32_t got = reader.readInto(*data, size, count);
    if (got > 0) size += got;
    return got;
}

}  // namespace Vx::Web::Client
