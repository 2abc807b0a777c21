// Vx::Script::ScriptProgramReader: the bounded big-endian reader of compiled-program caches.
// Every read checks the bytes left and fails with a "vxsb: ..." exception instead of reading
// past the end.
#pragma once

#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"

namespace Vx::Script {

class ScriptProgramReader : public Lang::Object {
    VX_OBJECT(ScriptProgramReader, "Vx.Script.ScriptProgramReader", Lang::Object)
public:
    explicit ScriptProgramReader(Ref<Lang::Array<uint8_t>> bytes) noexcept : bytes(std::move(bytes)) {}

    int32_t u8();
    bool boolean() { return u8() != 0; }
    int32_t i32();
    int64_t i64();
    Ref<Lang::String> str();
    int64_t remaining() const noexcept { return static_cast<int64_t>(bytes->length()) - pos; }

    Ref<Lang::Array<uint8_t>> bytes;
    int32_t pos = 0;
};

}  // namespace Vx::Script
