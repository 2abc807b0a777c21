/*
 * Turns a stream of UTF-8 text into a grid of character cells with pens. Bytes are decoded into
 * code points, and a state machine sends each one either to the grid or into an escape sequence,
 * whose numbers collect in `params` until its final character runs the command. Printing, erasing
 * and scrolling all reach a row through the current screen's `rowMap`, and keep `used` and `fill`
 * right for it. Both screens share one cursor, one set of attributes and one saved cursor. Readers
 * go through `cellAt`, which answers for unwritten cells without writing them.
 */
#include "ide/cli/TerminalEmulator.h"

#include <algorithm>
#include <numeric>

#include "foundation/lang/CharWidth.h"

namespace RiDir {

namespace {

// Where the parser stands between two characters. It is kept in a member, so an escape sequence
// split over two feeds goes on where it stopped.
enum State : int32_t { normal = 0, afterEsc = 1, csi = 2, controlString = 3, skipOne = 4, stringEsc = 5, charsetG0 = 6 };

// The line-drawing character set, for the characters "_" to "~".
constexpr char32_t lineDrawingChars[] = {
    U'\u00a0', U'\u25c6', U'\u2592', U'\u2409', U'\u240c', U'\u240d', U'\u240a', U'\u00b0',
    U'\u00b1', U'\u2424', U'\u240b', U'\u2518', U'\u2510', U'\u250c', U'\u2514', U'\u253c',
    U'\u23ba', U'\u23bb', U'\u2500', U'\u23bc', U'\u23bd', U'\u251c', U'\u2524', U'\u2534',
    U'\u252c', U'\u2502', U'\u2264', U'\u2265', U'\u03c0', U'\u2260', U'\u00a3', U'\u00b7',
};

// The sixteen standard colours as the terminal type's own defaults show them.
constexpr uint32_t standardColours[16] = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Takes 0 to 255 only; `indexedPen` turns other values away first. From 16 on comes a 6x6x6 cube,
// then 24 greys. Index 208 gives i = 192, so levels 5, 2 and 0, which is 0xFF8700; index 232 is
// grey 8 and index 255 is grey 238.
uint32_t indexedColour(int32_t index) {
    if (index < 16) return standardColours[index];
    if (index < 232) {
        static constexpr uint32_t level[6] = {0, 95, 135, 175, 215, 255};
        const int32_t i = index - 16;
        return (level[i / 36] << 16) | (level[(i / 6) % 6] << 8) | level[i % 6];
    }
    const uint32_t grey = 8 + 10 * static_cast<uint32_t>(index - 232);
    return (grey << 16) | (grey << 8) | grey;
}

}  // namespace

// The size must be set before the loop, since `allocate` takes it from the members, and before
// `resetModes`, which puts the bottom of the scrolling region on the last row.
TerminalEmulator::TerminalEmulator(int32_t rows, int32_t cols) {
    this->rows = std::max(rows, 1);
    this->cols = std::max(cols, 1);
    params.reserve(32);
    for (Screen& s : screens) {
        allocate(s);
        clearScreen(s);
    }
    resetAttrs();
    resetModes();
}

// Leaves every entry of `rowMap` at 0, so all logical rows share one physical row until
// `clearScreen` numbers them. The two calls belong together, in this order.
void TerminalEmulator::allocate(Screen& s) noexcept {
    s.cells.assign(static_cast<size_t>(rows) * cols, Cell{});
    s.used.assign(static_cast<size_t>(rows), 0);
    s.fill.assign(static_cast<size_t>(rows), Cell{});
    s.rowMap.assign(static_cast<size_t>(rows), 0);
}

// Pens, modes, parser state and the saved cursor live through a resize. The saved position may
// then lie outside the grid, which `restoreCursor` allows for.
void TerminalEmulator::resize(int32_t newRows, int32_t newCols) {
    newRows = std::max(newRows, 1);
    newCols = std::max(newCols, 1);
    if (newRows == rows && newCols == cols) return;
    rows = newRows;
    cols = newCols;
    for (Screen& s : screens) {
        allocate(s);
        clearScreen(s);
    }
    top = 0;
    bottom = rows - 1;
    if (cursorRow >= rows) cursorRow = rows - 1;
    if (cursorCol >= cols) cursorCol = cols - 1;
}

// The old cells stay in memory: with `used` at 0 nobody reads them, so the cost is per row and not
// per cell. The blanks have the default pens here, while erasing and scrolling use the current
// ones.
void TerminalEmulator::clearScreen(Screen& s) noexcept {
    std::iota(s.rowMap.begin(), s.rowMap.end(), 0);
    std::fill(s.used.begin(), s.used.end(), 0);
    std::fill(s.fill.begin(), s.fill.end(), Cell{U' ', defaultFg, defaultBg, false, false});
}

// Needs a row inside the grid and `upTo` no larger than `cols`. With 3 cells used and `upTo` 10,
// cells 3 to 9 receive the row's blank and `used` becomes 10; cells already written are untouched.
// The pointer belongs to the physical row, so it no longer fits the logical row once a scroll
// rotates the map.
TerminalEmulator::Cell* TerminalEmulator::rowCells(int32_t row, int32_t upTo) noexcept {
    Screen& s = screen();
    const int32_t p = s.rowMap[row];
    Cell* r = s.cells.data() + static_cast<size_t>(p) * cols;
    if (s.used[p] < upTo) {
        std::fill(r + s.used[p], r + upTo, s.fill[p]);
        s.used[p] = upTo;
    }
    return r;
}

void TerminalEmulator::resetAttrs() noexcept {
    fg = defaultFg;
    bg = defaultBg;
    inverse = false;
}

// Shared by the full and the soft reset, so it leaves the cursor, the cells and the choice of
// screen alone.
void TerminalEmulator::resetModes() noexcept {
    top = 0;
    bottom = rows - 1;
    appCursorKeys = false;
    showCursor = true;
    autoWrap = true;
    insertMode = false;
    lineDrawing = false;
}

void TerminalEmulator::fullReset() noexcept {
    resetAttrs();
    resetModes();
    switchScreen(false, false);
    for (Screen& s : screens) clearScreen(s);
    cursorRow = 0;
    cursorCol = 0;
    saved = Saved{};
    lastGlyph = 0;
}

// Colours become pens when their sequence is read, and cells store only pens. A new palette
// therefore changes later colours, not what is already on the grid or the pens now in force.
void TerminalEmulator::setPalette(std::vector<PaletteEntry> entries) { palette = std::move(entries); }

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
        if (state == normal && b >= 32 && b < 127 && !lineDrawing) {
            const unsigned char* q = p + 1;
            while (q < end && *q >= 32 && *q < 127) q++;
            printAscii(p, static_cast<int32_t>(q - p));
            p = q;
            continue;
        }
        if (b < 0x80) {
            feedChar(b);
            p++;
            continue;
        }
        // The number of continuation bytes the lead byte asks for, -1 for a byte that cannot lead.
        // The bytes E2 82 AC ask for two: the value goes from 2 to 130 to 0x20AC.
        int need = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
        if (b >= 0xF8) need = -1;
        char32_t value = need == 1 ? (b & 0x1F) : need == 2 ? (b & 0x0F) : (b & 0x07);
        int have = 0;
        while (need > 0 && have < need && p + 1 + have < end && (p[1 + have] & 0xC0) == 0x80) {
            value = (value << 6) | (p[1 + have] & 0x3F);
            have++;
        }
        // Refuses cut sequences, values past the Unicode range, surrogates and overlong forms. The
        // lead byte and the continuation bytes that did follow become one U+FFFD, and the byte
        // that broke the sequence is read afresh: E2 82 41 gives U+FFFD and then "A". Nothing is
        // carried to the next call, so a character cut by the end of the buffer is broken too.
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
        case controlString:
        case stringEsc: feedString(c); break;
        case charsetG0:
            lineDrawing = c == U'0';
            state = normal;
            break;
        default: state = normal; break;  // skipOne: the choice is dropped
    }
}

