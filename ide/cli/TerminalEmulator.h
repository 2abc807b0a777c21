// RiDir::TerminalEmulator: the screen model behind full-screen programs in the command line.
//
// One fixed grid of cells with no scrollback: printable characters, backspace, tab, line feed,
// carriage return, a few ESC sequences, the CSI sequences for cursor motion, erasing,
// inserting and deleting characters, save and restore and attributes; OSC strings are
// skipped. Colours reduce to the owner's two pens plus inverse video. The one private mode
// kept is the application cursor keys mode (ESC [ ? 1 h / l), which decides what the arrow
// keys send.
//
// Rows are kept in a ring: a line feed on the last row moves the ring's start and blanks one
// row. A row knows how far it has been written (`used`) and the blank that fills the rest, so
// blanking a row, or erasing to its end, costs what was written there, not the width: the
// rate of output does not fall with the size of the screen. Feeding allocates nothing per
// character; only a resize allocates.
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
        char32_t ch;
        uint8_t fg;
        uint8_t bg;
        bool inverse;
    };

    // Sizes below 1 become 1.
    TerminalEmulator(int32_t rows, int32_t cols);

    // Another size blanks the grid in the default pens and keeps the cursor inside it.
    void resize(int32_t rows, int32_t cols);
    // Interprets the text character by character; null does nothing.
    void feed(const Vx::Ref<Vx::Lang::String>& text);
    // The same over UTF-8 bytes that hold whole characters (a broken sequence reads as
    // U+FFFD).
    void feedUtf8(const char* bytes, size_t count);
    // One step of the parser.
    void feedChar(char32_t c);

    // A blank outside the grid.
    char32_t cellChar(int32_t row, int32_t col) const;
    // Swapped for an inverse cell; the default pens outside the grid.
    uint8_t cellFg(int32_t row, int32_t col) const;
    uint8_t cellBg(int32_t row, int32_t col) const;
    bool cellInverse(int32_t row, int32_t col) const;
    int32_t getCursorRow() const noexcept { return cursorRow; }
    // 0 to cols: at cols the next printable character wraps first.
    int32_t getCursorCol() const noexcept { return cursorCol; }
    bool applicationCursorKeys() const noexcept { return appCursorKeys; }

    int32_t rows = 1;
    int32_t cols = 1;
    uint8_t defaultFg = 33;
    uint8_t defaultBg = 32;

private:
    static constexpr int32_t maxParams = 32;

    int32_t physical(int32_t row) const noexcept { return (ringStart + row) % rows; }
    // The row's cells with the first `upTo` of them written out (the blank copied in).
    Cell* rowCells(int32_t row, int32_t upTo) noexcept;
    const Cell* cellAt(int32_t row, int32_t col) const noexcept;
    Cell blank() const noexcept { return Cell{U' ', fg, bg, false}; }
    void resetAttrs() noexcept;
    void clearAll() noexcept;
    void fillRow(int32_t row, int32_t from, int32_t to, Cell with) noexcept;
    void advanceRow() noexcept;
    void putGlyph(char32_t c) noexcept;
    void feedNormal(char32_t c) noexcept;
    void feedAfterEsc(char32_t c) noexcept;
    void feedCsi(char32_t c) noexcept;
    void feedOsc(char32_t c) noexcept;
    void dispatchCsi(char32_t final) noexcept;
    int32_t csiParam(int32_t index, int32_t fallback) const noexcept;
    void eraseInDisplay(int32_t mode) noexcept;
    void eraseInLine(int32_t mode) noexcept;
    void applySgr() noexcept;
    void deleteChars(int32_t n) noexcept;
    void insertChars(int32_t n) noexcept;
    void setPrivateMode(bool on) noexcept;
    void restoreCursor() noexcept;

    std::vector<Cell> cells;
    // Per physical row: cells written out, and the blank that stands for the rest.
    std::vector<int32_t> used;
    std::vector<Cell> fill;
    int32_t ringStart = 0;
    int32_t cursorRow = 0;
    int32_t cursorCol = 0;
    int32_t savedRow = 0;
    int32_t savedCol = 0;
    uint8_t fg = 33;
    uint8_t bg = 32;
    bool inverse = false;
    bool appCursorKeys = false;
    int32_t state = 0;
    int32_t params[maxParams] = {};
    int32_t paramCount = 0;
    int32_t paramValue = 0;
    bool paramHasDigits = false;
    char32_t privateMarker = 0;
};

}  // namespace RiDir
