// Vx::IO::MemoryStream: a growable stream over a list of bytes.
//
// Writing overwrites inside the data and appends past its end; a position sought beyond the
// end keeps counting while writes append at the end, so no gap is ever filled. Reads and
// writes stop at the end of the caller's array.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/io/Stream.h"
#include "foundation/lang/Object.h"

namespace Vx::IO {

class MemoryStream : public Lang::Object, public Stream {
    VX_OBJECT(MemoryStream, "Vx.IO.MemoryStream", Lang::Object)
    VX_IMPLEMENTS()
public:
    MemoryStream();
    static Ref<MemoryStream> newMemoryStream(const Lang::Array<uint8_t>& bytes);

    uint32_t read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    void write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    // A negative position becomes 0; there is no upper bound.
    void seekFromStart(int64_t position) override;
    int32_t readByte() override;
    void writeByte(int32_t value) override;

    int64_t getLength() const noexcept { return data_->getSize(); }
    int64_t getPosition() const noexcept { return position_; }
    // The number of bytes held, as getLength gives it (not the list's spare room).
    int32_t getCapacity() const noexcept { return data_->getSize(); }
    Ref<Lang::Array<uint8_t>> toArray() const;
    void clear();

private:
    void put(uint8_t byte);

    Ref<Collections::List<uint8_t>> data_;
    int64_t position_ = 0;
};

}  // namespace Vx::IO
