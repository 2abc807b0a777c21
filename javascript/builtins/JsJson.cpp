#include "javascript/builtins/JsJson.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/StringBuilder.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsObject.h"

namespace Vx::Js {

using Lang::String;

namespace {

[[noreturn]] void failAt(const char* message, uint32_t position) {
    VX_FAIL(String::fromUtf8(std::string(message) + std::to_string(position)));
}

bool isHighSurrogate(uint32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendCodePoint(std::string& out, uint32_t codePoint) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(Lang::Utf8::encode(codePoint, bytes)));
}

// The reader works on the text's UTF-8 bytes; positions in messages are turned into UTF-16
// units, the unit every position of the engine counts. It is a root of the heap while it
// reads: the elements of the arrays being read wait on its own stack until their array is
// made at the closing bracket, so that each array's element list is allocated once.
class Reader final : public JsRootSource {
public:
    Reader(JsHeap& heap, const Ref<String>& text)
        : heap_(heap),
          text_(text),
          p_(reinterpret_cast<const unsigned char*>(text->bytes())),
          n_(static_cast<uint32_t>(text->byteLength())) {
        heap_.addRootSource(this);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() override { heap_.removeRootSource(this); }

    void traceRoots(JsTracer& tracer) override {
        for (const JsValue& value : elements_) tracer.mark(value);
    }

    JsValue parseText() {
        skipWs();
        JsValue value = parseValue();
        skipWs();
        if (pos_ < n_) failAt("SyntaxError: trailing data in JSON input at position ", unit(pos_));
        return value;
    }

private:
    uint32_t unit(uint32_t byte) const { return text_->byteToUnit(byte); }
    unsigned char peek() const noexcept { return pos_ < n_ ? p_[pos_] : 0; }

    static bool isWs(unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipWs() noexcept {
        while (pos_ < n_ && isWs(p_[pos_])) pos_++;
    }

    // The one UTF-16 unit at the cursor as a string (U+0000 at the end), for messages.
    Ref<String> unitAtCursor() const {
        uint16_t u = 0;
        if (pos_ < n_) u = p_[pos_] < 0x80 ? p_[pos_] : text_->characterAt(unit(pos_));
        Lang::StringBuilder one;
        one.addChar(u);
        return one.toString();
    }

    JsValue parseValue() {
        heap_.runDeadline().check();
        skipWs();
        switch (peek()) {
            case '"': return JsValue::fromString(parseShared(maxSharedValueBytes, values_));
            case '[': return parseArray();
            case '{': return parseObject();
            case 't':
            case 'f': return parseBool();
            case 'n': return parseNull();
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parseNumber();
                VX_FAIL(String::concat({VX_STR("SyntaxError: Unexpected token '").get(), unitAtCursor().get(),
                                        String::fromUtf8("' at position " + std::to_string(unit(pos_))).get()}));
        }
    }

    void enter() {
        if (++depth_ > JsJson::maxDepth) {
            std::string message = "SyntaxError: JSON nested more than " + std::to_string(JsJson::maxDepth);
            failAt((message + " levels deep at position ").c_str(), unit(pos_));
        }
        pos_++;
    }

    JsValue parseObject() {
        enter();
        JsObject* object = heap_.make<JsObject>(heap_.shapes());
        JsValue result = JsValue::fromObject(object);
        skipWs();
        if (peek() == '}') {
            pos_++;
            depth_--;
            return result;
        }
        for (;;) {
            skipWs();
            if (peek() != '"') failAt("SyntaxError: expected string key at position ", unit(pos_));
            Ref<String> key = parseShared(UINT32_MAX, keys_);
            skipWs();
            if (peek() != ':') failAt("SyntaxError: expected ':' at position ", unit(pos_));
            pos_++;
            object->set(key, parseValue());
            skipWs();
            if (peek() == '}') {
                pos_++;
                depth_--;
                return result;
            }
            if (peek() != ',') failAt("SyntaxError: expected ',' or '}' at position ", unit(pos_));
            pos_++;
        }
    }

    JsValue parseArray() {
        enter();
        skipWs();
        if (peek() == ']') {
            pos_++;
            depth_--;
            return JsValue::fromArray(heap_.make<JsArray>());
        }
        size_t base = elements_.size();
        for (;;) {
            elements_.push_back(parseValue());
            skipWs();
            if (peek() == ']') {
                pos_++;
                depth_--;
                break;
            }
            if (peek() != ',') failAt("SyntaxError: expected ',' or ']' at position ", unit(pos_));
            pos_++;
        }
        JsArray* array = heap_.make<JsArray>();
        array->elements.assign(std::make_move_iterator(elements_.begin() + static_cast<ptrdiff_t>(base)),
                               std::make_move_iterator(elements_.end()));
        elements_.resize(base);
        return JsValue::fromArray(array);
    }

    // The four hexadecimal digits of a \u escape whose backslash is at `at`, or -1.
    int32_t hexEscape(uint32_t at) const noexcept {
        if (at + 6 > n_ || p_[at] != '\\' || p_[at + 1] != 'u') return -1;
        int32_t value = 0;
        for (uint32_t i = at + 2; i < at + 6; i++) {
            unsigned char c = p_[i];
            int32_t digit = c >= '0' && c <= '9'   ? c - '0'
                            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                   : -1;
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    // Documents repeat their keys and many short values. A small cache of recent strings, keyed
    // by their raw text between the quotes (escapes and all), lets every place that holds the
    // same raw text share one string: the same raw text always reads as the same string, and
    // strings never change, so sharing is invisible. Keys and values have a cache each, so that
    // many distinct values do not push the few keys out.
    struct Recent {
        const unsigned char* raw = nullptr;
        uint32_t length = 0;
        uint32_t hash = 0;
        Ref<String> text;
    };
    struct RecentCache {
        std::vector<Recent> slots;
        uint32_t mask = 0;
    };

    static uint64_t mixWord(uint64_t h, uint64_t word) noexcept {
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 32);
    }
    static uint32_t finishHash(uint64_t h, uint32_t n) noexcept {
        h ^= n;
        h *= 0xC4CEB9FE1A85EC53ull;
        return static_cast<uint32_t>(h ^ (h >> 29));
    }
    // The hash of n raw bytes: their 8-byte words in turn, the last one filled up with zeros.
    static uint32_t rawHash(const unsigned char* p, uint32_t n) noexcept {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        uint32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            h = mixWord(h, word);
        }
        if (i < n) {
            uint64_t word = 0;
            std::memcpy(&word, p + i, n - i);
            h = mixWord(h, word);
        }
        return finishHash(h, n);
    }

    // The plain bytes from `start` on, eight at a time: their count, with their rawHash.
    uint32_t scanPlain(uint32_t start, uint32_t& hash) const noexcept {
        constexpr uint64_t ones = 0x0101010101010101ull;
        constexpr uint64_t highs = 0x8080808080808080ull;
        auto zeroByte = [](uint64_t x) { return (x - ones) & ~x & highs; };
        uint64_t h = 0x9E3779B97F4A7C15ull;
        uint32_t i = start;
        if constexpr (std::endian::native == std::endian::little) {
            while (i + 8 <= n_) {
                uint64_t word;
                std::memcpy(&word, p_ + i, 8);
                // The lowest marked byte is the first quote, backslash, NUL or non-ASCII byte
                // (the marks above it may be false, which does not matter).
                uint64_t special = zeroByte(word ^ (ones * '"')) | zeroByte(word ^ (ones * '\\')) | zeroByte(word) | (word & highs);
                if (special == 0) {
                    h = mixWord(h, word);
                    i += 8;
                    continue;
                }
                uint32_t plain = static_cast<uint32_t>(std::countr_zero(special)) / 8;
                if (plain > 0) h = mixWord(h, word & ((uint64_t{1} << (8 * plain)) - 1));
                uint32_t length = i + plain - start;
                hash = finishHash(h, length);
                return length;
            }
        }
        uint32_t end = i;
        while (end < n_ && isPlain(p_[end])) end++;
        uint32_t length = end - start;
        // The words taken so far, then the rest as rawHash takes it.
        uint32_t rest = end - i;
        for (uint32_t k = 0; k + 8 <= rest; k += 8) {
            uint64_t word;
            std::memcpy(&word, p_ + i + k, 8);
            h = mixWord(h, word);
        }
        if (rest % 8 != 0) {
            uint64_t word = 0;
            std::memcpy(&word, p_ + i + rest / 8 * 8, rest % 8);
            h = mixWord(h, word);
        }
        hash = finishHash(h, length);
        return length;
    }

    Recent& slotFor(RecentCache& cache, uint32_t hash) {
        if (cache.slots.empty()) {
            // Sized by the text, so that a small text pays for a small cache only.
            uint32_t size = 16;
            while (size < maxRecent && size * 64 < n_) size *= 2;
            cache.slots.resize(size);
            cache.mask = size - 1;
        }
        return cache.slots[hash & cache.mask];
    }

    // Bytes that a string's text holds as they are: printable ASCII other than the quote and
    // the backslash (control characters are taken unchanged too, NUL aside, whose string rule
    // is the slow path's).
    static bool isPlain(unsigned char c) noexcept { return c != '"' && c != '\\' && c != 0 && c < 0x80; }

    // A string (at the cursor's opening quote) through the cache when its raw text has at most
    // `longest` bytes.
    Ref<String> parseShared(uint32_t longest, RecentCache& cache) {
        uint32_t start = pos_ + 1;
        uint32_t hash;
        uint32_t end = start + scanPlain(start, hash);
        bool plain = end < n_ && p_[end] == '"';
        if (!plain) {
            // Escapes or other characters: find the closing quote the reading will stop at.
            while (end < n_ && p_[end] != '"') end += p_[end] == '\\' ? 2 : 1;
            if (end >= n_ || end - start > longest) return parseString();
            hash = rawHash(p_ + start, end - start);
        }
        uint32_t length = end - start;
        if (length > longest) {
            pos_ = end + 1;
            return plainString(start, length);
        }
        Recent& recent = slotFor(cache, hash);
        if (recent.hash == hash && recent.length == length && recent.text &&
            std::memcmp(recent.raw, p_ + start, length) == 0) {
            pos_ = end + 1;
            return recent.text;
        }
        Ref<String> text;
        if (plain) {
            pos_ = end + 1;
            text = plainString(start, length);
        } else {
            text = parseString();
            // Only a string that ended at that quote is known by its raw text.
            if (pos_ != end + 1) return text;
        }
        recent.raw = p_ + start;
        recent.length = length;
        recent.hash = hash;
        recent.text = text;
        return text;
    }

    // The string of `length` ASCII bytes at `start`, none of them NUL: its byte and unit counts
    // are its length.
    Ref<String> plainString(uint32_t start, uint32_t length) const {
        void* block = std::malloc(String::recordSize() + length + 1);
        if (!block) Lang::Failures::outOfMemory();
        std::memcpy(static_cast<char*>(block) + String::recordSize(), p_ + start, length);
        return String::adoptMeasuredBlock(block, length, length, length);
    }

    Ref<String> parseString() {
        pos_++;
        // Plain text without escapes or non-ASCII bytes becomes the string directly.
        uint32_t start = pos_;
        while (pos_ < n_ && isPlain(p_[pos_])) pos_++;
        if (pos_ < n_ && p_[pos_] == '"') {
            pos_++;
            return plainString(start, pos_ - 1 - start);
        }
        std::string& out = scratch_;
        out.assign(reinterpret_cast<const char*>(p_ + start), pos_ - start);
        while (pos_ < n_) {
            unsigned char c = p_[pos_];
            if (c == '"') {
                pos_++;
                return String::fromUtf8(out);
            }
            if (c >= 0x80) {
                // Characters as they decode: a malformed byte is U+FFFD, as it reads everywhere.
                uint32_t codePoint;
                pos_ += Lang::Utf8::decode(p_ + pos_, n_ - pos_, codePoint);
                appendCodePoint(out, codePoint);
                continue;
            }
            if (c != '\\') {
                // Runs of plain bytes go in one piece.
                uint32_t run = pos_ + 1;
                while (run < n_ && isPlain(p_[run])) run++;
                out.append(reinterpret_cast<const char*>(p_ + pos_), run - pos_);
                pos_ = run;
                continue;
            }
            if (pos_ + 1 >= n_) break;
            unsigned char e = p_[pos_ + 1];
            if (e == 'u') {
                int32_t u = hexEscape(pos_);
                if (u < 0) failAt("SyntaxError: bad \\u escape at position ", unit(pos_));
                pos_ += 6;
                // Units pair as the string builder pairs them: a high surrogate followed at
                // once by an escaped low one is one character, any other surrogate is U+FFFD.
                if (isHighSurrogate(static_cast<uint32_t>(u))) {
                    int32_t low = hexEscape(pos_);
                    if (low >= 0 && isLowSurrogate(static_cast<uint32_t>(low))) {
                        pos_ += 6;
                        uint32_t high = static_cast<uint32_t>(u) - 0xD800;
                        appendCodePoint(out, 0x10000 + (high << 10) + (static_cast<uint32_t>(low) - 0xDC00));
                        continue;
                    }
                    appendCodePoint(out, 0xFFFD);
                } else {
                    appendCodePoint(out, isLowSurrogate(static_cast<uint32_t>(u)) ? 0xFFFD : static_cast<uint32_t>(u));
                }
                continue;
            }
            switch (e) {
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                default:
                    // Any other escaped character stands for itself (quote, backslash, slash, x ...).
                    if (e < 0x80) {
                        out.push_back(static_cast<char>(e));
                    } else {
                        uint32_t codePoint;
                        uint32_t length = Lang::Utf8::decode(p_ + pos_ + 1, n_ - pos_ - 1, codePoint);
                        appendCodePoint(out, codePoint);
                        pos_ += length - 1;
                    }
                    break;
            }
            pos_ += 2;
        }
        VX_FAIL("SyntaxError: unterminated string");
    }

    static bool isDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

    JsValue parseNumber() {
        uint32_t start = pos_;
        bool negative = peek() == '-';
        if (negative) pos_++;
        // The digits as one integer with a decimal exponent, while that integer stays exact:
        // then most numbers need no conversion of their text (see below).
        uint64_t mantissa = 0;
        int32_t significant = 0;
        int32_t scale = 0;
        bool digits = false;
        bool exact = true;
        auto digit = [&](unsigned char c, bool fraction) {
            digits = true;
            if (mantissa == 0 && c == '0') {
                if (fraction) scale--;
                return;
            }
            if (significant == 19) {
                exact = false;
                return;
            }
            mantissa = mantissa * 10 + (c - '0');
            significant++;
            if (fraction) scale--;
        };
        while (pos_ < n_ && isDigit(p_[pos_])) digit(p_[pos_++], false);
        if (peek() == '.') {
            pos_++;
            while (pos_ < n_ && isDigit(p_[pos_])) digit(p_[pos_++], true);
        }
        int32_t exponent = 0;
        if (peek() == 'e' || peek() == 'E') {
            pos_++;
            bool negativeExponent = peek() == '-';
            if (peek() == '+' || peek() == '-') pos_++;
            while (pos_ < n_ && isDigit(p_[pos_])) {
                if (exponent < 100000) exponent = exponent * 10 + (p_[pos_] - '0');
                else exact = false;
                pos_++;
            }
            if (negativeExponent) exponent = -exponent;
        }
        // No digit at all (a lone minus sign, "-.", "-e5") converts to +0.
        if (!digits) return JsValue::fromNumber(0.0);
        // An integer of at most 2^53 is exact in a double, and so is a power of ten up to
        // 10^22: one multiplication or division of the two then rounds once, to the very double
        // the correctly rounded conversion gives.
        static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        int32_t power = scale + exponent;
        if (exact && mantissa <= (uint64_t{1} << 53) && power >= -22 && power <= 22) {
            double value = static_cast<double>(mantissa);
            if (mantissa != 0) value = power < 0 ? value / powers[-power] : value * powers[power];
            return JsValue::fromNumber(negative ? -value : value);
        }
        // Only the scanned text is converted: the conversion alone would read on (0x10, -inf).
        Ref<String> scanned = String::fromUtf8(reinterpret_cast<const char*>(p_ + start), pos_ - start);
        return JsValue::fromNumber(Lang::Double::parse(scanned));
    }

    bool matches(std::string_view word) const noexcept {
        return n_ - pos_ >= word.size() && std::string_view(reinterpret_cast<const char*>(p_ + pos_), word.size()) == word;
    }

    JsValue parseBool() {
        if (matches("true")) {
            pos_ += 4;
            return JsValue::fromBool(true);
        }
        if (matches("false")) {
            pos_ += 5;
            return JsValue::fromBool(false);
        }
        failAt("SyntaxError: expected boolean at position ", unit(pos_));
    }

    JsValue parseNull() {
        if (!matches("null")) failAt("SyntaxError: expected 'null' at position ", unit(pos_));
        pos_ += 4;
        return JsValue::fromNull();
    }

    JsHeap& heap_;
    const Ref<String>& text_;
    const unsigned char* p_;
    uint32_t n_;
    uint32_t pos_ = 0;
    int32_t depth_ = 0;
    std::string scratch_;
    static constexpr uint32_t maxRecent = 1024;
    static constexpr uint32_t maxSharedValueBytes = 32;
    // The raw texts are views into the text being read, which outlives the reader.
    RecentCache keys_;
    RecentCache values_;
    // The elements of the arrays being read, innermost last.
    std::vector<JsValue> elements_;
};

class Writer {
public:
    Writer(std::string_view unit, std::string& out, JsRunDeadline* deadline)
        : unit_(unit), out_(out), deadline_(deadline) {
        out_.clear();
    }

    void write(const JsValue& value) {
        if (deadline_) deadline_->check();
        switch (value.kind) {
            case JsValueType::BOOL: out_ += value.boolValue ? "true" : "false"; return;
            case JsValueType::NUMBER: writeNumber(value.numberValue); return;
            case JsValueType::STRING: writeQuoted(value.stringValue); return;
            case JsValueType::ARRAY: writeArray(*value.arrayValue); return;
            case JsValueType::OBJECT: writeObject(*value.objectValue); return;
            case JsValueType::HOST_OBJECT: writeHostObject(*value.hostObjectValue); return;
            default: out_ += "null"; return;
        }
    }

    Ref<String> text() const { return String::fromUtf8(out_); }

private:
    // Marks a container as being written; a container already on the way down holds itself.
    void enter(const void* container) {
        if (std::find(open_.begin(), open_.end(), container) != open_.end()) {
            VX_FAIL("TypeError: JSON.stringify cannot write a structure that contains itself");
        }
        if (static_cast<int32_t>(open_.size()) >= JsJson::maxDepth) {
            VX_FAIL(String::fromUtf8("RangeError: JSON.stringify cannot write values nested more than " +
                                     std::to_string(JsJson::maxDepth) + " levels deep"));
        }
        open_.push_back(container);
    }
    void leave() { open_.pop_back(); }

    // A line feed and the indent of the current level, when there is an indent unit.
    void newline() {
        if (unit_.empty()) return;
        out_ += '\n';
        for (size_t i = 0; i < open_.size(); i++) out_ += unit_;
    }
    void closingNewline() {
        if (unit_.empty()) return;
        out_ += '\n';
        for (size_t i = 1; i < open_.size(); i++) out_ += unit_;
    }

    void writeNumber(double x) {
        // Whole numbers are written as integers; the rest in the engine's text form.
        if (x == std::trunc(x) && std::fabs(x) < 9.0e18) {
            char digits[24];
            auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(x)).ptr;
            out_.append(digits, static_cast<size_t>(end - digits));
            return;
        }
        out_ += JsValue::formatNumber(x)->view();
    }

    void writeQuoted(const Ref<String>& text) {
        out_ += '"';
        const auto* p = text ? reinterpret_cast<const unsigned char*>(text->bytes()) : nullptr;
        uint32_t n = text ? static_cast<uint32_t>(text->byteLength()) : 0;
        uint32_t i = 0;
        while (i < n) {
            uint32_t run = i;
            while (run < n && p[run] >= 0x20 && p[run] < 0x80 && p[run] != '"' && p[run] != '\\') run++;
            out_.append(reinterpret_cast<const char*>(p + i), run - i);
            i = run;
            if (i >= n) break;
            unsigned char c = p[i];
            if (c >= 0x80) {
                uint32_t codePoint;
                i += Lang::Utf8::decode(p + i, n - i, codePoint);
                appendCodePoint(out_, codePoint);
                continue;
            }
            i++;
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\t': out_ += "\\t"; break;
                case '\n': out_ += "\\n"; break;
                case '\f': out_ += "\\f"; break;
                case '\r': out_ += "\\r"; break;
                default:
                    out_ += "\\u00";
                    out_ += "0123456789abcdef"[c >> 4];
                    out_ += "0123456789abcdef"[c & 15];
                    break;
            }
        }
        out_ += '"';
    }