void TerminalEmulator::feedNormal(char32_t c) noexcept {
    switch (c) {
        case 7: return;
        case 8:
            // From the waiting position at `cols`, one step back lands on the last column.
            if (cursorCol >= 1) cursorCol = std::min(cursorCol - 1, cols - 1);
            return;
        case 9: tabForward(1); return;
        case 10:
        case 11:
        case 12: advanceRow(); return;
        case 13: cursorCol = 0; return;
        case 27: state = afterEsc; return;
        default:
            if (c < 32) return;
            putGlyph(c);
    }
}

void TerminalEmulator::tabForward(int32_t n) noexcept {
    // Fixed stops every 8 columns; past the last column a tab comes back to it.
    for (int32_t i = 0; i < n; i++) {
        if (cursorCol >= cols - 1) {
            cursorCol = cols - 1;
            return;
        }
        // Column 5 goes to 8 and column 8 to 16. The return above ends the loop at the last
        // column, so a huge count costs only a few steps.
        cursorCol = std::min((cursorCol / 8) * 8 + 8, cols - 1);
    }
}

void TerminalEmulator::tabBackward(int32_t n) noexcept {
    cursorCol = std::min(cursorCol, cols - 1);
    // Subtracting 1 first makes a cursor already on a stop move to the one before: 17 goes to 16,
    // and 16 goes to 8.
    for (int32_t i = 0; i < n && cursorCol > 0; i++) cursorCol = ((cursorCol - 1) / 8) * 8;
}

