// RiDir::HttpLiteRequest: one request to an extension's web server, parsed from its head. Text
// stands for bytes one to one (each byte the character of that code), so bodies pass
// unchanged.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir {

class HttpLiteRequest : public Vx::Lang::Object {
    VX_OBJECT(HttpLiteRequest, "RiDir.HttpLiteRequest", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TextList = Vx::Collections::List<StringRef>;

    // Never fails: a request line of fewer than two words sets nothing, bad header lines are
    // skipped.
    static Vx::Ref<HttpLiteRequest> parseHeader(const StringRef& head);
    void setHeader(const StringRef& name, const StringRef& value);
    // The first header of that name, ASCII letters compared without case; "" when none.
    StringRef getHeader(const StringRef& name) const;
    // Leading blanks and a sign accepted, digits up to the first other character; 0 for none.
    int32_t contentLength() const;

    StringRef method = Vx::Lang::String::empty();
    StringRef path = Vx::Lang::String::empty();
    StringRef version = Vx::Lang::String::empty();
    Vx::Ref<TextList> headerNames = Vx::make<TextList>();
    Vx::Ref<TextList> headerValues = Vx::make<TextList>();
    StringRef body = Vx::Lang::String::empty();
};

}  // namespace RiDir
