// RiDir::Modules::Markdown::MdBlockType: the eleven kinds of markdown block, as Int values.
#pragma once

#include <cstdint>

namespace RiDir::Modules::Markdown {

class MdBlockType {
public:
    enum Value : int32_t {
        HEADING = 0,
        PARAGRAPH = 1,
        CODE_BLOCK = 2,
        BLOCKQUOTE = 3,
        UNORDERED_LIST = 4,
        ORDERED_LIST = 5,
        LIST_ITEM = 6,
        HORIZONTAL_RULE = 7,
        TABLE = 8,
        TABLE_ROW = 9,
        TABLE_CELL = 10,
    };
    constexpr MdBlockType(Value value) noexcept : value_(value) {}
    constexpr int32_t getValue() const noexcept { return value_; }

    // The constant's name ("HEADING", ...); "?" for a value outside the eleven.
    static const char* nameOf(int32_t value) noexcept;

private:
    Value value_;
};

}  // namespace RiDir::Modules::Markdown
