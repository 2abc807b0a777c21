// Vx::Lang::String: immutable UTF-8 text indexed in UTF-16 code units.
//
// A string is one allocation: the record (byte length, unit length, hash) followed by the
// bytes and a NUL, either a malloc'd block of its own or a place in a block shared with other
// objects (placed strings). Constants made with VX_STR point at the program's static text instead.
// When the unit length equals the byte length every byte is one unit (the byte path), so
// indexing is direct. Otherwise a unit index is built on first need: the decoded UTF-16
// units plus a checkpoint (unit position, byte offset) every 64 units, which makes
// characterAt constant-time and unit-to-byte mapping (substring) a short walk from the
// nearest checkpoint instead of a decode from the start.
//
// Byte-level steps (hash, equality, searching, concatenation, printing) stop at the first
// NUL byte; unit counts include every byte. Strings made at run time hold NUL from their
// first NUL byte on, so the bytes past the text never differ between equal strings.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"

namespace Vx::Lang {

class String final : public Object {
    VX_OBJECT(String, "Vx.Lang.String", Object)
public:
    // A copy of the given UTF-8 bytes; as with fromBytes, NUL from the first NUL byte on.
    static Ref<String> fromUtf8(const char* bytes, uint32_t byteLength);
    // A text longer than a string holds (2^32 - 1 bytes) fails as memory does, never cut short.
    static Ref<String> fromUtf8(std::string_view text) {
        if (text.size() > UINT32_MAX) Failures::outOfMemory();
        return fromUtf8(text.data(), static_cast<uint32_t>(text.size()));
    }
    // A string over static text that outlives every use (VX_STR makes these once).
    static Ref<String> constant(const char* bytes, uint32_t byteLength);
    // The text of bytes in an encoding: "UTF-8" (also when null; the bytes are kept as they
    // are, so invalid sequences read as U+FFFD yet write back unchanged) or "ISO-8859-1"
    // (each byte one character); names compare ignoring case. Any other name raises.
    static Ref<String> fromBytes(const Array<uint8_t>& bytes, const Ref<String>& encoding);
    // fromBytes over a byte range: the length is kept, NUL from the first NUL byte on.
    static Ref<String> fromByteRange(const uint8_t* bytes, uint32_t count);
    static const Ref<String>& empty();
    // The text itself, or the empty string for null.
    static Ref<String> orEmpty(const Ref<String>& text) { return text ? text : empty(); }
    // The texts of all parts in order as one new string; a null part counts as empty.
    static Ref<String> concat(std::initializer_list<const String*> parts);

    Ref<String> toString() const override { return Ref<String>(const_cast<String*>(this)); }
    int32_t hash() const override { return hash_; }
    bool equals(const Object* other) const override;

    int32_t length() const noexcept { return static_cast<int32_t>(unitLength_); }
    int32_t getLength() const noexcept { return length(); }
    int32_t charLength() const noexcept { return length(); }
    int32_t byteLength() const noexcept { return static_cast<int32_t>(byteLength_); }
    uint32_t unitCount() const noexcept { return unitLength_; }
    bool isEmpty() const noexcept { return unitLength_ == 0; }
    // Whether text is null or has no units.
    static bool isNullOrEmpty(const Ref<String>& text) noexcept { return !text || text->isEmpty(); }
    bool isBytePath() const noexcept { return unitLength_ == byteLength_; }

    uint16_t characterAt(uint32_t index) const {
        if (index >= unitLength_) [[unlikely]]
            raiseIndexOutOfBounds(index);
        return unitAt(index);
    }
    uint16_t codeUnitAt(uint32_t index) const { return characterAt(index); }
    uint16_t characterAtNative(uint32_t index) const;
    // Unchecked unit read for loops over [0, length()).
    uint16_t unitAt(uint32_t index) const noexcept {
        if (isBytePath()) return static_cast<uint8_t>(bytes_[index]);
        const UnitIndex* units = unitIndex();
        return units ? units->units[index] : decodeUnitAt(index);
    }
    Ref<Array<uint16_t>> getChars() const;

    int32_t indexOf(const Ref<String>& needle) const;
    int32_t lastIndexOf(const Ref<String>& needle) const;
    int32_t indexOfAfter(const Ref<String>& needle, int32_t from) const;
    bool startsWith(const Ref<String>& prefix) const;
    bool endsWith(const Ref<String>& suffix) const;

    Ref<String> substring(uint32_t start, uint32_t count) const;
    Ref<String> substringToEnd(uint32_t start) const;
    Ref<String> trim() const;
    Ref<String> toUpperCase() const;
    Ref<String> toLowerCase() const;
    Ref<Array<Ref<String>>> split(uint16_t separator) const;
    Ref<Array<Ref<String>>> splitByString(const Ref<String>& separator) const;
    static Ref<String> join(const Array<Ref<String>>& parts, const Ref<String>& separator);
    // The bytes in an encoding named as for fromBytes; a character that ISO-8859-1 cannot
    // hold raises rather than become another one.
    Ref<Array<uint8_t>> toBytes(const Ref<String>& encoding) const;

    void print() const;
    void println() const;

    // The bytes, NUL-terminated; byteLength() of them belong to the text.
    const char* bytes() const noexcept { return bytes_; }
    const char* cString() const noexcept { return bytes_; }
    // The text up to its first NUL, as the byte-level steps see it.
    std::string_view view() const noexcept { return std::string_view(bytes_, textLength_); }
    std::string toStdString() const { return std::string(view()); }

