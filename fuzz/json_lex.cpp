// Feeds arbitrary lines to the JSON line lexer, which must never fail: every token lies in
// the line, is at least one unit long, and tokens follow one another without overlap, except
// that escapes lie inside the string token before them.
#include <cstdint>
#include <cstdlib>

#include "foundation/json/JsonLexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Vx;
    auto line = Lang::String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    int32_t end = 0;          // end of the last token that is no escape
    int32_t stringStart = -1;  // span of the last string token, for its escapes
    int32_t stringEnd = -1;
    int32_t escapeEnd = -1;
    for (const Ref<Json::JsonToken>& t : Json::JsonLexer::lexLine(line)) {
        if (t->length < 1 || t->start < 0 || t->start + t->length > line->length()) std::abort();
        if (t->kind == Json::JsonTokenKind::ESCAPE) {
            if (t->start < stringStart || t->start + t->length > stringEnd || t->start < escapeEnd) std::abort();
            escapeEnd = t->start + t->length;
            continue;
        }
        if (t->start < end || t->kind < 0 || t->kind > 10) std::abort();
        end = t->start + t->length;
        if (t->kind == Json::JsonTokenKind::STRING) {
            stringStart = t->start;
            stringEnd = end;
            escapeEnd = t->start;
        } else {
            stringStart = stringEnd = -1;
        }
    }
    return 0;
}
