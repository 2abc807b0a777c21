// Vx::Script::ScriptProgramReader: the bounded big-endian reader of compiled-program caches.
//
// Every read checks the bytes left once for the whole field (a run of words once for the whole
// run) and fails with a "vxsb: ..." exception instead of reading past the end, which is the
// limit given (the body of a file, short of its digest) or else the end of the bytes. The reads
// are inline and take no frame guard: a load reads every byte of the file through them, and
// only a failure, which is rare, records where it was raised.
//
// Names (of classes, methods, parameters, fields and types) repeat all through a program, so
// `name` answers one string for every occurrence of the same bytes; strings never change, so
// sharing them is invisible. Text constants are read with `str`, one string each, as the
// compiler makes them.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"

namespace Vx::Script {

class ScriptProgramReader : public Lang::Object {
    VX_OBJECT(ScriptProgramReader, "Vx.Script.ScriptProgramReader", Lang::Object)
public:
    explicit ScriptProgramReader(Ref<Lang::Array<uint8_t>> bytes) noexcept
        : ScriptProgramReader(bytes, bytes->length()) {}
    // Reads no further than `limit` bytes from the start (at most the length of the bytes).
    ScriptProgramReader(Ref<Lang::Array<uint8_t>> bytes, uint32_t limit) noexcept
        : bytes(std::move(bytes)), data_(this->bytes->data()), size_(limit < this->bytes->length() ? limit : this->bytes->length()) {}

    int32_t u8() {
        if (pos >= size_) [[unlikely]]
            pastEnd();
        return data_[pos++];
    }
    bool boolean() { return u8() != 0; }
    int32_t i32() {
        if (size_ - pos < 4) [[unlikely]]
            pastEnd();
        int32_t value = wordAt(data_ + pos);
        pos += 4;
        return value;
    }
    int64_t i64() {
        uint64_t hi = static_cast<uint32_t>(i32());
        uint64_t lo = static_cast<uint32_t>(i32());
        return static_cast<int64_t>((hi << 32) | lo);
    }
    Ref<Lang::String> str();
    // A str shared with every other name of the same bytes this reader has read.
    Ref<Lang::String> name();
    // `count` i32 values appended to `out`; the bytes for all of them are checked before any is
    // read, so a count that the data cannot back allocates nothing.
    void i32s(int32_t count, std::vector<int32_t>& out);
    int64_t remaining() const noexcept { return static_cast<int64_t>(size_) - pos; }
    // How many of `count` elements of at least `minBytes` bytes each the bytes left can hold:
    // what a list may reserve for them before they are read.
    size_t room(int32_t count, uint32_t minBytes) const noexcept {
        if (count <= 0) return 0;
        uint32_t fit = (size_ - pos) / minBytes;
        return static_cast<uint32_t>(count) < fit ? static_cast<uint32_t>(count) : fit;
    }

    Ref<Lang::Array<uint8_t>> bytes;
    uint32_t pos = 0;

private:
    static int32_t wordAt(const uint8_t* p) noexcept {
        return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                    (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
    }
    // The byte count of a str and its bytes, which are skipped.
    std::string_view strBytes();
    [[noreturn, gnu::cold, gnu::noinline]] static void pastEnd();
    [[noreturn, gnu::cold, gnu::noinline]] static void fail(const char* message);
    const uint8_t* data_;
    uint32_t size_;
    // Views of the bytes, which the reader keeps alive.
    std::unordered_map<std::string_view, Ref<Lang::String>> names_;
};

}  // namespace Vx::Script
