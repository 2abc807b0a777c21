#include "javascript/builtins/JsJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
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
// units, the unit every position of the engine counts.
class Reader {
public:
    Reader(JsHeap& heap, const Ref<String>& text)
        : heap_(heap),
          text_(text),
          p_(reinterpret_cast<const unsigned char*>(text->bytes())),
          n_(static_cast<uint32_t>(text->byteLength())) {}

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

    void skipWs() noexcept {
        while (pos_ < n_ && (p_[pos_] == ' ' || p_[pos_] == '\t' || p_[pos_] == '\n' || p_[pos_] == '\r')) pos_++;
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
            case '"': return JsValue::fromString(parseShared(maxSharedValueBytes));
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
            Ref<String> key = parseShared(UINT32_MAX);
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
        JsArray* array = heap_.make<JsArray>();
        JsValue result = JsValue::fromArray(array);
        skipWs();
        if (peek() == ']') {
            pos_++;
            depth_--;
            return result;
        }
        for (;;) {
            array->push(parseValue());
            skipWs();
            if (peek() == ']') {
                pos_++;
                depth_--;
                return result;
            }
            if (peek() != ',') failAt("SyntaxError: expected ',' or ']' at position ", unit(pos_));
            pos_++;
        }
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

    // Documents repeat their keys and many short values: one string per distinct plain text
    // (keys of any length, values up to `longest` bytes) is shared by all the places that
    // hold it. Strings never change, so sharing is invisible.
    Ref<String> parseShared(uint32_t longest) {
        uint32_t start = pos_ + 1;
        uint32_t end = start;
        while (end < n_ && p_[end] != '"' && p_[end] != '\\' && p_[end] < 0x80) end++;
        if (end >= n_ || p_[end] != '"' || end - start > longest) return parseString();
        std::string_view text(reinterpret_cast<const char*>(p_ + start), end - start);
        auto found = keys_.find(text);
        if (found != keys_.end()) {
            pos_ = end + 1;
            return found->second;
        }
        Ref<String> key = parseString();
        if (keys_.size() < maxShared) keys_.emplace(text, key);
        return key;
    }

    Ref<String> parseString() {
        pos_++;
        // Plain text without escapes or non-ASCII bytes becomes the string directly.
        uint32_t start = pos_;
        while (pos_ < n_ && p_[pos_] != '"' && p_[pos_] != '\\' && p_[pos_] < 0x80) pos_++;
        if (pos_ < n_ && p_[pos_] == '"') {
            pos_++;
            return String::fromUtf8(reinterpret_cast<const char*>(p_ + start), pos_ - 1 - start);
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
                out.push_back(static_cast<char>(c));
                pos_++;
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

    JsValue parseNumber() {
        uint32_t start = pos_;
        if (peek() == '-') pos_++;
        uint32_t digitsStart = pos_;
        while (pos_ < n_ && p_[pos_] >= '0' && p_[pos_] <= '9') pos_++;
        uint32_t digitsEnd = pos_;
        bool plain = true;
        if (peek() == '.') {
            plain = false;
            pos_++;
            while (pos_ < n_ && p_[pos_] >= '0' && p_[pos_] <= '9') pos_++;
        }
        if (peek() == 'e' || peek() == 'E') {
            plain = false;
            pos_++;
            if (peek() == '+' || peek() == '-') pos_++;
            while (pos_ < n_ && p_[pos_] >= '0' && p_[pos_] <= '9') pos_++;
        }
        if (plain && digitsEnd > digitsStart && digitsEnd - digitsStart <= 15) {
            // 1 to 15 digits are exact in a double: the same number the conversion reads (a lone
            // minus sign reads as +0, so it takes the conversion).
            double value = 0;
            for (uint32_t i = digitsStart; i < digitsEnd; i++) value = value * 10 + (p_[i] - '0');
            return JsValue::fromNumber(digitsStart > start ? -value : value);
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
    static constexpr size_t maxShared = 4096;
    static constexpr uint32_t maxSharedValueBytes = 32;
    // Views into the text being read, which outlives the reader.
    std::unordered_map<std::string_view, Ref<String>> keys_;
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
