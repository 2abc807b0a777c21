// Vx::Uix::SeparatorOrientation: the direction of a Separator's lines, as Int values.
#pragma once

#include <cstdint>

namespace Vx::Uix {

class SeparatorOrientation {
public:
    enum Value : int32_t { Horizontal = 1, Vertical = 2 };
    constexpr SeparatorOrientation(Value value) noexcept : value_(value) {}
    constexpr int32_t getValue() const noexcept { return value_; }

private:
    Value value_;
};

}  // namespace Vx::Uix
