/*
 * Takes length-prefixed strings and runs of 32-bit words out of the buffer, moving one shared
 * cursor forward. Both string forms go through the same length checks and differ only in whether
 * the result is kept for reuse. Failures leave by exception, so a caller never sees a partial
 * value.
 */
#include "script/cache/ScriptProgramReader.h"

#include <cstring>

#include "foundation/lang/Exception.h"

namespace Vx::Script {

void ScriptProgramReader::pastEnd() { fail("vxsb: read past end"); }

void ScriptProgramReader::fail(const char* message) {
    VX_FRAME();
    VX_FAIL(message);
}

std::string_view ScriptProgramReader::strBytes() {
    int32_t n = i32();
    if (n < 0) [[unlikely]]
        fail("vxsb: negative string length");
    // Compared with the bytes left, because pos + n could wrap. With size_ 10 and pos 6, a length
    // of 4 passes and 5 fails.
    if (static_cast<uint32_t>(n) > size_ - pos) [[unlikely]]
        fail("vxsb: string past end");
    std::string_view text(reinterpret_cast<const char*>(data_ + pos), static_cast<size_t>(n));
    pos += static_cast<uint32_t>(n);
    return text;
}

Ref<Lang::String> ScriptProgramReader::str() {
    std::string_view text = strBytes();
    return Lang::String::fromByteRange(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

Ref<Lang::String> ScriptProgramReader::name() {
    std::string_view text = strBytes();
    if (auto found = names_.find(text); found != names_.end()) return found->second;
    auto made = Lang::String::fromByteRange(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    names_.emplace(text, made);
    return made;
}

void ScriptProgramReader::i32s(int32_t count, std::vector<int32_t>& out) {
    if (count <= 0) return;
    // Widened first: in 32 bits a count of 0x40000000 would multiply to 0 and pass.
    if (static_cast<uint64_t>(count) * 4 > size_ - pos) [[unlikely]]
        pastEnd();
    // Made at its size first, so the words are turned around in one loop without a check each.
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(count));
    int32_t* __restrict words = out.data() + at;
    const uint8_t* __restrict p = data_ + pos;
    for (size_t i = 0; i < static_cast<size_t>(count); i++) {
        uint32_t word;
        std::memcpy(&word, p + 4 * i, 4);
        // On a little-endian host the bytes 00 00 01 02 load as 0x02010000, and the swap gives
        // 258.
        words[i] = static_cast<int32_t>(__builtin_bswap32(word));
    }
    pos += static_cast<uint32_t>(count) * 4;
}

}  // namespace Vx::Script
