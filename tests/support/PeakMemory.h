// PeakMemory: how far the process's peak resident size grew while a piece of work ran, for
// tests of what a hostile input may cost in memory. The kernel's peak (VmHWM) is reset to the
// present size through /proc/self/clear_refs first, so what earlier tests used does not count.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace VxTest {

// The peak resident size of this process in kilobytes; -1 when it cannot be read.
inline int64_t peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

// The growth of the peak, in megabytes, while `work` ran; -1 when the peak cannot be reset.
inline int64_t peakGrowthMegabytes(const std::function<void()>& work) {
    if (!(std::ofstream("/proc/self/clear_refs") << "5")) return -1;
    int64_t before = peakKilobytes();
    work();
    return (peakKilobytes() - before) / 1024;
}

}  // namespace VxTest
