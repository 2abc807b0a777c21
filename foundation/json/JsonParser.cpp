#include "foundation/json/JsonParser.h"

#include <cstring>

#include "foundation/lang/Exception.h"

namespace Vx::Json {

using Lang::String;
using Util::Parsers::Text::TextParser;

namespace {

// isBareValueEnd of the scanner, as a table over the bytes (every stop unit is ASCII).
struct StopTable {
    bool stop[256] = {};
    StopTable() {
        for (int b = 0; b < 128; b++) stop[b] = TextParser::isBareValueEnd(static_cast<uint16_t>(b));
    }
};
const StopTable bareValueEnd;

inline bool isWhitespace(uint8_t b) noexcept { return !TextParser::isNotJsonWhitespace(b); }

inline uint64_t hasByte(uint64_t word, uint64_t pattern) noexcept {
    uint64_t x = word ^ pattern;
    return (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
}

inline int hexValue(uint8_t b) noexcept {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    return -1;
}

// addCodePoint of the string builder: a surrogate code point stands alone, so it is U+FFFD.
inline void appendCodePoint(std::string& out, uint32_t codePoint) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) codePoint = 0xFFFD;
    char encoded[4];
    int n = Lang::Utf8::encode(codePoint, encoded);
    out.append(encoded, static_cast<size_t>(n));
}

const char replacement[] = "\xEF\xBF\xBD";

[[noreturn]] void tooDeep() {
    VX_FAIL(String::fromUtf8("JSON nesting deeper than " + std::to_string(JsonParser::maxDepth) + " levels"));
}

}  // namespace

