// Vx::Json::JsonParser: a recursive-descent reader of JSON text into the JSON model.
//
// Strict about structure (brackets, colons, commas, string quoting and escapes), lenient
// about scalars: any bare token but true, false and null is a number holding its text
// unchecked, and whatever follows the first complete value is left unread. The parser reads
// from a text scanner and leaves the scanner's position just after what it has read (also
// when it fails). It walks the scanner's text directly, by bytes, with the scanner's own
// stop rules, while counting the UTF-16 units that the position is measured in; this keeps
// strings and tokens to one copy each. The document's values, texts and containers are
// placed in slabs (JsonSlab) rather than taken from malloc one by one. Nesting deeper than
// maxDepth raises instead of exhausting the stack.
//
// A reader of files that people edit by hand may let a comma stand right before the closing
// bracket of an object or an array (`acceptTrailingCommas`): the commonest slip of such an edit,
// which would otherwise cost the whole file. Each such comma is counted, so that the reader can
// say the file was not quite right.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonSlab.h"
#include "foundation/json/JsonValue.h"
#include "foundation/util/TextParser.h"

namespace Vx::Json {

class JsonParser : public Lang::Object {
    VX_OBJECT(JsonParser, "Vx.Json.JsonParser", Lang::Object)
public:
    static constexpr uint16_t LEFT_BRACE = '{';
    static constexpr uint16_t LEFT_BRACKET = '[';
    static constexpr uint16_t QUOTE = '"';
    static constexpr uint16_t SPACE = ' ';
    static constexpr uint16_t TAB = '\t';
    static constexpr uint16_t LINE_FEED = '\n';
    static constexpr uint16_t CARRIAGE_RETURN = '\r';
    static constexpr uint16_t BACKSLASH = '\\';

    static constexpr int32_t maxDepth = 1000;

    explicit JsonParser(Ref<Util::Parsers::Text::TextParser> scanner);
    ~JsonParser() override;
    JsonParser(const JsonParser&) = delete;
    JsonParser& operator=(const JsonParser&) = delete;

    Ref<JsonValue> parse();
    Ref<JsonValue> parseValue();
    Ref<JsonObject> parseObject();
    Ref<JsonArray> parseArray();
    // The scanner stands on the opening bracket, which is consumed unseen.
    Ref<JsonObject> parseJsonObject();
    Ref<JsonArray> parseJsonArray();
    // The scanner stands on the opening quotation mark.
    Ref<Lang::String> parseString();
    int32_t readHex4();
    static void appendUtf8(Lang::StringBuilder& builder, int32_t codePoint);
    void skipWhitespace();

    const Ref<Util::Parsers::Text::TextParser> scanner;
    bool acceptTrailingCommas = false;
    // The commas taken as the end of their container so far.
    int32_t trailingCommas = 0;

private:
    class Session;

    void load();
    void store() noexcept;
    [[noreturn]] void endOfText();

    int peekByte() {
        if (at_ >= length_) endOfText();
        return lowHalf_ ? 0x100 : bytes_[at_];
    }
    void advanceAscii() noexcept {
        at_++;
        unit_++;
    }
    void advanceUnit();
    void whitespace() noexcept;

    Ref<JsonValue> value(int32_t depth);
    Ref<JsonObject> object(int32_t depth);
    Ref<JsonArray> array(int32_t depth);
    Ref<Lang::String> string(bool key);
    // The text of the string at the position, unescaped: the source's own bytes (`source`
    // set) or buffer_, valid until the next read.
    std::string_view stringText(bool& source);
    Ref<Lang::String> cachedKey(std::string_view key);
    Ref<JsonValue> bareToken();
    void escape();
    int32_t hex4();
    // Appends the units of bytes [from, to) as one by one they would be added to a string
    // builder; returns their count.
    uint32_t appendRun(std::string& out, uint32_t from, uint32_t to) const;

    // The document's objects, placed in slabs (JsonSlab); anything too large for one is made
    // the ordinary way.
    void* place(size_t bytes, int64_t objects, uint32_t& offset);
    Ref<Lang::String> newString(const char* bytes, uint32_t n);
    Ref<JsonValue> newValue(Lang::Any payload, int32_t type);
    Ref<JsonValue> newTextValue(std::string_view text, int32_t type);
    Ref<JsonObject> newObject();
    Ref<JsonArray> newArray();

    // The read cursor over the scanner's text: a byte offset and the unit position that it
    // stands for. lowHalf_: the position is the second unit of the four-byte character at at_.
    const uint8_t* bytes_ = nullptr;
    uint32_t length_ = 0;
    uint32_t at_ = 0;
    int32_t unit_ = 0;
    bool bytePath_ = false;
    bool lowHalf_ = false;
    bool loaded_ = false;
    std::string buffer_;
    JsonSlab* slab_ = nullptr;
    size_t nextSlabSize_ = 0;
    // Short plain keys seen before, so that the members of many objects that share a key
    // share one string object instead of each making its own.
    std::array<Ref<Lang::String>, 256> keyCache_;
};

}  // namespace Vx::Json