    void writeArray(const JsArray& array) {
        if (array.elements.empty()) {
            out_ += "[]";
            return;
        }
        enter(&array);
        out_ += '[';
        for (size_t i = 0; i < array.elements.size(); i++) {
            if (i > 0) out_ += ',';
            newline();
            write(array.elements[i]);
        }
        closingNewline();
        out_ += ']';
        leave();
    }

    void writeMember(bool& first, const Ref<String>& key, const JsValue& value) {
        if (!first) out_ += ',';
        first = false;
        newline();
        writeQuoted(key);
        out_ += unit_.empty() ? ":" : ": ";
        write(value);
    }

    void writeObject(const JsObject& object) {
        auto keys = object.keys();
        if (keys->isEmpty()) {
            out_ += "{}";
            return;
        }
        enter(&object);
        out_ += '{';
        bool first = true;
        for (int32_t i = 0; i < keys->getSize(); i++) {
            const JsValue* value = object.get(keys->get(i));
            if (value && !value->isUndefined()) writeMember(first, keys->get(i), *value);
        }
        if (!first) closingNewline();
        out_ += '}';
        leave();
    }

    void writeHostObject(JsHostObject& host) {
        auto names = host.listPropertyNames();
        if (!names || names->isEmpty()) {
            out_ += "{}";
            return;
        }
        enter(&host);
        out_ += '{';
        bool first = true;
        for (int32_t i = 0; i < names->getSize(); i++) {
            std::optional<JsValue> value = host.getProperty(names->get(i));
            if (value && !value->isUndefined()) writeMember(first, names->get(i), *value);
        }
        if (!first) closingNewline();
        out_ += '}';
        leave();
    }

