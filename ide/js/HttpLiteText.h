// RiDir::HttpLiteText: the extension web server's text: requests are read and replies written
// as UTF-8 (what their Content-Type says; bytes that are no UTF-8 are kept as they are), and
// the lenient number reading of its headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lang/String.h"

namespace RiDir {

class HttpLiteText : public Vx::Lang::Object {
    VX_OBJECT(HttpLiteText, "RiDir.HttpLiteText", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    static std::u16string units(const StringRef& text);
    static StringRef fromUnits(const std::u16string& units);
    static StringRef fromBytes(const uint8_t* bytes, size_t count);
    static std::vector<uint8_t> toBytes(const StringRef& text);
    // Leading blanks and one sign, then digits up to the first other character; 0 without any.
    static int32_t leadingInt(const std::u16string& text);
};

}  // namespace RiDir
