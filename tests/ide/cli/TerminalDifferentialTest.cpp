// The emulator against libvterm: a table of the sequences full-screen programs send under
// xterm-256color, random streams of what both read the same way, and the recorded output of
// less, vim and top. The text grid (with the halves of wide characters), the inverse mask of
// the written cells and the cursor must agree (libvterm keeps the reverse attribute on cells
// it erases, the emulator blanks them plainly, as the background-colour erase of other
// terminals does).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <vterm.h>

#include "foundation/lang/CharWidth.h"
#include "ide/cli/TerminalEmulator.h"
#include "tests/support/BuildPaths.h"

namespace CliTest {
namespace {

// Empty when the two agree, else where and how they differ first.
std::string compareWithLibvterm(const std::string& stream, int rows, int cols) {
    auto ours = Vx::make<RiDir::TerminalEmulator>(rows, cols);
    ours->feedUtf8(stream.data(), stream.size());

    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, stream.data(), stream.size());
    std::string problem;
    for (int r = 0; r < rows && problem.empty(); r++) {
        for (int c = 0; c < cols && problem.empty(); c++) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            char32_t theirs = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
            int theirWidth = cell.width;
            // Where a narrow character overwrote half of a wide one, libvterm keeps the other
            // half (a wide character one cell wide, or a right half after a narrow one); the
            // emulator blanks it, as xterm does.
            if (theirs == 0xFFFFFFFF || (Vx::Lang::CharWidth::of(theirs) == 2 && theirWidth == 1)) {
                theirs = U' ';
                theirWidth = 1;
            } else if (theirWidth == 2 && Vx::Lang::CharWidth::of(theirs) != 2) {
                theirWidth = 1;
            }
            char32_t mine = ours->cellChar(r, c);
            int32_t width = ours->cellWidth(r, c);
            if (width == 0) {
                // The right half of a wide character: libvterm answers with no character.
                VTermScreenCell left;
                vterm_screen_get_cell(screen, VTermPos{r, c - 1}, &left);
                if (left.width != 2 || Vx::Lang::CharWidth::of(left.chars[0]) != 2) problem = "a right half where libvterm has none";
                continue;
            }
            bool inverseDiffers = theirs != U' ' && static_cast<bool>(cell.attrs.reverse) != ours->cellInverse(r, c);
            if (theirs != mine || inverseDiffers || (theirs != U' ' && theirWidth != width)) {
                char text[160];
                std::snprintf(text, sizeof text, "at %d,%d ours U+%04X width %d inverse %d, libvterm U+%04X width %d inverse %d",
                              r, c, static_cast<unsigned>(mine), width, ours->cellInverse(r, c),
                              static_cast<unsigned>(theirs), cell.width, cell.attrs.reverse);
                problem = text;
            }
        }
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    // libvterm keeps a pending wrap on the last column; the emulator one past it.
    if (problem.empty() && (ours->getCursorRow() != cursor.row || std::min(ours->getCursorCol(), cols - 1) != cursor.col))
        problem = "cursor ours " + std::to_string(ours->getCursorRow()) + "," + std::to_string(ours->getCursorCol()) +
                  ", libvterm " + std::to_string(cursor.row) + "," + std::to_string(cursor.col);
    vterm_free(vt);
    return problem;
}

std::string numbered(int count) {
    std::string out;
    for (int i = 1; i <= count; i++) out += "line " + std::to_string(i) + "\r\n";
    return out;
}

struct Case {
    const char* name;
    std::string input;
};

TEST(TerminalDifferential, SequencesOfFullScreenProgramsAgreeWithLibvterm) {
    const std::string filled = numbered(12);
    const Case cases[] = {
        {"a scrolling region scrolls only itself", filled + "\x1b[3;6r\x1b[6;1H\n\nx\x1b[r"},
        {"a region's line feed below it does not scroll", filled + "\x1b[2;4r\x1b[8;1H\n\n\n\n\nz"},
        {"reverse index at the region's top scrolls it down", filled + "\x1b[3;7r\x1b[3;1H\x1bM\x1bMup"},
        {"reverse index at the screen's top scrolls", filled + "\x1b[H\x1bM\x1bMtop"},
        {"index and next line", filled + "\x1b[2;4r\x1b[4;3H\x1b" "Da\x1b" "Eb"},
        {"an empty region setting is the whole screen and homes", filled + "\x1b[3;5r\x1b[r\x1b[12;1H\nend"},
        {"an inverted region is ignored", filled + "\x1b[6;3r\x1b[9;2Hstay"},
        {"insert lines inside the region", filled + "\x1b[2;8r\x1b[4;5H\x1b[2Lnew"},
        {"delete lines inside the region", filled + "\x1b[2;8r\x1b[4;5H\x1b[3Mnew"},
        {"insert and delete lines outside the region do nothing", filled + "\x1b[2;5r\x1b[9;1H\x1b[L\x1b[M"},
        {"more lines inserted than the region holds", filled + "\x1b[5;1H\x1b[99L"},
        {"scroll up and down", filled + "\x1b[2S\x1b[3;9r\x1b[T\x1b[4T"},
        {"erase characters stops at the row's end", "abcdefghij\x1b[1;4H\x1b[3Xk\x1b[2;1Habc\x1b[1;2H\x1b[99X"},
        {"insert and delete characters", "abcdefghij\x1b[1;3H\x1b[2@XY\x1b[2;1Habcdef\x1b[2;2H\x1b[3P"},
        {"insert mode pushes the row right", "abcdef\x1b[1;3H\x1b[4hXY\x1b[4lZ"},
        {"the alternate screen is blank and gives the main one back", "main\r\ntext\x1b[?1049halt\x1b[2;2Hx\x1b[?1049l"},
        {"the alternate screen keeps what was drawn until it is left", "main\x1b[?1049h\x1b[5;5Halt"},
        {"1047 switches too", "one\x1b[?1047htwo\x1b[?1047lthree"},
        {"scrolling on the alternate screen leaves the main one", filled + "\x1b[?1049h" + numbered(15) + "\x1b[?1049l"},
        {"save and restore", "\x1b[3;4H\x1b" "7\x1b[8;8Hx\x1b" "8y"},
        {"save and restore keep inverse", "\x1b[7m\x1b" "7\x1b[0m\x1b" "8inv"},
        {"wide characters take two cells", "\xe4\xb8\xad\xe6\x96\x87" "a\xf0\x9f\x98\x80" "b\xea\xb0\x80"},
        {"a wide character at the last column wraps", "\x1b[1;80H\xe4\xb8\xad"},
        {"combining marks add no cell", "e\xcc\x81x\xe2\x80\x8by"},
        {"tabs forward and back", "\x1b[1;3H\x1b[2Ia\x1b[2;20H\x1b[2Zb"},
        {"column and row moves", "\x1b[5`a\x1b[3ab\x1b[2ec"},
        {"line drawing characters", "\x1b(0lqqk\x1b(B\r\n\x1b(0x\x1b(Bab"},
        {"a full reset", "abc\x1b[2;5r\x1b[?1049h\x1b" "c\x1b[24;1H\nx"},
        {"control strings leave nothing", "\x1bPzz\x1b\\a\x1bP1$r0m\x1b\\b"},
        {"ESC sequences with an intermediate take their character", "\x1b%Ga\x1b)0b\x1b Fc"},
        {"autowrap off keeps writing the last column", "\x1b[?7l\x1b[1;78Habcdef\x1b[?7h"},
        {"two markers make nothing", "\x1b[?>1hab\x1b[>?7lcd"},
    };
    for (const Case& c : cases) {
        std::string problem = compareWithLibvterm(c.input, 24, 80);
        EXPECT_EQ(problem, "") << c.name;
    }
}

std::string randomStream(std::mt19937& rng, int rows, int cols) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char* words[] = {"ls", "-la", "total", "drwxr-xr-x", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "42", "x",
                                  "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x98\x80", "\xef\xbc\xa1"};
    static const char* sgr[] = {"\x1b[0m", "\x1b[7m", "\x1b[27m", "\x1b[1;31m", "\x1b[38;5;7m", "\x1b[48;5;0m",
                                "\x1b[38;2;7;0;7m", "\x1b[m", "\x1b[39;49m", "\x1b[7;38;5;27m"};
    static const char* edits[] = {"K", "1K", "2K", "J", "1J", "2J", "@", "3@", "P", "2P", "A", "2B", "C", "3D",
                                  "L", "2L", "M", "3M", "X", "4X", "S", "2T", "r", "I", "Z"};
    static const char* escapes[] = {"\x1bM", "\x1b" "D", "\x1b" "E", "\x1b" "7", "\x1b" "8", "\n", "\x1b[?1049h",
                                    "\x1b[?1049l", "\x1b[?1047h", "\x1b[?1047l"};
    std::string out;
    bool region = false;
    int tokens = 40 + pick(80);
    for (int i = 0; i < tokens; i++) {
        switch (pick(7)) {
            case 0: out += words[pick(11)]; out += ' '; break;
            case 1: out += "\r\n"; break;
            case 2: out += sgr[pick(10)]; break;
            case 3: out += escapes[pick(10)]; break;
            case 4: {
                // A region of at least two rows (xterm ignores a smaller one, libvterm homes).
                int a = 1 + pick(rows - 1), b = a + 1 + pick(rows - a);
                out += "\x1b[" + std::to_string(a) + ";" + std::to_string(b) + "r";
                region = a > 1 || b < rows;
                break;
            }
            default: {
                out += "\x1b[" + std::to_string(1 + pick(rows)) + ";" + std::to_string(1 + pick(cols)) + "H";
                std::string edit = edits[pick(25)];
                // libvterm inserts and deletes characters only inside the scrolling region,
                // and moves the cursor up and down past its edges (xterm stops there).
                if (region && std::string("@PAB").find(edit.back()) != std::string::npos) edit = "X";
                if (edit == "r") region = false;
                out += "\x1b[" + edit;
                break;
            }
        }
    }
    return out;
}