void TerminalEmulator::putGlyph(char32_t c) noexcept {
    // The table has one entry for each of the 32 characters in this range, so the subtraction
    // stays inside it: "q" is entry 18, the horizontal line U+2500.
    if (lineDrawing && c >= U'_' && c <= U'~') c = lineDrawingChars[c - U'_'];
    const int32_t width = c < 0x300 ? 1 : Vx::Lang::CharWidth::of(c);
    // Combining marks and joiners belong to the character before them; one code point per
    // cell keeps only the base.
    if (width == 0) return;
    print(c, width);
}

// Works on cells as stored, so the column must already be written out. Both halves keep their
// pens; only the character and the `wide` mark go.
void TerminalEmulator::splitWideAt(Cell* r, int32_t col) noexcept {
    // Half of a wide character cannot stand alone: the character touching the column becomes
    // two blanks.
    if (r[col].ch == 0 && col > 0) {
        r[col].ch = U' ';
        r[col - 1].ch = U' ';
        r[col - 1].wide = false;
    } else if (r[col].wide) {
        r[col].ch = U' ';
        r[col].wide = false;
        if (col + 1 < cols) r[col + 1].ch = U' ';
    }
}

void TerminalEmulator::print(char32_t c, int32_t width) noexcept {
    // A wide character needs two columns; on a grid of one it takes the one there is.
    if (width == 2 && cols < 2) width = 1;
    // The wrap waits for the next character: filling the last column leaves the cursor at `cols`,
    // so a full last row does not scroll early. A wide character at column 79 of 80 also wraps, as
    // 79 + 2 exceeds 80; without autowrap it goes to column 78 instead.
    if (cursorCol + width > cols) {
        if (autoWrap) {
            cursorCol = 0;
            advanceRow();
        } else {
            cursorCol = cols - width;
        }
    }
    if (cursorRow < 0 || cursorRow >= rows) return;
    if (insertMode) insertChars(width);
    Screen& s = *current;
    // Looked up only after the wrap, because `advanceRow` may rotate the map and change which
    // physical row the cursor's row stands for.
    const int32_t p = s.rowMap[cursorRow];
    Cell* r = s.cells.data() + static_cast<size_t>(p) * cols;
    if (cursorCol >= s.used[p]) {
        // Past what the row has written, so no wide character stands here: the common case
        // of text running along a row.
        if (cursorCol > s.used[p]) std::fill(r + s.used[p], r + cursorCol, s.fill[p]);
        s.used[p] = cursorCol + width;
    } else {
        rowCells(cursorRow, cursorCol + width);
        splitWideAt(r, cursorCol);
    }
    if (width == 2) {
        // The right half may land on the first half of another wide character, whose second half
        // must then go. When the row was not written this far, this can look at leftover cells,
        // which does no harm: whatever it changes is either overwritten below or lies past `used`.
        splitWideAt(r, cursorCol + 1);
        r[cursorCol] = Cell{c, fg, bg, inverse, true};
        r[cursorCol + 1] = Cell{0, fg, bg, inverse, false};
    } else {
        r[cursorCol] = Cell{c, fg, bg, inverse, false};
    }
    cursorCol += width;
    // Stored after the line-drawing translation, so a repeat draws the same shape even when that
    // set has been switched off since.
    lastGlyph = c;
}

