// RiDir::Modules::Markdown::MdInlineType: the six kinds of inline run, as Int values.
#pragma once

#include <cstdint>

namespace RiDir::Modules::Markdown {

class MdInlineType {
public:
    enum Value : int32_t { TEXT = 0, BOLD = 1, ITALIC = 2, CODE = 3, LINK = 4, IMAGE = 5 };
    constexpr MdInlineType(Value value) noexcept : value_(value) {}
    constexpr int32_t getValue() const noexcept { return value_; }

    // The constant's name ("TEXT", ...); "?" for a value outside the six.
    static const char* nameOf(int32_t value) noexcept;

private:
    Value value_;
};

}  // namespace RiDir::Modules::Markdown
