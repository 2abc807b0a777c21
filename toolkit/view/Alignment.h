// Vx::Uix::Alignment: where content sits along an axis, as the UByte numbers 1 to 3.
#pragma once

#include <cstdint>

namespace Vx::Uix {

class Alignment {
public:
    enum Value : uint8_t { Start = 1, Center = 2, End = 3 };

    constexpr Alignment(Value value) noexcept : value_(value) {}

    constexpr uint8_t getValue() const noexcept { return value_; }

    friend constexpr bool operator==(Alignment a, Alignment b) noexcept {
        return a.value_ == b.value_;
    }

private:
    Value value_;
};

}  // namespace Vx::Uix