// Gives the same result as `print` for each character, but looks up the row once per run. At
// column 0 of 80, 200 characters go as runs of 80, 80 and 40. Insert mode shifts the row for each
// character, and without autowrap the last column is overwritten again and again, so both take the
// slow way.
void TerminalEmulator::printAscii(const unsigned char* text, int32_t n) noexcept {
    if (insertMode || !autoWrap) {
        for (int32_t i = 0; i < n; i++) print(text[i], 1);
        return;
    }
    while (n > 0) {
        if (cursorCol >= cols) {
            cursorCol = 0;
            advanceRow();
        }
        if (cursorRow < 0 || cursorRow >= rows) return;
        // As much as fits on the row, in one pass.
        const int32_t take = std::min(n, cols - cursorCol);
        Screen& s = *current;
        const int32_t p = s.rowMap[cursorRow];
        Cell* r = s.cells.data() + static_cast<size_t>(p) * cols;
        if (cursorCol >= s.used[p]) {
            if (cursorCol > s.used[p]) std::fill(r + s.used[p], r + cursorCol, s.fill[p]);
            s.used[p] = cursorCol + take;
        } else {
            rowCells(cursorRow, cursorCol + take);
            // Wide characters cut at either end of the run lose their other half.
            splitWideAt(r, cursorCol);
            splitWideAt(r, cursorCol + take - 1);
        }
        Cell* out = r + cursorCol;
        for (int32_t i = 0; i < take; i++) out[i] = Cell{text[i], fg, bg, inverse, false};
        cursorCol += take;
        lastGlyph = text[take - 1];
        text += take;
        n -= take;
    }
}

void TerminalEmulator::repeatGlyph(int32_t n) noexcept {
    if (lastGlyph == 0) return;
    const int32_t width = std::min(lastGlyph < 0x300 ? 1 : Vx::Lang::CharWidth::of(lastGlyph), cols);
    // Once the grid is full of the character every further row of it leaves the same
    // picture, so a huge count costs no more than a grid and a row.
    const int64_t perRow = std::max(cols / width, 1);
    // On 24 rows of 80 columns, `settled` is 25 * 80 = 2000. A count of 5000 becomes 2000 + 3000 %
    // 80 = 2040; keeping the remainder leaves the cursor in the column the full count would reach.
    const int64_t settled = static_cast<int64_t>(rows + 1) * perRow;
    int64_t count = n;
    if (count > settled) count = settled + (count - settled) % perRow;
    for (int64_t i = 0; i < count; i++) print(lastGlyph, width);
}

// Both bounds are inclusive and must lie in the grid. With rows 2 to 5 holding a, b, c, d, a
// scroll by 1 gives b, c, d, a, and row 5 is then blanked. A count of the whole height rotates
// nothing and blanks every row of the region.
void TerminalEmulator::scrollUp(int32_t from, int32_t to, int32_t n) noexcept {
    n = std::min(n, to - from + 1);
    if (n < 1) return;
    // The rows that leave the region come back at its bottom as blanks.
    std::vector<int32_t>& map = screen().rowMap;
    std::rotate(map.begin() + from, map.begin() + from + n, map.begin() + to + 1);
    const Cell b = blank();
    for (int32_t r = to - n + 1; r <= to; r++) fillRow(r, 0, cols, b);
}

void TerminalEmulator::scrollDown(int32_t from, int32_t to, int32_t n) noexcept {
    n = std::min(n, to - from + 1);
    if (n < 1) return;
    std::vector<int32_t>& map = screen().rowMap;
    // The last `n` rows move to the front: a, b, c, d scrolled by 2 becomes c, d, a, b, and the
    // first two are then blanked.
    std::rotate(map.begin() + from, map.begin() + to + 1 - n, map.begin() + to + 1);
    const Cell b = blank();
    for (int32_t r = from; r < from + n; r++) fillRow(r, 0, cols, b);
}

// Only the bottom row of the region scrolls. A cursor below the region moves down to the last row
// of the grid and stays there, and the column never changes.
void TerminalEmulator::advanceRow() noexcept {
    if (cursorRow == bottom) {
        scrollUp(top, bottom, 1);
        return;
    }
    if (cursorRow < rows - 1) cursorRow++;
}

void TerminalEmulator::reverseIndex() noexcept {
    if (cursorRow == top) scrollDown(top, bottom, 1);
    else if (cursorRow > 0) cursorRow--;
}

