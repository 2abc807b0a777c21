// Polls a condition that another thread makes true, for at most `ms` milliseconds.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace VxTest {

inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace VxTest
