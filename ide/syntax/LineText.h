// RiDir::Syntax::LineText: the UTF-16 units of one line as a flat array, for the scanners.
//
// A line on the string's byte path (every byte one unit) is widened once; any other line is
// decoded once. Reads past either end give 0, which no scanner treats as part of a token, so
// a scanner can look ahead without testing the length first. Word tests against the
// tokenizers' word sets go through the UTF-8 bytes of the units, without making a string.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/collections/HashSet.h"
#include "foundation/lang/String.h"

namespace RiDir::Syntax {

class LineText {
public:
    // The line must outlive this view.
    explicit LineText(const Vx::Lang::String& line);
    LineText(const LineText&) = delete;
    LineText& operator=(const LineText&) = delete;

    int32_t length() const noexcept { return length_; }
    // The unit at index, 0 outside the line.
    uint16_t at(int32_t index) const noexcept {
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(length_) ? units_[index] : 0;
    }
    const uint16_t* units() const noexcept { return units_; }

    // Whether the ASCII text stands at index (case-sensitive; false when it would pass the end).
    bool matches(int32_t index, const char* ascii) const noexcept;
    // The same with A to Z and a to z counted equal.
    bool matchesIgnoringCase(int32_t index, const char* ascii) const noexcept;
    // The first index at or after from where the ASCII text stands, -1 when there is none.
    int32_t find(const char* ascii, int32_t from) const noexcept;

    // Whether the units [start, start + count) spell a string of the set.
    bool inSet(const Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>& set, int32_t start,
               int32_t count) const;
    // The same for the lower-cased units (A to Z lowered), for languages whose words ignore case.
    bool inSetLowered(const Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>& set,
                      int32_t start, int32_t count) const;
    // The units [start, start + count) as a new string (a substring of the line).
    Vx::Ref<Vx::Lang::String> text(int32_t start, int32_t count) const;

private:
    bool lookUp(const Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>& set, int32_t start,
                int32_t count, bool lower) const;

    const Vx::Lang::String& line_;
    static constexpr int32_t inlineUnits = 512;
    uint16_t inline_[inlineUnits];
    std::vector<uint16_t> heap_;
    const uint16_t* units_ = inline_;
    int32_t length_ = 0;
};

}  // namespace RiDir::Syntax
