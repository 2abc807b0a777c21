/*
 * Spreads one line's UTF-16 units into a flat array and answers comparisons against it. The
 * constructor fills the array, in the object itself or on the heap for long lines; the tests then
 * read it and change nothing. inSet and inSetLowered share lookUp, which spells a range as UTF-8
 * so that the set can be asked without a string being made.
 */
#include "ide/syntax/LineText.h"

#include <algorithm>
#include <string>

namespace RiDir::Syntax {

LineText::LineText(const Vx::Lang::String& line) : line_(line), length_(line.length()) {
    uint16_t* out = inline_;
    // Up to 512 units fit inside the object; a longer line takes the vector. Since units_ may
    // point into the object itself, a memberwise copy would still aim at its source, so copying
    // has to stay deleted.
    if (length_ > inlineUnits) {
        heap_.resize(static_cast<size_t>(length_));
        out = heap_.data();
    }
    units_ = out;
    if (line.isBytePath()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(line.view().data());
        // One straight loop the compiler widens many bytes at a time; units past an embedded
        // NUL read as NUL.
        int32_t known = std::min(static_cast<int32_t>(line.view().size()), length_);
        for (int32_t i = 0; i < known; i++) out[i] = bytes[i];
        for (int32_t i = known; i < length_; i++) out[i] = 0;
    } else {
        for (int32_t i = 0; i < length_; i++) out[i] = line.unitAt(static_cast<uint32_t>(i));
    }
}

bool LineText::matches(int32_t index, const char* ascii) const noexcept {
    if (index < 0) return false;
    // The bound is tested before the unit is read. An empty text matches at any index from 0 up,
    // whereas find gives -1 for one.
    for (int32_t k = 0; ascii[k]; k++)
        if (index + k >= length_ || units_[index + k] != static_cast<uint8_t>(ascii[k])) return false;
    return true;
}

namespace {
inline uint16_t lowerUnit(uint16_t u) noexcept { return (u >= 'A' && u <= 'Z') ? static_cast<uint16_t>(u + 32) : u; }
}  // namespace

bool LineText::matchesIgnoringCase(int32_t index, const char* ascii) const noexcept {
    if (index < 0) return false;
    for (int32_t k = 0; ascii[k]; k++)
        if (index + k >= length_ ||
            lowerUnit(units_[index + k]) != lowerUnit(static_cast<uint8_t>(ascii[k])))
            return false;
    return true;
}

int32_t LineText::find(const char* ascii, int32_t from) const noexcept {
    if (!ascii[0]) return -1;
    uint16_t first = static_cast<uint8_t>(ascii[0]);
    for (int32_t i = from < 0 ? 0 : from; i < length_; i++)
        if (units_[i] == first && matches(i, ascii)) return i;
    return -1;
}

bool LineText::lookUp(const Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>& set,
                      int32_t start, int32_t count, bool lower) const {
    if (start < 0 || count <= 0 || start + count > length_) return false;
    char small[256];
    std::string large;
    char* out = small;
    // A unit needs at most 3 bytes, and a surrogate pair 4 for its two. So 85 units (255 bytes)
    // use the stack buffer and 86 (258) the heap.
    if (static_cast<size_t>(count) * 3 > sizeof small) {
        large.resize(static_cast<size_t>(count) * 3);
        out = large.data();
    }
    size_t n = 0;
    for (int32_t i = start; i < start + count; i++) {
        uint32_t u = lower ? lowerUnit(units_[i]) : units_[i];
        if (u < 0x80) {
            out[n++] = static_cast<char>(u);
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < start + count && units_[i + 1] >= 0xDC00 &&
            units_[i + 1] <= 0xDFFF) {
            // In hex, D83D DE00 gives 10000 + F400 + 200 = 1F600. The extra step of i passes the
            // low half, which has been used.
            u = 0x10000 + ((u - 0xD800) << 10) + (units_[i + 1] - 0xDC00u);
            i++;
        }
        n += static_cast<size_t>(Vx::Lang::Utf8::encode(u, out + n));
    }
    return set.containsBytes(out, static_cast<uint32_t>(n));
}

bool LineText::inSet(const Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>& set, int32_t start,
                     int32_t count) const {
    return lookUp(set, start, count, false);
}

bool LineText::inSetLowered(const Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>& set,
                            int32_t start, int32_t count) const {
    // Just the line's side is lowered, so the set must hold its words in lower case or they will
    // not be found.
    return lookUp(set, start, count, true);
}

Vx::Ref<Vx::Lang::String> LineText::text(int32_t start, int32_t count) const {
    // After construction this is the one use of line_, and the reason the line has to outlive the
    // object.
    return line_.substring(static_cast<uint32_t>(start), static_cast<uint32_t>(count));
}

}  // namespace RiDir::Syntax
