// Vx::Json::JsonWriter: the one compact text form of the JSON model.
//
// The whole text is built in one growing byte buffer and made into a string once, so
// writing is linear in the output. Members come in the map's key order, numbers as their
// stored text, strings escaped per UTF-16 unit. Nesting deeper than maxDepth (which also
// stops a container that holds itself) raises instead of exhausting the stack.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"

namespace Vx::Json {

class JsonValue;
class JsonObject;
class JsonArray;

class JsonWriter {
public:
    VX_FILE_CLASS("Vx.Json.JsonWriter")

    static constexpr int32_t maxDepth = 1000;

    // A null reference in a container writes null.
    void writeValue(const JsonValue* value);
    void writeObject(const JsonObject& object);
    void writeArray(const JsonArray& array);
    Ref<Lang::String> finish();

    // The escaped units of `text` (no quotation marks), appended as UTF-8.
    static void appendEscaped(std::string& out, const Lang::String& text);

    JsonWriter() = default;
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    ~JsonWriter() { std::free(block_); }

    void put(char c) {
        reserve(1);
        data_[size_++] = c;
    }
    void put(const char* bytes, size_t count) {
        reserve(count);
        copy(data_ + size_, bytes, count);
        size_ += count;
    }
    // The bytes just put hold `extra` more bytes than UTF-16 units (multi-byte characters).
    void multiByte(size_t extra) { multiBytes_ += extra; }

private:
    // Grown with realloc; grow says by how much.
    void reserve(size_t extra) {
        if (size_ + extra > capacity_) [[unlikely]]
            grow(extra);
    }
    void grow(size_t extra);
    // memcpy, inline for the few bytes of most keys, numbers and strings.
    static void copy(char* to, const char* from, size_t count) noexcept {
        if (count <= 16) {
            if (count >= 8) {
                std::memcpy(to, from, 8);
                std::memcpy(to + count - 8, from + count - 8, 8);
            } else if (count >= 4) {
                std::memcpy(to, from, 4);
                std::memcpy(to + count - 4, from + count - 4, 4);
            } else if (count > 0) {
                to[0] = from[0];
                to[count / 2] = from[count / 2];
                to[count - 1] = from[count - 1];
            }
            return;
        }
        std::memcpy(to, from, count);
    }

    void valueText(const JsonValue* value);
    void objectText(const JsonObject& object);
    void arrayText(const JsonArray& array);
    // A string value or key, quoted and escaped.
    void quoted(const Lang::String& text);
    // Number texts are joined up to their first NUL, as string concatenation joins them;
    // the bytes dropped that way come back as NUL at the end.
    void appendText(const Lang::String& text);
    // One more container level, whose failures name `line`.
    void enter(int line);
    void passOn(RaisedBase& raised, int32_t outerDepth) noexcept;

    char* block_ = nullptr;  // malloc'd: room for a string record, then the text
    char* data_ = nullptr;   // the text, recordSize() into the block
    size_t size_ = 0;
    size_t capacity_ = 0;
    uint32_t trailingNuls_ = 0;
    // Bytes minus units of the text so far, so that finish need not measure it again.
    size_t multiBytes_ = 0;
    int32_t depth_ = 0;
    // The line of the container writer at each open level, for the frames of a failure.
    uint16_t frameLines_[maxDepth + 2];
};

}  // namespace Vx::Json
