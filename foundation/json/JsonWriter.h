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
        if (count == 0) return;
        reserve(count);
        std::memcpy(data_ + size_, bytes, count);
        size_ += count;
    }

private:
    // Grown with realloc, so that a large text's pages are moved rather than copied.
    void reserve(size_t extra) {
        if (size_ + extra > capacity_) grow(extra);
    }
    void grow(size_t extra);

    // Number texts are joined up to their first NUL, as string concatenation joins them;
    // the bytes dropped that way come back as NUL at the end.
    void appendText(const Lang::String& text);
    void enter();

    char* block_ = nullptr;  // malloc'd: room for a string record, then the text
    char* data_ = nullptr;   // the text, recordSize() into the block
    size_t size_ = 0;
    size_t capacity_ = 0;
    uint32_t trailingNuls_ = 0;
    int32_t depth_ = 0;
};

}  // namespace Vx::Json
