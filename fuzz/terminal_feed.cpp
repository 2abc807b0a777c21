// Feeds arbitrary bytes to the command line's terminal emulator at a size and with a resize
// taken from the input: no access outside the grid (the sanitizers watch), the cursor always
// on the grid or just past its last column, and the two halves of a wide character always
// side by side.
#include <cstdint>
#include <cstdlib>

#include "ide/cli/TerminalEmulator.h"

namespace {

void check(const RiDir::TerminalEmulator& t) {
    if (t.getCursorRow() < 0 || t.getCursorRow() >= t.rows || t.getCursorCol() < 0 || t.getCursorCol() > t.cols)
        std::abort();
    for (int32_t r = -1; r <= t.rows; r++)
        for (int32_t c = -1; c <= t.cols; c += (c == 0 ? t.cols : 1)) {
            (void)t.cellChar(r, c);
            (void)t.cellFg(r, c);
            (void)t.cellBg(r, c);
        }
    for (int32_t r = 0; r < t.rows; r++)
        for (int32_t c = 0; c < t.cols; c++) {
            int32_t w = t.cellWidth(r, c);
            if (w == 2 && (c + 1 >= t.cols || t.cellWidth(r, c + 1) != 0)) std::abort();
            if (w == 0 && (c == 0 || t.cellWidth(r, c - 1) != 2)) std::abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    auto t = Vx::make<RiDir::TerminalEmulator>(data[0] % 70, data[1] % 220);
    // Half the inputs map colours to pens, as the command line does.
    if (data[0] & 0x80) t->setPalette({{33, 0xD4D4D4}, {32, 0x1E1E1E}, {16, 0xE54B4B}, {10, 0x4EC95A}});
    const char* text = reinterpret_cast<const char*>(data + 4);
    size_t n = size - 4;
    size_t half = n / 2;
    t->feedUtf8(text, half);
    check(*t);
    t->resize(data[2] % 70, data[3] % 220);
    check(*t);
    t->feedUtf8(text + half, n - half);
    check(*t);
    return 0;
}
