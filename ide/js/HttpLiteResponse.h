// RiDir::HttpLiteResponse: what an extension's web server sends back for one request; every
// character goes out as one byte (its low eight bits).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir {

class HttpLiteResponse : public Vx::Lang::Object {
    VX_OBJECT(HttpLiteResponse, "RiDir.HttpLiteResponse", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TextList = Vx::Collections::List<StringRef>;

    // Replaces the first header of exactly that name in place, else appends.
    // Replaces or adds a header; raises for a name or value holding CR or LF.
    void setHeader(const StringRef& name, const StringRef& value);
    static bool breaksLine(const StringRef& text);
    bool hasHeader(const StringRef& name) const;
    static StringRef textForStatus(int32_t status);
    static Vx::Ref<HttpLiteResponse> plain(int32_t status, const StringRef& body);
    static Vx::Ref<HttpLiteResponse> json(int32_t status, const StringRef& body);
    // Adds "Content-Length" and "Connection: close" when missing (exact names), then the bytes.
    std::vector<uint8_t> serialize();

    int32_t status = 200;
    StringRef statusText = VX_STR("OK");
    Vx::Ref<TextList> headerNames = Vx::make<TextList>();
    Vx::Ref<TextList> headerValues = Vx::make<TextList>();
    StringRef body = Vx::Lang::String::empty();
};

}  // namespace RiDir
