#include "foundation/json/JsonWriter.h"

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"

namespace Vx::Json {

using Lang::String;

namespace {

// Bytes copied as they are: 0x20 to 0x7F except the quotation mark and the backslash.
struct PlainTable {
    bool plain[256] = {};
    constexpr PlainTable() {
        for (int b = 0x20; b < 0x80; b++) plain[b] = b != '"' && b != '\\';
    }
};
constexpr PlainTable plainBytes;

const char hexDigits[] = "0123456789abcdef";

// The escaper writes to the writer's buffer or to a std::string alike.
struct StringOut {
    std::string& text;
    void put(char c) { text.push_back(c); }
    void put(const char* bytes, size_t count) { text.append(bytes, count); }
};

template <class Out>
inline void appendUnitEscape(Out& out, uint32_t unit) {
    char e[6] = {'\\', 'u', '0', '0', hexDigits[(unit >> 4) & 15], hexDigits[unit & 15]};
    out.put(e, 6);
}

template <class Out>
inline void appendControl(Out& out, uint8_t b) {
    switch (b) {
        case '"': out.put("\\\"", 2); break;
        case '\\': out.put("\\\\", 2); break;
        case 0x08: out.put("\\b", 2); break;
        case 0x09: out.put("\\t", 2); break;
        case 0x0A: out.put("\\n", 2); break;
        case 0x0C: out.put("\\f", 2); break;
        case 0x0D: out.put("\\r", 2); break;
        default: appendUnitEscape(out, b); break;
    }
}

// Works on the bytes but decides per UTF-16 unit, as the units read: on a string whose every
// byte is one unit each byte is that unit's value; otherwise units come from decoding, a
// malformed byte being U+FFFD. Units 0x80 to 0xFF appear only as two-byte characters there.
template <class Out>
void escapeInto(Out& out, const String& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.bytes());
    const size_t n = static_cast<size_t>(text.byteLength());
    const bool bytePath = text.isBytePath();
    size_t i = 0;
    while (i < n) {
        size_t start = i;
        while (i < n && plainBytes.plain[p[i]]) i++;
        if (i > start) out.put(reinterpret_cast<const char*>(p + start), i - start);
        if (i >= n) break;
        uint8_t b = p[i];
        if (b < 0x80) {
            appendControl(out, b);
            i++;
            continue;
        }
        if (bytePath) {
            uint32_t next[3];
            uint32_t available = 0;
            while (available < 3 && i + 1 + available < n) {
                next[available] = p[i + 1 + available];
                available++;
            }
            uint32_t k = JsonValue::byteRunLength(b, next, available);
            if (k == 0) {
                appendUnitEscape(out, b);
                i++;
                continue;
            }
            for (uint32_t j = 0; j < k; j++) {
                uint8_t u = p[i + j];
                char pair[2] = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
                out.put(pair, 2);
            }
            i += k;
            continue;
        }
        uint32_t value;
        uint32_t length = Lang::Utf8::decode(p + i, static_cast<uint32_t>(n - i), value);
        if (value <= 0xFF) {
            // A two-byte character of a Latin-1 unit: a run when the next units continue it.
            uint32_t next[3];
            uint32_t available = 0;
            size_t at = i + 2;
            while (available < 3 && at + 1 < n && p[at] == 0xC2 && p[at + 1] >= 0x80 && p[at + 1] <= 0xBF) {
                next[available++] = p[at + 1];
                at += 2;
            }
            uint32_t k = JsonValue::byteRunLength(value, next, available);
            if (k == 0) {
                appendUnitEscape(out, value);
                i += 2;
            } else {
                out.put(reinterpret_cast<const char*>(p + i), 2 * k);
                i += 2 * k;
            }
        } else if (length == 1) {
            out.put("\xEF\xBF\xBD", 3);
            i++;
        } else {
            out.put(reinterpret_cast<const char*>(p + i), length);
            i += length;
        }
    }
}

// The payloads as the writer reads them: the common case inline, the failures (a missing or
// foreign payload) through the value's own raising accessors.
inline const String& stringOf(const JsonValue& value) {
    const Lang::Object* object = value.value.object().get();
    if (value.value.isObject() && object && &object->classRecord() == &String::vxStaticClass()) [[likely]]
        return *static_cast<const String*>(object);
    return value.stringPayload();
}

}  // namespace

