/*
 * Parses JSON by recursive descent over the bytes of a scanner's text and builds values, objects
 * and arrays, most of them placed in slabs. A Session opens each reading operation: it loads the
 * cursor from the scanner and stores the position back at the end. The cursor is double: at_
 * counts bytes and unit_ counts UTF-16 units, and both must move together, with lowHalf_ marking a
 * stop between the halves of a surrogate pair. The value method looks at one byte and hands over
 * to object, array, stringText or bareToken; the containers call it again for their members. Texts
 * that cannot be used straight from the source are rebuilt in the shared buffer_.
 */
#include "foundation/json/JsonParser.h"

#include <cstring>

#include "foundation/lang/Exception.h"

namespace Vx::Json {

using Lang::Any;
using Lang::String;
using Util::Parsers::Text::TextParser;

namespace {

// isBareValueEnd of the scanner, as a table over the bytes (every stop unit is ASCII).
struct StopTable {
    // Has 256 entries so that any byte can be an index. Those from 128 up stay false, so a
    // non-ASCII byte never ends a bare token.
    bool stop[256] = {};
    StopTable() {
        for (int b = 0; b < 128; b++) stop[b] = TextParser::isBareValueEnd(static_cast<uint16_t>(b));
    }
};
const StopTable bareValueEnd;

// Negates the scanner's own test, so that parser and scanner agree on what white space is.
inline bool isWhitespace(uint8_t b) noexcept { return !TextParser::isNotJsonWhitespace(b); }

// Non-zero when some byte of word equals the byte repeated in pattern. A match becomes 0 by the
// exclusive or, and 0 minus 1 sets its top bit, while ~x drops bytes whose top bit was already
// set. A borrow can also flag a byte above a real match, so the result tells whether there is a
// match, not where.
inline uint64_t hasByte(uint64_t word, uint64_t pattern) noexcept {
    uint64_t x = word ^ pattern;
    return (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
}

// The letter 'c' gives 12. The -1 for other bytes is what hex4 tests for.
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

// U+FFFD in UTF-8. It is appended with an explicit length of 3, which leaves out the terminating
// zero.
const char replacement[] = "\xEF\xBF\xBD";

// The member map and the element list of a placed container, placed next to it.
class PlacedMap final : public JsonObject::Map {
public:
    explicit PlacedMap(uint32_t offset) noexcept : offset_(offset) {}
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    // With a destroying delete the language does not run the destructor first, so the object is
    // still alive here and its offset can be read.
    static void operator delete(PlacedMap* p, std::destroying_delete_t) noexcept {
        JsonSlab::destroy(p, p->offset_);
    }

private:
    const uint32_t offset_;
};

class PlacedList final : public JsonArray::Elements {
public:
    // Not noexcept, unlike the constructor of PlacedMap; newArray has to handle a failure here.
    explicit PlacedList(uint32_t offset) : offset_(offset) {}
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    static void operator delete(PlacedList* p, std::destroying_delete_t) noexcept {
        JsonSlab::destroy(p, p->offset_);
    }

private:
    const uint32_t offset_;
};

// Objects larger than this are never placed, so that a slab wastes little at its end.
constexpr size_t largestPlaced = JsonSlab::maxSize / 8;
// Values and containers always are.
static_assert(JsonSlab::round(sizeof(PlacedMap)) + JsonSlab::round(sizeof(JsonObject)) <= largestPlaced);
// newObject and newArray rely on these checks: place can never turn a container away for being
// over the limit.
static_assert(JsonSlab::round(sizeof(PlacedList)) + JsonSlab::round(sizeof(JsonArray)) <= largestPlaced);

// The limit bounds the recursion through value, object and array. Without it, text nested deeply
// enough would exhaust the stack.
[[noreturn]] void tooDeep() {
    VX_FAIL(String::fromUtf8("JSON nesting deeper than " + std::to_string(JsonParser::maxDepth) + " levels"));
}

}  // namespace

// Loads the cursor from the scanner when an operation starts and gives the position back
// when it ends, by return or by exception.
class JsonParser::Session {
public:
    // If load raises, the destructor does not run and the scanner keeps the position it had.
    explicit Session(JsonParser& parser) : parser_(parser) { parser.load(); }
    // Also runs while an exception unwinds, so after a failed parse the scanner stands where
    // reading stopped. store is noexcept for that reason.
    ~Session() { parser_.store(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    JsonParser& parser_;
};

// The parameter has the member's name and has been moved from by the time the body runs, hence the
// test on this->scanner.
JsonParser::JsonParser(Ref<TextParser> scanner) : scanner(std::move(scanner)) {
    VX_FRAME();
    if (!this->scanner) VX_FAIL("Null reference: scanner");
}

// A slab is closed when the parser will place nothing more in it: here, or in place when a fresh
// one takes over.
JsonParser::~JsonParser() {
    if (slab_) slab_->close();
}

// Takes room for a number of objects from the current slab, opening a new one when it is full.
// Null with offset 0 means that the caller must allocate by other means. The objects are counted
// because each later gives back its own place.
void* JsonParser::place(size_t bytes, int64_t objects, uint32_t& offset) {
    offset = 0;
    if (bytes > largestPlaced) return nullptr;
    void* memory = slab_ ? slab_->take(bytes, objects) : nullptr;
    if (!memory) {
        // The first slab is sized to the text, so that a small document gets a small slab;
        // the later ones double up to the largest.
        size_t size = nextSlabSize_;
        if (size == 0) {
            // Sixteen bytes of slab for each byte of text still to read: 100 bytes ask for 1600,
            // while 10 ask for 160 and get the minimum of 1024. The inner test keeps the unsigned
            // subtraction from wrapping.
            size_t estimate = 16 * static_cast<size_t>(length_ - (at_ < length_ ? at_ : length_));
            size = estimate < 1024 ? 1024 : estimate > JsonSlab::maxSize ? JsonSlab::maxSize : JsonSlab::round(estimate);
        }
        // Opened before the old slab is closed, so that slab_ still names an open slab if this
        // raises.
        JsonSlab* fresh = JsonSlab::open(size);
        if (slab_) slab_->close();
        slab_ = fresh;
        nextSlabSize_ = size * 2 > JsonSlab::maxSize ? JsonSlab::maxSize : size * 2;
        memory = slab_->take(bytes, objects);
        // The fresh slab stays current for later pieces even when this one does not fit.
        if (!memory) return nullptr;
    }
    offset = slab_->offsetOf(memory);
    return memory;
}

// A string too large for a slab becomes an ordinary one.
Ref<String> JsonParser::newString(const char* bytes, uint32_t n) {
    uint32_t offset;
    void* memory = place(JsonSlab::round(String::placedSize(n)), 1, offset);
    if (!memory) return String::fromUtf8(bytes, n);
    // slab_ must be read after the call to place, which may have replaced it.
    return String::place(slab_->block(), memory, bytes, n);
}

Ref<JsonValue> JsonParser::newValue(Lang::Any payload, int32_t type) {
    uint32_t offset;
    void* memory = place(JsonSlab::round(sizeof(JsonValue)), 1, offset);
    return Ref<JsonValue>(::new (memory) JsonValue(std::move(payload), type, offset));
}

// A string or number value and its text: one piece of a slab, the text right after the value
// that the writer reads first.
Ref<JsonValue> JsonParser::newTextValue(std::string_view text, int32_t type) {
    // Asks for both objects at once. The value lies at the start of the piece and its string
    // valueSize bytes further on, so the value's offset is that of the whole piece.
    constexpr size_t valueSize = JsonSlab::round(sizeof(JsonValue));
    const uint32_t n = static_cast<uint32_t>(text.size());
    uint32_t offset;
    char* memory = static_cast<char*>(place(valueSize + JsonSlab::round(String::placedSize(n)), 2, offset));
    // A text that finds no room is allocated on its own; its value still goes through newValue.
    if (!memory) return newValue(Any(Ref<Lang::Object>(String::fromUtf8(text.data(), n))), type);
    Ref<String> payload = String::place(slab_->block(), memory + valueSize, text.data(), n);
    return Ref<JsonValue>(::new (memory) JsonValue(Any(Ref<Lang::Object>(std::move(payload))), type, offset));
}

// A container and its map or list: one piece of a slab for the two objects.
Ref<JsonObject> JsonParser::newObject() {
    constexpr size_t mapSize = JsonSlab::round(sizeof(PlacedMap));
    uint32_t offset;
    char* memory = static_cast<char*>(place(mapSize + JsonSlab::round(sizeof(JsonObject)), 2, offset));
    Ref<JsonObject::Map> map(::new (memory) PlacedMap(offset));
    // The object's offset is the map's plus mapSize. Each keeps its own because a copy of the
    // object shares the map, which can then outlive the object placed beside it.
    return Ref<JsonObject>(::new (memory + mapSize) JsonObject(std::move(map), offset + static_cast<uint32_t>(mapSize)));
}

Ref<JsonArray> JsonParser::newArray() {
    constexpr size_t listSize = JsonSlab::round(sizeof(PlacedList));
    uint32_t offset;
    char* memory = static_cast<char*>(place(listSize + JsonSlab::round(sizeof(JsonArray)), 2, offset));
    PlacedList* list;
    // place has already counted two objects, so a failure to build the list must give back the
    // place of the array as well.
    try {
        list = ::new (memory) PlacedList(offset);
    } catch (...) {
        // Neither object came to be: both places go back.
        JsonSlab::release(memory, offset);
        JsonSlab::release(memory + listSize, offset + static_cast<uint32_t>(listSize));
        throw;
    }
    Ref<JsonArray::Elements> elements(list);
    return Ref<JsonArray>(::new (memory + listSize) JsonArray(std::move(elements), offset + static_cast<uint32_t>(listSize)));
}

// Turns the scanner's unit position into a byte index, which the early return spares when
// operations follow one another. That test compares only the position, so it relies on the scanner
// keeping the same text.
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
        // Fails for the second half of a pair. In the text a, U+1F600, b the units are 0, 1 and 2,
        // 3 and the bytes start at 0, 1 and 5: position 2 has no byte of its own, so position 1
        // gives byte 1 and lowHalf_ is set.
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
    // The scanner must be at the parser's position first, so that the error it raises is about
    // that position.
    store();
    scanner->peekChar();
    // peekChar at the end of the text always raises.
    VX_FAIL("Unexpected end of JSON text");
}

// Moves by one UTF-16 unit, whatever the character. A four-byte character takes two calls: the
// first only sets lowHalf_ and leaves at_ on its first byte, the second adds 4. At the end of the
// text only unit_ moves.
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
    // Between the halves of a pair at_ still points at the start of the character, which is not
    // white space.
    if (lowHalf_) return;
    uint32_t start = at_;
    while (at_ < length_ && isWhitespace(bytes_[at_])) at_++;
    unit_ += static_cast<int32_t>(at_ - start);
}

// Appends the source bytes from from up to to as UTF-8 and returns how many units they count,
// which the callers add to unit_. It does not move the cursor itself.
uint32_t JsonParser::appendRun(std::string& out, uint32_t from, uint32_t to) const {
    const uint8_t* p = bytes_;
    if (bytePath_) {
        // Every byte is one unit of its own value; those from 0x80 become two-byte characters.
        for (uint32_t k = from; k < to; k++) {
            uint8_t b = p[k];
            if (b < 0x80) {
                out.push_back(static_cast<char>(b));
            } else {
                // Byte 0xE9 becomes 0xC3 0xA9.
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
        // ASCII was taken by the loop above, so a length of 1 here cannot be a whole character:
        // the byte is malformed and U+FFFD replaces it.
        if (n == 1)
            out.append(replacement, 3);
        else
            out.append(reinterpret_cast<const char*>(p + k), n);
        units += value >= 0x10000 ? 2 : 1;
        k += n;
    }
    return units;
}

// Lets repeated member names share one string. An FNV-1a hash, folded to 8 bits, picks one of 256
// slots; length and bytes are then compared, since different keys can meet in a slot. On a
// mismatch the new key takes the slot over.
Ref<String> JsonParser::cachedKey(std::string_view key) {
    const char* text = key.data();
    uint32_t n = static_cast<uint32_t>(key.size());
    uint32_t h = 2166136261u;
    for (uint32_t k = 0; k < n; k++) h = (h ^ static_cast<uint8_t>(text[k])) * 16777619u;
    Ref<String>& slot = keyCache_[(h ^ (h >> 8)) & 255];
    if (slot && static_cast<uint32_t>(slot->byteLength()) == n && std::memcmp(slot->bytes(), text, n) == 0)
        return slot;
    slot = newString(text, n);
    return slot;
}

// depth is that of the container around the value, 0 at the top. For [[1]] the calls run value(0),
// array(1), value(1), array(2), value(2).
Ref<JsonValue> JsonParser::value(int32_t depth) {
    whitespace();
    switch (peekByte()) {
        case '{':
            // The argument is evaluated first, so the container is complete before the value that
            // wraps it is placed.
            return newValue(Any(Ref<Lang::Object>(object(depth + 1))), JsonValueType::OBJECT);
        case '[':
            return newValue(Any(Ref<Lang::Object>(array(depth + 1))), JsonValueType::ARRAY);
        case '"': {
            bool source;
            // The view may point into buffer_, so it has to become a value before anything else is
            // read.
            std::string_view text = stringText(source);
            return newTextValue(text, JsonValueType::STRING);
        }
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
    // Collects the bits of all the bytes: below 0x80 at the end means pure ASCII, where bytes and
    // units are equal in number and the source can be used as it stands.
    uint8_t high = 0;
    while (end < length_ && !bareValueEnd.stop[bytes_[end]]) high |= bytes_[end++];
    at_ = end;
    uint32_t n = end - from;
    if (!prefixed && high < 0x80) {
        const char* t = reinterpret_cast<const char*>(bytes_ + from);
        unit_ += static_cast<int32_t>(n);
        if (n == 4 && std::memcmp(t, "true", 4) == 0) return newValue(Any::ofBool(true), JsonValueType::BOOL);
        if (n == 5 && std::memcmp(t, "false", 5) == 0) return newValue(Any::ofBool(false), JsonValueType::BOOL);
        if (n == 4 && std::memcmp(t, "null", 4) == 0) return newValue(Any(), JsonValueType::NULL_);
        // Whatever is none of the three literals keeps its text as written, so 1.50 stays 1.50.
        return newTextValue(std::string_view(t, n), JsonValueType::NUMBER);
    }
    // With a prefix the buffer already holds U+FFFD and must not be cleared.
    if (!prefixed) buffer_.clear();
    unit_ += static_cast<int32_t>(appendRun(buffer_, from, end));
    return newTextValue(buffer_, JsonValueType::NUMBER);
}

Ref<JsonObject> JsonParser::object(int32_t depth) {
    VX_FRAME();
    if (depth > maxDepth) tooDeep();
    Ref<JsonObject> result = newObject();
    JsonObject::Map& map = *result->map;
    // Steps over the opening character without looking at it, as parseJsonObject does not check it
    // either. It could be any character, so the step is advanceUnit and not advanceAscii.
    advanceUnit();
    whitespace();
    if (peekByte() == '}') {
        advanceAscii();
        return result;
    }
    for (;;) {
        // Raises unless a quotation mark comes next. With acceptTrailingCommas off, this is where
        // {"a":1,} fails.
        Ref<String> key = string(true);
        whitespace();
        if (peekByte() != ':') VX_FAIL("Expected ':' after key");
        advanceAscii();
        whitespace();
        Ref<JsonValue> member = value(depth);
        // A repeated key is not refused here; it goes to the same set call as the first.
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
        // Tested only after a comma that follows a member, so {,} is not accepted. The count lets
        // a caller see that the text used this leniency.
        if (acceptTrailingCommas && peekByte() == '}') {
            trailingCommas++;
            advanceAscii();
            return result;
        }
    }
}

Ref<JsonArray> JsonParser::array(int32_t depth) {
    VX_FRAME();
    if (depth > maxDepth) tooDeep();
    Ref<JsonArray> result = newArray();
    JsonArray::Elements& list = *result->list;
    advanceUnit();
    whitespace();
    if (peekByte() == ']') {
        advanceAscii();
        return result;
    }
    for (;;) {
        // depth goes on unchanged, because value adds the one when it enters a container.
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
        if (acceptTrailingCommas && peekByte() == ']') {
            trailingCommas++;
            advanceAscii();
            return result;
        }
    }
}

// The string, escape and hex readers run once per string and carry no frame of their own;
// their failures are raised here and pass on through the containers' frames.
std::string_view JsonParser::stringText(bool& source) {
    // No white space is skipped here; the cursor has to be on the quotation mark already.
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
            // The word with the match is left to the byte loop below, which finds the exact place.
            if (hasByte(word, 0x2222222222222222ULL) | hasByte(word, 0x5C5C5C5C5C5C5C5CULL)) break;
            high |= word;
            end += 8;
        }
        while (end < length_ && bytes_[end] != '"' && bytes_[end] != '\\') high |= bytes_[end++];
        bool ascii = (high & 0x8080808080808080ULL) == 0;
        at_ = end;
        if (end >= length_) {
            // The units are counted before the failure is raised, so that the scanner ends up at
            // the end of the text. appendRun serves only for its count here.
            unit_ += static_cast<int32_t>(ascii ? end - from : appendRun(buffer_, from, end));
            VX_FAIL("Unterminated string - reached end of input");
        }
        if (!built && bytes_[end] == '"') {
            // No escape: plain ASCII is the source's own bytes, anything else is rebuilt.
            source = ascii;
            std::string_view text;
            if (ascii) {
                unit_ += static_cast<int32_t>(end - from);
                text = std::string_view(reinterpret_cast<const char*>(bytes_ + from), end - from);
            } else {
                buffer_.clear();
                unit_ += static_cast<int32_t>(appendRun(buffer_, from, end));
                // Valid only until buffer_ is written again.
                text = buffer_;
            }
            advanceAscii();
            return text;
        }
        // Cleared at the first escape only, as later runs add to what is there. For "ab\ncd" the
        // buffer receives ab, the line feed, then cd, and the closing mark returns these five
        // bytes with source false.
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
            source = false;
            return buffer_;
        }
        advanceAscii();
        escape();
    }
}

Ref<String> JsonParser::string(bool key) {
    bool source;
    std::string_view text = stringText(source);
    // Only a short key that is plain source text goes through the cache, which keeps the hashing
    // brief. Other strings are built anew.
    if (key && source && text.size() <= 32) return cachedKey(text);
    return newString(text.data(), static_cast<uint32_t>(text.size()));
}

// One escape after its backslash, appended to buffer_.
void JsonParser::escape() {
    // A zero byte after the backslash counts as the end of the text.
    if (at_ >= length_ || bytes_[at_] == 0) VX_FAIL("Unterminated escape sequence");
    uint8_t letter = bytes_[at_];
    switch (letter) {
        case 'b': buffer_.push_back('\b'); break;
        case 'f': buffer_.push_back('\f'); break;
        case 'n': buffer_.push_back('\n'); break;
        case 'r': buffer_.push_back('\r'); break;
        case 't': buffer_.push_back('\t'); break;
        case 'u': {
            // Passes the letter u, since hex4 starts at the first digit.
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
    // Reached by the one-letter escapes only; the other branches have moved the cursor themselves.
    advanceAscii();
}

// Four digits give 0 to 65535: 00e9 runs through 0, 0, 14 and 233. The cursor moves after the
// test, so a wrong digit leaves it on that character.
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

// Reads one value and stops right behind it. What follows is not looked at, and the scanner can
// read on from there.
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
    // The outermost container has depth 1, the same as when value(0) meets it.
    return object(1);
}

Ref<JsonArray> JsonParser::parseArray() {
    VX_FRAME();
    Session session(*this);
    whitespace();
    if (peekByte() != '[') VX_FAIL("Expected '[' to start JSON array");
    return array(1);
}

// Unlike parseObject, this skips no white space and does not check for a brace: the caller must
// have put the scanner on the opening one.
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

// The scanner must be on the opening quotation mark. Passing false keeps the string out of the key
// cache.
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

// Touches neither cursor nor scanner and so needs no Session.
void JsonParser::appendUtf8(Lang::StringBuilder& builder, int32_t codePoint) {
    builder.addCodePoint(static_cast<uint32_t>(codePoint));
}

void JsonParser::skipWhitespace() {
    VX_FRAME();
    Session session(*this);
    whitespace();
}

}  // namespace Vx::Json
