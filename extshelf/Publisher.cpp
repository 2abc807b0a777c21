// The publisher's inputs (environment, JSON documents, optional fields, identifiers) and the
// framing of its registry requests (headers, status check, shell quoting).
#include "extshelf/Publisher.h"

#include <string>

#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/Environment.h"
#include "foundation/util/TextParser.h"

namespace Extshelf {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = Publisher::StringRef;

// An unset variable gives the empty string, so callers need no null test but cannot tell unset
// from empty.
StringRef Publisher::env(const StringRef& name) {
    StringRef value = Vx::Lang::Environment::get(name);
    return value ? value : String::empty();
}

Ref<Vx::Json::JsonObject> Publisher::parse(const StringRef& text) {
    VX_FRAME();
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
    return parser.parse()->asObject();
}

// An empty file fails just like an unreadable one, before the parser sees it.
// Program::defaultBaseUrl catches this and goes on without an address.
Ref<Vx::Json::JsonObject> Publisher::read(const StringRef& path) {
    VX_FRAME();
    StringRef text = Vx::IO::readFromFile(path);
    if (String::isNullOrEmpty(text)) VX_FAIL(VX_STR("Cannot read ") + path);
    return parse(text);
}

// Only a missing key gives the empty string; a key that is present goes to getString, whatever the
// type of its value.
StringRef Publisher::opt(const Ref<Vx::Json::JsonObject>& object, const StringRef& key) {
    VX_FRAME();
    if (!object->has(key)) return String::empty();
    return object->getString(key);
}

// Returns normally for an acceptable identifier and raises otherwise. "1.0+b2" passes and "a/b"
// fails. "." and ".." consist of allowed characters, so they need the test of their own.
void Publisher::segment(const StringRef& identifier) {
    VX_FRAME();
    std::string_view text = identifier->view();
    if (identifier->isEmpty() || text == "." || text == "..") VX_FAIL("Empty or unsafe identifier");
    // A NUL byte ends the view early, so the units are walked, not the bytes.
    for (uint32_t i = 0; i < identifier->unitCount(); i++) {
        uint16_t c = identifier->unitAt(i);
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '+';
        if (!safe) VX_FAIL(VX_STR("Unsafe identifier: ") + identifier);
    }
}

Ref<Publisher::Headers> Publisher::headers(const StringRef& token, const StringRef& contentType) {
    auto map = Vx::make<Headers>();
    map->set(VX_STR("Accept"), VX_STR("application/json"));
    map->set(VX_STR("Content-Type"), contentType);
    map->set(VX_STR("User-Agent"), VX_STR("Ostrel-extshelf"));
    // Without a token the header is left out, since an empty one would still claim to carry
    // credentials.
    if (!token->isEmpty()) map->set(VX_STR("Authorization"), VX_STR("Bearer ") + token);
    return map;
}

// Gives the body only for a status from 200 to 299; a redirect such as 301 that reaches this point
// is a failure too.
StringRef Publisher::check(const Ref<Vx::Web::Client::HttpResponse>& response, const StringRef& what) {
    VX_FRAME();
    int32_t status = response->getStatusCode();
    if (status < 200 || status >= 300)
        VX_FAIL(what + " failed: HTTP " + String::fromUtf8(std::to_string(status)));
    return response->getBodyAsString();
}

StringRef Publisher::quote(const StringRef& text) { return quoteFor(text, Vx::Lang::Runtime::getPlatform()); }

// Wraps text as one shell argument. The platform is a parameter, so the quoting can be had for a
// system other than the running one.
StringRef Publisher::quoteFor(const StringRef& text, const StringRef& platform) {
    std::string_view name = platform->view();
    bool amiga = name == "amigaos" || name == "morphos-ppc";
    std::string out;
    out.reserve(text->view().size() + 2);
    out += amiga ? '"' : '\'';
    for (char c : text->view()) {
        if (amiga) {
            // Inside AmigaDOS quotes the asterisk is the escape character, so it must be escaped
            // itself: a"b becomes "a*"b".
            if (c == '*' || c == '"') out += '*';
            out += c;
        } else if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, a double-quoted
            // ' added and the quote reopened: it's becomes 'it'"'"'s'.
            out += "'\"'\"'";
        } else {
            out += c;
        }
    }
    out += amiga ? '"' : '\'';
    return String::fromUtf8(out);
}

}  // namespace Extshelf
