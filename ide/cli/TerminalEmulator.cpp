#include "ide/cli/TerminalEmulator.h"

#include <algorithm>

namespace RiDir {

namespace {

enum State : int32_t { normal = 0, afterEsc = 1, csi = 2, osc = 3, skipOne = 4, oscEsc = 5 };

}  // namespace

TerminalEmulator::TerminalEmulator(int32_t rows, int32_t cols) {
    this->rows = std::max(rows, 1);
    this->cols = std::max(cols, 1);
    cells.resize(static_cast<size_t>(this->rows) * this->cols);
    used.resize(static_cast<size_t>(this->rows));
    fill.resize(static_cast<size_t>(this->rows));
    resetAttrs();
    clearAll();
}

void TerminalEmulator::resize(int32_t newRows, int32_t newCols) {
    newRows = std::max(newRows, 1);
    newCols = std::max(newCols, 1);
    if (newRows == rows && newCols == cols) return;
    rows = newRows;
    cols = newCols;
    cells.assign(static_cast<size_t>(rows) * cols, Cell{});
    used.assign(static_cast<size_t>(rows), 0);
    fill.assign(static_cast<size_t>(rows), Cell{});
    clearAll();
    if (cursorRow >= rows) cursorRow = rows - 1;
    if (cursorCol >= cols) cursorCol = cols - 1;
}

void TerminalEmulator::clearAll() noexcept {
    ringStart = 0;
    std::fill(used.begin(), used.end(), 0);
    std::fill(fill.begin(), fill.end(), Cell{U' ', defaultFg, defaultBg, false});
}

TerminalEmulator::Cell* TerminalEmulator::rowCells(int32_t row, int32_t upTo) noexcept {
    const int32_t p = physical(row);
    Cell* r = cells.data() + static_cast<size_t>(p) * cols;
    if (used[p] < upTo) {
        std::fill(r + used[p], r + upTo, fill[p]);
        used[p] = upTo;
    }
    return r;
}

void TerminalEmulator::resetAttrs() noexcept {
    fg = defaultFg;
    bg = defaultBg;
    inverse = false;
}

void TerminalEmulator::feed(const Vx::Ref<Vx::Lang::String>& text) {
    if (!text) return;
    feedUtf8(text->bytes(), static_cast<size_t>(text->byteLength()));
}

void TerminalEmulator::feedUtf8(const char* bytes, size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* end = p + count;
    while (p < end) {
        unsigned char b = *p;
        // Plain text runs straight to the grid without the parser's dispatch.
        if (state == normal && b >= 32 && b < 127) {
            putGlyph(b);
            p++;
            continue;
        }
        if (b < 0x80) {
            feedChar(b);
            p++;
            continue;
        }
        int need = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
        if (b >= 0xF8) need = -1;
        char32_t value = need == 1 ? (b & 0x1F) : need == 2 ? (b & 0x0F) : (b & 0x07);
        int have = 0;
        while (need > 0 && have < need && p + 1 + have < end && (p[1 + have] & 0xC0) == 0x80) {
            value = (value << 6) | (p[1 + have] & 0x3F);
            have++;
        }
        if (need < 0 || have < need || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000) ||
            (need == 2 && value < 0x800) || (need == 3 && value < 0x10000)) {
            feedChar(0xFFFD);
            p += 1 + have;
            continue;
        }
        feedChar(value);
        p += 1 + need;
    }
}

void TerminalEmulator::feedChar(char32_t c) {
    switch (state) {
        case normal: feedNormal(c); break;
        case afterEsc: feedAfterEsc(c); break;
        case csi: feedCsi(c); break;
        case osc:
        case oscEsc: feedOsc(c); break;
        default: state = normal; break;  // skipOne: the character set choice is dropped
    }
}

void TerminalEmulator::feedNormal(char32_t c) noexcept {
    switch (c) {
        case 7: return;
        case 8:
            if (cursorCol >= 1) cursorCol = std::min(cursorCol - 1, cols - 1);
            return;
        case 9: cursorCol = std::min((cursorCol / 8) * 8 + 8, cols - 1); return;
        case 10: advanceRow(); return;
        case 13: cursorCol = 0; return;
        case 27: state = afterEsc; return;
        default:
            if (c < 32) return;
            putGlyph(c);
    }
}

void TerminalEmulator::putGlyph(char32_t c) noexcept {
    if (cursorCol >= cols) {
        cursorCol = 0;
        advanceRow();
    }
    rowCells(cursorRow, cursorCol)[cursorCol] = Cell{c, fg, bg, inverse};
    cursorCol++;
    int32_t& u = used[physical(cursorRow)];
    if (u < cursorCol) u = cursorCol;
}

