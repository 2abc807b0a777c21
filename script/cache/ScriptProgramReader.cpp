#include "script/cache/ScriptProgramReader.h"

#include "foundation/lang/Exception.h"

namespace Vx::Script {

int32_t ScriptProgramReader::u8() {
    VX_FRAME();
    if (static_cast<uint32_t>(pos) >= bytes->length()) VX_FAIL("vxsb: read past end");
    return (*bytes)[static_cast<uint32_t>(pos++)];
}

int32_t ScriptProgramReader::i32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) value = (value << 8) | static_cast<uint32_t>(u8());
    return static_cast<int32_t>(value);
}

int64_t ScriptProgramReader::i64() {
    uint64_t hi = static_cast<uint32_t>(i32());
    uint64_t lo = static_cast<uint32_t>(i32());
    return static_cast<int64_t>((hi << 32) | lo);
}

Ref<Lang::String> ScriptProgramReader::str() {
    VX_FRAME();
    int32_t n = i32();
    if (n < 0) VX_FAIL("vxsb: negative string length");
    if (static_cast<int64_t>(pos) + n > static_cast<int64_t>(bytes->length())) VX_FAIL("vxsb: string past end");
    auto text = Lang::String::fromByteRange(bytes->data() + pos, static_cast<uint32_t>(n));
    pos += n;
    return text;
}

}  // namespace Vx::Script