    std::string_view unit_;
    std::string& out_;
    JsRunDeadline* deadline_;
    std::vector<const void*> open_;
};

}  // namespace

std::optional<JsValue> JsJson::getProperty(const Ref<String>&) { return std::nullopt; }

void JsJson::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Collections::List<Ref<String>>> JsJson::listPropertyNames() { return make<Collections::List<Ref<String>>>(); }

JsValue JsJson::parseText(const Ref<String>& text) {
    if (!text) VX_FAIL("SyntaxError: Unexpected end of JSON input");
    JsValue value = Reader(heap_, text).parseText();
    // What the document's values keep outside cells (strings, property tables, element lists)
    // grows with the text: it counts toward the next collection.
    heap_.noteExternalBytes(4 * static_cast<int64_t>(text->byteLength()));
    return value;
}

Ref<String> JsJson::stringify(const JsValue& value, const Ref<String>& unit, JsRunDeadline* deadline) {
    // The text is built in a buffer kept per thread from one call to the next, so that writing a
    // large document again costs no growth of the buffer; a call made while another writes (by
    // a host object) has a buffer of its own, and a very large buffer is not kept.
    constexpr size_t largestKept = size_t{32} << 20;
    thread_local std::string kept;
    thread_local bool keptInUse = false;
    std::string own;
    bool useKept = !keptInUse;
    std::string& buffer = useKept ? kept : own;
    struct Release {
        bool active;
        std::string& buffer;
        ~Release() {
            if (!active) return;
            keptInUse = false;
            if (buffer.capacity() > largestKept) std::string().swap(buffer);
        }
    } release{useKept, buffer};
    if (useKept) keptInUse = true;
    Writer writer(unit ? unit->view() : std::string_view(), buffer, deadline);
    writer.write(value);
    return writer.text();
}