void JsonWriter::appendEscaped(std::string& out, const String& text) {
    StringOut adapter{out};
    escapeInto(adapter, text);
}

void JsonWriter::grow(size_t extra) {
    size_t wanted = size_ + extra;
    size_t next = capacity_ < 256 ? 256 : capacity_ * 2;
    if (next < wanted) next = wanted;
    // The block has room for a string record before the text and its NUL after it, so that
    // finish hands the block itself to the string.
    void* bigger = std::realloc(block_, String::recordSize() + next + 1);
    if (!bigger) Lang::Failures::outOfMemory();
    block_ = static_cast<char*>(bigger);
    data_ = block_ + String::recordSize();
    capacity_ = next;
}

void JsonWriter::appendText(const String& text) {
    std::string_view view = text.view();
    put(view.data(), view.size());
    trailingNuls_ += static_cast<uint32_t>(text.byteLength()) - static_cast<uint32_t>(view.size());
}

void JsonWriter::enter() {
    if (++depth_ > maxDepth)
        VX_FAIL(String::fromUtf8("JSON nesting deeper than " + std::to_string(maxDepth) + " levels"));
}

// No frame of its own: failures pass on through the containers' frames, one per level.
void JsonWriter::writeValue(const JsonValue* value) {
    if (!value) {
        put("null", 4);
        return;
    }
    switch (value->type) {
        case JsonValueType::STRING:
            put('"');
            escapeInto(*this, stringOf(*value));
            put('"');
            break;
        case JsonValueType::NUMBER:
            appendText(stringOf(*value));
            break;
        case JsonValueType::BOOL:
            if (value->boolPayload())
                put("true", 4);
            else
                put("false", 5);
            break;
        case JsonValueType::OBJECT:
            writeObject(value->objectPayload());
            break;
        case JsonValueType::ARRAY:
            writeArray(value->arrayPayload());
            break;
        default:
            put("null", 4);
            break;
    }
}

void JsonWriter::writeObject(const JsonObject& object) {
    VX_FRAME();
    enter();
    put('{');
    bool first = true;
    object.map->forEachInKeyOrder([&](const Ref<String>& key, const Ref<JsonValue>& value) {
        if (value) __builtin_prefetch(value->value.object().get());
        if (!first) put(',');
        first = false;
        put('"');
        escapeInto(*this, *key);
        put("\":", 2);
        writeValue(value.get());
    });
    put('}');
    depth_--;
}

void JsonWriter::writeArray(const JsonArray& array) {
    VX_FRAME();
    enter();
    put('[');
    const JsonArray::Elements& list = *array.list;
    const int32_t n = list.getSize();
    const Ref<JsonValue>* elements = list.begin();
    for (int32_t i = 0; i < n; i++) {
        // The walk is bound by memory latency: fetch the elements ahead, and the payload of
        // the next one, while this one is written.
        if (i + 2 < n) __builtin_prefetch(elements[i + 2].get());
        if (i + 1 < n && elements[i + 1]) __builtin_prefetch(elements[i + 1]->value.object().get());
        if (i) put(',');
        writeValue(elements[i].get());
    }
    put(']');
    depth_--;
}

Ref<String> JsonWriter::finish() {
    if (trailingNuls_) {
        reserve(trailingNuls_);
        std::memset(data_ + size_, 0, trailingNuls_);
        size_ += trailingNuls_;
        trailingNuls_ = 0;
    }
    if (size_ > UINT32_MAX) Lang::Failures::outOfMemory();
    if (!block_) return String::empty();
    char* block = block_;
    block_ = data_ = nullptr;
    capacity_ = 0;
    return String::adoptBlock(block, static_cast<uint32_t>(size_));
}

}  // namespace Vx::Json
