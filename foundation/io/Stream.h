// Vx::IO::Stream: the one byte-stream interface of the system.
//
// Files, memory, the text and binary wrappers and the network streams all move bytes through
// these five operations; closing, flushing and lengths belong to the implementing class. An
// implementation that cannot perform an operation raises.
#pragma once

#include <cstdint>

#include "foundation/lang/AnyInterface.h"
#include "foundation/lang/Array.h"

namespace Vx::IO {

class Stream : public Lang::AnyInterface {
public:
    // Stores up to `count` bytes into `bytes` from index `offset` on; 0 at the end of the data.
    virtual uint32_t read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) = 0;
    // Writes `count` bytes of `bytes` from index `offset` on.
    virtual void write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) = 0;
    virtual void seekFromStart(int64_t position) = 0;
    // The next byte as 0 to 255, or -1 at the end of the data.
    virtual int32_t readByte() = 0;
    // Writes the low 8 bits of `value`.
    virtual void writeByte(int32_t value) = 0;
};

}  // namespace Vx::IO