// `to` is exclusive, and both ends are clamped, so callers may pass `cursorCol + 1` with the
// cursor waiting at `cols`.
void TerminalEmulator::fillRow(int32_t row, int32_t from, int32_t to, Cell with) noexcept {
    if (row < 0 || row >= rows) return;
    from = std::max(from, 0);
    to = std::min(to, cols);
    if (from >= to) return;
    Screen& s = screen();
    const int32_t p = s.rowMap[row];
    Cell* r = s.cells.data() + static_cast<size_t>(p) * cols;
    // The range starts on the right half of a wide character, so its left half, which stays
    // outside the range, must be blanked as well.
    if (from < s.used[p] && r[from].ch == 0 && from > 0) splitWideAt(r, from);
    if (to == cols) {
        // To the end of the row: what lies past `from` becomes the row's blank.
        rowCells(row, from);
        s.used[p] = from;
        s.fill[p] = with;
        return;
    }
    rowCells(row, to);
    if (r[to - 1].wide) splitWideAt(r, to - 1);
    std::fill(r + from, r + to, with);
}

void TerminalEmulator::feedAfterEsc(char32_t c) noexcept {
    // Set first, so a one-character command is over once it has run, and an unknown one is
    // dropped; only the cases that open a longer sequence set another state.
    state = normal;
    switch (c) {
        case U']':
        case U'P':
        case U'X':
        case U'^':
        case U'_': state = controlString; break;
        case U'[':
            state = csi;
            params.clear();
            paramValue = 0;
            paramHasDigits = false;
            intermediate = 0;
            privateMarker = 0;
            break;
        case U'(': state = charsetG0; break;
        case U'7': saveCursor(); break;
        case U'8': restoreCursor(); break;
        case U'D': advanceRow(); break;
        case U'E':
            cursorCol = 0;
            advanceRow();
            break;
        case U'M': reverseIndex(); break;
        case U'c': fullReset(); break;
        default:
            // The other character set choices and the ESC sequences with an intermediate
            // character take one character more, which is dropped.
            if (c >= 32 && c <= 47) state = skipOne;
            break;
    }
}

void TerminalEmulator::feedCsi(char32_t c) noexcept {
    // A marker counts only ahead of everything else: "?25h" keeps "?" as the marker, 25 as the
    // parameter and "h" as the command.
    if (params.empty() && !paramHasDigits && intermediate == 0 &&
        (c == U'<' || c == U'=' || c == U'>' || c == U'?')) {
        // Two markers make a sequence that no command answers to.
        privateMarker = privateMarker == 0 ? c : 1;
        return;
    }
    if (c >= U'0' && c <= U'9') {
        // Large numbers saturate instead of overflowing; they are clamped where used.
        if (paramValue < 100000000) paramValue = paramValue * 10 + static_cast<int32_t>(c - U'0');
        paramHasDigits = true;
        return;
    }
    if (c == U';') {
        // An empty place counts as 0, so "1;;3" gives 1, 0, 3. Nothing is added for an empty place
        // at the end: "5;" gives just 5.
        params.push_back(paramHasDigits ? paramValue : 0);
        paramValue = 0;
        paramHasDigits = false;
        return;
    }
    if (c >= 64 && c <= 126) {
        if (paramHasDigits) params.push_back(paramValue);
        state = normal;
        if (intermediate == 0) dispatchCsi(c);
        else if (intermediate == U'!' && c == U'p' && privateMarker == 0) {
            // Soft reset: modes and attributes, not the screen.
            resetAttrs();
            resetModes();
            saved = Saved{};
        }
        // A list longer than any program writes gives its memory back.
        if (params.capacity() > 4096) {
            std::vector<int32_t>().swap(params);
            params.reserve(32);
        }
        return;
    }
    if (c >= 32 && c <= 47) {
        intermediate = intermediate == 0 ? c : 1;
        return;
    }
    state = normal;
}

// Ends at BEL or at ESC and a backslash. The text is not stored, so its length costs no memory,
// and until the end comes everything fed is swallowed.
void TerminalEmulator::feedString(char32_t c) noexcept {
    if (state == stringEsc) {
        state = c == U'\\' ? normal : controlString;
        return;
    }
    if (c == 7) state = normal;
    else if (c == 27) state = stringEsc;
}

// There is one slot for ESC 7, CSI s and the private modes 1048 and 1049, on both screens, so each
// save replaces the one before.
void TerminalEmulator::saveCursor() noexcept {
    saved = Saved{cursorRow, cursorCol, fg, bg, inverse, lineDrawing, true};
}

