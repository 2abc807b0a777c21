// Vx::Web::Client::ByteAccumulator: the growable byte buffer that bodies without a declared
// length are gathered in. Storage starts at 16384 bytes and doubles; it never shrinks. It
// holds at most maxSize bytes: asking for more raises instead of overflowing the size.
#pragma once

#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"

namespace Vx::Web::Client {

class StreamReader;

class ByteAccumulator : public Lang::Object {
    VX_OBJECT(ByteAccumulator, "Vx.Web.Client.ByteAccumulator", Lang::Object)
public:
    // At most 2^30; tests lower it to reach its edge without a gigabyte.
    static inline int32_t maxSize = 1 << 30;

    ByteAccumulator();

    // Adds the first `count` bytes of the source; nothing when count is 0 or less.
    void append(const Lang::Array<uint8_t>& source, int32_t count);
    void append(const uint8_t* source, int32_t count);
    void ensure(int32_t needed);
    // Reads up to count bytes from the reader straight into the storage; answers how many.
    int32_t appendFrom(StreamReader& reader, int32_t count);
    Ref<Lang::Array<uint8_t>> toArray() const;
    int32_t getSize() const noexcept { return size; }

    Ref<Lang::Array<uint8_t>> data;
    int32_t size = 0;
};

}  // namespace Vx::Web::Client
