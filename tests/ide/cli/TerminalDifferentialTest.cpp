// The emulator against libvterm on random streams of what both read the same way: text (with
// UTF-8), CR LF, absolute positioning followed by a relative move or an edit, erasing,
// inserting and deleting at a positioned cursor, and attributes with the extended colour
// forms. The text grid and the inverse mask of the written cells must agree (libvterm keeps
// the reverse attribute on cells it erases, the emulator blanks them plainly, as the
// background-colour erase of other terminals does).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <vterm.h>

#include "ide/cli/TerminalEmulator.h"

namespace CliTest {
namespace {

std::string randomStream(std::mt19937& rng, int rows, int cols) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char* words[] = {"ls", "-la", "total", "drwxr-xr-x", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "42", "x"};
    static const char* sgr[] = {"\x1b[0m", "\x1b[7m", "\x1b[27m", "\x1b[1;31m", "\x1b[38;5;7m", "\x1b[48;5;0m",
                                "\x1b[38;2;7;0;7m", "\x1b[m", "\x1b[39;49m", "\x1b[7;38;5;27m"};
    static const char* edits[] = {"K", "1K", "2K", "J", "1J", "2J", "@", "3@", "P", "2P", "A", "2B", "C", "3D"};
    std::string out;
    int tokens = 40 + pick(80);
    for (int i = 0; i < tokens; i++) {
        switch (pick(5)) {
            case 0: out += words[pick(8)]; out += ' '; break;
            case 1: out += "\r\n"; break;
            case 2: out += sgr[pick(10)]; break;
            default:
                out += "\x1b[" + std::to_string(1 + pick(rows)) + ";" + std::to_string(1 + pick(cols)) + "H";
                out += std::string("\x1b[") + edits[pick(14)];
                break;
        }
    }
    return out;
}

TEST(TerminalDifferential, GridAndInverseMaskAgreeWithLibvterm) {
    std::mt19937 rng(20261217);
    const int sizes[][2] = {{24, 80}, {5, 12}, {60, 200}};
    for (int round = 0; round < 300; round++) {
        const int rows = sizes[round % 3][0], cols = sizes[round % 3][1];
        std::string stream = randomStream(rng, rows, cols);
        auto ours = Vx::make<RiDir::TerminalEmulator>(rows, cols);
        ours->feedUtf8(stream.data(), stream.size());

        VTerm* vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        vterm_input_write(vt, stream.data(), stream.size());
        bool same = true;
        for (int r = 0; r < rows && same; r++) {
            for (int c = 0; c < cols && same; c++) {
                VTermScreenCell cell;
                vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
                char32_t theirs = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
                bool inverseDiffers =
                    theirs != U' ' && static_cast<bool>(cell.attrs.reverse) != ours->cellInverse(r, c);
                if (theirs != ours->cellChar(r, c) || inverseDiffers) {
                    ADD_FAILURE() << "round " << round << " differs at " << r << "," << c << ": ours U+" << std::hex
                                  << static_cast<uint32_t>(ours->cellChar(r, c)) << " inverse "
                                  << ours->cellInverse(r, c) << ", libvterm U+" << static_cast<uint32_t>(theirs)
                                  << " inverse " << cell.attrs.reverse;
                    same = false;
                }
            }
        }
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
        EXPECT_EQ(ours->getCursorRow(), cursor.row) << "round " << round;
        // libvterm keeps a pending wrap on the last column; the emulator one past it.
        EXPECT_EQ(std::min(ours->getCursorCol(), cols - 1), cursor.col) << "round " << round;
        vterm_free(vt);
        if (!same) break;
    }
}

}  // namespace
}  // namespace CliTest
