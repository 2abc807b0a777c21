// The terminal emulator's grid after the sequences full-screen programs write.
#include <gtest/gtest.h>

#include <string>

#include "ide/cli/TerminalEmulator.h"

namespace CliTest {
namespace {

using RiDir::TerminalEmulator;
using Vx::make;
using Vx::Ref;

// The pens the tests expect for a cell whose colour was never set. Inverse video reports them
// swapped, so an inverse cell has 32 in front and 33 behind.
constexpr uint8_t fgPen = 33, bgPen = 32;

// Trailing blanks are cut, so an erased row and a row never written both read as "". Blanks before
// or between characters stay, which is how a case can show a shift or a gap. A character outside
// ASCII reads as '?'.
std::string rowText(const TerminalEmulator& t, int32_t row) {
    std::string out;
    for (int32_t c = 0; c < t.cols; c++) {
        char32_t ch = t.cellChar(row, c);
        out.push_back(ch < 128 ? static_cast<char>(ch) : '?');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The tables are worked out for the default grid of 5 rows by 10 columns: the bottom right cell is
// 4,9 and the eleventh character of a line wraps. The whole input goes in as one chunk, with its
// length taken from the string.
Ref<TerminalEmulator> fed(const std::string& bytes, int32_t rows = 5, int32_t cols = 10) {
    auto t = make<TerminalEmulator>(rows, cols);
    t->feedUtf8(bytes.data(), bytes.size());
    return t;
}

// Row and column count from 0, while the sequences count from 1: ESC [ 3 ; 4 H ends at 2,3. A
// column of 10 is one past the last and means that a full row is waiting to wrap.
struct CursorCase {
    const char* name;
    std::string input;
    int32_t row;
    int32_t col;
};

TEST(TerminalEmulator, CursorMotionAndParameterReading) {
    // Some traces: after ten characters the cursor is at 0,10; CR takes it to 0,0, LF to 1,0, and
    // x ends at 1,1. ESC [ 2 ; 5 H is 1,4, and two lines down with E gives 3,0. Tab stops are 8
    // apart, so a tab from 8 would reach 16 and is held at 9.
    const CursorCase cases[] = {
        {"a full row leaves the cursor past the last column", "0123456789", 0, 10},
        {"CR LF after a full row moves down without a blank row", "0123456789\r\nx", 1, 1},
        {"a further character wraps first", "0123456789x", 1, 1},
        {"empty first parameter reads as 0", "\x1b[;5H", 0, 4},
        {"0;0 is the top left", "abc\x1b[0;0H", 0, 0},
        {"H alone is the top left", "abc\x1b[H", 0, 0},
        {"far positions clamp to the bottom right", "\x1b[999;999H", 4, 9},
        {"tab from 5 goes to 8", "\x1b[1;6H\t", 0, 8},
        {"tab from 8 goes to the edge", "\x1b[1;9H\t", 0, 9},
        {"tab past the last column comes back to it", "0123456789\t", 0, 9},
        {"backspace at column 0 stays", "\b", 0, 0},
        {"backspace past the last column goes to the last", "0123456789\b", 0, 9},
        {"ESC [ 2 J keeps the cursor", "\x1b[3;4H\x1b[2J", 2, 3},
        {"private modes change nothing", "\x1b[2;2H\x1b[?25l\x1b[?1049h", 1, 1},
        {"reverse index stops at the top", "\x1bM\x1bM", 0, 0},
        {"save and restore", "\x1b[2;3H\x1b" "7\x1b[5;5H\x1b" "8", 1, 2},
        {"CSI s and u", "\x1b[3;3H\x1b[s\x1b[H\x1b[u", 2, 2},
        {"G and d", "\x1b[4G\x1b[3d", 2, 3},
        {"E and F go to column 0", "\x1b[2;5H\x1b[2E", 3, 0},
        {"A does not go above the top", "\x1b[2;2H\x1b[9A", 0, 1},
        {"C stops at the last column", "\x1b[20C", 0, 9},
        {"a line feed on the last row stays on it", "\x1b[5;1H\n\n", 4, 0},
    };
    for (const CursorCase& c : cases) {
        Ref<TerminalEmulator> t = fed(c.input);
        EXPECT_EQ(t->getCursorRow(), c.row) << c.name;
        EXPECT_EQ(t->getCursorCol(), c.col) << c.name;
    }
}

// The loops read rows[0] to rows[4], so each case must list five rows, with "" for a blank one.
// The strings carry no trailing blanks, since the text they are compared with has them cut.
struct GridCase {
    const char* name;
    std::string input;
    std::vector<std::string> rows;
};

TEST(TerminalEmulator, TextErasingInsertingAndSkipping) {
    // ESC [ 1 ; 3 H puts the cursor on index 2, the 'c' of "abcdef". Erasing to the start includes
    // the cursor's own cell, hence three blanks before "def"; inserting two moves "cdef" from
    // index 2 to 4. In the last case the first colon ends the sequence, so what follows it,
    // "5:1m", is printed as text.
    const GridCase cases[] = {
        {"a line feed on the last row scrolls", "a\r\nb\r\nc\r\nd\r\ne\r\nf", {"b", "c", "d", "e", "f"}},
        {"ESC [ 2 J blanks the grid", "abc\r\ndef\x1b[2J", {"", "", "", "", ""}},
        {"erase to the end of the line", "abcdef\x1b[1;3H\x1b[K", {"ab", "", "", "", ""}},
        {"erase to the start of the line", "abcdef\x1b[1;3H\x1b[1K", {"   def", "", "", "", ""}},
        {"erase the rest of the display", "abc\r\ndef\r\nghi\x1b[2;2H\x1b[J", {"abc", "d", "", "", ""}},
        {"erase the start of the display", "abc\r\ndef\r\nghi\x1b[2;2H\x1b[1J", {"", "  f", "ghi", "", ""}},
        {"insert more than the row holds", "abcdef\x1b[1;3H\x1b[20@", {"ab", "", "", "", ""}},
        {"insert two", "abcdef\x1b[1;3H\x1b[2@", {"ab  cdef", "", "", "", ""}},
        {"delete two", "abcdef\x1b[1;3H\x1b[2P", {"abef", "", "", "", ""}},
        {"delete more than the row holds", "abcdef\x1b[1;3H\x1b[20P", {"ab", "", "", "", ""}},
        {"ESC ESC [ prints the bracket", "\x1b\x1b[x", {"[x", "", "", "", ""}},
        {"an escape inside CSI abandons it", "\x1b[3\x1b" "7x", {"7x", "", "", "", ""}},
        {"an OSC ended by a bell leaves nothing", "\x1b]0;title\x07ok", {"ok", "", "", "", ""}},
        {"an OSC ended by ESC backslash leaves nothing", "\x1b]2;t\x1b\\ok", {"ok", "", "", "", ""}},
        {"an OSC never ended swallows the rest", "\x1b]0;title and more", {"", "", "", "", ""}},
        {"a character set choice is skipped", "\x1b(Bab", {"ab", "", "", "", ""}},
        {"colon forms abandon the sequence", "\x1b[38:5:1mab", {"5:1mab", "", "", "", ""}},
    };
    for (const GridCase& c : cases) {
        Ref<TerminalEmulator> t = fed(c.input);
        for (int32_t r = 0; r < 5; r++) EXPECT_EQ(rowText(*t, r), c.rows[r]) << c.name << " row " << r;
    }
}

struct SgrCase {
    const char* name;
    std::string sgr;
    bool inverse;
};

TEST(TerminalEmulator, AttributesAndTheExtendedColourForms) {
    // The numbers inside 38, 48 and 58 forms must be consumed as colour data. Read as codes of
    // their own, the 7 would turn inverse on, the 0 would reset and the 27 would turn inverse off.
    // In 38;2;1;2;3;7 the form takes 2;1;2;3 and only the last 7 is a code.
    const SgrCase cases[] = {
        {"a colour and a reset give the default pens", "\x1b[31mx\x1b[0m", false},
        {"inverse", "\x1b[7m", true},
        {"inverse off", "\x1b[7m\x1b[27m", false},
        {"an indexed colour 7 is not inverse video", "\x1b[38;5;7m", false},
        {"an indexed colour 0 is not a reset", "\x1b[7m\x1b[38;5;0m", true},
        {"an indexed background 27 does not end inverse", "\x1b[7m\x1b[48;5;27m", true},
        {"a direct colour's components are skipped", "\x1b[38;2;7;0;7m", false},
        {"after a direct colour the next code applies", "\x1b[38;2;1;2;3;7m", true},
        {"underline colour forms too", "\x1b[7m\x1b[58;5;0m", true},
        {"an empty SGR resets", "\x1b[7m\x1b[m", false},
    };
    for (const SgrCase& c : cases) {
        Ref<TerminalEmulator> t = fed(c.sgr + "A");
        // The probe 'A' is the last character written, so it sits just left of the cursor. That is
        // column 0 in most cases, but column 1 in the first, which prints an x before it.
        int32_t col = t->getCursorCol() - 1;
        EXPECT_EQ(t->cellInverse(0, col), c.inverse) << c.name;
        // These emulators have no palette, so the pens can only be the two defaults, in order or
        // swapped.
        EXPECT_EQ(t->cellFg(0, col), c.inverse ? bgPen : fgPen) << c.name;
        EXPECT_EQ(t->cellBg(0, col), c.inverse ? fgPen : bgPen) << c.name;
    }
}

TEST(TerminalEmulator, ResizeOutsideReadsAndCursorKeysMode) {
    Ref<TerminalEmulator> t = fed("hello\x1b[5;10H");
    t->resize(5, 10);
    EXPECT_EQ(rowText(*t, 0), "hello");  // the same size keeps the content
    // A real change of size blanks the grid and brings the cursor inside it: 4,9 becomes 2,3 in a
    // grid of 3 by 4.
    t->resize(3, 4);
    EXPECT_EQ(rowText(*t, 0), "");
    EXPECT_EQ(t->getCursorRow(), 2);
    EXPECT_EQ(t->getCursorCol(), 3);
    // A size of zero is raised to one row and one column, so there is still a cell for the cursor.
    t->resize(0, 0);
    EXPECT_EQ(t->rows, 1);
    EXPECT_EQ(t->cols, 1);
    // Reading outside the grid answers with a blank in the default pens.
    EXPECT_EQ(t->cellChar(-1, 0), U' ');
    EXPECT_EQ(t->cellFg(5, 5), fgPen);
    EXPECT_EQ(t->cellBg(5, 5), bgPen);

    // A position restored after the grid shrank is brought inside it.
    Ref<TerminalEmulator> s = fed("\x1b[5;3H\x1b" "7");
    s->resize(2, 4);
    // The saved position 4,2 becomes 1,2 in the grid of 2 by 4, so x and y fill the last two
    // columns and the cursor waits at 4. The literal is split because a hex escape takes every hex
    // digit after it and would swallow the 8. The length is counted by hand: ESC, 8, x and y.
    s->feedUtf8("\x1b" "8xy", 4);
    EXPECT_EQ(rowText(*s, 1), "  xy");
    EXPECT_EQ(s->getCursorCol(), 4);

    Ref<TerminalEmulator> k = fed("\x1b[?1h");
    EXPECT_TRUE(k->applicationCursorKeys());
    k->feedUtf8("\x1b[?1l", 5);
    EXPECT_FALSE(k->applicationCursorKeys());
}

TEST(TerminalEmulator, CharactersBeyondAsciiAndWideCharacters) {
    // The cells in order: 0 and 1 hold the two narrow characters, 2 and 3 the emoji, 4 the '!', 5
    // the 'e' with its accent, 6 the 'x'.
    Ref<TerminalEmulator> t = fed("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80!e\xcc\x81x");
    EXPECT_EQ(t->cellChar(0, 0), U'\u00e9');
    EXPECT_EQ(t->cellChar(0, 1), U'\u20ac');
    EXPECT_EQ(t->cellChar(0, 2), U'\U0001F600');
    EXPECT_EQ(t->cellWidth(0, 2), 2);
    EXPECT_EQ(t->cellWidth(0, 3), 0);
    EXPECT_EQ(t->cellChar(0, 4), U'!');
    // The combining accent takes no cell.
    EXPECT_EQ(t->cellChar(0, 5), U'e');
    EXPECT_EQ(t->cellChar(0, 6), U'x');
    // The first two bytes of a three-byte character, cut short by z. Together they give one
    // replacement character, and z is still printed.
    Ref<TerminalEmulator> broken = fed("a\xe2\x82z");
    EXPECT_EQ(broken->cellChar(0, 1), U'\uFFFD');
    EXPECT_EQ(broken->cellChar(0, 2), U'z');

    // Half of a wide character never stays behind alone: writing, erasing, inserting or
    // deleting over one half blanks the other (row text shows a wide character as "W").
    const GridCase halves[] = {
        {"a narrow character over the left half", "\xe4\xb8\xad\xe6\x96\x87\x1b[1;1Hx", {"x W", "", "", "", ""}},
        {"a narrow character over the right half", "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2Hx", {" xW", "", "", "", ""}},
        {"a wide character across two", "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2H\xe5\xad\x97", {" W", "", "", "", ""}},
        {"erasing the right half", "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2H\x1b[X", {"  W", "", "", "", ""}},
        {"erasing to the end from the right half", "\xe4\xb8\xad\xe6\x96\x87\x1b[1;4H\x1b[K", {"W", "", "", "", ""}},
        {"deleting the left half", "a\xe4\xb8\xad" "b\x1b[1;2H\x1b[P", {"a b", "", "", "", ""}},
        {"inserting moves a wide character whole", "a\xe4\xb8\xad\x1b[1;2H\x1b[@", {"a W", "", "", "", ""}},
        {"inserting pushes a wide character off the end", "12345678\xe4\xb8\xad\x1b[1;1H\x1b[@", {" 12345678", "", "", "", ""}},
        {"a wide character at the last column wraps", "123456789\xe4\xb8\xad", {"123456789", "W", "", "", ""}},
    };
    // Two traces: a wide character written at column 1 over two others covers columns 1 and 2, so
    // the halves left at 0 and 3 turn blank, giving " W". One at columns 8 and 9 pushed right by
    // one no longer fits, so column 9 is left blank.
    for (const GridCase& c : halves) {
        Ref<TerminalEmulator> g = fed(c.input);
        for (int32_t r = 0; r < 5; r++) {
            std::string text;
            for (int32_t k = 0; k < g->cols; k++) {
                char32_t ch = g->cellChar(r, k);
                // The right half adds no letter, so a wide character counts once in the text: "a
                // W" is a, a blank and one wide character, four cells in all.
                if (g->cellWidth(r, k) == 0) continue;
                text.push_back(g->cellWidth(r, k) == 2 ? 'W' : ch < 128 ? static_cast<char>(ch) : '?');
            }
            while (!text.empty() && text.back() == ' ') text.pop_back();
            EXPECT_EQ(text, c.rows[r]) << c.name << " row " << r;
        }
    }
}

TEST(TerminalEmulator, PrivateSequencesWithTwoMarkersAndLongParameterLists) {
    // Two markers: the whole sequence does nothing, whichever marker comes last.
    Ref<TerminalEmulator> t = fed("\x1b[?>1hab\x1b[>?1hcd");
    // The letters on both sides show that each sequence is consumed up to its final h and leaves
    // none of its own characters on the screen.
    EXPECT_EQ(rowText(*t, 0), "abcd");
    EXPECT_FALSE(t->applicationCursorKeys());
    // Every parameter counts, however many come before it.
    std::string many = "\x1b[";
    // The 7 is the forty-first parameter. The zeros before it only reset, so inverse can come from
    // nothing but the 7.
    for (int i = 0; i < 40; i++) many += "0;";
    Ref<TerminalEmulator> s = fed(many + "7mA");
    EXPECT_TRUE(s->cellInverse(0, 0));
    std::string modes = "\x1b[?";
    // The same for private modes: cursor key mode 1 stands behind forty other entries and must
    // still be reached.
    for (int i = 0; i < 40; i++) modes += "1000;";
    Ref<TerminalEmulator> m = fed(modes + "1h");
    EXPECT_TRUE(m->applicationCursorKeys());
}

// What xterm does and libvterm does not, so the differential test cannot hold them.
TEST(TerminalEmulator, XtermBehaviourBeyondTheReference) {
    // Five rows fill the grid without a final line feed, so nothing has scrolled yet and the next
    // line feed on the last row would.
    const std::string filled = "a\r\nb\r\nc\r\nd\r\ne";
    // Mode 47 leaves the cursor where it is: "one" ends at column 3, "two" on the other screen at
    // 6, so the '!' lands at column 6 of the first. In the huge repeat, x and its 99999998 copies
    // make 99999999 characters; at ten to a row the last row holds nine, and Z takes the tenth
    // cell.
    const GridCase cases[] = {
        {"47 switches screens without clearing", "one\x1b[?47htwo\x1b[?47l!", {"one   !", "", "", "", ""}},
        {"the other screen keeps its text under 47", "one\x1b[?47htwo\x1b[?47l\x1b[?47h", {"   two", "", "", "", ""}},
        {"application and privacy strings leave nothing", "\x1b_apc\x1b\\a\x1b^pm\x1b\\b\x1bXsos\x07" "c", {"abc", "", "", "", ""}},
        {"insert and delete characters outside the region", filled + "\x1b[2;3r\x1b[5;1H\x1b[2@", {"a", "b", "c", "d", "  e"}},
        {"repeat the last character", "ab\x1b[3b", {"abbbb", "", "", "", ""}},
        {"a huge repeat fills the grid", "\x1b[2;1Hx\x1b[99999998bZ", {"xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxZ"}},
        {"a soft reset ends the region", filled + "\x1b[1;2r\x1b[!p\x1b[5;1H\nf", {"b", "c", "d", "e", "f"}},
    };
    for (const GridCase& c : cases) {
        Ref<TerminalEmulator> t = fed(c.input);
        for (int32_t r = 0; r < 5; r++) EXPECT_EQ(rowText(*t, r), c.rows[r]) << c.name << " row " << r;
    }
    // ESC [ 2 ; 4 r covers rows 1 to 3 counted from 0, so nine steps from row 2 stop at 1 going up
    // and at 3 going down. A region that is accepted sends the cursor home, so staying at 2,2
    // shows that the one-row region was ignored.
    const CursorCase cursors[] = {
        {"cursor up stops at the region's top", "\x1b[2;4r\x1b[3;1H\x1b[9A", 1, 0},
        {"cursor down stops at the region's bottom", "\x1b[2;4r\x1b[3;1H\x1b[9B", 3, 0},
        {"above the region cursor up goes to the top", "\x1b[3;4r\x1b[2;1H\x1b[9A", 0, 0},
        {"a region of one row is ignored", "\x1b[3;3H\x1b[2;2r", 2, 2},
    };
    for (const CursorCase& c : cursors) {
        Ref<TerminalEmulator> t = fed(c.input);
        EXPECT_EQ(t->getCursorRow(), c.row) << c.name;
        EXPECT_EQ(t->getCursorCol(), c.col) << c.name;
    }
    Ref<TerminalEmulator> v = fed("\x1b[?25l");
    EXPECT_FALSE(v->cursorVisible());
    v->feedUtf8("\x1b[?25h", 6);
    EXPECT_TRUE(v->cursorVisible());
}

TEST(TerminalEmulator, ColoursTakeTheNearestPenOfThePalette) {
    // Each entry pairs a pen with its colour as 0xRRGGBB: a light and a dark one for the defaults,
    // then a red, a green and a blue.
    const std::vector<TerminalEmulator::PaletteEntry> palette = {
        {fgPen, 0xD4D4D4}, {bgPen, 0x1E1E1E}, {40, 0xE54B4B}, {41, 0x4EC95A}, {42, 0x007ACC}};
    struct ColourCase {
        const char* sgr;
        uint8_t fg;
        uint8_t bg;
    };
    // The direct colour 0,120,200 is closest to 0x007ACC, which is 0,122,204, so it takes pen 42.
    // Index 999 lies outside the 256 colours and changes nothing. Black on white picks the dark
    // pen for the text and the light one behind it, the two defaults exchanged without inverse.
    const ColourCase cases[] = {
        {"\x1b[31m", 40, bgPen},         {"\x1b[92m", 41, bgPen},          {"\x1b[44m", fgPen, 42},
        {"\x1b[38;5;196m", 40, bgPen},   {"\x1b[48;2;0;120;200m", fgPen, 42}, {"\x1b[31;39m", fgPen, bgPen},
        {"\x1b[38;5;999m", fgPen, bgPen}, {"\x1b[30;47m", bgPen, fgPen},
    };
    for (const ColourCase& c : cases) {
        auto t = make<TerminalEmulator>(2, 4);
        t->setPalette(palette);
        std::string text = std::string(c.sgr) + "x";
        t->feedUtf8(text.data(), text.size());
        // Adding 1 skips the ESC, so a failure message prints the sequence as readable text and
        // does not send it to the terminal.
        EXPECT_EQ(t->cellFg(0, 0), c.fg) << c.sgr + 1;
        EXPECT_EQ(t->cellBg(0, 0), c.bg) << c.sgr + 1;
    }
    // Without a palette every colour stays on the owner's pens.
    Ref<TerminalEmulator> plain = fed("\x1b[31;44mx");
    EXPECT_EQ(plain->cellFg(0, 0), fgPen);
    EXPECT_EQ(plain->cellBg(0, 0), bgPen);
}

}  // namespace
}  // namespace CliTest
