/*
 * Shows two lists of lines as aligned rows and lets the user edit the right-hand list in place.
 * Incoming text is split into workLines with a CR flag per line, LineDiff aligns it with headLines
 * into rows, and workLineRows maps a working line to its row for the caret, clicks and patching.
 * An edit changes the lines, patches the affected rows, then ends in edited(), which recomputes at
 * once or through a DIFF task that comes back by way of applyRows. linesGeneration ties such a
 * result to the lines it was computed from. Painting and hit testing share one column layout, so
 * the two have to change together.
 */
#include "ide/git/DiffView.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/apps/IdeTasks.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/git/LineDiff.h"
#include "ide/program/Program.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using StringRef = DiffView::StringRef;
using Key = Vx::Uix::KeyboardEvent;

namespace {

StringRef diffText(std::string_view text) { return String::fromUtf8(text); }

// Counts outside the text are clamped, so callers can pass a caret column at either end. With
// diffSuffix at the same n the two parts make up the whole text: "abc" at 1 gives "a" and "bc".
StringRef diffPrefix(const StringRef& text, int32_t n) {
    if (n <= 0) return String::empty();
    if (n >= text->length()) return text;
    return text->substring(0, static_cast<uint32_t>(n));
}

StringRef diffSuffix(const StringRef& text, int32_t n) {
    if (n >= text->length()) return String::empty();
    if (n <= 0) return text;
    return text->substringToEnd(static_cast<uint32_t>(n));
}

// Zero and negative numbers count as one digit; 1204 is divided down to 120, 12 and 1, which gives
// 4.
int32_t diffDigits(int32_t n) {
    int32_t digits = 1;
    while (n >= 10) {
        n /= 10;
        digits++;
    }
    return digits;
}

}  // namespace

DiffView::DiffView()
    : rows(make<Rows>()), headLines(make<Lines>()), workLines(make<Lines>()) {}

void DiffView::setRows(const Ref<Rows>& newRows) {
    // Makes a worker result still on its way stale, so that applyRows cannot put it over the rows
    // given here.
    linesGeneration++;
    rowsPending = false;
    rows = newRows ? newRows : make<Rows>();
    firstRow = 0;
}

void DiffView::setDiffSource(const StringRef& headText, const StringRef& workText) {
    VX_FRAME();
    // The HEAD lines have to be in place first, since setWorkingText ends by recomputing the rows
    // against them.
    headLines = LineDiff::splitLines(headText);
    caretLine = caretCol = firstRow = 0;
    // Cleared directly, so that setModified(false) in setWorkingText finds no change and
    // onModified is not called for a new source.
    modified = false;
    setWorkingText(workText);
}