void TerminalEmulator::restoreCursor() noexcept {
    // A position saved before the grid shrank is brought inside it, so the cursor always
    // stands on the grid (or just past the last column).
    cursorRow = std::min(saved.row, rows - 1);
    cursorCol = std::min(saved.col, cols);
    // With nothing saved, the lines above have already taken the cursor to the top left corner,
    // since a fresh `Saved` holds 0 and 0.
    if (!saved.set) {
        resetAttrs();
        lineDrawing = false;
        return;
    }
    fg = saved.fg;
    bg = saved.bg;
    inverse = saved.inverse;
    lineDrawing = saved.lineDrawing;
}

// The fallback stands in for a missing parameter only. An explicit 0 comes back as 0, which is why
// callers that count from 1 raise it themselves.
int32_t TerminalEmulator::csiParam(size_t index, int32_t fallback) const noexcept {
    return index < params.size() ? params[index] : fallback;
}

// `active` and `current` must change together: the first answers `alternateScreen`, the second is
// where cells are read and written. Only the alternate screen can be cleared here, so `clear` has
// no effect on the way back.
void TerminalEmulator::switchScreen(bool alternate, bool clear) noexcept {
    active = alternate ? 1 : 0;
    current = &screens[active];
    if (alternate && clear) clearScreen(screens[1]);
}

void TerminalEmulator::setPrivateModes(bool on) noexcept {
    for (int32_t mode : params) {
        switch (mode) {
            case 1: appCursorKeys = on; break;
            case 7: autoWrap = on; break;
            case 25: showCursor = on; break;
            case 47: switchScreen(on, false); break;
            case 1047: switchScreen(on, true); break;
            case 1048:
                if (on) saveCursor();
                else restoreCursor();
                break;
            case 1049:
                // The main screen's cursor is kept while the program has the other screen.
                if (on) {
                    saveCursor();
                    switchScreen(true, true);
                } else {
                    switchScreen(false, false);
                    restoreCursor();
                }
                break;
            default: break;
        }
    }
}

void TerminalEmulator::setScrollRegion() noexcept {
    const int32_t first = std::max(csiParam(0, 1), 1) - 1;
    // A missing or zero last row means the bottom of the grid. On 24 rows, "5;20" gives rows 4 to
    // 19 counted from 0. A region of fewer than two rows is ignored, and the cursor then stays
    // where it was.
    const int32_t last = std::min(csiParam(1, 0) == 0 ? rows : csiParam(1, 0), rows) - 1;
    if (first >= last) return;
    top = first;
    bottom = last;
    cursorRow = 0;
    cursorCol = 0;
}

