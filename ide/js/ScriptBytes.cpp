/*
 * Checks size and content before bytes become script text. The array overload turns a null array
 * into empty text and leaves the checks to the pointer overload.
 */
#include "ide/js/ScriptBytes.h"

#include <cstring>
#include <string>

#include "foundation/lang/Exception.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Lang::String;

Ref<String> ScriptBytes::toText(const uint8_t* bytes, size_t count, const Ref<String>& what) {
    VX_FRAME();
    // Leaving before memchr means `bytes` may be null when the count is 0.
    if (count == 0) return String::empty();
    // The length is passed on as 32 bits, so a larger count would be cut by the cast below.
    if (count > UINT32_MAX) VX_FAIL(String::orEmpty(what) + ": too large for script text");
    if (const void* nul = std::memchr(bytes, 0, count)) {
        // Offsets count from 0: for the bytes 61 62 00 the error names offset 2.
        size_t at = static_cast<const uint8_t*>(nul) - bytes;
        VX_FAIL(String::orEmpty(what) + ": holds a NUL byte at offset " + String::fromUtf8(std::to_string(at)) +
                ", which script text cannot hold");
    }
    return String::fromByteRange(bytes, static_cast<uint32_t>(count));
}

Ref<String> ScriptBytes::toText(const Ref<Vx::Lang::Array<uint8_t>>& bytes, const Ref<String>& what) {
    if (!bytes) return String::empty();
    return toText(bytes->data(), bytes->length(), what);
}

}  // namespace RiDir::Js