void TerminalEmulator::advanceRow() noexcept {
    cursorRow++;
    if (cursorRow < rows) return;
    cursorRow = rows - 1;
    // The top row leaves the ring and comes back as the blank bottom row.
    ringStart = (ringStart + 1) % rows;
    fillRow(rows - 1, 0, cols, blank());
}

void TerminalEmulator::fillRow(int32_t row, int32_t from, int32_t to, Cell with) noexcept {
    if (row < 0 || row >= rows) return;
    from = std::max(from, 0);
    to = std::min(to, cols);
    if (from >= to) return;
    if (to == cols) {
        // To the end of the row: what lies past `from` becomes the row's blank.
        rowCells(row, from);
        const int32_t p = physical(row);
        used[p] = from;
        fill[p] = with;
        return;
    }
    Cell* r = rowCells(row, to);
    std::fill(r + from, r + to, with);
}

void TerminalEmulator::feedAfterEsc(char32_t c) noexcept {
    state = normal;
    switch (c) {
        case U']': state = osc; break;
        case U'[':
            state = csi;
            paramCount = 0;
            paramValue = 0;
            paramHasDigits = false;
            privateMarker = 0;
            break;
        case U'(':
        case U')': state = skipOne; break;
        case U'7':
            savedRow = cursorRow;
            savedCol = cursorCol;
            break;
        case U'8': restoreCursor(); break;
        case U'M':
            if (cursorRow > 0) cursorRow--;
            break;
        default: break;
    }
}

void TerminalEmulator::feedCsi(char32_t c) noexcept {
    if (paramCount == 0 && !paramHasDigits && privateMarker == 0 &&
        (c == U'<' || c == U'=' || c == U'>' || c == U'?')) {
        privateMarker = c;
        return;
    }
    if (c >= U'0' && c <= U'9') {
        // Large numbers saturate instead of overflowing; they are clamped where used.
        if (paramValue < 100000000) paramValue = paramValue * 10 + static_cast<int32_t>(c - U'0');
        paramHasDigits = true;
        return;
    }
    if (c == U';') {
        if (paramCount < maxParams) params[paramCount++] = paramHasDigits ? paramValue : 0;
        paramValue = 0;
        paramHasDigits = false;
        return;
    }
    if (c >= 64 && c <= 126) {
        if (paramHasDigits && paramCount < maxParams) params[paramCount++] = paramValue;
        state = normal;
        dispatchCsi(c);
        return;
    }
    if (c >= 32 && c <= 47) return;
    state = normal;
}

void TerminalEmulator::feedOsc(char32_t c) noexcept {
    if (state == oscEsc) {
        state = c == U'\\' ? normal : osc;
        return;
    }
    if (c == 7) state = normal;
    else if (c == 27) state = oscEsc;
}

void TerminalEmulator::restoreCursor() noexcept {
    // A position saved before the grid shrank is brought inside it, so the cursor always
    // stands on the grid (or just past the last column).
    cursorRow = std::min(savedRow, rows - 1);
    cursorCol = std::min(savedCol, cols);
}

int32_t TerminalEmulator::csiParam(int32_t index, int32_t fallback) const noexcept {
    return index < paramCount ? params[index] : fallback;
}

void TerminalEmulator::setPrivateMode(bool on) noexcept {
    for (int32_t i = 0; i < paramCount; i++)
        if (params[i] == 1) appCursorKeys = on;
}

void TerminalEmulator::dispatchCsi(char32_t final) noexcept {
    if (privateMarker != 0) {
        // Every private mode is ignored except the cursor keys mode.
        if (privateMarker == U'?' && (final == U'h' || final == U'l')) setPrivateMode(final == U'h');
        return;
    }
    int32_t n = std::max(1, csiParam(0, 1));
    switch (final) {
        case U'@': insertChars(n); break;
        case U'A': cursorRow = std::max(cursorRow - n, 0); break;
        case U'B': cursorRow = std::min(cursorRow + n, rows - 1); break;
        case U'C': cursorCol = std::min(cursorCol + n, cols - 1); break;
        case U'D': cursorCol = std::max(cursorCol - n, 0); break;
        case U'E':
            cursorRow = std::min(cursorRow + n, rows - 1);
            cursorCol = 0;
            break;
        case U'F':
            cursorRow = std::max(cursorRow - n, 0);
            cursorCol = 0;
            break;
        case U'G': cursorCol = std::min(std::max(csiParam(0, 1), 1) - 1, cols - 1); break;
        case U'H':
        case U'f':
            cursorRow = std::min(std::max(csiParam(0, 1), 1) - 1, rows - 1);
            cursorCol = std::min(std::max(csiParam(1, 1), 1) - 1, cols - 1);
            break;
        case U'J': eraseInDisplay(csiParam(0, 0)); break;
        case U'K': eraseInLine(csiParam(0, 0)); break;
        case U'P': deleteChars(n); break;
        case U'd': cursorRow = std::min(std::max(csiParam(0, 1), 1) - 1, rows - 1); break;
        case U'm': applySgr(); break;
        case U's':
            savedRow = cursorRow;
            savedCol = cursorCol;
            break;
        case U'u': restoreCursor(); break;
        default: break;
    }
}