void TerminalEmulator::dispatchCsi(char32_t final) noexcept {
    if (privateMarker != 0) {
        // Of the private sequences only the mode settings do something.
        if (privateMarker == U'?' && (final == U'h' || final == U'l')) setPrivateModes(final == U'h');
        return;
    }
    // A count of 0 means 1. The erase commands read their parameter again instead, because 0 is a
    // mode of its own there.
    int32_t n = std::max(1, csiParam(0, 1));
    switch (final) {
        case U'@': insertChars(n); break;
        case U'A':
        case U'F':
            // Inside the scrolling region the cursor stops at its edges.
            cursorRow = std::max(cursorRow - n, cursorRow >= top ? top : 0);
            if (final == U'F') cursorCol = 0;
            break;
        case U'B':
        case U'E':
        case U'e':
            cursorRow = std::min(cursorRow + n, cursorRow <= bottom ? bottom : rows - 1);
            if (final == U'E') cursorCol = 0;
            break;
        case U'C':
        case U'a': cursorCol = std::min(cursorCol + n, cols - 1); break;
        case U'D': cursorCol = std::max(cursorCol - n, 0); break;
        case U'G':
        case U'`': cursorCol = std::min(std::max(csiParam(0, 1), 1) - 1, cols - 1); break;
        case U'H':
        case U'f':
            // Positions arrive counted from 1 and apply to the whole grid, not the scrolling
            // region: "10;5" is row 9, column 4.
            cursorRow = std::min(std::max(csiParam(0, 1), 1) - 1, rows - 1);
            cursorCol = std::min(std::max(csiParam(1, 1), 1) - 1, cols - 1);
            break;
        case U'I': tabForward(n); break;
        case U'J': eraseInDisplay(csiParam(0, 0)); break;
        case U'K': eraseInLine(csiParam(0, 0)); break;
        case U'L': insertLines(n); break;
        case U'M': deleteLines(n); break;
        case U'P': deleteChars(n); break;
        case U'S': scrollUp(top, bottom, n); break;
        case U'T':
            // With more parameters this is a mouse tracking request, not a scroll.
            if (params.size() <= 1) scrollDown(top, bottom, n);
            break;
        case U'X': eraseChars(n); break;
        case U'Z': tabBackward(n); break;
        case U'b': repeatGlyph(n); break;
        case U'd': cursorRow = std::min(std::max(csiParam(0, 1), 1) - 1, rows - 1); break;
        case U'h':
        case U'l':
            for (int32_t mode : params)
                if (mode == 4) insertMode = final == U'h';
            break;
        case U'm': applySgr(); break;
        case U'r': setScrollRegion(); break;
        case U's': saveCursor(); break;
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

// The first of several equally near entries wins, as only a smaller distance replaces it. For
// 0xCD0000, black is 3 * 205 * 205 = 126075 away and 0xFF0000 is 3 * 50 * 50 = 7500, so the red
// entry's pen is taken.
uint8_t TerminalEmulator::nearestPen(uint32_t rgb, uint8_t fallback) const noexcept {
    if (palette.empty()) return fallback;
    // Distance weighted the way the eye weighs the three components.
    auto distance = [](uint32_t a, uint32_t b) {
        const int64_t dr = static_cast<int64_t>((a >> 16) & 0xFF) - ((b >> 16) & 0xFF);
        const int64_t dg = static_cast<int64_t>((a >> 8) & 0xFF) - ((b >> 8) & 0xFF);
        const int64_t db = static_cast<int64_t>(a & 0xFF) - (b & 0xFF);
        return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    };
    uint8_t best = palette.front().pen;
    int64_t bestDistance = distance(rgb, palette.front().rgb);
    for (const PaletteEntry& e : palette) {
        int64_t d = distance(rgb, e.rgb);
        if (d < bestDistance) {
            bestDistance = d;
            best = e.pen;
        }
    }
    return best;
}

uint8_t TerminalEmulator::indexedPen(int32_t index, uint8_t fallback) const noexcept {
    // The range check keeps `indexedColour` inside its table, since a program may send any number
    // here.
    if (index < 0 || index > 255 || palette.empty()) return fallback;
    return nearestPen(indexedColour(index), fallback);
}

void TerminalEmulator::applySgr() noexcept {
    if (params.empty()) {
        resetAttrs();
        return;
    }
    const int32_t count = static_cast<int32_t>(params.size());
    for (int32_t i = 0; i < count; i++) {
        int32_t code = params[i];
        if (code == 0) {
            resetAttrs();
        } else if (code == 7) {
            inverse = true;
        } else if (code == 27) {
            inverse = false;
        } else if (code >= 30 && code <= 37) {
            fg = indexedPen(code - 30, defaultFg);
        } else if (code >= 90 && code <= 97) {
            fg = indexedPen(code - 90 + 8, defaultFg);
        } else if (code == 39) {
            fg = defaultFg;
        } else if (code >= 40 && code <= 47) {
            bg = indexedPen(code - 40, defaultBg);
        } else if (code >= 100 && code <= 107) {
            bg = indexedPen(code - 100 + 8, defaultBg);
        } else if (code == 49) {
            bg = defaultBg;
        } else if (code == 38 || code == 48 || code == 58) {
            // The extended colour forms take their own parameters: 5 and an index, or 2 and
            // three components. They are read as a unit, never as codes of their own.
            int32_t form = i + 1 < count ? params[i + 1] : -1;
            // Code 58 has no target: its parameters are stepped over and no pen changes.
            uint8_t* target = code == 38 ? &fg : code == 48 ? &bg : nullptr;
            uint8_t fallback = code == 38 ? defaultFg : defaultBg;
            if (form == 5) {
                if (target && i + 2 < count) *target = indexedPen(params[i + 2], fallback);
                // The loop adds one more step. In "38;5;208;7" this takes `i` from 0 to 2, so the
                // next code read is 7. When the list ends too early, the pen stays as it was.
                i += 2;
            } else if (form == 2) {
                if (target && i + 4 < count) {
                    auto component = [&](int32_t k) { return static_cast<uint32_t>(std::clamp(params[k], 0, 255)); };
                    uint32_t rgb = (component(i + 2) << 16) | (component(i + 3) << 8) | component(i + 4);
                    *target = nearestPen(rgb, fallback);
                }
                i += 4;
            } else if (form >= 0) {
                i += 1;
            }
        }
    }
}

void TerminalEmulator::deleteChars(int32_t n) noexcept {
    if (cursorRow < 0 || cursorRow >= rows || cursorCol >= cols) return;
    n = std::min(n, cols - cursorCol);
    if (n < 1) return;
    // The whole row is written out first, because `fill` can only stand for the cells at the end
    // of a row and the shift mixes them with the others. With 10 columns, the cursor at 3 and a
    // count of 2, cells 5 to 9 move to 3 to 7, and 8 and 9 become blank.
    Cell* r = rowCells(cursorRow, cols);
    splitWideAt(r, cursorCol);
    if (cursorCol + n < cols) splitWideAt(r, cursorCol + n);
    std::move(r + cursorCol + n, r + cols, r + cursorCol);
    std::fill(r + cols - n, r + cols, blank());
}

void TerminalEmulator::insertChars(int32_t n) noexcept {
    if (cursorRow < 0 || cursorRow >= rows || cursorCol >= cols) return;
    n = std::min(n, cols - cursorCol);
    if (n < 1) return;
    Cell* r = rowCells(cursorRow, cols);
    // A wide character at the cursor moves right whole; one pushed half past the end leaves
    // no half behind.
    if (r[cursorCol].ch == 0) splitWideAt(r, cursorCol);
    // The last cell that stays on the row. With 10 columns and a count of 2 it is cell 7, which
    // ends up at 9; a wide character starting there would lose its right half.
    const int32_t lastKept = cols - n - 1;
    if (lastKept >= cursorCol && r[lastKept].wide) splitWideAt(r, lastKept);
    // Copied from the right end, since source and target overlap and a forward copy would
    // overwrite cells not yet moved.
    std::move_backward(r + cursorCol, r + cols - n, r + cols);
    std::fill(r + cursorCol, r + cursorCol + n, blank());
}

void TerminalEmulator::eraseChars(int32_t n) noexcept {
    // A cursor waiting at `cols` erases the last column. Nothing shifts, unlike `deleteChars`.
    const int32_t from = std::min(cursorCol, cols - 1);
    fillRow(cursorRow, from, from + std::min(n, cols - from), blank());
}

// Scrolls the part of the region from the cursor's row down, so the rows above stay put and those
// pushed past the bottom are lost. Outside the region nothing happens.
void TerminalEmulator::insertLines(int32_t n) noexcept {
    if (cursorRow < top || cursorRow > bottom) return;
    scrollDown(cursorRow, bottom, n);
}

void TerminalEmulator::deleteLines(int32_t n) noexcept {
    if (cursorRow < top || cursorRow > bottom) return;
    scrollUp(cursorRow, bottom, n);
}

// Past `used` the stored cells are leftovers, so the row's blank answers in their place. The
// pointer leads into the screen's own storage and is good only until the next feed or resize.
const TerminalEmulator::Cell* TerminalEmulator::cellAt(int32_t row, int32_t col) const noexcept {
    if (row < 0 || row >= rows || col < 0 || col >= cols) return nullptr;
    const Screen& s = screen();
    const int32_t p = s.rowMap[row];
    if (col >= s.used[p]) return &s.fill[p];
    return s.cells.data() + static_cast<size_t>(p) * cols + col;
}

char32_t TerminalEmulator::cellChar(int32_t row, int32_t col) const {
    const Cell* c = cellAt(row, col);
    return c ? c->ch : U' ';
}

int32_t TerminalEmulator::cellWidth(int32_t row, int32_t col) const {
    const Cell* c = cellAt(row, col);
    if (!c) return 1;
    return c->wide ? 2 : c->ch == 0 ? 0 : 1;
}

uint8_t TerminalEmulator::cellFg(int32_t row, int32_t col) const {
    const Cell* c = cellAt(row, col);
    if (!c) return defaultFg;
    // Cells keep their pens unswapped and the exchange happens on reading, so `cellInverse` can
    // still report the attribute.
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