std::optional<JsValue> JsJson::invokeMethod(const Ref<String>& name, const std::vector<JsValue>& arguments) {
    std::string_view method = name->view();
    if (method == "parse") {
        if (arguments.empty()) VX_FAIL("SyntaxError: JSON.parse expects 1 argument");
        return parseText(arguments[0].toJsString());
    }
    if (method == "stringify") {
        if (arguments.empty()) return JsValue::fromUndefined();
        Ref<String> unit = String::empty();
        if (arguments.size() >= 3) {
            const JsValue& indent = arguments[2];
            if (indent.isNumber()) {
                int32_t spaces = std::min(Lang::Double::toInt(indent.numberValue), maxIndent);
                if (spaces > 0) unit = String::fromUtf8(std::string(static_cast<size_t>(spaces), ' '));
            } else if (indent.isString()) {
                unit = indent.toJsString();
                if (unit->length() > maxIndent) {
                    // Unit by unit, so that a cut through a pair leaves U+FFFD, not a failure.
                    Lang::StringBuilder cut;
                    for (uint32_t i = 0; i < static_cast<uint32_t>(maxIndent); i++) cut.addChar(unit->characterAt(i));
                    unit = cut.toString();
                }
            }
        }
        return JsValue::fromString(stringify(arguments[0], unit, &heap_.runDeadline()));
    }
    VX_FAIL(String::concat({VX_STR("JSON has no method '").get(), name.get(), VX_STR("'").get()}));
}

}  // namespace Vx::Js
