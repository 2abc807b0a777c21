/*
 * Turns the head of a request into method, path, version and two parallel header lists.
 * parseHeader splits the text into lines, takes the words of the first and adds the rest through
 * setHeader; getHeader and contentLength then search those lists. The body is left for the caller
 * to fill in.
 */
#include "ide/js/HttpLiteRequest.h"

#include <string>
#include <vector>

#include "ide/js/HttpLiteText.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// Pieces between separators; an empty piece after the last separator is dropped.
std::vector<std::u16string> split(const std::u16string& text, char16_t separator) {
    // Empty pieces in the middle are kept: "a,,b" split at the comma gives "a", "" and "b", while
    // "a," gives just "a". Empty text gives no pieces, hence the test in parseHeader before it
    // takes the first line.
    std::vector<std::u16string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t at = text.find(separator, start);
        if (at == std::u16string::npos) at = text.size();
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return out;
}

void dropCarriageReturn(std::u16string& line) {
    if (!line.empty() && line.back() == u'\r') line.pop_back();
}

std::u16string lowerAscii(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return text;
}

}  // namespace

Ref<HttpLiteRequest> HttpLiteRequest::parseHeader(const StringRef& head) {
    auto request = Vx::make<HttpLiteRequest>();
    std::vector<std::u16string> lines = split(HttpLiteText::units(head), u'\n');
    if (lines.empty()) return request;
    std::u16string first = lines[0];
    // Lines are cut at LF, so with CRLF endings the CR would otherwise stay on the last word, the
    // version.
    dropCarriageReturn(first);
    std::vector<std::u16string> words = split(first, u' ');
    if (words.size() >= 2) {
        request->method = HttpLiteText::fromUnits(words[0]);
        request->path = HttpLiteText::fromUnits(words[1]);
        if (words.size() >= 3) request->version = HttpLiteText::fromUnits(words[2]);
    }
    for (size_t i = 1; i < lines.size(); i++) {
        std::u16string line = lines[i];
        dropCarriageReturn(line);
        // The first colon divides the line, so "Host: a:80" gives "Host" and "a:80". The blank
        // line that ends a head has no colon and is skipped.
        size_t colon = line.find(u':');
        if (colon == std::u16string::npos || colon == 0) continue;
        std::u16string value = line.substr(colon + 1);
        size_t start = value.find_first_not_of(u' ');
        value = start == std::u16string::npos ? std::u16string() : value.substr(start);
        request->setHeader(HttpLiteText::fromUnits(line.substr(0, colon)), HttpLiteText::fromUnits(value));
    }
    return request;
}

// Appends without looking for the name, so repeated headers are all kept in order. Both lists must
// grow together, as getHeader uses one index for both.
void HttpLiteRequest::setHeader(const StringRef& name, const StringRef& value) {
    headerNames->add(name ? name : String::empty());
    headerValues->add(value ? value : String::empty());
}

HttpLiteRequest::StringRef HttpLiteRequest::getHeader(const StringRef& name) const {
    std::u16string wanted = lowerAscii(HttpLiteText::units(name));
    for (int32_t i = 0; i < headerNames->getSize(); i++)
        if (lowerAscii(HttpLiteText::units(headerNames->get(i))) == wanted) return headerValues->get(i);
    return String::empty();
}

int32_t HttpLiteRequest::contentLength() const {
    return HttpLiteText::leadingInt(HttpLiteText::units(getHeader(VX_STR("Content-Length"))));
}

}  // namespace RiDir