void TerminalEmulator::eraseInDisplay(int32_t mode) noexcept {
    Cell b = blank();
    if (mode == 2) {
        for (int32_t r = 0; r < rows; r++) fillRow(r, 0, cols, b);
        return;
    }
    if (mode == 1) {
        for (int32_t r = 0; r < std::min(cursorRow, rows); r++) fillRow(r, 0, cols, b);
        fillRow(cursorRow, 0, cursorCol + 1, b);
        return;
    }
    fillRow(cursorRow, cursorCol, cols, b);
    for (int32_t r = std::max(cursorRow + 1, 0); r < rows; r++) fillRow(r, 0, cols, b);
}

void TerminalEmulator::eraseInLine(int32_t mode) noexcept {
    Cell b = blank();
    if (mode == 2) fillRow(cursorRow, 0, cols, b);
    else if (mode == 1) fillRow(cursorRow, 0, cursorCol + 1, b);
    else fillRow(cursorRow, cursorCol, cols, b);
}

void TerminalEmulator::applySgr() noexcept {
    if (paramCount == 0) {
        resetAttrs();
        return;
    }
    for (int32_t i = 0; i < paramCount; i++) {
        int32_t code = params[i];
        if (code == 0) {
            resetAttrs();
        } else if (code == 7) {
            inverse = true;
        } else if (code == 27) {
            inverse = false;
        } else if ((code >= 30 && code <= 37) || code == 39) {
            fg = defaultFg;
        } else if ((code >= 40 && code <= 47) || code == 49) {
            bg = defaultBg;
        } else if (code == 38 || code == 48 || code == 58) {
            // The extended colour forms take their own parameters: 5 and an index, or 2 and
            // three components. They are skipped as a unit, never read as codes of their own.
            int32_t form = i + 1 < paramCount ? params[i + 1] : -1;
            if (form == 5) i += 2;
            else if (form == 2) i += 4;
            else if (form >= 0) i += 1;
        }
    }
}

void TerminalEmulator::deleteChars(int32_t n) noexcept {
    if (cursorRow < 0 || cursorRow >= rows || cursorCol >= cols) return;
    n = std::min(n, cols - cursorCol);
    if (n < 1) return;
    Cell* r = rowCells(cursorRow, cols);
    std::move(r + cursorCol + n, r + cols, r + cursorCol);
    std::fill(r + cols - n, r + cols, blank());
}

void TerminalEmulator::insertChars(int32_t n) noexcept {
    if (cursorRow < 0 || cursorRow >= rows || cursorCol >= cols) return;
    n = std::min(n, cols - cursorCol);
    if (n < 1) return;
    Cell* r = rowCells(cursorRow, cols);
    std::move_backward(r + cursorCol, r + cols - n, r + cols);
    std::fill(r + cursorCol, r + cursorCol + n, blank());
}

const TerminalEmulator::Cell* TerminalEmulator::cellAt(int32_t row, int32_t col) const noexcept {
    if (row < 0 || row >= rows || col < 0 || col >= cols) return nullptr;
    const int32_t p = physical(row);
    if (col >= used[p]) return &fill[p];
    return cells.data() + static_cast<size_t>(p) * cols + col;
}

char32_t TerminalEmulator::cellChar(int32_t row, int32_t col) const {
    const Cell* c = cellAt(row, col);
    return c ? c->ch : U' ';
}

uint8_t TerminalEmulator::cellFg(int32_t row, int32_t col) const {
    const Cell* c = cellAt(row, col);
    if (!c) return defaultFg;
    return c->inverse ? c->bg : c->fg;
}

uint8_t TerminalEmulator::cellBg(int32_t row, int32_t col) const {
    const Cell* c = cellAt(row, col);
    if (!c) return defaultBg;
    return c->inverse ? c->fg : c->bg;
}

bool TerminalEmulator::cellInverse(int32_t row, int32_t col) const {
    const Cell* c = cellAt(row, col);
    return c && c->inverse;
}

}  // namespace RiDir