TEST(TerminalDifferential, RandomStreamsAgreeWithLibvterm) {
    std::mt19937 rng(20261217);
    const int sizes[][2] = {{24, 80}, {5, 12}, {60, 200}};
    for (int round = 0; round < 300; round++) {
        const int rows = sizes[round % 3][0], cols = sizes[round % 3][1];
        std::string stream = randomStream(rng, rows, cols);
        std::string problem = compareWithLibvterm(stream, rows, cols);
        if (!problem.empty()) {
            std::string shown;
            for (unsigned char ch : stream) shown += ch == 27 ? std::string("\\e") : ch < 32 ? "^" + std::string(1, static_cast<char>(ch + 64)) : std::string(1, static_cast<char>(ch));
            ADD_FAILURE() << "round " << round << ": " << problem << "\n" << shown;
            break;
        }
    }
}

TEST(TerminalDifferential, RecordedProgramsAgreeWithLibvterm) {
    // less paging forward and back and searching, vim moving, deleting and inserting lines
    // in a scrolling region, top refreshing; each recorded on a 24 x 80 pseudo-terminal.
    for (const char* name : {"less", "vim", "top"}) {
        std::ifstream in(std::string(VX_SOURCE_DIR) + "/tests/fixtures/terminal/" + name + "-24x80.bin", std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Every prefix that ends a read of the recording, not only the end, where the
        // programs have left the alternate screen.
        for (size_t end = 64; end < bytes.size() + 64; end += 64) {
            // A prefix ends on a whole character.
            while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) end++;
            std::string problem = compareWithLibvterm(bytes.substr(0, std::min(end, bytes.size())), 24, 80);
            if (!problem.empty()) {
                ADD_FAILURE() << name << " after " << end << " bytes: " << problem;
                break;
            }
        }
    }
}

}  // namespace
}  // namespace CliTest
