#include "foundation/json/JsonWriter.h"

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"

namespace Vx::Json {

using Lang::String;

namespace {

const char hexDigits[] = "0123456789abcdef";

// Plain bytes are copied as they are: 0x20 to 0x7F except the quotation mark and the
// backslash. The high bit of every byte of `word` that is not plain, and possibly of bytes
// above (more significant than) such a byte: the lowest bit set is the first byte that is not.
inline uint64_t notPlain(uint64_t word) noexcept {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t high = 0x8080808080808080ULL;
    uint64_t quote = word ^ (ones * '"');
    uint64_t backslash = word ^ (ones * '\\');
    uint64_t low = ((word - ones * 0x20) | (quote - ones) | (backslash - ones)) & ~word;
    return (low | word) & high;
}

constexpr uint64_t spaces = 0x2020202020202020ULL;

// The 1 to 7 bytes at p as the low bytes of a word whose other bytes are spaces (plain),
// read without touching a byte past them.
inline uint64_t shortWord(const uint8_t* p, size_t count) noexcept {
    uint64_t word;
    if (count >= 4) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + count - 4, 4);
        word = low | static_cast<uint64_t>(high) << (8 * (count - 4));
    } else {
        word = p[0] | static_cast<uint64_t>(p[count / 2]) << (8 * (count / 2)) |
               static_cast<uint64_t>(p[count - 1]) << (8 * (count - 1));
    }
    uint64_t rest = ~uint64_t(0) << (8 * count);
    return (word & ~rest) | (spaces & rest);
}

inline size_t firstFound(uint64_t found) noexcept { return static_cast<size_t>(__builtin_ctzll(found)) >> 3; }

// The length of the run of plain bytes from p, at most n, eight bytes at a time.
inline size_t plainRun(const uint8_t* p, size_t n) noexcept {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (uint64_t found = notPlain(word)) return i + firstFound(found);
    }
    size_t rest = n - i;
    if (rest == 0) return n;
    uint64_t word;
    if (i > 0) {
        // The last eight bytes, moved down past the ones already looked at.
        std::memcpy(&word, p + n - 8, 8);
        word = (word >> (8 * (8 - rest))) | (spaces << (8 * rest));
    } else {
        word = shortWord(p, rest);
    }
    uint64_t found = notPlain(word);
    return found ? i + firstFound(found) : n;
}

// The escaper writes to the writer's buffer or to a std::string alike.
struct StringOut {
    std::string& text;
    void put(char c) { text.push_back(c); }
    void put(const char* bytes, size_t count) { text.append(bytes, count); }
    void multiByte(size_t) {}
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
void escapeInto(Out& out, const String& text, size_t from = 0) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.bytes());
    const size_t n = static_cast<size_t>(text.byteLength());
    const bool bytePath = text.isBytePath();
    size_t i = from;
    while (i < n) {
        size_t start = i;
        i += plainRun(p + i, n - i);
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
            out.multiByte(k);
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
                out.multiByte(k);
                i += 2 * k;
            }
        } else if (length == 1) {
            out.put("\xEF\xBF\xBD", 3);
            out.multiByte(2);
            i++;
        } else {
            out.put(reinterpret_cast<const char*>(p + i), length);
            out.multiByte(value >= 0x10000 ? length - 2 : length - 1);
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

inline const JsonObject& objectOf(const JsonValue& value) {
    const Lang::Object* object = value.value.object().get();
    if (value.value.isObject() && object && &object->classRecord() == &JsonObject::vxStaticClass()) [[likely]]
        return *static_cast<const JsonObject*>(object);
    return value.objectPayload();
}

inline const JsonArray& arrayOf(const JsonValue& value) {
    const Lang::Object* object = value.value.object().get();
    if (value.value.isObject() && object && &object->classRecord() == &JsonArray::vxStaticClass()) [[likely]]
        return *static_cast<const JsonArray*>(object);
    return value.arrayPayload();
}

// From this capacity on the buffer grows by half.
constexpr size_t largeText = size_t(8) << 20;

}  // namespace

void JsonWriter::appendEscaped(std::string& out, const String& text) {
    StringOut adapter{out};
    escapeInto(adapter, text);
}

void JsonWriter::grow(size_t extra) {
    size_t wanted = size_ + extra;
    // A large text grows by half rather than doubling: the blocks stay below the sizes that
    // the allocator maps on fresh pages of their own, so memory freed earlier is used again
    // without faulting every page in anew, which costs far more than the copies of the moves.
    // finish gives back what the text did not use.
    size_t next = capacity_ < 256 ? 256 : capacity_ < largeText ? capacity_ * 2 : capacity_ + capacity_ / 2;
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
    uint32_t bytes = static_cast<uint32_t>(text.byteLength());
    uint32_t kept = static_cast<uint32_t>(view.size());
    if (kept == bytes) [[likely]] {
        multiByte(bytes - text.unitCount());
    } else {
        trailingNuls_ += bytes - kept;
        multiByte(kept - text.byteToUnit(kept));
    }
}

void JsonWriter::quoted(const String& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.bytes());
    const size_t n = static_cast<size_t>(text.byteLength());
    // Most strings need no escape at all: one look, one copy.
    size_t plain = plainRun(p, n);
    reserve(plain + 2);
    data_[size_] = '"';
    copy(data_ + size_ + 1, text.bytes(), plain);
    size_ += plain + 1;
    if (plain < n) escapeInto(*this, text, plain);
    put('"');
}

