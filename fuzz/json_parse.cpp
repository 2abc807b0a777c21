// Feeds arbitrary text to the JSON parser. A parse either succeeds or raises; a parsed value
// written out must read back to the same document: the same structure, the same text apart
// from member order (which a rebuilt map may change for keys sharing a bucket), and a text
// that the parser reads to its very end. A second parse starting a few units in exercises
// scanners that stand anywhere, inside a surrogate pair included.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/json/JsonParser.h"

namespace {

using namespace Vx;
using namespace Vx::Json;
using Lang::String;
using Util::Parsers::Text::TextParser;

bool same(const JsonValue* a, const JsonValue* b) {
    if (a->getType() != b->getType()) return false;
    switch (a->getType()) {
        case JsonValueType::STRING:
        case JsonValueType::NUMBER: {
            const String& x = a->stringPayload();
            const String& y = b->stringPayload();
            return x.byteLength() == y.byteLength() && x.equals(&y);
        }
        case JsonValueType::BOOL:
            return a->asBool() == b->asBool();
        case JsonValueType::OBJECT: {
            const JsonObject& x = a->objectPayload();
            const JsonObject& y = b->objectPayload();
            if (x.size() != y.size()) return false;
            for (const Ref<String>& key : x.keys())
                if (!y.has(key) || !same(x.getValue(key).get(), y.getValue(key).get())) return false;
            return true;
        }
        case JsonValueType::ARRAY: {
            const JsonArray& x = a->arrayPayload();
            const JsonArray& y = b->arrayPayload();
            if (x.size() != y.size()) return false;
            for (int32_t i = 0; i < x.size(); i++)
                if (!same(x.getValue(i).get(), y.getValue(i).get())) return false;
            return true;
        }
        default:
            return true;
    }
}

std::string canonical(const JsonValue* v) {
    if (v->isObject()) {
        const JsonObject& o = v->objectPayload();
        std::vector<std::string> members;
        for (const Ref<String>& key : o.keys())
            members.push_back(JsonValue::escapeJsonString(key)->toStdString() + "\":" +
                              canonical(o.getValue(key).get()));
        std::sort(members.begin(), members.end());
        std::string out = "{";
        for (size_t k = 0; k < members.size(); k++) out += (k ? ",\"" : "\"") + members[k];
        return out + "}";
    }
    if (v->isArray()) {
        const JsonArray& a = v->arrayPayload();
        std::string out = "[";
        for (int32_t i = 0; i < a.size(); i++) out += (i ? "," : "") + canonical(a.getValue(i).get());
        return out + "]";
    }
    Ref<String> text = v->toJsonString();
    return std::string(text->bytes(), static_cast<size_t>(text->byteLength()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ref<String> input = String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    Ref<JsonValue> first;
    try {
        first = JsonParser(make<TextParser>(input)).parse();
    } catch (RaisedBase&) {
    }
    if (first) {
        Ref<String> written = first->toJsonString();
        // An empty bare token at the top level writes nothing, which reads as no value at all.
        if (written->byteLength() > 0) {
            auto scanner = make<TextParser>(written);
            Ref<JsonValue> second = JsonParser(scanner).parse();
            if (scanner->position != written->length()) std::abort();
            if (!same(first.get(), second.get())) std::abort();
            if (canonical(first.get()) != canonical(second.get())) std::abort();
            if (second->toJsonString()->byteLength() != written->byteLength()) std::abort();
        }
    }
    if (size > 0) {
        auto scanner = make<TextParser>(input);
        scanner->skip(data[0] % 4);
        try {
            JsonParser(scanner).parse();
        } catch (RaisedBase&) {
        }
    }
    return 0;
}