    // Maps a unit position to its byte offset; false when it falls inside a surrogate pair.
    bool unitToByte(uint32_t unit, uint32_t& byte) const;
    // The units of the characters that begin before the byte at `byte`.
    uint32_t byteToUnit(uint32_t byte) const;

    // The string hash of the given bytes, up to the first NUL.
    static int32_t hashBytes(const char* bytes, uint32_t length) noexcept;

    // Makes a string of a malloc'd block whose bytes start recordSize() into it: the block
    // holds at least recordSize() + byteLength + 1 bytes and is owned by the string from now on.
    // Bytes after the first NUL become NUL.
    static Ref<String> adoptBlock(void* block, uint32_t byteLength);
    // adoptBlock for a writer that has measured its text as it wrote it: no NUL before
    // `textLength`, only NUL from there to `byteLength`, and `unitLength` units as a decode of
    // the whole text counts them. Only the hash is left to compute.
    static Ref<String> adoptMeasuredBlock(void* block, uint32_t byteLength, uint32_t textLength, uint32_t unitLength);
    static constexpr size_t recordSize() noexcept;

    // The head of a block of memory that holds strings among other objects, such as the slabs
    // a parsed document is carved from. A string placed in one hands its storage back through
    // `release` (once per string, when it is destroyed) instead of freeing it.
    struct Block {
        void (*release)(Block* block) noexcept;
    };
    // The bytes a string of `byteLength` bytes takes when placed (8-aligned memory suffices).
    static constexpr size_t placedSize(uint32_t byteLength) noexcept { return sizeof(String) + byteLength + 1; }
    // fromUtf8 into `memory`, placedSize(byteLength) bytes inside `block` (and not at its start).
    static Ref<String> place(Block* block, void* memory, const char* bytes, uint32_t byteLength);
    // place for a text its writer has measured and hashed: no NUL among the first `textLength`
    // of the `byteLength` bytes (those after them are stored as NUL), `unitLength` units as a
    // decode of the stored text counts them, and `hash` is hashBytes(bytes, textLength).
    static Ref<String> placeMeasured(Block* block, void* memory, const char* bytes, uint32_t byteLength,
                                     uint32_t textLength, uint32_t unitLength, int32_t hash);

    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept { std::free(p); }
    // Every string is destroyed through this: it frees its own record or gives it back to the
    // block it was placed in.
    static void operator delete(String* p, std::destroying_delete_t) noexcept;

    ~String() override;

private:
    struct Checkpoint {
        uint32_t unit;
        uint32_t byte;
    };
    struct UnitIndex {
        uint16_t* units;
        Checkpoint* checkpoints;
        uint32_t checkpointCount;
    };
    static constexpr uint32_t checkpointStep = 64;

    String(const char* bytes, uint32_t byteLength, bool constant) noexcept;
    String(const char* bytes, uint32_t byteLength, uint32_t textLength, uint32_t unitLength) noexcept;
    String(const char* bytes, uint32_t byteLength, uint32_t textLength, uint32_t unitLength, int32_t hash) noexcept;
    static void* allocateRecord(size_t bytes);
    // The string of the n bytes at `data` in `memory` (record, then the bytes and a NUL).
    static String* build(void* memory, const uint8_t* data, uint32_t n) noexcept;
    [[noreturn]] void raiseIndexOutOfBounds(uint32_t index) const;
    void measure() noexcept;
    // The unit index, built on first need; null only when there is no memory for it, and
    // then the readers decode from the start.
    const UnitIndex* unitIndex() const noexcept {
        const UnitIndex* index = index_.load(std::memory_order_acquire);
        return index ? index : buildUnitIndex();
    }
    const UnitIndex* buildUnitIndex() const noexcept;
    uint16_t decodeUnitAt(uint32_t index) const noexcept;
    void decodeUnits(uint16_t* out) const noexcept;

    const char* bytes_;
    uint32_t byteLength_;
    uint32_t textLength_;  // bytes before the first NUL
    uint32_t unitLength_;
    int32_t hash_;
    bool constant_;
    // The distance from the block a placed string lives in; 0 for a record of its own.
    uint32_t blockOffset_ = 0;
    mutable std::atomic<const UnitIndex*> index_{nullptr};
};

constexpr size_t String::recordSize() noexcept { return sizeof(String); }

// a + b: one new string of the summed size.
Ref<String> operator+(const Ref<String>& left, const Ref<String>& right);
Ref<String> operator+(const Ref<String>& left, const char* right);
Ref<String> operator+(const char* left, const Ref<String>& right);

// UTF-8 decoding of one character at `p` (with `remaining` bytes left): the value and the
// bytes it takes; anything malformed is U+FFFD taking exactly one byte.
struct Utf8 {
    static uint32_t decode(const unsigned char* p, uint32_t remaining, uint32_t& value) noexcept;
    static int encode(uint32_t value, char out[4]) noexcept;
};

}  // namespace Vx::Lang

// A string constant, made once on first use and alive until the process ends.
#define VX_STR(LITERAL)                                                                      \
    ([]() -> const ::Vx::Ref<::Vx::Lang::String>& {                                          \
        static const ::Vx::Ref<::Vx::Lang::String> vxConstant =                              \
            ::Vx::Lang::String::constant("" LITERAL, sizeof(LITERAL) - 1);                   \
        return vxConstant;                                                                   \
    }())