void JsonWriter::enter(int line) {
    frameLines_[++depth_] = static_cast<uint16_t>(line);
    if (depth_ > maxDepth)
        VX_FAIL(String::fromUtf8("JSON nesting deeper than " + std::to_string(maxDepth) + " levels"));
}

// The containers' writers keep no frame guard of their own, which would cost two reads of the
// unwinding count per container: a failure gets their frames here instead, one per container
// level that it leaves, innermost first, as guards would add them.
void JsonWriter::passOn(RaisedBase& raised, int32_t outerDepth) noexcept {
    for (; depth_ > outerDepth; depth_--) {
        uint64_t line = frameLines_[depth_];
        try {
            raised->addStackTraceSite(&vxStaticClass(), Lang::encodeSiteLine(line, Lang::SiteKind::PassedOn));
        } catch (...) {
        }
    }
}

void JsonWriter::writeValue(const JsonValue* value) {
    int32_t outer = depth_;
    try {
        valueText(value);
    } catch (RaisedBase& raised) {
        passOn(raised, outer);
        throw;
    }
}

void JsonWriter::writeObject(const JsonObject& object) {
    int32_t outer = depth_;
    try {
        objectText(object);
    } catch (RaisedBase& raised) {
        passOn(raised, outer);
        throw;
    }
}

void JsonWriter::writeArray(const JsonArray& array) {
    int32_t outer = depth_;
    try {
        arrayText(array);
    } catch (RaisedBase& raised) {
        passOn(raised, outer);
        throw;
    }
}

void JsonWriter::valueText(const JsonValue* value) {
    if (!value) {
        put("null", 4);
        return;
    }
    switch (value->type) {
        case JsonValueType::STRING:
            quoted(stringOf(*value));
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
            objectText(objectOf(*value));
            break;
        case JsonValueType::ARRAY:
            arrayText(arrayOf(*value));
            break;
        default:
            put("null", 4);
            break;
    }
}

namespace {

// The writer's walk is bound by memory latency, not by work: each value is a pointer to
// follow, and members come in key order rather than the order they lie in memory. So the
// values a few steps ahead are fetched early: first the value itself, then (once it has
// arrived) what it points at.
inline void prefetchValue(const JsonValue* value) noexcept { __builtin_prefetch(value); }
inline void prefetchPayload(const JsonValue* value) noexcept {
    if (!value) return;
    const char* payload = reinterpret_cast<const char*>(value->value.object().get());
    if (!payload) return;
    __builtin_prefetch(payload);
    __builtin_prefetch(payload + 64);
}

}  // namespace

void JsonWriter::objectText(const JsonObject& object) {
    enter(__LINE__);
    put('{');
    const JsonObject::Map& map = *object.map;
    const int32_t n = map.getSize();
    if (n <= JsonObject::Map::smallLimit) {
        // A small map lists its members from its own array: take them in order first, so that
        // all of their values are on their way before the first is written.
        const Lang::String* keys[JsonObject::Map::smallLimit];
        const JsonValue* values[JsonObject::Map::smallLimit];
        int32_t count = 0;
        map.forEachInKeyOrder([&](const Ref<String>& key, const Ref<JsonValue>& value) {
            keys[count] = key.get();
            values[count] = value.get();
            prefetchValue(value.get());
            count++;
        });
        if (count > 0) prefetchPayload(values[0]);
        for (int32_t i = 0; i < count; i++) {
            if (i + 1 < count) prefetchPayload(values[i + 1]);
            if (i) put(',');
            quoted(*keys[i]);
            put(':');
            valueText(values[i]);
        }
    } else {
        bool first = true;
        map.forEachInKeyOrder([&](const Ref<String>& key, const Ref<JsonValue>& value) {
            prefetchPayload(value.get());
            if (!first) put(',');
            first = false;
            quoted(*key);
            put(':');
            valueText(value.get());
        });
    }
    put('}');
    depth_--;
}

void JsonWriter::arrayText(const JsonArray& array) {
    enter(__LINE__);
    put('[');
    const JsonArray::Elements& list = *array.list;
    const int32_t n = list.getSize();
    const Ref<JsonValue>* elements = list.begin();
    for (int32_t i = 0; i < n && i < 4; i++) prefetchValue(elements[i].get());
    for (int32_t i = 0; i < n && i < 2; i++) prefetchPayload(elements[i].get());
    for (int32_t i = 0; i < n; i++) {
        if (i + 4 < n) prefetchValue(elements[i + 4].get());
        if (i + 2 < n) prefetchPayload(elements[i + 2].get());
        if (i) put(',');
        valueText(elements[i].get());
    }
    put(']');
    depth_--;
}

Ref<String> JsonWriter::finish() {
    uint32_t nuls = trailingNuls_;
    if (trailingNuls_) {
        reserve(trailingNuls_);
        std::memset(data_ + size_, 0, trailingNuls_);
        size_ += trailingNuls_;
        trailingNuls_ = 0;
    }
    if (size_ > UINT32_MAX) Lang::Failures::outOfMemory();
    if (!block_) return String::empty();
    if (capacity_ >= largeText && capacity_ - size_ > capacity_ / 4) {
        // Shrinking leaves the block where it is.
        if (void* smaller = std::realloc(block_, String::recordSize() + size_ + 1)) block_ = static_cast<char*>(smaller);
    }
    char* block = block_;
    block_ = data_ = nullptr;
    capacity_ = 0;
    // Every NUL of the text is one of those at the end: escapes turn the others into \u0000.
    uint32_t size = static_cast<uint32_t>(size_);
    return String::adoptMeasuredBlock(block, size, size - nuls, size - static_cast<uint32_t>(multiBytes_));
}

}  // namespace Vx::Json
