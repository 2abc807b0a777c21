/*
 * Encodes bytes in groups of three, each giving four characters of six bits. A last group of one
 * or two bytes is filled with zero bits and padded with "=".
 */
#include "foundation/util/Base64.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/StringBuilder.h"

namespace Vx::Util {

Ref<Lang::String> Base64::encode(const Ref<Lang::Array<uint8_t>>& data, uint32_t length) {
    VX_FRAME();
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Tested before the null check, so null data with length 0 gives the empty string.
    if (length == 0) return Lang::String::empty();
    if (!data) Lang::Failures::nullReference("data");
    Ref<Lang::StringBuilder> out = make<Lang::StringBuilder>();
    // 64-bit position: stepping by 3 cannot wrap near the top of the UInt range.
    for (uint64_t i = 0; i < length; i += 3) {
        bool has1 = i + 1 < length, has2 = i + 2 < length;
        uint32_t b0 = data->get(static_cast<uint32_t>(i));
        uint32_t b1 = has1 ? data->get(static_cast<uint32_t>(i + 1)) : 0;
        uint32_t b2 = has2 ? data->get(static_cast<uint32_t>(i + 2)) : 0;
        // The single byte 0x4D gives indexes 19 and 16, hence "TQ==".
        char group[4] = {
            alphabet[b0 >> 2],
            alphabet[((b0 & 3) << 4) | (b1 >> 4)],
            has1 ? alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=',
            has2 ? alphabet[b2 & 63] : '=',
        };
        out->add(std::string_view(group, 4));
    }
    return out->toString();
}

}  // namespace Vx::Util
