/*
 * Holds one reply as it was given and answers lookups on it, treating null headers or a null body
 * as nothing there instead of failing.
 */
#include "foundation/web/HttpResponse.h"

#include <string>

#include "foundation/lang/Exception.h"

namespace Vx::Web::Client {

using Lang::String;

HttpResponse::HttpResponse(int32_t code, Ref<String> message, Ref<HeaderMap> h, Ref<Lang::Array<uint8_t>> b)
    : statusCode(code), statusMessage(std::move(message)), headers(std::move(h)), body(std::move(b)) {}

// The exact spelling wins over the lower-case one. A key stored with capitals is found only by
// that same spelling.
Ref<String> HttpResponse::getHeader(const Ref<String>& name) const {
    if (!headers || !name) return nullptr;
    if (headers->containsKey(name)) return headers->get(name);
    Ref<String> lower = name->toLowerCase();
    if (headers->containsKey(lower)) return headers->get(lower);
    return nullptr;
}

bool HttpResponse::hasHeader(const Ref<String>& name) const {
    if (!headers || !name) return false;
    return headers->containsKey(name) || headers->containsKey(name->toLowerCase());
}

Ref<String> HttpResponse::getBodyAsString() const {
    if (!body || body->length() == 0) return String::empty();
    return String::fromBytes(*body, VX_STR("UTF-8"));
}

// A 404 with a 12-byte body gives "HTTP 404 Not Found (Body: 12 bytes)". A Lang::Exception raised
// on the way becomes the returned text.
Ref<String> HttpResponse::toString() const {
    try {
        std::string text = "HTTP " + std::to_string(statusCode) + " " +
                           (statusMessage ? statusMessage->toStdString() : std::string("null")) + " (Body: " +
                           std::to_string(body ? body->length() : 0) + " bytes)";
        return String::fromUtf8(text);
    } catch (Raised<Lang::Exception>& e) {
        return "HTTP response toString() failed: " + e.message();
    }
}

}  // namespace Vx::Web::Client
