// Vx::Uix::WindowProperties: a value of two one-byte window properties, equal when both are.
#pragma once

#include <cstdint>

namespace Vx::Uix {

struct WindowProperties {
    uint8_t first = 0;
    uint8_t second = 0;

    bool equals(const WindowProperties& other) const noexcept {
        return first == other.first && second == other.second;
    }
    friend bool operator==(const WindowProperties& a, const WindowProperties& b) noexcept {
        return a.equals(b);
    }
};

}  // namespace Vx::Uix
