// RiDir::TerminalEmulator: the screen model behind full-screen programs in the command line.
//
// Children are told they run on an xterm-256color terminal, so the emulator reads what
// programs send under that name: printable characters (East Asian wide characters and emoji
// in two cells, combining marks in none), the C0 controls, ESC sequences for index, reverse
// index, save and restore of the cursor, the line-drawing character set and a full reset, and
// CSI sequences for cursor motion, erasing, inserting and deleting characters and lines,
// scrolling regions, the alternate screen, insert mode, autowrap, cursor visibility and
// attributes; OSC, DCS and the other control strings are skipped. Queries get no answer.
// Colours reduce to pens: without a palette every colour is the owner's own pen, with one
// the indexed and direct colours take the nearest pen in it.
//
// Rows are reached through a table of row indices, so a line feed on the last row, or
// scrolling inside a region, rotates indices and blanks one row instead of moving cells. A
// row knows how far it has been written (`used`) and the blank that fills the rest, so
// blanking a row, or erasing to its end, costs what was written there, not the width: the
// rate of output does not fall with the size of the screen. Feeding allocates nothing per
// character; only a resize (and a parameter list longer than any seen before) allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/lang/String.h"

namespace RiDir {

class TerminalEmulator : public Vx::Lang::Object {
    VX_OBJECT(TerminalEmulator, "RiDir.TerminalEmulator", Vx::Lang::Object)
public:
    struct Cell {
        // 0 in the right half of a wide character.
        char32_t ch;
        uint8_t fg;
        uint8_t bg;
        bool inverse;
        // The left half of a wide character.
        bool wide;
    };

    // A pen the indexed and direct colours may map to, with its colour as 0xRRGGBB.
    struct PaletteEntry {
        uint8_t pen;
        uint32_t rgb;
    };

    // Sizes below 1 become 1.
    TerminalEmulator(int32_t rows, int32_t cols);

    // Another size blanks both screens in the default pens, ends the scrolling region and
    // keeps the cursor inside the grid.
    void resize(int32_t rows, int32_t cols);
    // Interprets the text character by character; null does nothing.
    void feed(const Vx::Ref<Vx::Lang::String>& text);
    // The same over UTF-8 bytes that hold whole characters (a broken sequence reads as
    // U+FFFD).
    void feedUtf8(const char* bytes, size_t count);
    // One step of the parser.
    void feedChar(char32_t c);
    // The pens that colours map to; empty (the default) keeps every colour on the default
    // pens.
    void setPalette(std::vector<PaletteEntry> entries);

    // A blank outside the grid; 0 in the right half of a wide character.
    char32_t cellChar(int32_t row, int32_t col) const;
    // 2 for the left half of a wide character, 0 for its right half, else 1.
    int32_t cellWidth(int32_t row, int32_t col) const;
    // Swapped for an inverse cell; the default pens outside the grid.
    uint8_t cellFg(int32_t row, int32_t col) const;
    uint8_t cellBg(int32_t row, int32_t col) const;
    bool cellInverse(int32_t row, int32_t col) const;
    int32_t getCursorRow() const noexcept { return cursorRow; }
    // 0 to cols: at cols the next printable character wraps first.
    int32_t getCursorCol() const noexcept { return cursorCol; }
    bool applicationCursorKeys() const noexcept { return appCursorKeys; }
    bool cursorVisible() const noexcept { return showCursor; }
    bool alternateScreen() const noexcept { return active == 1; }

    int32_t rows = 1;
    int32_t cols = 1;
    uint8_t defaultFg = 33;
    uint8_t defaultBg = 32;

private:
    // One screen: the cells of every row, and per logical row the physical row that holds it.
    struct Screen {
        std::vector<Cell> cells;
        // Per physical row: cells written out, and the blank that stands for the rest.
        std::vector<int32_t> used;
        std::vector<Cell> fill;
        std::vector<int32_t> rowMap;
    };
    struct Saved {
        int32_t row = 0;
        int32_t col = 0;
        uint8_t fg = 33;
        uint8_t bg = 32;
        bool inverse = false;
        bool lineDrawing = false;
        bool set = false;
    };

    Screen& screen() noexcept { return *current; }
    const Screen& screen() const noexcept { return *current; }
    // The row's cells with the first `upTo` of them written out (the blank copied in).
    Cell* rowCells(int32_t row, int32_t upTo) noexcept;
    const Cell* cellAt(int32_t row, int32_t col) const noexcept;
    Cell blank() const noexcept { return Cell{U' ', fg, bg, false, false}; }
    void resetAttrs() noexcept;
    void resetModes() noexcept;
    void fullReset() noexcept;
    void allocate(Screen& s) noexcept;
    void clearScreen(Screen& s) noexcept;
    void fillRow(int32_t row, int32_t from, int32_t to, Cell with) noexcept;
    void scrollUp(int32_t top, int32_t bottom, int32_t n) noexcept;
    void scrollDown(int32_t top, int32_t bottom, int32_t n) noexcept;
    void advanceRow() noexcept;
    void reverseIndex() noexcept;
    void putGlyph(char32_t c) noexcept;
    void print(char32_t c, int32_t width) noexcept;
    void printAscii(const unsigned char* text, int32_t n) noexcept;
    void splitWideAt(Cell* r, int32_t col) noexcept;
    void tabForward(int32_t n) noexcept;
    void tabBackward(int32_t n) noexcept;
    void repeatGlyph(int32_t n) noexcept;
    void feedNormal(char32_t c) noexcept;
    void feedAfterEsc(char32_t c) noexcept;
    void feedCsi(char32_t c) noexcept;
    void feedString(char32_t c) noexcept;
    void dispatchCsi(char32_t final) noexcept;
    int32_t csiParam(size_t index, int32_t fallback) const noexcept;
    void eraseInDisplay(int32_t mode) noexcept;
    void eraseInLine(int32_t mode) noexcept;
    void applySgr() noexcept;
    uint8_t nearestPen(uint32_t rgb, uint8_t fallback) const noexcept;
    uint8_t indexedPen(int32_t index, uint8_t fallback) const noexcept;
    void deleteChars(int32_t n) noexcept;
    void insertChars(int32_t n) noexcept;
    void eraseChars(int32_t n) noexcept;
    void insertLines(int32_t n) noexcept;
    void deleteLines(int32_t n) noexcept;
    void setScrollRegion() noexcept;
    void setPrivateModes(bool on) noexcept;
    void switchScreen(bool alternate, bool clear) noexcept;
    void saveCursor() noexcept;
    void restoreCursor() noexcept;

    Screen screens[2];
    int32_t active = 0;
    Screen* current = &screens[0];
    Saved saved;
    int32_t cursorRow = 0;
    int32_t cursorCol = 0;
    // The scrolling region, first and last row, inclusive.
    int32_t top = 0;
    int32_t bottom = 0;
    uint8_t fg = 33;
    uint8_t bg = 32;
    bool inverse = false;
    bool appCursorKeys = false;
    bool showCursor = true;
    bool autoWrap = true;
    bool insertMode = false;
    bool lineDrawing = false;
    char32_t lastGlyph = 0;
    std::vector<PaletteEntry> palette;
    int32_t state = 0;
    std::vector<int32_t> params;
    int32_t paramValue = 0;
    bool paramHasDigits = false;
    // The intermediate character of the current CSI sequence, 1 for several, 0 for none.
    char32_t intermediate = 0;
    char32_t privateMarker = 0;
};

}  // namespace RiDir
