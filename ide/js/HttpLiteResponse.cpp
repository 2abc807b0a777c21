/*
 * Builds a response and turns it into the bytes to send. plain and json fill in status, type and
 * body; setHeader keeps one entry per name in two parallel lists; serialize adds the headers still
 * needed and writes everything out. Set the body before serialize, because the length is worked
 * out there.
 */
#include "ide/js/HttpLiteResponse.h"

#include <string>

#include "foundation/lang/Exception.h"
#include "ide/js/HttpLiteText.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

bool HttpLiteResponse::breaksLine(const StringRef& text) {
    return text && (text->indexOf(VX_STR("\r")) >= 0 || text->indexOf(VX_STR("\n")) >= 0);
}

// Replaces the value in place when the name is already there, so the header keeps its position and
// is sent once. A null name matches no entry and is added as "".
void HttpLiteResponse::setHeader(const StringRef& name, const StringRef& value) {
    VX_FRAME();
    // A line break would end the header early and let the rest be read as headers or body.
    if (breaksLine(name) || breaksLine(value))
        VX_FAIL(VX_STR("web server: header '") + String::orEmpty(name) + "' holds a line break (CR or LF)");
    StringRef v = value ? value : String::empty();
    for (int32_t i = 0; i < headerNames->getSize(); i++)
        if (name && headerNames->get(i)->equals(name.get())) {
            headerValues->set(i, v);
            return;
        }
    headerNames->add(name ? name : String::empty());
    headerValues->add(v);
}

bool HttpLiteResponse::hasHeader(const StringRef& name) const {
    for (int32_t i = 0; i < headerNames->getSize(); i++)
        if (name && headerNames->get(i)->equals(name.get())) return true;
    return false;
}

// A code not listed still needs some text in the status line: 302 gives "Status".
HttpLiteResponse::StringRef HttpLiteResponse::textForStatus(int32_t status) {
    switch (status) {
        case 200: return VX_STR("OK");
        case 201: return VX_STR("Created");
        case 202: return VX_STR("Accepted");
        case 204: return VX_STR("No Content");
        case 400: return VX_STR("Bad Request");
        case 401: return VX_STR("Unauthorized");
        case 403: return VX_STR("Forbidden");
        case 404: return VX_STR("Not Found");
        // The server's own refusals (a body past its cap, a handler that cannot be reached).
        case 413: return VX_STR("Payload Too Large");
        case 500: return VX_STR("Internal Server Error");
        case 503: return VX_STR("Service Unavailable");
        default: return VX_STR("Status");
    }
}

Ref<HttpLiteResponse> HttpLiteResponse::plain(int32_t status, const StringRef& body) {
    auto response = Vx::make<HttpLiteResponse>();
    response->status = status;
    response->statusText = textForStatus(status);
    response->setHeader(VX_STR("Content-Type"), VX_STR("text/plain; charset=utf-8"));
    response->body = body ? body : String::empty();
    return response;
}

// plain has already set a text type; setting it again replaces that entry, so a single
// Content-Type remains.
Ref<HttpLiteResponse> HttpLiteResponse::json(int32_t status, const StringRef& body) {
    Ref<HttpLiteResponse> response = plain(status, body);
    response->setHeader(VX_STR("Content-Type"), VX_STR("application/json; charset=utf-8"));
    return response;
}

// Changes the response as well: the headers added here stay in it. For the plain response 404 with
// body "hello", the output is "HTTP/1.1 404 Not Found", then Content-Type, Content-Length 5 and
// Connection close, an empty line and the five bytes.
std::vector<uint8_t> HttpLiteResponse::serialize() {
    // The length is counted after the same byte conversion that produces the payload below, so the
    // two agree. A Content-Length set earlier is kept as it is.
    if (!hasHeader(VX_STR("Content-Length")))
        setHeader(VX_STR("Content-Length"), String::fromUtf8(std::to_string(HttpLiteText::toBytes(body).size())));
    if (!hasHeader(VX_STR("Connection"))) setHeader(VX_STR("Connection"), VX_STR("close"));
    StringRef text = String::concat({VX_STR("HTTP/1.1 ").get(), String::fromUtf8(std::to_string(status)).get(),
                                     VX_STR(" ").get(), statusText.get(), VX_STR("\r\n").get()});
    std::vector<uint8_t> out = HttpLiteText::toBytes(text);
    for (int32_t i = 0; i < headerNames->getSize(); i++) {
        std::vector<uint8_t> line = HttpLiteText::toBytes(String::concat(
            {headerNames->get(i).get(), VX_STR(": ").get(), headerValues->get(i).get(), VX_STR("\r\n").get()}));
        out.insert(out.end(), line.begin(), line.end());
    }
    // This empty line ends the headers and is needed even when the body is empty; without it the
    // body would be read as more headers.
    out.push_back('\r');
    out.push_back('\n');
    std::vector<uint8_t> payload = HttpLiteText::toBytes(body);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace RiDir