// Splits at LF and keeps a CR before it as a flag, not as text. "a\r\nb\n" becomes "a" with the
// flag, "b" without it and a last empty line, which is what lets workingText give back the final
// LF.
void DiffView::setWorkingText(const StringRef& workText) {
    VX_FRAME();
    workLines = make<Lines>();
    workLineCr.clear();
    if (workText && !workText->isEmpty()) {
        std::string_view all = workText->view();
        size_t start = 0;
        while (true) {
            size_t end = all.find('\n', start);
            std::string_view line = all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            bool cr = !line.empty() && line.back() == '\r';
            if (cr) line.remove_suffix(1);
            workLines->add(diffText(line));
            workLineCr.push_back(cr);
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    // A null or empty text still gets one empty line, because the caret needs a line to stand on;
    // workingText turns it back into an empty text.
    if (workLines->isEmpty()) {
        workLines->add(String::empty());
        workLineCr.push_back(false);
    }
    // The caret still holds its place in the former text, which may lie past the end of the new
    // one.
    clampCaret();
    setModified(false);
    recompute();
}

bool DiffView::recomputesInPlace(int32_t headCount, int32_t workCount) {
    // The product is taken in 64 bits, as 50000 by 50000 lines would overflow 32. The limit itself
    // still counts as in place: where usesTable agrees, 1000 by 1000 lines recompute at once and
    // 1000 by 1001 go to the worker.
    return LineDiff::usesTable(headCount, workCount) && int64_t(headCount) * workCount <= IN_PLACE_MAX_CELLS;
}

void DiffView::recompute() {
    VX_FRAME();
    linesGeneration++;
    rowsPending = false;
    rows = LineDiff::computeRowsLines(*headLines, *workLines);
    // The map holds indexes into the rows just replaced, so it has to be rebuilt with them.
    rebuildWorkLineRows();
}

// Rows with a right side stand in the order of the working lines, so the k-th of them belongs to
// working line k. Rows that are same, removed only and added give {0, 2}. The map has to be
// rebuilt after rows are inserted, removed or replaced as a whole; its ascending order is what
// setCaretFromClick relies on.
void DiffView::rebuildWorkLineRows() {
    workLineRows.clear();
    for (int32_t i = 0; i < rows->getSize(); i++)
        if (rows->get(i)->rightKind != DiffLine::KIND_NONE) workLineRows.push_back(i);
}

// Puts a new DiffLine at the same index, so no row moves and workLineRows stays valid. A line the
// map does not know is ignored.
void DiffView::patchWorkRow(int32_t line) {
    if (line < 0 || line >= static_cast<int32_t>(workLineRows.size())) return;
    const int32_t r = workLineRows[static_cast<size_t>(line)];
    const Ref<DiffLine>& row = rows->get(r);
    const StringRef& text = workLines->get(line);
    // The kinds follow from the HEAD side: no HEAD line makes the row an added one, an equal text
    // makes both sides the same, and otherwise the row is removed on the left and added on the
    // right. With "foo" in HEAD, typing the last "o" of "foo" turns the row back to unchanged.
    if (row->leftKind == DiffLine::KIND_NONE)
        rows->set(r, make<DiffLine>(String::empty(), text, DiffLine::KIND_NONE, DiffLine::KIND_ADDED));
    else if (row->leftText->equals(text.get()))
        rows->set(r, make<DiffLine>(row->leftText, text, DiffLine::KIND_SAME, DiffLine::KIND_SAME));
    else
        rows->set(r, make<DiffLine>(row->leftText, text, DiffLine::KIND_REMOVED, DiffLine::KIND_ADDED));
}

void DiffView::recomputeAfterEdit() {
    VX_FRAME();
    if (recomputesInPlace(headLines->getSize(), workLines->getSize())) {
        recompute();
        return;
    }
    // The number belongs to this edit: a later edit or recompute moves linesGeneration past it,
    // and the result of this task is then dropped.
    const int64_t generation = ++linesGeneration;
    rowsPending = true;
    auto work = make<Lines>();
    // The worker gets a list of its own because the main thread goes on changing workLines while
    // the diff runs. The HEAD list is shared as it is, since setDiffSource puts in a new list and
    // does not alter the old one.
    for (int32_t i = 0; i < workLines->getSize(); i++) work->add(workLines->get(i));
    Ref<Lines> head = headLines;
    // This reference keeps the view alive until the task has run, even if its window lets go of it
    // meanwhile.
    Ref<DiffView> self(this);
    using Vx::Threading::TaskScheduler;
    TaskScheduler::schedule(IdeTasks::DIFF, [self, head, work, generation]() mutable {
        Ref<Rows> result;
        // When several edits have queued tasks, those already overtaken skip the diff and pass on
        // a null result. The number only grows, so applyRows refuses them as well.
        if (self->linesGeneration.load() == generation) {
            try {
                result = LineDiff::computeRowsLines(*head, *work);
            } catch (Vx::Raised<Vx::Lang::Exception>& e) {
                // The patched rows stay; they are a true alignment, only not the best one.
                Vx::Lang::LogLine::print(
                    String::concat({VX_STR("[diff] recompute failed: ").get(), e.message().get()}));
            }
        }
        // The view goes back to the main thread, so that it is never released here.
        TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                [self = std::move(self), generation, result]() { self->applyRows(generation, result); });
    });
}

void DiffView::applyRows(int64_t generation, const Ref<Rows>& newRows) {
    // Tested on the main thread, where the lines are edited, so no edit can come between this test
    // and the new rows taking their place.
    if (generation != linesGeneration.load()) return;
    // A failed recompute leaves the patched rows: no other result is coming for these lines.
    rowsPending = false;
    // Null at this point means that the diff threw.
    if (!newRows) return;
    rows = newRows;
    // Has to come before the next paint, click or edit, which look up rows through this map.
    rebuildWorkLineRows();
    requestRepaint();
}

// Reverses the split in setWorkingText: LF goes between lines, not after the last one. Lines "a"
// with the CR flag and "b" without it give "a\r\nb"; a flag on the last line adds a lone CR. A
// missing flag counts as no CR.
StringRef DiffView::workingText() const {
    std::string text;
    int32_t n = workLines->getSize();
    for (int32_t i = 0; i < n; i++) {
        text += workLines->get(i)->view();
        bool cr = static_cast<size_t>(i) < workLineCr.size() && workLineCr[static_cast<size_t>(i)];
        if (i + 1 < n) {
            text += cr ? "\r\n" : "\n";
        } else if (cr) {
            text += '\r';
        }
    }
    return diffText(text);
}

bool DiffView::save(const StringRef& root) {
    VX_FRAME();
    // Without a path nothing is tried, and lastSaveError keeps whatever it held before.
    if (!filePath) return false;
    try {
        // A format made here is kept, so later saves of this view use the same one.
        if (!format) format = make<TextFileFormat>();
        // A failed write throws, so the lines below run only once the file is written; after a
        // failure the view stays modified and keeps its edits.
        format->write(filePath, workingText(), root);
        lastSaveError = nullptr;
        setModified(false);
        Program::noteFileWritten(filePath);
        return true;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        lastSaveError = e.message();
        Vx::Lang::LogLine::print(String::concat({VX_STR("[diff] save failed: ").get(), e.message().get()}));
        // Outside a window no alert is shown, and the caller learns the reason from lastSaveError.
        if (getWindow())
            Program::showAlert(String::concat({VX_STR("The file was not saved: ").get(), e.message().get()}));
        return false;
    }
}

// --- Editing ------------------------------------------------------------------------------------

void DiffView::clampCaret() {
    // Brings back what the editing methods count on: at least one line, one CR flag per line and a
    // caret inside the text. The empty case comes first because the clamp below needs an upper
    // bound of at least 0.
    if (workLines->isEmpty()) {
        workLines->add(String::empty());
        workLineCr.assign(1, false);
    }
    workLineCr.resize(static_cast<size_t>(workLines->getSize()), false);
    caretLine = std::clamp(caretLine, 0, workLines->getSize() - 1);
    // The column may equal the length, which places the caret after the last character.
    caretCol = std::clamp(caretCol, 0, workLines->get(caretLine)->length());
}

void DiffView::setModified(bool value) {
    // Listeners hear changes only, so typing many characters calls onModified once. The field is
    // set before the call, so a handler that reads it sees the new value.
    if (modified == value) return;
    modified = value;
    if (onModified) onModified(value);
}

// The last step of an edit: the lines and CR flags must be final by now, as the recompute reads
// the lines or copies them for the worker.
void DiffView::edited() {
    setModified(true);
    recomputeAfterEdit();
}

void DiffView::insertCharAt(uint16_t c) {
    VX_FRAME();
    clampCaret();
    const StringRef& line = workLines->get(caretLine);
    // One byte is enough for the characters onKeyboardEvent passes, Tab and 32 to 126, each of
    // which is a single byte in UTF-8.
    char one[2] = {static_cast<char>(c), 0};
    workLines->set(caretLine, String::concat({diffPrefix(line, caretCol).get(), diffText(std::string_view(one, 1)).get(),
                                              diffSuffix(line, caretCol).get()}));
    caretCol++;
    patchWorkRow(caretLine);
    edited();
}

void DiffView::splitLineAt() {
    VX_FRAME();
    clampCaret();
    // Held by its own reference and not as an alias into the list, because the next line replaces
    // that element while the second half is still to be cut from the old text.
    StringRef line = workLines->get(caretLine);
    workLines->set(caretLine, diffPrefix(line, caretCol));
    workLines->insertAt(caretLine + 1, diffSuffix(line, caretCol));
    // Both halves end the way the line did.
    bool cr = workLineCr[static_cast<size_t>(caretLine)];
    workLineCr.insert(workLineCr.begin() + caretLine + 1, cr);
    // The new line gets a row of its own right after the split one.
    patchWorkRow(caretLine);
    // The old map still holds here, since patching moves no row. A line the map does not know gets
    // its new row at the end.
    const int32_t r = caretLine < static_cast<int32_t>(workLineRows.size())
                          ? workLineRows[static_cast<size_t>(caretLine)]
                          : rows->getSize() - 1;
    rows->insertAt(r + 1, make<DiffLine>(String::empty(), workLines->get(caretLine + 1), DiffLine::KIND_NONE,
                                         DiffLine::KIND_ADDED));
    // The rows below the inserted one have moved down by one: after a split at row 4 the new line
    // has row 5, and the former row 5 is now row 6.
    rebuildWorkLineRows();
    caretLine++;
    caretCol = 0;
    edited();
}

void DiffView::backspaceAt() {
    VX_FRAME();
    clampCaret();
    if (caretCol > 0) {
        const StringRef& line = workLines->get(caretLine);
        workLines->set(caretLine, String::concat({diffPrefix(line, caretCol - 1).get(), diffSuffix(line, caretCol).get()}));
        caretCol--;
        patchWorkRow(caretLine);
    } else if (caretLine > 0) {
        // The joined line's row loses its working line: gone when it had no HEAD line either.
        if (caretLine < static_cast<int32_t>(workLineRows.size())) {
            // Looked up while the map still matches the rows, before anything is removed.
            const int32_t r = workLineRows[static_cast<size_t>(caretLine)];
            // A counted copy, so that the row outlives its replacement or removal from the list.
            const Ref<DiffLine> row = rows->get(r);
            if (row->leftKind == DiffLine::KIND_NONE)
                rows->removeAt(r);
            else
                rows->set(r, make<DiffLine>(row->leftText, String::empty(), DiffLine::KIND_REMOVED, DiffLine::KIND_NONE));
        }
        StringRef previous = workLines->get(caretLine - 1);
        // The caret lands where the two texts meet: joining "ab" and "cd" gives "abcd" with the
        // caret at column 2.
        int32_t join = previous->length();
        workLines->set(caretLine - 1, String::concat({previous.get(), workLines->get(caretLine).get()}));
        // The joined line ends as the second one did.
        workLineCr[static_cast<size_t>(caretLine - 1)] = workLineCr[static_cast<size_t>(caretLine)];
        workLines->removeAt(caretLine);
        workLineCr.erase(workLineCr.begin() + caretLine);
        caretLine--;
        caretCol = join;
        // Later lines have new numbers and their rows may have moved up, so the map is renewed
        // before patchWorkRow uses it.
        rebuildWorkLineRows();
        patchWorkRow(caretLine);
    } else {
        // Nothing changed: the rows are those of the lines already (or on their way).
        return;
    }
    edited();
}

// At column 0 the caret goes on to the end of the line before; at the start of the text it stays.
// caretRight mirrors this at the other end.
void DiffView::caretLeft() {
    clampCaret();
    if (caretCol > 0) {
        caretCol--;
    } else if (caretLine > 0) {
        caretLine--;
        caretCol = workLines->get(caretLine)->length();
    }
}

void DiffView::caretRight() {
    clampCaret();
    if (caretCol < workLines->get(caretLine)->length()) {
        caretCol++;
    } else if (caretLine + 1 < workLines->getSize()) {
        caretLine++;
        caretCol = 0;
    }
}

// The column is cut to the new line's length and not remembered: from column 20, passing a line of
// 5 characters leaves the caret at column 5. caretDown does the same.
void DiffView::caretUp() {
    if (caretLine > 0) caretLine--;
    clampCaret();
}

void DiffView::caretDown() {
    if (caretLine + 1 < workLines->getSize()) caretLine++;
    clampCaret();
}

void DiffView::caretLineStart() {
    clampCaret();
    caretCol = 0;
}

void DiffView::caretLineEnd() {
    clampCaret();
    caretCol = workLines->get(caretLine)->length();
}

void DiffView::caretTextStart() {
    caretLine = caretCol = 0;
    clampCaret();
}

void DiffView::caretTextEnd() {
    caretLine = workLines->getSize() - 1;
    caretCol = workLines->isEmpty() ? 0 : workLines->get(caretLine)->length();
    clampCaret();
}

void DiffView::ensureCaretVisible() {
    if (caretLine < 0 || caretLine >= static_cast<int32_t>(workLineRows.size())) return;
    int32_t r = workLineRows[static_cast<size_t>(caretLine)];
    if (r < firstRow) firstRow = r;
    // Scrolls just far enough to make the caret's row the last whole one: with 20 visible rows,
    // row 35 gives firstRow 16, which shows rows 16 to 35.
    if (r >= firstRow + visibleRows()) firstRow = r - visibleRows() + 1;
    clampScroll();
}

// Finds the caret column nearest to p, measured from the start of the text. A character's left
// half gives the column before it and its right half the one after: with characters 8 wide, p = 11
// gives column 1 and p = 13 gives column 2.
int32_t DiffView::colForPixelX(int32_t line, double p) {
    if (line < 0 || p <= 0 || line >= workLines->getSize()) return 0;
    const StringRef& text = workLines->get(line);
    if (text->isEmpty()) return 0;
    Ref<Vx::Uix::Font> font = usedFont();
    // Without a font this is a plain estimate that can pass the end of the line; setCaretFromClick
    // clamps it afterwards.
    if (!font) return static_cast<int32_t>(p / (charWidth < 1 ? 8.0 : charWidth));
    double before = 0.0;
    for (int32_t k = 0; k < text->length(); k++) {
        // Measures the whole prefix, as paint does to place the caret, instead of adding up single
        // characters.
        double w = font->calculateStringWidth(diffPrefix(text, k + 1));
        if (p < (before + w) / 2) return k;
        before = w;
    }
    return text->length();
}

void DiffView::setCaretFromClick(double x, double y) {
    VX_FRAME();
    double h = lineHeight();
    if (h <= 0 || rows->isEmpty()) return;
    int32_t row = std::clamp(firstRow + static_cast<int32_t>(y / h), 0, rows->getSize() - 1);
    int32_t line = 0;
    for (size_t k = 0; k < workLineRows.size(); k++)
        if (workLineRows[k] <= row) line = static_cast<int32_t>(k);
    caretLine = line;
    double w = charWidth < 1 ? 8.0 : charWidth;
    // The left edge of the right-hand text as paint draws it: half the width without the scroll
    // bar, the divider, the inset and the gutter. A click left of it, even in the HEAD column,
    // puts the caret at column 0.
    double x0 = (width - scrollbarWidth) * 0.5 + 1 + textInset + gutterWidth(w, rows->getSize());
    caretCol = x > x0 ? colForPixelX(caretLine, x - x0) : 0;
    clampCaret();
}

// --- Metrics -------------------------------------------------------------------------------------

Ref<Vx::Uix::Font> DiffView::usedFont() {
    Vx::Uix::Window* window = getWindow();
    return window ? window->font : nullptr;
}

double DiffView::lineHeight() {
    Ref<Vx::Uix::Font> font = usedFont();
    return (font ? font->getSize() : 14) + lineSpacing;
}

int32_t DiffView::visibleRows() {
    double h = lineHeight();
    if (h <= 0) return 1;
    // Counts whole rows only: a height of 100 with rows of 17 gives 5. paint draws one row more to
    // fill the rest.
    return static_cast<int32_t>(height / h);
}

int32_t DiffView::maxScroll() { return std::max(0, rows->getSize() - visibleRows()); }

void DiffView::clampScroll() {
    if (firstRow > maxScroll()) firstRow = maxScroll();
    if (firstRow < 0) firstRow = 0;
}

// Room for the digits plus one spare character: 120 rows at width 8 give 32. The row count is
// enough to size it, because neither side can have more lines than there are rows.
double DiffView::gutterWidth(double w, int32_t rowCount) { return std::max(2.0 * w, w * (1 + diffDigits(rowCount))); }

StringRef DiffView::truncate(const StringRef& text, double maxWidth, double w) {
    if (!text || maxWidth <= 0 || w <= 0) return String::empty();
    // Reckons with w for each character, without measuring the text: 100 pixels at width 8 leave
    // room for 12.
    auto fit = static_cast<int32_t>(maxWidth / w);
    if (fit < 1) return String::empty();
    if (text->length() > fit) return diffPrefix(text, fit);
    return text;
}

// --- Painting ------------------------------------------------------------------------------------

void DiffView::drawLineNo(Vx::Uix::Graphics& g, int32_t number, double x, double gutter, double w, double y) {
    // Aligns the number to the right with one character of space after it: x = 4, a gutter of 32
    // and w = 8 put the number 7 at 20 and 120 at 4.
    double at = std::max(x + gutter - w - w * diffDigits(number), x);
    g.drawString(diffText(std::to_string(number)), at, y);
}

void DiffView::paint(Vx::Uix::Graphics& g) {
    VX_FRAME();
    // Rows or height may have changed since the last scroll; applyRows, for one, replaces the rows
    // without touching firstRow.
    clampScroll();
    Ref<Vx::Uix::Font> font = usedFont();
    if (font) g.setFont(font);
    // Kept in the field because setCaretFromClick needs the same width for its gutter.
    charWidth = g.calculateStringWidth(VX_STR("0"));
    if (charWidth < 1) charWidth = 8.0;
    double w = charWidth;
    double G = gutterWidth(w, rows->getSize());
    double V = width, H = height, S = scrollbarWidth;
    double C = (V - S) / 2;
    double R = C + 1;
    double h = lineHeight();
    g.setForegroundPen(backgroundPen);
    g.fillRect(0, 0, V - 1, H - 1);
    int32_t leftNo = 1, rightNo = 1;
    // Rows carry no line numbers, so both counters are run up from the first row to the scroll
    // position. A row moves a counter on only if it has a line on that side.
    for (int32_t i = 0; i < firstRow && i < rows->getSize(); i++) {
        if (rows->get(i)->leftKind != DiffLine::KIND_NONE) leftNo++;
        if (rows->get(i)->rightKind != DiffLine::KIND_NONE) rightNo++;
    }
    int32_t visible = visibleRows();
    // Goes to visible inclusive, so that a row only partly in view at the bottom is drawn too.
    for (int32_t j = 0; j <= visible && firstRow + j < rows->getSize(); j++) {
        const Ref<DiffLine>& row = rows->get(firstRow + j);
        double y = j * h, bottom = y + h - 1;
        if (row->leftKind == DiffLine::KIND_NONE) {
            g.setForegroundColor(emptyBackground);
            g.fillRect(0, y, C - 1, bottom);
        } else if (row->leftKind == DiffLine::KIND_REMOVED) {
            g.setForegroundColor(removedBackground);
            g.fillRect(0, y, C - 1, bottom);
            // The edge bar goes over the cell's background, so it has to be filled second.
            g.setForegroundColor(removedMarker);
            g.fillRect(0, y, markerWidth - 1, bottom);
        }
        if (row->rightKind == DiffLine::KIND_NONE) {
            g.setForegroundColor(emptyBackground);
            g.fillRect(R, y, V - S - 1, bottom);
        } else if (row->rightKind == DiffLine::KIND_ADDED) {
            g.setForegroundColor(addedBackground);
            g.fillRect(R, y, V - S - 1, bottom);
            g.setForegroundColor(addedMarker);
            g.fillRect(R, y, R + markerWidth - 1, bottom);
        }
        g.setForegroundPen(lineNumberPen);
        if (row->leftKind != DiffLine::KIND_NONE) drawLineNo(g, leftNo++, 4, G, w, y + 1);
        if (row->rightKind != DiffLine::KIND_NONE) drawLineNo(g, rightNo++, R + 4, G, w, y + 1);
        g.setForegroundPen(textPen);
        if (row->leftKind != DiffLine::KIND_NONE)
            g.drawString(truncate(row->leftText, C - (G + 4) - 2, w), G + 4, y + 1);
        if (row->rightKind != DiffLine::KIND_NONE)
            g.drawString(truncate(row->rightText, (V - S) - (R + 4 + G) - 2, w), R + 4 + G, y + 1);
    }
    g.setForegroundPen(dividerPen);
    g.drawLine(C, 0, C, H - 1);
    Vx::Uix::Window* window = getWindow();
    if (editable && window && window->getKeyboardFocus().get() == this && caretLine >= 0 &&
        caretLine < static_cast<int32_t>(workLineRows.size())) {
        int32_t r = workLineRows[static_cast<size_t>(caretLine)] - firstRow;
        if (r >= 0 && r <= visible) {
            const StringRef& line = workLines->get(caretLine);
            double x = R + 4 + G + (caretCol > 0 ? g.calculateStringWidth(diffPrefix(line, caretCol)) : 0.0);
            // On a line wider than its column the caret stops at the edge and does not run into
            // the scroll bar.
            x = std::min(x, V - S - 1);
            g.setForegroundPen(caretPen);
            g.fillRect(x, r * h, x + 1, r * h + h - 1);
        }
    }
    g.setForegroundPen(trackPen);
    g.fillRect(V - S, 0, V - 1, H - 1);
    auto Hi = static_cast<int64_t>(H);
    int32_t count = rows->getSize();
    if (count > 0 && visible < count) {
        // The thumb takes the visible share of the track, but at least 12 pixels. With a height of
        // 400 and 20 of 200 rows visible it is 40 tall; firstRow 90 of at most 180 puts its top at
        // 180, and the last position puts it at 360, flush with the bottom.
        int64_t thumb = std::clamp<int64_t>(Hi * visible / count, 12, Hi);
        int64_t range = count - visible;
        int64_t top = range > 0 ? firstRow * (Hi - thumb) / range : 0;
        g.setForegroundPen(thumbHovered || draggingThumb ? thumbHoverPen : thumbPen);
        g.fillRect(V - S, static_cast<double>(top), V - 1, static_cast<double>(top + thumb - 1));
    }
    // Drawn after the thumb, so the marks stay visible on top of it.
    paintDiffMarkers(g);
}

void DiffView::paintDiffMarkers(Vx::Uix::Graphics& g) {
    int32_t count = rows->getSize();
    if (count == 0) return;
    auto Hi = static_cast<int64_t>(height);
    double V = width, S = scrollbarWidth;
    for (int32_t i = 0; i < count; i++) {
        const Ref<DiffLine>& row = rows->get(i);
        // A changed row is added on the right and removed on the left; testing the right side
        // first gives it the added colour.
        if (row->rightKind == DiffLine::KIND_ADDED)
            g.setForegroundColor(addedMarker);
        else if (row->leftKind == DiffLine::KIND_REMOVED)
            g.setForegroundColor(removedMarker);
        else
            continue;
        // Spreads all rows over the full track, whatever the scroll position: row 100 of 200 at
        // height 400 falls on 199. Multiplying first matters, as i / count alone would be 0 in
        // integers.
        double y = static_cast<double>((Hi - 1) * i / count);
        g.fillRect(V - S + 1, y, std::max(V - 2, V - S + 1), y + 1);
    }
}

// --- Input ----------------------------------------------------------------------------------------

bool DiffView::claimsControlKey(int32_t, int32_t character) { return editable && character == 19; }

bool DiffView::onKeyboardEvent(int32_t type, int32_t code, int32_t character) {
    VX_FRAME();
    if (!editable) return false;
    Vx::Uix::Window* window = getWindow();
    // Declines keys while another view has the focus, but still takes them when no view has it.
    if (window && window->getKeyboardFocus() && window->getKeyboardFocus().get() != this) return false;
    if (type != 1) return false;
    // Ctrl+S arrives as control character 19. An onSaveKey handler replaces save() altogether and
    // so has to do the writing itself. The key counts as handled even when the save fails.
    if (character == 19 && (code == Key::Text || code == Key::CtrlShift)) {
        if (onSaveKey)
            onSaveKey();
        else
            save();
        return true;
    }
    if (code == Key::CursorUp) {
        caretUp();
    } else if (code == Key::CursorDown) {
        caretDown();
    } else if (code == Key::CursorRight) {
        caretRight();
    } else if (code == Key::CursorLeft) {
        caretLeft();
    } else if (code == Key::Home) {
        caretLineStart();
    } else if (code == Key::End) {
        caretLineEnd();
    } else if (code == Key::CtrlHome) {
        caretTextStart();
    } else if (code == Key::CtrlEnd) {
        caretTextEnd();
    } else if (character == 8) {
        backspaceAt();
    } else if (character == 9) {
        insertCharAt(9);
    } else if (character == 10 || character == 13) {
        splitLineAt();
    } else if (character >= 32 && character <= 126) {
        insertCharAt(static_cast<uint16_t>(character));
    } else {
        return false;
    }
    // By now the edit has renewed workLineRows, so the caret's row can be looked up.
    ensureCaretVisible();
    requestRepaint();
    return true;
}

bool DiffView::onMouseWheel(double delta, double x, double y) {
    if (!contains(x, y)) return false;
    // The size of delta plays no part: an event moves three rows, and a positive delta moves
    // towards the end of the text.
    if (delta > 0)
        firstRow += 3;
    else if (delta < 0)
        firstRow -= 3;
    clampScroll();
    requestRepaint();
    return true;
}

bool DiffView::onMouseEvent(int32_t type, int32_t button, double x, double y) {
    VX_FRAME();
    double V = width, S = scrollbarWidth;
    Vx::Uix::Window* window = getWindow();
    if (type == Vx::Uix::MouseEventType::ButtonDown && button == 1 && x >= V - S && contains(x, y)) {
        // A press anywhere on the bar starts a drag, on the thumb or beside it, and does not
        // itself scroll.
        draggingThumb = true;
        dragStartY = y;
        // Moves are reckoned from this start and not from the previous move, so rounding does not
        // add up during a drag.
        dragStartRow = firstRow;
        if (window) window->captureMouse(this);
        requestRepaint();
        return true;
    }
    if (type == Vx::Uix::MouseEventType::ButtonDown && button == 1 && x < V - S && contains(x, y) && editable) {
        if (window) window->setKeyboardFocus(this);
        setCaretFromClick(x, y);
        requestRepaint();
        return true;
    }
    if (type == Vx::Uix::MouseEventType::Move) {
        if (draggingThumb) {
            if (rows->getSize() > 0 && height > 0) {
                // Pixels are turned into rows in the ratio of the row count to the height: with
                // 200 rows and a height of 400, dragging 50 pixels down moves 25 rows. The product
                // is taken first, so that short drags are not rounded away.
                firstRow = dragStartRow + rows->getSize() * static_cast<int32_t>(y - dragStartY) / static_cast<int32_t>(height);
                clampScroll();
                requestRepaint();
            }
            return true;
        }
        bool over = x >= V - S && contains(x, y);
        // Repaints only when the pointer enters or leaves the bar, not on every move.
        if (over != thumbHovered) {
            thumbHovered = over;
            requestRepaint();
        }
        return false;
    }
    // Ends the drag wherever the pointer is, as no position is tested.
    if (type == Vx::Uix::MouseEventType::ButtonUp && draggingThumb) {
        draggingThumb = false;
        requestRepaint();
        return true;
    }
    return View::onMouseEvent(type, button, x, y);
}

// --- Header ---------------------------------------------------------------------------------------

DiffHeaderView::DiffHeaderView(Ref<String> left, Ref<String> right)
    : leftTitle(std::move(left)), rightTitle(std::move(right)) {}

void DiffHeaderView::paint(Vx::Uix::Graphics& g) {
    VX_FRAME();
    double V = width, H = height;
    g.setForegroundPen(backgroundPen);
    g.fillRect(0, 0, V - 1, H - 1);
    g.setForegroundPen(titlePen);
    // The same split as C in DiffView::paint with an equal scrollbarWidth, so at equal widths the
    // divider continues the one below.
    double x = (V - scrollbarWidth) / 2;
    // Each title keeps to its column: a long one (a side that cannot be read, and why) is cut at
    // the column's edge, never written over the other.
    auto title = [&](const Ref<String>& text, double left, double right) {
        bool clipped = g.hasCurrentClipRect();
        // The inner width is kept from going negative when the view is narrower than the scroll
        // bar.
        if (clipped) g.pushClipRect(g.getCurrentClipRect().createInnerClipRect(left, 0, std::max(0.0, right - left), H));
        g.drawString(text, left + textInset, 4);
        if (clipped) g.popClipRect();
    };
    title(leftTitle, 0, x);
    title(rightTitle, x + 1, V - scrollbarWidth);
    g.setForegroundPen(dividerPen);
    g.drawLine(x, 0, x, H - 1);
}

}  // namespace RiDir