// Loads the cursor from the scanner when an operation starts and gives the position back
// when it ends, by return or by exception.
class JsonParser::Session {
public:
    explicit Session(JsonParser& parser) : parser_(parser) { parser.load(); }
    ~Session() { parser_.store(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    JsonParser& parser_;
};

JsonParser::JsonParser(Ref<TextParser> scanner) : scanner(std::move(scanner)) {
    VX_FRAME();
    if (!this->scanner) VX_FAIL("Null reference: scanner");
}

void JsonParser::load() {
    const String& text = *scanner->text;
    int32_t position = scanner->position;
    // The cursor is still valid when nobody moved the scanner since the last operation.
    if (loaded_ && position == unit_) return;
    bytes_ = reinterpret_cast<const uint8_t*>(text.bytes());
    length_ = static_cast<uint32_t>(text.byteLength());
    bytePath_ = text.isBytePath();
    unit_ = position;
    lowHalf_ = false;
    if (position < 0) scanner->peekChar();  // raises the bounds error of that position
    if (position >= text.length()) {
        at_ = length_;
    } else if (position == 0) {
        at_ = 0;
    } else {
        uint32_t byte;
        if (!text.unitToByte(static_cast<uint32_t>(position), byte)) {
            text.unitToByte(static_cast<uint32_t>(position - 1), byte);
            lowHalf_ = true;
        }
        at_ = byte;
    }
    loaded_ = true;
}

void JsonParser::store() noexcept { scanner->position = unit_; }

void JsonParser::endOfText() {
    VX_FRAME();
    store();
    scanner->peekChar();
    // peekChar at the end of the text always raises.
    VX_FAIL("Unexpected end of JSON text");
}

void JsonParser::advanceUnit() {
    if (at_ >= length_) {
        unit_++;
        return;
    }
    if (lowHalf_) {
        at_ += 4;
        lowHalf_ = false;
    } else if (bytes_[at_] < 0x80 || bytePath_) {
        at_++;
    } else {
        uint32_t value;
        uint32_t n = Lang::Utf8::decode(bytes_ + at_, length_ - at_, value);
        if (value >= 0x10000)
            lowHalf_ = true;
        else
            at_ += n;
    }
    unit_++;
}

void JsonParser::whitespace() noexcept {
    if (lowHalf_) return;
    uint32_t start = at_;
    while (at_ < length_ && isWhitespace(bytes_[at_])) at_++;
    unit_ += static_cast<int32_t>(at_ - start);
}

uint32_t JsonParser::appendRun(std::string& out, uint32_t from, uint32_t to) const {
    const uint8_t* p = bytes_;
    if (bytePath_) {
        // Every byte is one unit of its own value; those from 0x80 become two-byte characters.
        for (uint32_t k = from; k < to; k++) {
            uint8_t b = p[k];
            if (b < 0x80) {
                out.push_back(static_cast<char>(b));
            } else {
                char pair[2] = {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
                out.append(pair, 2);
            }
        }
        return to - from;
    }
    uint32_t units = 0;
    uint32_t k = from;
    while (k < to) {
        uint32_t start = k;
        while (k < to && p[k] < 0x80) k++;
        if (k > start) {
            out.append(reinterpret_cast<const char*>(p + start), k - start);
            units += k - start;
            if (k >= to) break;
        }
        // A character never runs past the end of a run: runs end before an ASCII unit.
        uint32_t value;
        uint32_t n = Lang::Utf8::decode(p + k, to - k, value);
        if (n == 1)
            out.append(replacement, 3);
        else
            out.append(reinterpret_cast<const char*>(p + k), n);
        units += value >= 0x10000 ? 2 : 1;
        k += n;
    }
    return units;
}

Ref<String> JsonParser::runString(uint32_t from, uint32_t to, bool ascii) {
    if (ascii) {
        unit_ += static_cast<int32_t>(to - from);
        return String::fromUtf8(reinterpret_cast<const char*>(bytes_ + from), to - from);
    }
    buffer_.clear();
    unit_ += static_cast<int32_t>(appendRun(buffer_, from, to));
    return String::fromUtf8(buffer_);
}

Ref<String> JsonParser::cachedKey(uint32_t from, uint32_t to) {
    const char* text = reinterpret_cast<const char*>(bytes_ + from);
    uint32_t n = to - from;
    uint32_t h = 2166136261u;
    for (uint32_t k = 0; k < n; k++) h = (h ^ static_cast<uint8_t>(text[k])) * 16777619u;
    Ref<String>& slot = keyCache_[(h ^ (h >> 8)) & 255];
    unit_ += static_cast<int32_t>(n);
    if (slot && static_cast<uint32_t>(slot->byteLength()) == n && std::memcmp(slot->bytes(), text, n) == 0)
        return slot;
    slot = String::fromUtf8(text, n);
    return slot;
}

Ref<JsonValue> JsonParser::value(int32_t depth) {
    whitespace();
    switch (peekByte()) {
        case '{':
            return JsonValue::fromObject(object(depth + 1));
        case '[':
            return JsonValue::fromArray(array(depth + 1));
        case '"':
            return JsonValue::fromString(string(false));
        default:
            return bareToken();
    }
}

Ref<JsonValue> JsonParser::bareToken() {
    bool prefixed = false;
    if (lowHalf_) {
        // A token that starts on the second half of a pair: that lone unit reads as U+FFFD.
        buffer_.assign(replacement, 3);
        at_ += 4;
        unit_++;
        lowHalf_ = false;
        prefixed = true;
    }
    uint32_t from = at_;
    uint32_t end = at_;
    uint8_t high = 0;
    while (end < length_ && !bareValueEnd.stop[bytes_[end]]) high |= bytes_[end++];
    at_ = end;
    uint32_t n = end - from;
    if (!prefixed && high < 0x80) {
        const char* t = reinterpret_cast<const char*>(bytes_ + from);
        unit_ += static_cast<int32_t>(n);
        if (n == 4 && std::memcmp(t, "true", 4) == 0) return JsonValue::fromBool(true);
        if (n == 5 && std::memcmp(t, "false", 5) == 0) return JsonValue::fromBool(false);
        if (n == 4 && std::memcmp(t, "null", 4) == 0) return JsonValue::fromNull();
        return JsonValue::fromNumber(String::fromUtf8(t, n));
    }
    if (!prefixed) buffer_.clear();
    unit_ += static_cast<int32_t>(appendRun(buffer_, from, end));
    return JsonValue::fromNumber(String::fromUtf8(buffer_));
}

Ref<JsonObject> JsonParser::object(int32_t depth) {
    VX_FRAME();
    if (depth > maxDepth) tooDeep();
    Ref<JsonObject> result = make<JsonObject>();
    JsonObject::Map& map = *result->map;
    advanceUnit();
    whitespace();
    if (peekByte() == '}') {
        advanceAscii();
        return result;
    }
    for (;;) {
        Ref<String> key = string(true);
        whitespace();
        if (peekByte() != ':') VX_FAIL("Expected ':' after key");
        advanceAscii();
        whitespace();
        Ref<JsonValue> member = value(depth);
        map.set(key, std::move(member));
        whitespace();
        int next = peekByte();
        if (next == '}') {
            advanceAscii();
            return result;
        }
        if (next != ',') VX_FAIL("Expected ',' or '}' in object");
        advanceAscii();
        whitespace();
    }
}

Ref<JsonArray> JsonParser::array(int32_t depth) {
    VX_FRAME();
    if (depth > maxDepth) tooDeep();
    Ref<JsonArray> result = make<JsonArray>();
    JsonArray::Elements& list = *result->list;
    advanceUnit();
    whitespace();
    if (peekByte() == ']') {
        advanceAscii();
        return result;
    }
    for (;;) {
        list.add(value(depth));
        whitespace();
        int next = peekByte();
        if (next == ']') {
            advanceAscii();
            return result;
        }
        if (next != ',') VX_FAIL("Expected ',' or ']' in array");
        advanceAscii();
        whitespace();
    }
}

// The string, escape and hex readers run once per string and carry no frame of their own;
// their failures are raised here and pass on through the containers' frames.
Ref<String> JsonParser::string(bool key) {
    if (peekByte() != '"') VX_FAIL("Invalid string constant");
    advanceAscii();
    bool built = false;
    for (;;) {
        // The run up to the next quotation mark or backslash, eight bytes at a time.
        uint32_t from = at_;
        uint32_t end = at_;
        uint64_t high = 0;
        while (end + 8 <= length_) {
            uint64_t word;
            std::memcpy(&word, bytes_ + end, 8);
            if (hasByte(word, 0x2222222222222222ULL) | hasByte(word, 0x5C5C5C5C5C5C5C5CULL)) break;
            high |= word;
            end += 8;
        }
        while (end < length_ && bytes_[end] != '"' && bytes_[end] != '\\') high |= bytes_[end++];
        bool ascii = (high & 0x8080808080808080ULL) == 0;
        at_ = end;
        if (end >= length_) {
            unit_ += static_cast<int32_t>(ascii ? end - from : appendRun(buffer_, from, end));
            VX_FAIL("Unterminated string - reached end of input");
        }
        if (!built && bytes_[end] == '"') {
            Ref<String> result = key && ascii && end - from <= 32 ? cachedKey(from, end) : runString(from, end, ascii);
            advanceAscii();
            return result;
        }
        if (!built) {
            buffer_.clear();
            built = true;
        }
        if (ascii) {
            buffer_.append(reinterpret_cast<const char*>(bytes_ + from), end - from);
            unit_ += static_cast<int32_t>(end - from);
        } else {
            unit_ += static_cast<int32_t>(appendRun(buffer_, from, end));
        }
        if (bytes_[end] == '"') {
            advanceAscii();
            return String::fromUtf8(buffer_);
        }
        advanceAscii();
        escape();
    }
}

// One escape after its backslash, appended to buffer_.
void JsonParser::escape() {
    if (at_ >= length_ || bytes_[at_] == 0) VX_FAIL("Unterminated escape sequence");
    uint8_t letter = bytes_[at_];
    switch (letter) {
        case 'b': buffer_.push_back('\b'); break;
        case 'f': buffer_.push_back('\f'); break;
        case 'n': buffer_.push_back('\n'); break;
        case 'r': buffer_.push_back('\r'); break;
        case 't': buffer_.push_back('\t'); break;
        case 'u': {
            advanceAscii();
            int32_t code = hex4();
            if (code >= 0xDC00 && code <= 0xDFFF) {
                code = 0xFFFD;
            } else if (code >= 0xD800 && code <= 0xDBFF) {
                if (at_ + 1 < length_ && bytes_[at_] == '\\' && bytes_[at_ + 1] == 'u') {
                    at_ += 2;
                    unit_ += 2;
                    int32_t low = hex4();
                    code = low >= 0xDC00 && low <= 0xDFFF ? 0x10000 + (code - 0xD800) * 1024 + (low - 0xDC00) : 0xFFFD;
                } else {
                    code = 0xFFFD;
                }
            }
            appendCodePoint(buffer_, static_cast<uint32_t>(code));
            return;
        }
        default:
            if (letter < 0x80) {
                // The quotation mark, backslash and solidus, and every letter outside the table.
                buffer_.push_back(static_cast<char>(letter));
                break;
            }
            if (bytePath_) {
                uint32_t units = appendRun(buffer_, at_, at_ + 1);
                at_++;
                unit_ += static_cast<int32_t>(units);
                return;
            }
            {
                uint32_t value;
                uint32_t n = Lang::Utf8::decode(bytes_ + at_, length_ - at_, value);
                if (value >= 0x10000) {
                    // The escape takes the first unit of the pair alone and the run after it
                    // starts on the second: each half stands unpaired, so each is U+FFFD.
                    buffer_.append(replacement, 3);
                    buffer_.append(replacement, 3);
                    unit_ += 2;
                } else {
                    appendRun(buffer_, at_, at_ + n);
                    unit_++;
                }
                at_ += n;
                return;
            }
    }
    advanceAscii();
}

int32_t JsonParser::hex4() {
    int32_t result = 0;
    for (int k = 0; k < 4; k++) {
        if (at_ >= length_) VX_FAIL("Truncated \\uXXXX escape");
        int digit = hexValue(bytes_[at_]);
        if (digit < 0) VX_FAIL("Invalid hex digit in \\uXXXX escape");
        advanceAscii();
        result = result * 16 + digit;
    }
    return result;
}

Ref<JsonValue> JsonParser::parse() {
    VX_FRAME();
    Session session(*this);
    return value(0);
}

Ref<JsonValue> JsonParser::parseValue() {
    VX_FRAME();
    Session session(*this);
    return value(0);
}

Ref<JsonObject> JsonParser::parseObject() {
    VX_FRAME();
    Session session(*this);
    whitespace();
    if (peekByte() != '{') VX_FAIL("Expected '{' to start JSON object");
    return object(1);
}

Ref<JsonArray> JsonParser::parseArray() {
    VX_FRAME();
    Session session(*this);
    whitespace();
    if (peekByte() != '[') VX_FAIL("Expected '[' to start JSON array");
    return array(1);
}

Ref<JsonObject> JsonParser::parseJsonObject() {
    VX_FRAME();
    Session session(*this);
    return object(1);
}

Ref<JsonArray> JsonParser::parseJsonArray() {
    VX_FRAME();
    Session session(*this);
    return array(1);
}

Ref<String> JsonParser::parseString() {
    VX_FRAME();
    Session session(*this);
    return string(false);
}

int32_t JsonParser::readHex4() {
    VX_FRAME();
    Session session(*this);
    return hex4();
}

void JsonParser::appendUtf8(Lang::StringBuilder& builder, int32_t codePoint) {
    builder.addCodePoint(static_cast<uint32_t>(codePoint));
}

void JsonParser::skipWhitespace() {
    VX_FRAME();
    Session session(*this);
    whitespace();
}

}  // namespace Vx::Json
