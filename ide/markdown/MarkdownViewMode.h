// RiDir::MarkdownViewMode: the page a markdown editor tab shows, as Int values.
#pragma once

#include <cstdint>

namespace RiDir {

class MarkdownViewMode {
public:
    enum Value : int32_t {
        EDIT = 0,     // the source editor alone
        PREVIEW = 1,  // the rendered view alone
        SPLIT = 2,    // editor, divider and rendered view in one row
    };
    constexpr MarkdownViewMode(Value value) noexcept : value_(value) {}
    constexpr int32_t getValue() const noexcept { return value_; }

private:
    Value value_;
};

}  // namespace RiDir
