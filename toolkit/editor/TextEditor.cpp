/*
 * Holds a text document in a LineBuffer and edits, selects, searches, scrolls and paints it. A key
 * or mouse event ends in a caret move or an edit; an edit takes an undo snapshot first, then
 * changes the buffer, moves the caret, marks rows dirty, asks for a repaint and tells the
 * handlers. The next paint uses up the marked rows, the pending row shift and the full repaint
 * flag, and resets them. Caret and anchor are pairs of line and column, columns counting UTF-16
 * units and kept on character boundaries. Subclasses hook into typing, indenting and content
 * changes.
 */
#include "toolkit/editor/TextEditor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/lang/Date.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::Double;
using Lang::String;

namespace {

// The value comes in as 64 bits so that callers can add or subtract line numbers without overflow
// before clamping. The upper bound is applied last and wins when the bounds cross: clampInt(5, 0,
// -1) gives -1. Both bounds have to fit in 32 bits.
int32_t clampInt(int64_t value, int64_t low, int64_t high) noexcept {
    if (value < low) value = low;
    if (value > high) value = high;
    return static_cast<int32_t>(value);
}

// The units of the line from `col` to its end, cut on a character boundary.
Ref<String> suffixOf(const Ref<String>& line, int32_t col) {
    // At column 0 the line itself is handed back, not a copy, so the result can be the very object
    // the buffer holds.
    if (col <= 0) return line;
    return TextUnits::range(*line, col, line->length());
}

Ref<String> join(const Ref<String>& a, const Ref<String>& b) { return String::concat({a.get(), b.get()}); }

// A String of one UTF-16 unit; an unpaired surrogate becomes U+FFFD, as in every String.
Ref<String> unitString(uint16_t unit) {
    // Below 0x80 the unit is also its own one-byte UTF-8 form, so ordinary typing gets by without
    // a builder.
    if (unit < 0x80) {
        char byte = static_cast<char>(unit);
        return String::fromUtf8(&byte, 1);
    }
    auto builder = make<Lang::StringBuilder>();
    builder->addChar(unit);
    return builder->toString();
}

int64_t nowMillis() noexcept { return static_cast<int64_t>(Lang::Date::getMillis()); }

}  // namespace

// The document starts as one empty line, not as no lines. Code below clamps to getSize() - 1 and
// then reads that line, so a buffer without lines would send it to index -1.
TextEditor::TextEditor()
    : lines(singleEmptyLine()),
      lastFindQuery(String::empty()),
      highlightText(String::empty()),
      lineHitCols(make<Collections::List<int32_t>>()),
      undoStack(make<Collections::List<Ref<UndoEntry>>>()),
      redoStack(make<Collections::List<Ref<UndoEntry>>>()) {}

TextEditor::~TextEditor() = default;

Ref<LineBuffer> TextEditor::singleEmptyLine() { return LineBuffer::singleEmptyLine(); }

// ---------------------------------------------------------------------------------------------
// Document

void TextEditor::setText(const Ref<String>& text) {
    // Loads a new document: caret, scroll, find state and undo history start over.
    // contentChangedHandler and the idle timer are left alone here, since onContentChanged is
    // called directly; replaceText goes through fireContentChanged and so reports itself as an
    // edit.
    VX_FRAME();
    lines = LineBuffer::fromText(text);
    // The measured long lines belong to strings of the old text; keeping them would hold on to
    // those strings for nothing.
    steppedLines_.clear();
    cursorLine = 0;
    cursorCol = 0;
    scrollLine = 0;
    scrollX = 0.0;
    lastFindQuery = String::empty();
    highlightText = String::empty();
    findLine = -1;
    findCol = -1;
    // Has to come after the new buffer is in place: an anchor from a longer text would otherwise
    // name a line that no longer exists.
    clampAnchor();
    clearUndo();
    forceFullRepaint();
    requestRepaint();
    onContentChanged();
    fireCursorChanged();
}

// Swaps the whole text as an undoable edit. Caret, anchor and scroll position stay where they were
// as far as the new text reaches, so each is clamped after the new buffer is set, the scroll
// position against a limit that depends on the new line count.
void TextEditor::replaceText(const Ref<String>& text) {
    VX_FRAME();
    pushReplacementUndo();
    lines = LineBuffer::fromText(text);
    cursorLine = clampInt(cursorLine, 0, lines->getSize() - 1);
    clampCursorCol();
    clampAnchor();
    scrollLine = clampInt(scrollLine, 0, maxScrollLine());
    forceFullRepaint();
    requestRepaint();
    fireContentChanged();
    fireCursorChanged();
}

// Adds to the end without moving the caret or the view. A null or empty text returns before an
// undo state is taken, so it leaves no step that undoes nothing.
void TextEditor::appendText(const Ref<String>& text) {
    VX_FRAME();
    if (!text || text->isEmpty()) return;
    pushReplacementUndo();
    lines->appendText(text);
    forceFullRepaint();
    requestRepaint();
    fireContentChanged();
    fireCursorChanged();
}

// Lets a run of replacements and appends share one undo state. Say historyChanges_ is 7: the first
// append pushes a state and both counters become 8; the next append finds them equal and pushes
// nothing. A typed character makes historyChanges_ 9, so the append after it takes a state of its
// own. Undo, redo and clearUndo raise the counter too and end a run the same way.
void TextEditor::pushReplacementUndo() {
    VX_FRAME();
    if (lastReplacementAt_ == historyChanges_ && !undoStack->isEmpty()) return;
    pushUndo();
    lastReplacementAt_ = historyChanges_;
}

Ref<String> TextEditor::getText() const {
    VX_FRAME();
    return lines->getText();
}

// Jumps to a place and, for a length of 1 or more, selects from there with the caret at the far
// end, within that one line. The start rounds down and the end up to whole characters. On a line
// of 10 units, column 8 with length 5 gives 13, clamped to 10, so 8 to 10 is selected. The sum is
// taken in 64 bits because the length may be very large.
void TextEditor::goToLineCol(int32_t line, int32_t col, int32_t length) {
    VX_FRAME();
    int32_t count = std::max(1, getLineCount());
    cursorLine = clampInt(line, 0, count - 1);
    Ref<String> text = currentLine();
    int32_t c = TextUnits::floorBoundary(*text, clampInt(col, 0, text->length()));
    if (length < 1) {
        clearSelection();
        cursorCol = c;
    } else {
        selAnchorLine = cursorLine;
        selAnchorCol = c;
        cursorCol = TextUnits::ceilBoundary(*text, clampInt(static_cast<int64_t>(c) + length, 0, text->length()));
    }
    // A jump that scrolls shows other lines: the next paint draws them all, also when a key
    // marks a line of its own before that paint comes.
    ensureCursorVisible();
    requestRepaint();
    // Whoever shows where the cursor is (the status bar) follows a jump as it follows a key.
    fireCursorChanged();
}

// Answers an empty string, not null, for a caret outside the buffer, so callers can ask for its
// length at once.
Ref<String> TextEditor::currentLine() const {
    if (cursorLine < 0 || cursorLine >= lines->getSize()) return String::empty();
    return lines->get(cursorLine);
}

// Besides cutting the column to the line's length, this moves it off the middle of a surrogate
// pair, where an insertion would tear one character into two broken halves.
void TextEditor::clampCursorCol() {
    Ref<String> line = currentLine();
    cursorCol = TextUnits::floorBoundary(*line, clampInt(cursorCol, 0, line->length()));
}

// Clamps before it reports, so the handler gets a column that exists. insertChar relies on this
// when it lets the column run one past the end.
void TextEditor::fireCursorChanged() {
    VX_FRAME();
    clampCursorCol();
    if (cursorChangedHandler) cursorChangedHandler(cursorLine, cursorCol);
}

// An anchor line of -1 means no anchor. An anchor exactly at the caret counts as no selection,
// which is the state after a plain click or right after select mode is switched on.
bool TextEditor::hasSelection() const noexcept {
    return selAnchorLine >= 0 && (selAnchorLine != cursorLine || selAnchorCol != cursorCol);
}

// Leaves selectMode as it is; callers that also want to leave select mode reset it themselves.
void TextEditor::clearSelection() noexcept {
    selAnchorLine = -1;
    selAnchorCol = -1;
    mouseSelecting = false;
}

int32_t TextEditor::selStartLine() const noexcept { return std::min(selAnchorLine, cursorLine); }
int32_t TextEditor::selEndLine() const noexcept { return std::max(selAnchorLine, cursorLine); }

int32_t TextEditor::selStartCol() const noexcept {
    bool anchorFirst = selAnchorLine < cursorLine || (selAnchorLine == cursorLine && selAnchorCol < cursorCol);
    return anchorFirst ? selAnchorCol : cursorCol;
}

int32_t TextEditor::selEndCol() const noexcept {
    bool anchorLast = selAnchorLine > cursorLine || (selAnchorLine == cursorLine && selAnchorCol > cursorCol);
    return anchorLast ? selAnchorCol : cursorCol;
}

int32_t TextEditor::selStartColOnLine(int32_t line) const {
    if (!hasSelection() || line < selStartLine() || line > selEndLine()) return -1;
    return line > selStartLine() ? 0 : selStartCol();
}

int32_t TextEditor::selEndColOnLine(int32_t line) const {
    VX_FRAME();
    if (!hasSelection() || line < selStartLine() || line > selEndLine()) return -1;
    if (line == selEndLine()) return selEndCol();
    return lines->get(line)->length();
}

// Brings the anchor back inside the text after the buffer was exchanged. Without an anchor it does
// nothing; clamping -1 would turn "none" into a real position.
void TextEditor::clampAnchor() {
    if (selAnchorLine < 0) return;
    selAnchorLine = std::min(selAnchorLine, lines->getSize() - 1);
    const Ref<String>& line = lines->get(selAnchorLine);
    selAnchorCol = TextUnits::floorBoundary(*line, clampInt(selAnchorCol, 0, line->length()));
}

// ---------------------------------------------------------------------------------------------
// Editing and undo

void TextEditor::noteEditForIdle() {
    // Every call restarts the wait, so idleHandler runs once the typing has paused for
    // idleDelayMs, not once per key.
    editPending = true;
    lastEditTimeMs = nowMillis();
}

// For edits that are complete: the buffer and the caret line already hold their new values, as the
// handler may read them. The hook runs last; in the plain editor it drops the line bitmaps, which
// still show the old text.
void TextEditor::fireContentChanged() {
    VX_FRAME();
    noteEditForIdle();
    if (contentChangedHandler) contentChangedHandler();
    onContentChanged();
}

int32_t TextEditor::linesToBottom() {
    double lh = getLineHeight();
    return Double::toInt(lh != 0.0 ? height / lh : 0.0);
}

// Puts one UTF-16 unit in at the caret, unless the subclass says the caret should just step over a
// character that is already there. The completion goes in behind the caret: with "(" typed and ")"
// as its completion, the line becomes head, "(", ")", tail and the caret stands between the two.
void TextEditor::insertChar(uint16_t ch) {
    VX_FRAME();
    Ref<String> line = currentLine();
    // Stepping over changes no text, so this path takes no undo state and does not report a
    // content change.
    if (shouldSkipInsertedChar(ch, line, cursorCol)) {
        // Past the end the column runs one over until fireCursorChanged clamps it back.
        cursorCol = cursorCol < line->length() ? TextUnits::nextBoundary(*line, cursorCol) : cursorCol + 1;
        markDirty(cursorLine, cursorLine);
        ensureCursorVisible();
        requestRepaint();
        fireCursorChanged();
        return;
    }
    pushUndo();
    Ref<String> completion = completionForInsertedChar(ch);
    Ref<String> head = TextUnits::prefix(*line, cursorCol);
    Ref<String> tail = suffixOf(line, cursorCol);
    Ref<String> typed = unitString(ch);
    bool completes = completion && !completion->isEmpty();
    lines->set(cursorLine, String::concat({head.get(), typed.get(), completes ? completion.get() : nullptr, tail.get()}));
    // One column on is right for any typed unit: even an unpaired surrogate, stored as U+FFFD,
    // takes up a single UTF-16 unit.
    cursorCol = head->length() + 1;
    markDirty(cursorLine, cursorLine);
    ensureCursorVisible();
    requestRepaint();
    fireContentChanged();
    fireCursorChanged();
}

// Cuts the line at the caret and moves the tail to a new line, behind whatever indent the subclass
// asks for. Both hooks get the line as it was before the cut and the old column; postInsertNewLine
// runs after the caret is in place and so can still adjust what was made.
void TextEditor::insertNewLine() {
    VX_FRAME();
    pushUndo();
    int32_t oldLine = cursorLine;
    Ref<String> line = currentLine();
    int32_t col = cursorCol;
    Ref<String> before = TextUnits::prefix(*line, col);
    Ref<String> after = suffixOf(line, col);
    lines->split(oldLine, before, after);
    cursorLine = oldLine + 1;
    cursorCol = 0;
    Ref<String> indent = computeIndentForNewLine(line, col);
    if (indent && !indent->isEmpty()) {
        lines->set(cursorLine, join(indent, after));
        cursorCol = indent->length();
    }
    postInsertNewLine(line, col);
    if (!ensureCursorVisible()) {
        queueScroll(oldLine + 1, getLineHeight());
        markDirty(oldLine, oldLine + 1);
    }
    requestRepaint();
    fireContentChanged();
    fireCursorChanged();
}

void TextEditor::backspace() {
    VX_FRAME();
    // At the very start of the text there is nothing to delete; leaving before pushUndo keeps an
    // empty step out of the history.
    if (cursorCol <= 0 && cursorLine <= 0) return;
    pushUndo();
    if (cursorCol > 0) {
        Ref<String> line = currentLine();
        int32_t end = std::min(cursorCol, line->length());
        // Goes back by a whole character, so a surrogate pair is removed with both halves.
        int32_t start = TextUnits::prevBoundary(*line, end);
        lines->set(cursorLine, join(TextUnits::prefix(*line, start), suffixOf(line, end)));
        cursorCol = start;
        markDirty(cursorLine, cursorLine);
        ensureCursorVisible();
    } else {
        int32_t oldLine = cursorLine;
        Ref<String> prev = lines->get(oldLine - 1);
        Ref<String> joined = join(prev, lines->get(oldLine));
        // The caret belongs where the two lines meet, which is the length of the upper line before
        // the join.
        cursorCol = prev->length();
        lines->joinNext(oldLine - 1, joined);
        cursorLine = oldLine - 1;
        if (!ensureCursorVisible()) {
            queueScroll(oldLine, -getLineHeight());
            // The rows below move up and new text comes in at the bottom, so everything from the
            // joined line down is marked. The end may lie past the last line; renderLines cuts it
            // to the text and stops at the view's height.
            markDirty(oldLine - 1, clampInt(static_cast<int64_t>(oldLine) + linesToBottom(), 0, INT32_MAX));
        }
    }
    requestRepaint();
    fireContentChanged();
    fireCursorChanged();
}

// Deletes the character behind the caret, or at a line's end the break after it, which pulls the
// next line up. The caret itself does not move in either case. At the end of the text it returns
// before taking an undo state.
void TextEditor::deleteForward() {
    VX_FRAME();
    Ref<String> line = currentLine();
    if (cursorCol >= line->length() && cursorLine >= getLineCount() - 1) return;
    pushUndo();
    if (cursorCol < line->length()) {
        int32_t start = std::max(0, cursorCol);
        int32_t end = TextUnits::nextBoundary(*line, start);
        lines->set(cursorLine, join(TextUnits::prefix(*line, start), suffixOf(line, end)));
        markDirty(cursorLine, cursorLine);
    } else {
        lines->joinNext(cursorLine, join(line, lines->get(cursorLine + 1)));
        if (!ensureCursorVisible()) {
            queueScroll(cursorLine + 2, -getLineHeight());
            markDirty(cursorLine, clampInt(static_cast<int64_t>(cursorLine) + linesToBottom() + 1, 0, INT32_MAX));
        }
    }
    requestRepaint();
    fireContentChanged();
    fireCursorChanged();
}

// Takes its own undo state but leaves the anchor, the repaint and the handlers to the caller,
// which is why callers clear the selection or use finishSelectionEdit right afterwards.
void TextEditor::deleteSelectedText() {
    VX_FRAME();
    if (!hasSelection()) return;
    pushUndo();
    clampAnchor();
    int32_t sl = selStartLine();
    int32_t sc = selStartCol();
    int32_t el = selEndLine();
    int32_t ec = selEndCol();
    Ref<String> head = TextUnits::prefix(*lines->get(sl), std::max(0, sc));
    Ref<String> tail = suffixOf(lines->get(el), ec);
    // The line that is left ends as the selection's last line did.
    const bool end = lines->isCrLf(el);
    lines->removeRange(sl + 1, el - sl);
    lines->set(sl, join(head, tail));
    lines->setCrLf(sl, end);
    cursorLine = sl;
    cursorCol = head->length();
    markDirty(sl, sl);
}

// Like deleteSelectedText, this takes an undo state and leaves repainting and reporting to the
// caller.
void TextEditor::deleteCurrentLine() {
    VX_FRAME();
    pushUndo();
    // The only line is emptied, not removed, so that the buffer keeps at least one line.
    if (getLineCount() == 1) {
        lines->set(0, String::empty());
        cursorLine = 0;
        cursorCol = 0;
        markDirty(0, 0);
        return;
    }
    // The last line goes with the line break before it: the line above ends as it did.
    const bool end = lines->isCrLf(cursorLine);
    lines->removeAt(cursorLine);
    if (cursorLine >= getLineCount()) {
        cursorLine = getLineCount() - 1;
        lines->setCrLf(cursorLine, end);
    }
    cursorCol = 0;
    markDirty(cursorLine, cursorLine);
}

// The common end of the caret moves. The rows from the old caret line to the new one are marked,
// so that the caret is erased in one place and drawn in the other. The dirty marks do not cover a
// change of selection; callers that change one ask for a full repaint as well.
void TextEditor::finishCaretMove(int32_t oldLine, bool alwaysFull) {
    VX_FRAME();
    markDirty(std::min(oldLine, cursorLine), std::max(oldLine, cursorLine));
    ensureCursorVisible();
    if (alwaysFull) forceFullRepaint();
    requestRepaint();
    fireCursorChanged();
}

// At column 0 the caret goes to the end of the line above. At the start of the text nothing moves,
// though the handler is still called.
void TextEditor::moveCursorLeft() {
    VX_FRAME();
    int32_t oldLine = cursorLine;
    if (cursorCol > 0) {
        cursorCol = TextUnits::prevBoundary(*currentLine(), cursorCol);
    } else if (cursorLine > 0) {
        cursorLine--;
        cursorCol = currentLine()->length();
    }
    finishCaretMove(oldLine, false);
}

void TextEditor::moveCursorRight() {
    VX_FRAME();
    int32_t oldLine = cursorLine;
    Ref<String> line = currentLine();
    if (cursorCol < line->length()) {
        cursorCol = TextUnits::nextBoundary(*line, cursorCol);
    } else if (cursorLine < getLineCount() - 1) {
        cursorLine++;
        cursorCol = 0;
    }
    finishCaretMove(oldLine, false);
}

// The column is cut to the length of the line reached and the former one is not remembered: going
// from column 20 over a line of 5 units to a line of 30 leaves the caret at column 5.
// moveCursorDown does the same.
void TextEditor::moveCursorUp() {
    VX_FRAME();
    int32_t oldLine = cursorLine;
    if (cursorLine > 0) {
        cursorLine--;
        clampCursorCol();
    }
    finishCaretMove(oldLine, false);
}

void TextEditor::moveCursorDown() {
    VX_FRAME();
    int32_t oldLine = cursorLine;
    if (cursorLine < getLineCount() - 1) {
        cursorLine++;
        clampCursorCol();
    }
    finishCaretMove(oldLine, false);
}

// Jumps skipColumns within the line and stops at its start, without going on to the line above. It
// rounds down to a character boundary while skipRight rounds up, so a jump covers at least the
// full distance unless the line ends first.
void TextEditor::skipLeft() {
    VX_FRAME();
    Ref<String> line = currentLine();
    int32_t target = TextUnits::floorBoundary(*line, clampInt(static_cast<int64_t>(cursorCol) - skipColumns, 0, INT32_MAX));
    if (target == cursorCol) return;
    int32_t oldLine = cursorLine;
    cursorCol = target;
    finishCaretMove(oldLine, false);
}

void TextEditor::skipRight() {
    VX_FRAME();
    Ref<String> line = currentLine();
    int32_t target = TextUnits::ceilBoundary(
        *line, clampInt(static_cast<int64_t>(cursorCol) + skipColumns, INT32_MIN, line->length()));
    if (target == cursorCol) return;
    int32_t oldLine = cursorLine;
    cursorCol = target;
    finishCaretMove(oldLine, false);
}

void TextEditor::moveCursorHome(bool wholeText) {
    VX_FRAME();
    int32_t oldLine = cursorLine;
    if (wholeText) cursorLine = 0;
    cursorCol = 0;
    finishCaretMove(oldLine, false);
}

void TextEditor::moveCursorEnd(bool wholeText) {
    VX_FRAME();
    int32_t oldLine = cursorLine;
    if (wholeText) cursorLine = getLineCount() - 1;
    cursorCol = currentLine()->length();
    finishCaretMove(oldLine, false);
}

void TextEditor::pageUp() {
    VX_FRAME();
    int32_t oldLine = cursorLine;
    cursorLine = clampInt(static_cast<int64_t>(cursorLine) - visibleLineCount(), 0, INT32_MAX);
    clampCursorCol();
    finishCaretMove(oldLine, true);
}

void TextEditor::pageDown() {
    VX_FRAME();
    int32_t oldLine = cursorLine;
    cursorLine = clampInt(static_cast<int64_t>(cursorLine) + visibleLineCount(), INT32_MIN, getLineCount() - 1);
    clampCursorCol();
    finishCaretMove(oldLine, true);
}

// Cheap even for a large text, because the snapshot shares its storage with the live buffer until
// one of them changes. The anchor and the sideways scroll are not part of a state.
Ref<UndoEntry> TextEditor::snapshotState() const {
    VX_FRAME();
    auto entry = make<UndoEntry>();
    entry->lines = lines->snapshot();
    entry->cursorLine = cursorLine;
    entry->cursorCol = cursorCol;
    entry->scrollLine = scrollLine;
    return entry;
}

void TextEditor::pushBounded(Collections::List<Ref<UndoEntry>>& stack, const Ref<UndoEntry>& entry) {
    VX_FRAME();
    if (!stack.isEmpty()) {
        const Ref<UndoEntry>& newest = stack.get(stack.getSize() - 1);
        // What a state costs can be told once its successor is known: it is what the state holds
        // and the successor does not. So the entry that was newest until now gets its size here,
        // just before the new one goes on top.
        newest->bytes = newest->lines->bytesNotIn(*entry->lines);
    }
    stack.add(entry);
    // The oldest states go first, until both the count and the bytes fit. With sizes 40, 30 and 10
    // and a limit of 50, the total of 80 falls to 40 once the oldest is dropped. The byte limit
    // spares the last state left, so one huge edit can still be undone.
    int64_t held = 0;
    for (const Ref<UndoEntry>& kept : stack) held += kept->bytes;
    while (stack.getSize() > maxUndo || (stack.getSize() > 1 && held > maxUndoBytes)) held -= stack.removeAt(0)->bytes;
}

// Must be called before the edit touches the buffer, since it records the state to go back to.
// undo and redo call pushBounded themselves instead, because this method throws the redo states
// away.
void TextEditor::pushUndo() {
    VX_FRAME();
    historyChanges_++;
    pushBounded(*undoStack, snapshotState());
    // A new edit starts a new history: what was undone before it cannot be redone.
    if (!redoStack->isEmpty()) redoStack = make<Collections::List<Ref<UndoEntry>>>();
}

void TextEditor::restoreState(const Ref<UndoEntry>& entry) {
    VX_FRAME();
    // The entry's buffer becomes the live one without another snapshot. undo and redo have taken
    // the entry off its stack by then, so later edits do not write into a state that is still
    // kept.
    lines = entry->lines;
    cursorLine = clampInt(entry->cursorLine, 0, lines->getSize() - 1);
    cursorCol = entry->cursorCol;
    scrollLine = entry->scrollLine;
    clampCursorCol();
    clampAnchor();
    forceFullRepaint();
    requestRepaint();
    onContentChanged();
    fireCursorChanged();
    noteEditForIdle();
    if (contentChangedHandler) contentChangedHandler();
}

// The current state goes onto the redo stack before the old one is restored; the other way round,
// the text being left would be lost. redo mirrors this with the stacks exchanged.
bool TextEditor::undo() {
    VX_FRAME();
    if (undoStack->isEmpty()) return false;
    historyChanges_++;
    Ref<UndoEntry> entry = undoStack->removeLast();
    pushBounded(*redoStack, snapshotState());
    restoreState(entry);
    return true;
}

bool TextEditor::redo() {
    VX_FRAME();
    if (redoStack->isEmpty()) return false;
    historyChanges_++;
    Ref<UndoEntry> entry = redoStack->removeLast();
    pushBounded(*undoStack, snapshotState());
    restoreState(entry);
    return true;
}

// Raising the counter ends a run of replacements, so the first replacement after this takes a
// fresh undo state.
void TextEditor::clearUndo() {
    historyChanges_++;
    undoStack = make<Collections::List<Ref<UndoEntry>>>();
    redoStack = make<Collections::List<Ref<UndoEntry>>>();
}

// ---------------------------------------------------------------------------------------------
// Keyboard

bool TextEditor::onKeyboardEvent(int32_t type, int32_t code, int32_t ch) {
    // Answers whether the key was taken. The order of the tests matters: caret keys come before
    // the read-only test, so they work in a read-only editor, and the selection is dealt with
    // before the characters, so the edits below start without one.
    VX_FRAME();
    Window* window = getWindow();
    // Keys are refused only while some other view holds the focus; when none does, the editor
    // takes them.
    if (window && window->getKeyboardFocus() && window->getKeyboardFocus().get() != this) return false;
    if (type != KeyboardEventType::KeyDown) return false;
    // Shift+Tab is not an edit here; it goes back to whoever sent the key.
    if (code == KeyboardEvent::Tab && ch == KeyboardEvent::ShiftHeld) return false;

    // Home and End before the characters: they carry the Shift state as theirs.
    const bool home = code == KeyboardEvent::Home || code == KeyboardEvent::CtrlHome;
    const bool end = code == KeyboardEvent::End || code == KeyboardEvent::CtrlEnd;
    if (home || end) {
        // Asked for before the selection can be dropped: afterwards hasSelection() would be false
        // and its old rows would stay painted as selected.
        if (selectMode == 1 || hasSelection()) forceFullRepaint();
        if (shiftSelects && ch == KeyboardEvent::ShiftHeld) {
            // The first shifted move fixes the anchor at the old caret position, so this has to
            // happen before the caret moves. Further shifted moves find an anchor and just extend
            // the selection.
            if (selAnchorLine < 0) {
                selAnchorLine = cursorLine;
                selAnchorCol = cursorCol;
            }
        } else if (shiftSelects && selectMode == 0 && hasSelection()) {
            clearSelection();
        }
        const bool wholeText = code == KeyboardEvent::CtrlHome || code == KeyboardEvent::CtrlEnd;
        if (home)
            moveCursorHome(wholeText);
        else
            moveCursorEnd(wholeText);
        // Tested again after the move, because this very key may have begun a selection that did
        // not exist above.
        if (selectMode == 1 || hasSelection()) {
            forceFullRepaint();
            requestRepaint();
        }
        return true;
    }

    if (ch == 2) {
        toggleSelectMode();
        return true;
    }

    const bool up = code == KeyboardEvent::CursorUp;
    const bool down = code == KeyboardEvent::CursorDown;
    const bool right = code == KeyboardEvent::CursorRight;
    const bool left = code == KeyboardEvent::CursorLeft;
    const bool arrow = up || down || right || left;
    if (arrow && (selectMode == 1 || hasSelection())) forceFullRepaint();

    if (code == KeyboardEvent::PageDown || (ch == KeyboardEvent::ShiftHeld && code == KeyboardEvent::Keypad1)) {
        pageDown();
        return true;
    }
    if (code == KeyboardEvent::PageUp || (ch == KeyboardEvent::ShiftHeld && code == KeyboardEvent::Keypad9)) {
        pageUp();
        return true;
    }

    if (arrow) {
        const bool shift = ch == KeyboardEvent::ShiftHeld;
        auto plainMove = [&] {
            if (left) moveCursorLeft();
            if (right) moveCursorRight();
            if (up) moveCursorUp();
            if (down) moveCursorDown();
        };
        // Shift with an arrow selects, unless shiftArrowsPage gives Up and Down to paging.
        // Whatever is not handled here falls to the next block: with shiftSelects off, Shift+Left
        // skips columns; with both settings on, Shift+Up pages while Shift+Left still selects.
        if (shiftSelects && shift && !((up || down) && shiftArrowsPage)) {
            if (selAnchorLine < 0) {
                selAnchorLine = cursorLine;
                selAnchorCol = cursorCol;
            }
            plainMove();
            forceFullRepaint();
            requestRepaint();
            return true;
        }
        if (shift) {
            if (up) pageUp();
            if (down) pageDown();
            if (left) skipLeft();
            if (right) skipRight();
            return true;
        }
        // An unshifted arrow drops the selection and moves from the caret's end of it. In select
        // mode the anchor stays, so plain arrows extend the selection there.
        if (shiftSelects && selectMode == 0 && hasSelection()) {
            clearSelection();
            forceFullRepaint();
        }
        plainMove();
        return true;
    }

    const bool deleting = ch == 8 || ch == 127 || code == KeyboardEvent::Delete;
    // The keys that change text by themselves. Cut (24) and paste (22) are left out on purpose of
    // the test below: they need the selection intact, and dropping it first would make cut take
    // the line instead.
    const bool editing = deleting || ch == 9 || ch == 10 || ch == 13 || (ch >= 32 && ch <= 126);
    // A read-only editor still copies, selects all and calls the Ctrl handlers. It has to answer
    // before the deletion and insertion code is reached.
    if (readOnly) {
        switch (ch) {
            case 3: copyCurrentLine(); return true;
            case 1: selectAll(); return true;
            case 6: return ctrlFHandler ? ctrlFHandler() : false;
            case 7: return ctrlGHandler ? ctrlGHandler() : false;
            case 19: return ctrlSHandler ? ctrlSHandler() : false;
            default: break;
        }
        // Every other key that would edit is taken and does nothing.
        return editing || ch == 24 || ch == 22 || ch == 26 || ch == 31;
    }
    // With a selection, a deleting key removes exactly the selection and no further character.
    if (deleting && hasSelection()) {
        deleteSelectedText();
        finishSelectionEdit();
        return true;
    }
    // Typing does not replace the selection: only the marking goes, the text stays and the new
    // character goes in at the caret. Pasting, in contrast, deletes the selected text first.
    if (editing && (hasSelection() || selectMode == 1)) {
        dropSelectionAndRepaint();
    }

    if (ch == 8) {
        backspace();
        return true;
    }
    if (code == KeyboardEvent::Delete || ch == 127) {
        deleteForward();
        return true;
    }
    switch (ch) {
        case 24: cutSelectionOrLine(); return true;
        case 3: copyCurrentLine(); return true;
        case 1: selectAll(); return true;
        case 6: return ctrlFHandler ? ctrlFHandler() : false;
        case 7: return ctrlGHandler ? ctrlGHandler() : false;
        case 19: return ctrlSHandler ? ctrlSHandler() : false;
        case 9: insertChar(9); return true;
        case 10:
        case 13: insertNewLine(); return true;
        case 31: return toggleLineComment();
        case 26:
            // The key counts as taken even when the stack is empty, so it does not travel on to
            // another view.
            if (code == KeyboardEvent::CtrlShift)
                redo();
            else
                undo();
            return true;
        case 22: pasteAtCursor(); return true;
        default: break;
    }
    if (ch >= 32 && ch <= 126) {
        insertChar(static_cast<uint16_t>(ch));
        return true;
    }
    return false;
}

// Tells which control characters the editor takes for itself. 6, 7, 19 and 31 are not listed:
// onKeyboardEvent passes those to handlers or to a hook, which may be absent or may decline.
bool TextEditor::claimsControlKey(int32_t, int32_t ch) {
    switch (ch) {
        case 1:
        case 2:
        case 3:
        case 8:
        case 22:
        case 24:
        case 26: return true;
        default: return false;
    }
}

// The keys act with or without a selection (copy and cut take the cursor line), so every
// command is offered; undo and redo only when their stack holds a state.
bool TextEditor::canCopy() { return true; }
bool TextEditor::canCut() { return !readOnly; }
bool TextEditor::canPaste() { return !readOnly; }
bool TextEditor::canSelectAll() { return true; }
bool TextEditor::canToggleSelectMode() { return true; }
bool TextEditor::canUndo() { return !readOnly && !undoStack->isEmpty(); }
bool TextEditor::canRedo() { return !readOnly && !redoStack->isEmpty(); }

bool TextEditor::editCopy() {
    VX_FRAME();
    copyCurrentLine();
    return true;
}

bool TextEditor::editCut() {
    VX_FRAME();
    if (readOnly) return false;
    cutSelectionOrLine();
    return true;
}

bool TextEditor::editPaste() {
    VX_FRAME();
    if (readOnly) return false;
    pasteAtCursor();
    return true;
}

bool TextEditor::editSelectAll() {
    VX_FRAME();
    selectAll();
    return true;
}

bool TextEditor::editToggleSelectMode() {
    VX_FRAME();
    toggleSelectMode();
    return true;
}

// The answer says that the command was accepted, not that something changed: with an empty undo
// stack it is still true. Just a read-only editor refuses.
bool TextEditor::editUndo() {
    VX_FRAME();
    if (readOnly) return false;
    undo();
    return true;
}

bool TextEditor::editRedo() {
    VX_FRAME();
    if (readOnly) return false;
    redo();
    return true;
}

// Switching on sets the anchor at the caret, so the selection is empty until the caret moves;
// plain arrows then extend it, as they drop a selection only while selectMode is 0. Switching off
// forgets the anchor.
void TextEditor::toggleSelectMode() {
    VX_FRAME();
    if (selectMode == 0) {
        selectMode = 1;
        selAnchorLine = cursorLine;
        selAnchorCol = cursorCol;
    } else {
        selectMode = 0;
        selAnchorLine = -1;
        selAnchorCol = -1;
    }
    mouseSelecting = false;
    forceFullRepaint();
    requestRepaint();
}

// ---------------------------------------------------------------------------------------------
// Language hooks: the plain editor's answers.

void TextEditor::onContentChanged() {
    VX_FRAME();
    // The bitmaps are filed by line number alone and know nothing of the text drawn on them. An
    // override that leaves this out would keep painting the old text wherever a cached line has
    // changed or moved.
    clearLineBitmapCache();
}

Ref<String> TextEditor::computeIndentForNewLine(const Ref<String>&, int32_t) { return String::empty(); }

void TextEditor::postInsertNewLine(const Ref<String>&, int32_t) {}

Ref<String> TextEditor::completionForInsertedChar(uint16_t) { return nullptr; }

bool TextEditor::shouldSkipInsertedChar(uint16_t, const Ref<String>&, int32_t) { return false; }

bool TextEditor::toggleLineComment() { return false; }

// ---------------------------------------------------------------------------------------------
// Clipboard and find

Ref<String> TextEditor::getSelectedText() const {
    VX_FRAME();
    // Columns are cut to the line lengths, since the selection may reach past a line's text.
    // Within one line the result has no line break. Selecting from column 1 of "ab", ending in CR
    // LF, to column 1 of "cd" gives "b", CR LF, "c".
    if (!hasSelection()) return String::empty();
    int32_t sl = selStartLine();
    int32_t sc = std::max(0, selStartCol());
    int32_t el = selEndLine();
    int32_t ec = selEndCol();
    if (sl == el) {
        const Ref<String>& line = lines->get(sl);
        int32_t e = std::min(ec, line->length());
        if (e <= sc) return String::empty();
        return TextUnits::range(*line, sc, e);
    }
    auto builder = make<Lang::StringBuilder>();
    const Ref<String>& first = lines->get(sl);
    // Each line break as the line ends.
    auto lineEnd = [this](int32_t line) { return std::string_view(lines->isCrLf(line) ? "\r\n" : "\n"); };
    if (sc < first->length()) builder->add(suffixOf(first, sc));
    builder->add(lineEnd(sl));
    for (int32_t i = sl + 1; i < el; i++) {
        builder->add(lines->get(i));
        builder->add(lineEnd(i));
    }
    const Ref<String>& last = lines->get(el);
    builder->add(TextUnits::prefix(*last, std::min(ec, last->length())));
    return builder->toString();
}

void TextEditor::dropSelectionAndRepaint() {
    VX_FRAME();
    selectMode = 0;
    clearSelection();
    forceFullRepaint();
    requestRepaint();
}

// Finishes a deletion of the selection or the cut line. The selection is cleared before the
// handler runs, because its anchor still refers to the text before the deletion.
void TextEditor::finishSelectionEdit() {
    VX_FRAME();
    selectMode = 0;
    clearSelection();
    fireContentChanged();
    ensureCursorVisible();
    forceFullRepaint();
    requestRepaint();
}

// Copies the selection and, outside select mode, leaves it standing. Without a selection the
// caret's line is copied, without its line end, and an anchor left at the caret or an active
// select mode is dropped.
void TextEditor::copyCurrentLine() {
    VX_FRAME();
    Window* window = getWindow();
    if (!window) return;
    if (hasSelection()) {
        window->copyToClipboard(getSelectedText());
        if (selectMode == 1) dropSelectionAndRepaint();
        return;
    }
    window->copyToClipboard(currentLine());
    dropSelectionAndRepaint();
}

// The text goes to the clipboard before it is deleted. Without a window there is no clipboard, so
// nothing is deleted either.
void TextEditor::cutSelectionOrLine() {
    VX_FRAME();
    Window* window = getWindow();
    if (!window) return;
    if (hasSelection()) {
        window->copyToClipboard(getSelectedText());
        deleteSelectedText();
    } else {
        window->copyToClipboard(currentLine());
        deleteCurrentLine();
    }
    finishSelectionEdit();
}

// The anchor goes to the start and the caret to the end, so the view scrolls to the end of the
// text. Leaving select mode means that the next plain arrow drops the selection.
void TextEditor::selectAll() {
    VX_FRAME();
    selAnchorLine = 0;
    selAnchorCol = 0;
    cursorLine = getLineCount() - 1;
    cursorCol = currentLine()->length();
    selectMode = 0;
    ensureCursorVisible();
    forceFullRepaint();
    requestRepaint();
}

void TextEditor::pasteAtCursor() {
    VX_FRAME();
    Window* window = getWindow();
    if (!window) return;
    Ref<String> text = window->pasteFromClipboard();
    if (!text || text->isEmpty()) return;
    // deleteSelectedText has moved the caret to the start of the gap, so the old anchor must be
    // cleared or it would mark other text. It also took an undo state of its own and pushUndo
    // follows, so a paste over a selection is undone in two steps: first the inserted text goes,
    // then the deleted text comes back.
    if (hasSelection()) {
        deleteSelectedText();
        selectMode = 0;
        clearSelection();
        forceFullRepaint();
    }
    pushUndo();
    // Carriage returns and line feeds are single bytes that never occur inside a multi-byte
    // sequence, so the pieces are cut from the bytes and every other character stays whole.
    // A line ends as the reader ends one: at LF, at CR LF, and at a CR alone.
    auto pieces = make<Collections::List<Ref<String>>>();
    std::string piece;
    const char* bytes = text->bytes();
    for (int32_t i = 0; i < text->byteLength(); i++) {
        // A carriage return before a line feed is skipped further down, and the line feed then
        // ends the piece, so CR LF counts once. "a", CR LF, "b", CR, "c" gives the pieces "a", "b"
        // and "c".
        if (bytes[i] == '\r' && (i + 1 == text->byteLength() || bytes[i + 1] != '\n')) {
            pieces->add(String::fromUtf8(piece));
            piece.clear();
            continue;
        }
        if (bytes[i] == '\r') continue;
        if (bytes[i] == '\n') {
            pieces->add(String::fromUtf8(piece));
            piece.clear();
            continue;
        }
        piece.push_back(bytes[i]);
    }
    // The rest after the last break is added even when it is empty, so there is at least one piece
    // and a text ending in a break puts the caret on a new line.
    pieces->add(String::fromUtf8(piece));

    Ref<String> line = currentLine();
    Ref<String> before = TextUnits::prefix(*line, cursorCol);
    Ref<String> after = suffixOf(line, cursorCol);
    const int32_t n = pieces->getSize();
    if (n == 1) {
        lines->set(cursorLine, String::concat({before.get(), pieces->get(0).get(), after.get()}));
        cursorCol = before->length() + pieces->get(0)->length();
    } else {
        // The pasted line breaks end as one typed here would; the line's own end follows the
        // last piece.
        const bool typed = lines->breakIsCrLf(cursorLine);
        // Both ends are read before the line is changed, as setCrLf below overwrites the one that
        // has to move to the last pasted line.
        const bool own = lines->isCrLf(cursorLine);
        Ref<String> lastPiece = pieces->get(n - 1);
        lines->set(cursorLine, join(before, pieces->get(0)));
        lines->setCrLf(cursorLine, typed);
        // Three pieces A, B, C pasted between x and y: the caret's line becomes xA, the list
        // shrinks to B and C, and its last item, now at index n - 2 = 1, becomes Cy. B and Cy go
        // in below, the line with Cy gets the old line's own end, and the caret stands two lines
        // down, behind C.
        pieces->removeAt(0);
        pieces->set(n - 2, join(lastPiece, after));
        lines->insertAll(cursorLine + 1, *pieces, typed);
        lines->setCrLf(cursorLine + n - 1, own);
        cursorLine += n - 1;
        cursorCol = lastPiece->length();
    }
    forceFullRepaint();
    ensureCursorVisible();
    requestRepaint();
    fireContentChanged();
    fireCursorChanged();
}

bool TextEditor::findNext(const Ref<String>& query) {
    VX_FRAME();
    if (!query || query->isEmpty()) return false;
    lastFindQuery = query;
    highlightText = query;
    findLine = -1;
    findCol = -1;
    const int32_t n = getLineCount();
    // Searches from just behind the caret to the end, then from the start through the caret's
    // whole line. Taking that line again finds matches before the caret and also the one the caret
    // stands on, so a single match is found each time.
    if (findInRange(lines, query, cursorLine, cursorCol + 1, n)) return true;
    if (findInRange(lines, query, 0, 0, cursorLine + 1)) return true;
    // Even without a match the highlight text has changed, and the rows may still show matches of
    // the former query.
    forceFullRepaint();
    requestRepaint();
    return false;
}

// Looks at the lines from fromLine up to but not including toLine; fromCol counts on the first of
// them alone. A match lies within one line, as each line is searched by itself. findLine and
// findCol remember it, so that searchHitKindAt can tell the current match from the others.
bool TextEditor::findInRange(const Ref<LineBuffer>& searched, const Ref<String>& query, int32_t fromLine,
                             int32_t fromCol, int32_t toLine) {
    VX_FRAME();
    const int32_t end = std::min(toLine, searched->getSize());
    for (int32_t i = std::max(0, fromLine); i < end; i++) {
        int32_t idx = searched->get(i)->indexOfAfter(query, i == fromLine ? fromCol : 0);
        if (idx < 0) continue;
        cursorLine = i;
        cursorCol = idx;
        findLine = i;
        findCol = idx;
        ensureCursorVisible();
        forceFullRepaint();
        requestRepaint();
        fireCursorChanged();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TextEditor::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    View::onAttach(context);
    forceFullRepaint();
}

void TextEditor::paint(Graphics& g) {
    VX_FRAME();
    // The scroll position may change several times between two paints; the handler hears of the
    // result once, here.
    notifyScrollIfMoved();
    View::paint(g);
    // A paint that comes without any marked line was asked for by something else, such as an
    // uncovered window, so everything is drawn. Otherwise the marked rows are enough, after the
    // pending row shift has been carried out.
    const bool full = alwaysFullRepaint || g.shouldRepaintAll() || fullRepaintPending || dirtyFromLine == -1;
    if (paintViaOffscreen) {
        renderViaOffscreen(g);
    } else if (full) {
        renderContent(g);
    } else {
        // Lines that could not be moved are drawn where they now belong, all of them.
        if (pendingScrollFromLine >= 0 && pendingScrollPixels != 0.0 && !applyPendingScroll(g))
            renderContent(g);
        else
            renderLines(g, dirtyFromLine, dirtyToLine);
    }
    paintScrollbar(g);
    // The paint has used up all that was noted since the last one. A mark left standing would be
    // drawn again next time, and a shift left standing would move rows that are already in place.
    fullRepaintPending = false;
    dirtyFromLine = -1;
    dirtyToLine = -1;
    pendingScrollFromLine = -1;
    pendingScrollPixels = 0.0;
    // Records the blink phase that was just painted, so onIdleTick asks for a repaint when the
    // phase changes and not at each tick.
    if (isEditorFocused()) caretShown = isCursorVisibleNow();
}

void TextEditor::renderContent(Graphics& g) {
    VX_FRAME();
    renderLines(g, 0, getLineCount() - 1);
    fillBelowLastLine(g);
}

void TextEditor::renderLineRange(Graphics& g, int32_t from, int32_t to) { renderLines(g, from, to); }

// Draws the given lines, cut to those between scrollLine and the bottom of the view, so callers
// may pass ranges as large as the whole text.
void TextEditor::renderLines(Graphics& g, int32_t from, int32_t to) {
    VX_FRAME();
    g.setBackgroundPen(backgroundPen);
    Ref<Font> usedFont = getUsedFont();
    if (usedFont) g.setFont(usedFont);
    const double lh = getLineHeight();
    // Rows are placed by the line height as an integer. Mouse positions, the row shift and the
    // caret repaint use the same integer; if one of them used the fractional height instead, it
    // would drift from the painted rows further down the view.
    const int32_t lhInt = Double::toInt(lh);
    const double vw = viewportWidth();
    from = std::max(from, scrollLine);
    to = std::min(to, getLineCount() - 1);
    // Asked once per call, because the question also trims or restarts the cache for the current
    // scroll position.
    const bool useCache = lineCacheUsable(vw);
    const bool caretOn = isEditorFocused() && isCursorVisibleNow();
    for (int32_t i = from; i <= to; i++) {
        const double t = static_cast<double>(static_cast<int64_t>(i - scrollLine) * lhInt);
        if (t >= height) break;
        const double textTop = t + lineSpacing / 2;
        const double x0 = -scrollX;
        Ref<String> text = lines->get(i);
        Ref<RenderableBitmap> cached = useCache ? cachedLineBitmap(i, text, vw, lh, lineSpacing / 2) : nullptr;
        if (cached) {
            g.drawBitmap(cached->getBitmap(), 0, t, vw, lh);
        } else {
            if (fillLineBackgrounds) {
                g.setForegroundPen(backgroundPen);
                g.fillRect(0, t, vw - 1, t + lh - 1);
            }
            drawLine(g, text, i, x0, textTop, t, t + lh - 1);
        }
        // The caret is painted over the row and is not part of the cached bitmap, so blinking and
        // caret moves leave the bitmaps valid.
        if (i == cursorLine && caretOn) {
            const double cx = cursorCol >= 1 ? columnXG(g, text, cursorCol, x0) : x0;
            g.setForegroundPen(cursorPen);
            g.fillRect(cx, textTop - 1, cx + 1, textTop + lh - lineSpacing);
        }
    }
}

// Clears the area under the text, where no line fills its own background; otherwise rows of lines
// that were deleted would stay visible there.
void TextEditor::fillBelowLastLine(Graphics& g) {
    VX_FRAME();
    if (!fillLineBackgrounds) return;
    const double lh = getLineHeight();
    double top = static_cast<double>(static_cast<int64_t>(getLineCount() - scrollLine) * Double::toInt(lh));
    if (top < 0) top = 0;
    g.setForegroundPen(backgroundPen);
    g.fillRect(0, top, viewportWidth() - 1, height - 1);
}

// Draws the whole content, whatever is marked, into the window's offscreen graphics and then
// copies the view's rectangle out. The shift and the clip are taken back afterwards because the
// graphics belongs to the window and the next user expects it unshifted.
void TextEditor::renderViaOffscreen(Graphics& g) {
    VX_FRAME();
    Window* window = getWindow();
    if (!window) return;
    Ref<LayerGraphics> offscreen = window->getOffscreenGraphics();
    if (!offscreen) return;
    const double tx = g.getTranslateX();
    const double ty = g.getTranslateY();
    offscreen->translate(tx, ty);
    ClipRect clip;
    clip.x = tx;
    clip.y = ty;
    clip.width = width;
    clip.height = height;
    clip.originX = tx;
    clip.originY = ty;
    clip.viewWidth = width;
    clip.viewHeight = height;
    offscreen->pushClipRect(clip);
    renderContent(*offscreen);
    offscreen->popClipRect();
    offscreen->translate(-tx, -ty);
    window->flushOffscreenRect(tx, ty, width, height);
}

// px is where column 0 lies, left of the view when scrolled sideways. Backgrounds of matches come
// first, then the selection band, then the text in runs. A run ends where the background pen or
// the ink changes and at a tab.
void TextEditor::drawLine(Graphics& g, const Ref<String>& lineText, int32_t lineIndex, double px, double py,
                          double top, double bottom) {
    VX_FRAME();
    g.setForegroundPen(textPen);
    const int32_t length = lineText->length();
    // A long line is drawn from the columns in sight only, each run placed by the line's
    // widths in steps; any other line from its start, each run behind the one before.
    int32_t from = 0;
    int32_t to = length;
    // The columns walked, as a string of their own for a long line (column c is its c - from).
    Ref<String> walked;
    const bool stepped = columnsInView(lineText, px, from, to, walked);
    Ref<Font> usedFont = stepped ? getUsedFont() : nullptr;
    const int32_t offset = stepped ? from : 0;
    const int32_t selFrom = selStartColOnLine(lineIndex);
    const int32_t selTo = selEndColOnLine(lineIndex);
    // An empty part, as on an empty line inside a selection, draws no band.
    const bool band = selFrom >= 0 && selFrom < selTo && selFrom < length;
    // The matches are kept in one list for the line being drawn, so it has to be filled for this
    // line before anything below asks for them.
    beginSearchHits(lineText, lineIndex);
    const bool hits = hasSearchHits();
    if (hits) {
        fillSearchHits(g, lineText, px, top, bottom);
        g.setForegroundPen(textPen);
    }
    const bool tabs = stepped ? steppedWidths(usedFont, lineText)->hasTab() : lineText->indexOf(VX_STR("\t")) >= 0;
    // The usual case: one pair of pens and no tab means that the line can go out as a single run.
    if (!hits && !band && !tabs) {
        g.setBackgroundPen(backgroundPen);
        drawClippedRun(g, lineText, px, py);
        return;
    }
    if (band) {
        fillColRange(g, lineText, selFrom, selTo, selectionPen, px, top, bottom);
        g.setForegroundPen(textPen);
    }
    g.setBackgroundPen(backgroundPen);
    uint8_t current = backgroundPen;
    uint8_t currentInk = textPen;
    double x = stepped ? px + prefixWidth(usedFont, lineText, from) : px;
    int32_t runStart = from;
    // Draws the text from runStart to end with the pens set at that moment, so it must be called
    // before they change. In a short line x moves on by the width of the run; in a long one each
    // run is placed by the width before it, so nothing left of the view has to be drawn or added
    // up.
    auto flush = [&](int32_t end) {
        if (end <= runStart) return;
        Ref<String> run = TextUnits::range(*walked, runStart - offset, end - offset);
        if (stepped) {
            drawClippedRun(g, run, px + prefixWidth(usedFont, lineText, runStart), py);
            return;
        }
        drawClippedRun(g, run, x, py);
        x += g.calculateStringWidth(run);
    };
    to = offset + walked->length();
    for (int32_t c = from; c < to;) {
        const int32_t next = offset + TextUnits::nextBoundary(*walked, c - offset);
        uint8_t pen = backgroundPen;
        // The selection wins over a match where the two overlap.
        if (band && selFrom <= c && c < selTo) {
            pen = selectionPen;
        } else if (hits) {
            int32_t kind = searchHitKindAt(c);
            if (kind == 1) pen = searchHitPen;
            if (kind == 2) pen = currentHitPen;
        }
        const bool tab = walked->unitAt(static_cast<uint32_t>(c - offset)) == '\t';
        const uint8_t ink = band && selFrom <= c && c < selTo ? selectedTextPen : textPen;
        if (pen != current || ink != currentInk || tab) {
            flush(c);
            runStart = c;
        }
        if (pen != current) {
            g.setBackgroundPen(pen);
            current = pen;
        }
        if (ink != currentInk) {
            g.setForegroundPen(ink);
            currentInk = ink;
        }
        // A tab is not drawn as a character but moves x on by the fixed tabWidth, whatever the
        // column. For "a", tab, "bc": the flush at column 1 draws "a", x passes the tab, runStart
        // becomes 2 and the last flush draws "bc". Only a coloured background needs filling, after
        // which the ink is set again because the fill used the foreground pen.
        if (tab) {
            if (stepped) x = px + prefixWidth(usedFont, lineText, c);
            if (current != backgroundPen) {
                g.setForegroundPen(current);
                g.fillRect(x, top, x + tabWidth - 1, bottom);
                g.setForegroundPen(currentInk);
            }
            x += tabWidth;
            runStart = next;
        }
        c = next;
    }
    flush(to);
    g.setBackgroundPen(backgroundPen);
}

void TextEditor::drawClippedRun(Graphics& g, const Ref<String>& run, double px, double py) {
    VX_FRAME();
    const int32_t length = run->length();
    if (length <= longRunChars) {
        g.drawString(run, px, py);
        return;
    }
    // Only the characters under the viewport are drawn, found in the run's own coordinates:
    // the viewport spans -px to viewportWidth - px from the run's first character.
    const double vw = viewportWidth();
    const int32_t first = colForPixelX(run, -px);
    const int32_t last = colForPixelX(run, vw - px);
    const int32_t start = std::max(0, first);
    Ref<Font> usedFont = getUsedFont();
    // A run measured in steps is cut by them, which never makes the run index its units.
    Ref<LineWidths> stepped = steppedWidths(usedFont, run);
    // Two columns beyond the one found at the right edge, so that a character just partly in sight
    // is still drawn.
    const int32_t cut = std::min(last + 2, length);
    const int32_t end = !stepped ? TextUnits::ceilBoundary(*run, cut)
                                 : stepped->floorColumn(cut) == cut ? cut : stepped->nextColumn(cut);
    if (start >= end) return;
    double x = px;
    // The characters left out at the front still take up their width, so the drawn part starts
    // that much further right.
    if (first > 0 && usedFont) x += prefixWidth(usedFont, run, start);
    g.drawString(stepped ? stepped->text(start, end) : TextUnits::range(*run, start, end), x, py);
}

// The editor's own font, or else the window's. The result can be null, for example before the
// editor is in a window, and callers check for that.
Ref<Font> TextEditor::getUsedFont() const {
    if (font) return font;
    Window* window = getWindow();
    return window ? window->font : nullptr;
}

double TextEditor::getLineHeight() {
    VX_FRAME();
    Ref<Font> usedFont = getUsedFont();
    double size;
    if (usedFont)
        size = usedFont->getSize();
    else if (Window* window = getWindow())
        size = window->getCurrentFontSize();
    else
        size = 8;
    return size + lineSpacing;
}

// The text between tabs is measured piece by piece and each tab adds tabWidth: "a", tab, "bc" is
// the width of "a" plus tabWidth plus the width of "bc". drawLine advances in the same way, and
// the two must agree or the caret would stand beside its character. measureLineWidthF does the
// same with a font instead of a graphics.
double TextEditor::measureLineWidthG(Graphics& g, const Ref<String>& text) const {
    VX_FRAME();
    if (!text || text->isEmpty()) return 0.0;
    int32_t tab = text->indexOf(VX_STR("\t"));
    if (tab < 0) return g.calculateStringWidth(text);
    double total = 0.0;
    int32_t start = 0;
    while (tab >= 0) {
        if (tab > start) total += g.calculateStringWidth(text->substring(static_cast<uint32_t>(start), static_cast<uint32_t>(tab - start)));
        total += tabWidth;
        start = tab + 1;
        tab = start < text->length() ? text->indexOfAfter(VX_STR("\t"), start) : -1;
    }
    if (start < text->length()) total += g.calculateStringWidth(text->substringToEnd(static_cast<uint32_t>(start)));
    return total;
}

double TextEditor::measureLineWidthF(const Ref<Font>& usedFont, const Ref<String>& text) const {
    VX_FRAME();
    if (!usedFont || !text || text->isEmpty()) return 0.0;
    int32_t tab = text->indexOf(VX_STR("\t"));
    if (tab < 0) return usedFont->calculateStringWidth(text);
    double total = 0.0;
    int32_t start = 0;
    while (tab >= 0) {
        if (tab > start) total += usedFont->calculateStringWidth(text->substring(static_cast<uint32_t>(start), static_cast<uint32_t>(tab - start)));
        total += tabWidth;
        start = tab + 1;
        tab = start < text->length() ? text->indexOfAfter(VX_STR("\t"), start) : -1;
    }
    if (start < text->length()) total += usedFont->calculateStringWidth(text->substringToEnd(static_cast<uint32_t>(start)));
    return total;
}

double TextEditor::columnXG(Graphics& g, const Ref<String>& line, int32_t col, double px) const {
    if (Ref<Font> usedFont = getUsedFont(); usedFont && steppedWidths(usedFont, line))
        return px + prefixWidth(usedFont, line, col);
    return px + measureLineWidthG(g, TextUnits::prefix(*line, col));
}

// Answers null for a line of at most longRunChars units, for no font, and for a font that cannot
// be measured in pieces; callers then measure the plain way. The kept lines are ordered by use,
// the latest at the back, and the front one goes when there are too many. Lines are compared as
// objects, which is enough because an edit puts a new string in place of the old one.
Ref<LineWidths> TextEditor::steppedWidths(const Ref<Font>& usedFont, const Ref<String>& line) const {
    if (!usedFont || !line || line->length() <= longRunChars) return nullptr;
    for (size_t i = steppedLines_.size(); i-- > 0;) {
        const Ref<LineWidths>& kept = steppedLines_[i];
        if (kept->getLine().get() != line.get() || kept->getFont().get() != usedFont.get() || kept->getTabWidth() != tabWidth)
            continue;
        // A reference of its own is needed here: kept points into the vector, and the erase below
        // moves or destroys what it points to.
        Ref<LineWidths> found = kept;
        if (i + 1 < steppedLines_.size()) {
            steppedLines_.erase(steppedLines_.begin() + static_cast<ptrdiff_t>(i));
            steppedLines_.push_back(found);
        }
        return found;
    }
    if (!usedFont->measuresInPieces()) return nullptr;
    // A long line kept before that begins as this one does (most often this line before an
    // edit) lends the steps up to where the two differ; when it lent more than its first
    // step it was this line's earlier text, which nothing paints again.
    const std::string_view head = line->view().substr(0, 64);
    const LineWidths* earlier = nullptr;
    size_t earlierAt = 0;
    for (size_t i = steppedLines_.size(); i-- > 0 && !earlier;) {
        const LineWidths& kept = *steppedLines_[i];
        if (kept.getFont().get() == usedFont.get() && kept.getTabWidth() == tabWidth &&
            kept.getLine()->view().substr(0, 64) == head) {
            earlier = &kept;
            earlierAt = i;
        }
    }
    Ref<LineWidths> made = LineWidths::measure(line, usedFont, tabWidth, earlier);
    if (!made) return nullptr;
    // earlierAt is still right because the vector has not changed since the search. The entry is
    // removed only after measure has taken the steps out of it.
    if (earlier && made->stepsTakenOver() > 1) steppedLines_.erase(steppedLines_.begin() + static_cast<ptrdiff_t>(earlierAt));
    if (steppedLines_.size() >= maxSteppedLines) steppedLines_.erase(steppedLines_.begin());
    steppedLines_.push_back(made);
    return made;
}

// False means the line is walked whole: from, to and shown then describe all of it. True narrows
// them to what is in sight, with one character to spare on the left and two on the right, so
// characters cut by the edges are drawn too.
bool TextEditor::columnsInView(const Ref<String>& lineText, double px, int32_t& from, int32_t& to,
                               Ref<String>& shown) {
    from = 0;
    to = lineText ? lineText->length() : 0;
    shown = lineText;
    Ref<LineWidths> widths = steppedWidths(getUsedFont(), lineText);
    if (!widths) return false;
    const int32_t first = widths->columnAt(-px);
    const int32_t last = widths->columnAt(viewportWidth() - px);
    from = widths->previousColumn(first);
    to = widths->nextColumn(widths->nextColumn(last));
    shown = widths->text(from, to);
    return true;
}

// Remembers widths by column for one line at a time; another line, font or tab width starts over.
// colForPixelX also reads this memory as a set of measured points, so clearing it costs further
// probes but does not change an answer.
double TextEditor::prefixWidth(const Ref<Font>& usedFont, const Ref<String>& line, int32_t col) const {
    VX_FRAME();
    if (Ref<LineWidths> stepped = steppedWidths(usedFont, line)) return stepped->widthAt(col);
    PrefixWidths& memo = prefixWidths_;
    if (memo.line.get() != line.get() || memo.font.get() != usedFont.get() || memo.tabWidth != tabWidth) {
        memo.line = line;
        memo.font = usedFont;
        memo.tabWidth = tabWidth;
        memo.byColumn.clear();
    }
    auto found = memo.byColumn.find(col);
    if (found != memo.byColumn.end()) return found->second;
    double width = col <= 0 ? 0.0 : measureLineWidthF(usedFont, TextUnits::prefix(*line, col));
    if (memo.byColumn.size() >= maxRememberedWidths) memo.byColumn.clear();
    memo.byColumn.emplace(col, width);
    return width;
}

// Finds the column boundary nearest to a distance from the line's start, for clicks and for
// clipping. With characters 10 wide, 14 lies left of the middle of the second one (15) and gives
// column 1, while 16 gives column 2. A point behind the last middle gives the line's length, and a
// point at or left of the start gives 0.
int32_t TextEditor::colForPixelX(const Ref<String>& lineText, double px) const {
    VX_FRAME();
    Ref<Font> usedFont = getUsedFont();
    if (px <= 0 || !lineText || lineText->isEmpty() || !usedFont) return 0;
    if (Ref<LineWidths> stepped = steppedWidths(usedFont, lineText)) return stepped->columnAt(px);
    const int32_t length = lineText->length();
    // Character k spans columns bounds[k] to bounds[k + 1]; without surrogate pairs that is k
    // to k + 1 and no table is needed.
    std::vector<int32_t> bounds;
    bool pairs = false;
    if (!lineText->isBytePath()) {
        for (int32_t c = 0; c < length && !pairs; c++) pairs = TextUnits::isHighSurrogate(lineText->unitAt(static_cast<uint32_t>(c)));
    }
    if (pairs) {
        for (int32_t c = 0; c < length; c = TextUnits::nextBoundary(*lineText, c)) bounds.push_back(c);
        bounds.push_back(length);
    }
    const int32_t count = pairs ? static_cast<int32_t>(bounds.size()) - 1 : length;
    auto boundary = [&](int32_t k) { return pairs ? bounds[static_cast<size_t>(k)] : k; };
    // W(k): the width of the first k characters, which never shrinks as k grows.
    auto widthUpTo = [&](int32_t k) { return prefixWidth(usedFont, lineText, boundary(k)); };
    // The answer is the first character k whose middle, (W(k) + W(k + 1)) / 2, lies right of px.
    auto rightOfMiddle = [&](int32_t k) { return px < (widthUpTo(k) + widthUpTo(k + 1)) / 2; };

    // The prefix widths grow with the column, so the first such character is found by search.
    // Each probe measures long prefixes, so probes are placed by interpolating between the
    // widths known so far (exact at once for a fixed-pitch font), with a bisection whenever
    // interpolation stops halving the range.
    int32_t low = -1;     // the middle of character low lies at or left of px (or none)
    int32_t high = count; // the middle of character high lies right of px (or the end)
    // Measuring the first 64 characters gives an average width to guess with and puts a first
    // point into the remembered widths.
    const int32_t sample = std::min(count, 64);
    const double sampleWidth = widthUpTo(sample);
    int32_t poorSteps = 0;
    // The two conditions noted at low and high hold throughout, and every probe lies strictly
    // between them, so the range shrinks each time until high is the answer.
    while (high - low > 1) {
        int32_t probe;
        if (poorSteps >= 2) {
            probe = low + (high - low) / 2;
            poorSteps = 0;
        } else {
            // Interpolate between the nearest measured widths on either side of px.
            const std::map<int32_t, double>& known = prefixWidths_.byColumn;
            double leftCol = 0, leftWidth = 0, rightCol = -1, rightWidth = 0;
            // The map is ordered by column and widths grow with it, so the first width beyond px
            // ends the search: the point before it and this one enclose px.
            for (const auto& [col, w] : known) {
                if (w <= px) {
                    leftCol = col;
                    leftWidth = w;
                } else {
                    rightCol = col;
                    rightWidth = w;
                    break;
                }
            }
            double estimate;
            if (rightCol >= 0 && rightWidth > leftWidth) {
                // With characters 10 wide and column 64 measured as 640, a px of 234 gives 23.4
                // and probe 23. Its middle is 235, so high becomes 23; the next probe, 22, has its
                // middle at 225 and becomes low. The answer is 23 after two probes.
                estimate = leftCol + (px - leftWidth) * (rightCol - leftCol) / (rightWidth - leftWidth);
            } else {
                const double slope = sample > 0 && sampleWidth > 0 ? sampleWidth / sample : 1.0;
                estimate = leftCol + (px - leftWidth) / slope;
            }
            // Columns and characters differ only where pairs are; the estimate is a column.
            double characters = estimate;
            if (pairs) {
                auto at = std::lower_bound(bounds.begin(), bounds.end(), static_cast<int32_t>(estimate));
                characters = static_cast<double>(at - bounds.begin());
            }
            // Rounds to the nearest character. The cap at 2.0e9 keeps an enormous estimate within
            // integer range, and the clamp keeps the probe inside the open range, without which
            // the loop might not end.
            probe = clampInt(static_cast<int64_t>(std::floor(std::min(characters + 0.5, 2.0e9))), low + 1, high - 1);
        }
        const int32_t span = high - low;
        if (rightOfMiddle(probe))
            high = probe;
        else
            low = probe;
        // Counts probes in a row that left more than half of the range; after two of them the next
        // one bisects.
        poorSteps = (high - low) * 2 > span ? poorSteps + 1 : 0;
    }
    return high >= count ? length : boundary(high);
}

// Widens one range and keeps no list: marking 3 to 5 and then 9 gives 3 to 9. A pending full
// repaint stays pending whatever is marked after it.
void TextEditor::markDirty(int32_t from, int32_t to) noexcept {
    if (dirtyFromLine == -1 || dirtyFromLine > from) dirtyFromLine = from;
    if (dirtyToLine < to) dirtyToLine = to;
}

void TextEditor::markCursorMoveDirty(int32_t previousLine) noexcept {
    markDirty(std::min(previousLine, cursorLine), std::max(previousLine, cursorLine));
}

// Discards the marks and the row shift, which a full repaint makes pointless. It only notes what
// the next paint has to do; the caller still has to request that paint.
void TextEditor::forceFullRepaint() noexcept {
    fullRepaintPending = true;
    dirtyFromLine = -1;
    dirtyToLine = -1;
    pendingScrollFromLine = -1;
    pendingScrollPixels = 0.0;
}

void TextEditor::forceRepaintNow() {
    VX_FRAME();
    forceFullRepaint();
    requestRepaint();
    if (Window* window = getWindow()) window->repaint();
}

// One shift can be pending. A second one before the paint would start from rows that have not
// moved yet, so everything is repainted instead.
void TextEditor::queueScroll(int32_t fromLine, double pixels) noexcept {
    if (pendingScrollFromLine >= 0) {
        forceFullRepaint();
        return;
    }
    pendingScrollFromLine = fromLine;
    pendingScrollPixels = pixels;
}

bool TextEditor::applyPendingScroll(Graphics& g) {
    VX_FRAME();
    const double lh = getLineHeight();
    const double y0 = static_cast<double>(static_cast<int64_t>(std::max(0, pendingScrollFromLine - scrollLine)) * Double::toInt(lh));
    const int32_t h = Double::toInt(height - y0);
    // The shifted rows lie below the view, so there is nothing to move. True tells paint that the
    // marked lines are enough; false, from scrollRect, makes it draw everything.
    if (height <= y0 || h < 1) return true;
    return g.scrollRect(backgroundPen, 0, y0, viewportWidth(), h, 0, pendingScrollPixels);
}

bool TextEditor::isEditorFocused() const {
    Window* window = getWindow();
    return window && window->getKeyboardFocus().get() == this;
}

bool TextEditor::isCursorVisibleNow() const {
    // Visible in the first half of each period, read straight from the clock with no state kept:
    // were caretBlinkMs 1000, 1300 leaves 300 and shows the caret, 1700 leaves 700 and hides it.
    return nowMillis() % caretBlinkMs < caretBlinkMs / 2;
}

void TextEditor::onIdleTick() {
    VX_FRAME();
    if (editPending && nowMillis() - lastEditTimeMs >= idleDelayMs) {
        // Reset before the handler runs, so an edit made by the handler starts a new wait and is
        // not forgotten.
        editPending = false;
        if (idleHandler) idleHandler();
    }
    if (isEditorFocused() && isCursorVisibleNow() != caretShown) requestCaretLineRepaint();
}

// The point in time, not the delay, at which onIdleTick next has something to do: the earlier of
// the idle deadline and the next blink, or -1 when neither is due.
int64_t TextEditor::nextIdleTickMillis() const {
    int64_t due = -1;
    if (editPending) due = lastEditTimeMs + idleDelayMs;
    if (isEditorFocused()) {
        // The caret shows for the first half of every blink period and hides for the second.
        const int64_t half = caretBlinkMs / 2;
        const int64_t now = nowMillis();
        // Goes back to the start of the current half period and one half on: with half at 500 and
        // now at 1300, 1300 - 300 + 500 = 1500.
        const int64_t blink = now - now % half + half;
        if (due < 0 || blink < due) due = blink;
    }
    return due;
}

void TextEditor::requestCaretLineRepaint() {
    VX_FRAME();
    const double lh = getLineHeight();
    const double lineTop = static_cast<double>(static_cast<int64_t>(cursorLine - scrollLine) * Double::toInt(lh));
    // A caret scrolled out of the view needs no repaint for blinking.
    if (lineTop < 0 || lineTop >= height) return;
    markDirty(cursorLine, cursorLine);
    const double top = std::max(0.0, lineTop - 1);
    Ref<Font> usedFont = getUsedFont();
    if (usedFont && cursorLine >= 0 && cursorLine < getLineCount()) {
        const Ref<String>& line = lines->get(cursorLine);
        double cx = -scrollX;
        if (cursorCol > 0 && !line->isEmpty()) cx += prefixWidth(usedFont, line, std::min(cursorCol, line->length()));
        // The repaint is limited to a strip 6 wide around the caret, although the whole line is
        // marked for drawing. If the caret's place cannot be told, or lies left of the view, the
        // whole row is asked for.
        if (cx >= 0) {
            requestRepaint(std::max(0.0, cx - 2), top, 6, lh + 2);
            return;
        }
    }
    requestRepaint(0, top, width, lh + 2);
}

// ---------------------------------------------------------------------------------------------
// Scrolling and the scrollbar

int32_t TextEditor::visibleLineCount() {
    // Counts whole rows and gives at least 1, so paging moves the caret and the scroll arithmetic
    // works even in a view lower than one line.
    const double lh = getLineHeight();
    if (lh <= 0) return 1;
    return std::max(1, Double::toInt(height / lh));
}

int32_t TextEditor::maxScrollLine() { return std::max(0, getLineCount() - visibleLineCount()); }

bool TextEditor::needsScrollbar() { return getLineCount() > visibleLineCount(); }

// The text area narrows as soon as the lines outnumber the visible rows, so an edit that adds or
// removes a line can change this width, and with it the size of the cached line bitmaps.
double TextEditor::viewportWidth() { return needsScrollbar() ? width - scrollbarWidth : width; }

// The thumb's share of the track is the visible share of the text, but no less than minThumbHeight
// and no more than the track. At height 400 with 20 of 1000 lines visible it would be 8, and the
// minimum takes over if larger. The product is made in 64 bits since both factors can be large.
double TextEditor::thumbHeight() {
    const int64_t h = Double::toInt(height);
    const int64_t count = getLineCount();
    if (count == 0) return minThumbHeight;
    int64_t thumb = h * visibleLineCount() / count;
    thumb = std::max<int64_t>(thumb, Double::toInt(minThumbHeight));
    thumb = std::min(thumb, h);
    return static_cast<double>(thumb);
}

double TextEditor::thumbY() {
    const int32_t m = maxScrollLine();
    const int64_t track = Double::toInt(height - thumbHeight());
    // Multiplied before dividing, as integer division first would give 0 for nearly every
    // position: with a track of 360, scrollLine 45 of 90 gives 180.
    if (m > 0 && track > 0) return static_cast<double>(track * scrollLine / m);
    return 0.0;
}

bool TextEditor::isPointOverThumb(double px, double py) {
    if (!needsScrollbar() || px < width - scrollbarWidth) return false;
    const double top = thumbY();
    return top <= py && py < top + thumbHeight();
}

void TextEditor::setThumbHovered(bool hovered) {
    VX_FRAME();
    if (hovered == thumbHovered) return;
    thumbHovered = hovered;
    forceRepaintNow();
}

void TextEditor::paintScrollbar(Graphics& g) {
    VX_FRAME();
    if (!needsScrollbar()) return;
    const double x0 = width - scrollbarWidth;
    g.setForegroundPen(scrollbarTrackPen);
    g.fillRect(x0, 0, x0 + scrollbarWidth - 1, height - 1);
    const double ty = thumbY();
    const double th = thumbHeight();
    g.setForegroundPen(thumbHovered || thumbDragging ? thumbActivePen : thumbPen);
    g.fillRect(x0 + thumbInset, ty, x0 + scrollbarWidth - thumbInset - 1, ty + th - 1);
}

// Scrolls just as far as needed to bring the caret into view and answers whether it did. Callers
// use the answer to choose between shifting rows and the full repaint that this method has then
// already noted.
bool TextEditor::ensureCursorVisible() {
    VX_FRAME();
    const int32_t oldScrollLine = scrollLine;
    const double oldScrollX = scrollX;
    if (cursorLine < scrollLine) {
        scrollLine = cursorLine;
    } else {
        const int32_t n = visibleLineCount();
        if (cursorLine >= static_cast<int64_t>(scrollLine) + n) scrollLine = cursorLine - n + 1;
    }
    if (scrollLine < 0) scrollLine = 0;
    Ref<Font> usedFont = getUsedFont();
    if (usedFont && cursorLine >= 0 && cursorLine < getLineCount()) {
        const Ref<String>& line = lines->get(cursorLine);
        double px = 0.0;
        if (cursorCol > 0 && !line->isEmpty()) px = prefixWidth(usedFont, line, std::min(cursorCol, line->length()));
        const double vw = viewportWidth();
        // In a view no wider than two margins the two limits below would cross and the caret could
        // satisfy neither, so the margin is dropped.
        const double m = vw <= 2 * cursorMarginX ? 0.0 : cursorMarginX;
        if (px < scrollX + m) scrollX = px - m;
        // With a view 200 wide, a margin of 20 and the caret at 190, the limit is 180, so scrollX
        // becomes 190 + 20 - 200 = 10 and the caret shows 20 from the right edge.
        if (px > vw + scrollX - m) scrollX = px + m - vw;
        if (scrollX < 0) scrollX = 0;
    }
    const bool scrolled = scrollLine != oldScrollLine || scrollX != oldScrollX;
    // Other lines, or other parts of them, show: the next paint draws them all, also when
    // something marks a line of its own before that paint comes.
    if (scrolled) forceFullRepaint();
    return scrolled;
}

bool TextEditor::onMouseWheel(double amount, double px, double py) {
    VX_FRAME();
    if (!contains(px, py)) return false;
    const int64_t range = std::max(0, getLineCount() - visibleLineCount());
    // One unit of the wheel is three lines. At either end of the text the event still counts as
    // taken, so it does not go on to scroll something around the editor.
    const int32_t target = clampInt(static_cast<int64_t>(scrollLine) + static_cast<int64_t>(Double::toInt(amount)) * 3, 0, range);
    if (target == scrollLine) return true;
    scrollLine = target;
    forceFullRepaint();
    requestRepaint();
    return true;
}

void TextEditor::scrollToFraction(double fraction) {
    VX_FRAME();
    const int32_t range = getLineCount() - visibleLineCount();
    if (range <= 0) return;
    // Written as a negation so that NaN, for which every comparison is false, also becomes 0.
    if (!(fraction >= 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    const int32_t target = clampInt(Double::toInt(fraction * range), 0, range);
    if (target == scrollLine) return;
    scrollLine = target;
    // Marks the new position as already reported, so scrollHandler stays silent about a scroll
    // that came from outside. Two editors that follow each other through it would otherwise keep
    // answering one another.
    lastNotifiedScrollLine = target;
    forceFullRepaint();
    requestRepaint();
}

double TextEditor::getScrollFraction() {
    const int32_t visible = visibleLineCount();
    // Covers the case of nothing to scroll, which would divide by zero or by a negative number
    // below.
    if (visible >= getLineCount()) return 0.0;
    return static_cast<double>(scrollLine) / static_cast<double>(getLineCount() - visible);
}

void TextEditor::notifyScrollIfMoved() {
    VX_FRAME();
    if (scrollLine == lastNotifiedScrollLine) return;
    // Noted before the call, so a handler that leads back here does not report the same position
    // again.
    lastNotifiedScrollLine = scrollLine;
    if (scrollHandler) scrollHandler(scrollLine);
}

// ---------------------------------------------------------------------------------------------
// Mouse and size

double TextEditor::minWidth() { return 0.0; }

double TextEditor::minHeight() {
    VX_FRAME();
    return getLineHeight() * (minVisibleLines < 2 ? 1 : minVisibleLines);
}

bool TextEditor::isFocusable() { return false; }

bool TextEditor::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    // A drag of the thumb comes before the test for the editor's area, as the pointer may leave
    // the area while the mouse is captured.
    if (thumbDragging) {
        if (type == MouseEventType::Move) {
            const int64_t delta = Double::toInt(py - thumbDragStartY);
            const int64_t track = Double::toInt(height - thumbHeight());
            if (track > 0) {
                const int32_t m = maxScrollLine();
                // Always computed from where the drag began, so rounding does not add up: with a
                // track of 360 and 90 lines to scroll, 40 down gives 10 lines from the starting
                // line.
                const int32_t target = clampInt(thumbDragStartScrollLine + delta * m / track, 0, m);
                if (target != scrollLine) {
                    scrollLine = target;
                    forceRepaintNow();
                }
            }
            return true;
        }
        if (type == MouseEventType::ButtonUp) {
            thumbDragging = false;
            forceRepaintNow();
            return true;
        }
    }
    if (!contains(px, py)) {
        if (thumbHovered) {
            thumbHovered = false;
            forceRepaintNow();
        }
        return View::onMouseEvent(type, button, px, py);
    }
    if (type == MouseEventType::Move) {
        const bool hovered = isPointOverThumb(px, py);
        if (hovered != thumbHovered) {
            thumbHovered = hovered;
            forceRepaintNow();
        }
    }
    const bool leftPress = type == MouseEventType::ButtonDown && button == MouseButton::Left;
    // The scrollbar's strip is settled here and does not reach the text code below. A press on the
    // thumb starts a drag; a press above or below it moves the view by one page and leaves the
    // caret where it is.
    if (needsScrollbar() && px >= width - scrollbarWidth) {
        if (!leftPress) return false;
        const double top = thumbY();
        if (top <= py && py < top + thumbHeight()) {
            thumbDragging = true;
            thumbDragStartY = py;
            thumbDragStartScrollLine = scrollLine;
            if (Window* window = getWindow()) window->captureMouse(this);
            return true;
        }
        const int64_t page = visibleLineCount();
        const int32_t target = clampInt(py < top ? scrollLine - page : scrollLine + page, 0, maxScrollLine());
        if (target != scrollLine) {
            scrollLine = target;
            forceRepaintNow();
        }
        return true;
    }
    // The line and column under a point of the text area.
    auto positionAt = [&](int32_t& line, int32_t& col) {
        // The same integer row height as in renderLines, so the line under the pointer is the one
        // painted there. Points below the text give the last line, and scrollX is added because
        // columns are measured from the line's start.
        const int32_t lhInt = Double::toInt(getLineHeight());
        const int64_t row = lhInt != 0 ? Double::toInt(py) / lhInt : 0;
        line = clampInt(scrollLine + row, 0, getLineCount() - 1);
        col = colForPixelX(lines->get(line), px + scrollX);
    };
    if (leftPress) {
        if (Window* window = getWindow()) window->setKeyboardFocus(this);
        const int32_t previous = cursorLine;
        if (getLineHeight() <= 0) return View::onMouseEvent(type, button, px, py);
        int32_t line, col;
        positionAt(line, col);
        cursorLine = line;
        cursorCol = col;
        markCursorMoveDirty(previous);
        // A click on a line shorter than the sideways scroll puts the caret left of the
        // viewport; the view follows it like a key move does.
        const bool repaintAll = hasSelection() || selectMode != 0 || ensureCursorVisible();
        selectMode = 0;
        // The anchor goes exactly where the caret is, which counts as no selection yet. Dragging
        // then moves the caret alone and the selection opens between the two.
        selAnchorLine = line;
        selAnchorCol = col;
        mouseSelecting = true;
        if (Window* window = getWindow()) window->captureMouse(this);
        if (repaintAll) forceFullRepaint();
        requestRepaint();
        fireCursorChanged();
        return true;
    }
    if (type == MouseEventType::Move && mouseSelecting) {
        if (getLineHeight() <= 0) return true;
        int32_t line, col;
        positionAt(line, col);
        // Small movements within the same character change nothing and would cost a full repaint
        // each.
        if (line == cursorLine && col == cursorCol) return true;
        const int32_t previous = cursorLine;
        cursorLine = line;
        cursorCol = col;
        markCursorMoveDirty(previous);
        ensureCursorVisible();
        forceFullRepaint();
        requestRepaint();
        fireCursorChanged();
        return true;
    }
    if (type == MouseEventType::ButtonUp && mouseSelecting) {
        mouseSelecting = false;
        // After a click without a drag the anchor is removed; left in place, it would turn the
        // next caret move into a selection.
        if (!hasSelection()) clearSelection();
        return true;
    }
    return View::onMouseEvent(type, button, px, py);
}

void TextEditor::onMouseExit() {
    VX_FRAME();
    // While the thumb is dragged it stays highlighted wherever the pointer goes.
    if (thumbDragging) return;
    if (thumbHovered) {
        thumbHovered = false;
        forceRepaintNow();
    }
}

// ---------------------------------------------------------------------------------------------
// Search hits

void TextEditor::beginSearchHits(const Ref<String>& lineText, int32_t lineIndex) {
    // Collects where the highlighted text begins in this line, for the fills and searchHitKindAt.
    // Matches do not overlap: "aa" in "aaaa" gives columns 0 and 2. In a long line only the part
    // in view is searched.
    VX_FRAME();
    lineHitCols->clear();
    hitsLine = lineIndex;
    if (!highlightText || highlightText->isEmpty() || !lineText) return;
    int32_t from = 0;
    int32_t to = 0;
    Ref<String> shown;
    if (columnsInView(lineText, -scrollX, from, to, shown)) {
        findHitsInView(lineText, from, to);
        return;
    }
    const int32_t needle = highlightText->length();
    int32_t c = 0;
    while (c <= lineText->length() - needle) {
        c = lineText->indexOfAfter(highlightText, c);
        if (c < 0) break;
        lineHitCols->add(c);
        c += needle;
    }
}

void TextEditor::findHitsInView(const Ref<String>& lineText, int32_t from, int32_t to) {
    VX_FRAME();
    const int32_t needle = highlightText->length();
    const int32_t length = lineText->length();
    Ref<LineWidths> widths = steppedWidths(getUsedFont(), lineText);
    // The first occurrence that begins in first..last - 1, searched for in those columns only.
    auto occurrence = [&](int32_t first, int32_t last) {
        first = widths->floorColumn(std::max(0, first));
        // A match that begins in the last allowed column needs needle - 1 more columns to end in:
        // for a needle of 3 and columns 10 to 19, the text from 10 to 22 is searched.
        const int32_t end = std::min(length, last + needle - 1);
        if (end - first < needle) return -1;
        const int32_t at = widths->text(first, end)->indexOf(highlightText);
        return at < 0 ? -1 : first + at;
    };
    // Occurrences are taken one after another from the line's start, never overlapping, so
    // which of two overlapping ones counts depends on those before. From a place where no
    // occurrence begins within the needle's length before it, the scan goes on as the scan
    // from the start does: the search starts from the first such place before the columns in
    // view (right there for text that does not repeat the needle), or from the line's start
    // when none lies near.
    int32_t start = std::max(0, from - needle + 1);
    constexpr int32_t lookBack = 1 << 16;
    const int32_t nearest = std::max(0, start - lookBack);
    // Each turn steps back to a match that begins shortly before start, since that one could
    // overlap and rule out the next. The loop ends at a gap, or after lookBack columns, when the
    // scan has to begin at the line's start.
    while (start > nearest) {
        const int32_t before = occurrence(start - needle + 1, start);
        if (before < 0) break;
        start = before;
    }
    if (start <= nearest) start = 0;
    for (int32_t c = start; c < to;) {
        // Far left of the view the whole line is searched, which jumps over long stretches in one
        // call; near it, only the columns up to its right edge.
        const int32_t at = c < from - needle ? lineText->indexOfAfter(highlightText, c) : occurrence(c, to);
        if (at < 0 || at >= to) break;
        if (at + needle > from) lineHitCols->add(at);
        c = at + needle;
    }
}

// 0 for no match, 1 for a match, 2 for the one the last find stopped at. Answers for the line that
// beginSearchHits was last called with.
int32_t TextEditor::searchHitKindAt(int32_t col) const {
    if (!highlightText || highlightText->isEmpty()) return 0;
    const int32_t needle = highlightText->length();
    for (int32_t start : *lineHitCols) {
        if (start <= col && col < start + needle) return hitsLine == findLine && start == findCol ? 2 : 1;
    }
    return 0;
}

void TextEditor::fillSearchHits(Graphics& g, const Ref<String>& lineText, double px, double top, double bottom) {
    VX_FRAME();
    const int32_t needle = highlightText ? highlightText->length() : 0;
    for (int32_t start : *lineHitCols) {
        const uint8_t pen = hitsLine == findLine && start == findCol ? currentHitPen : searchHitPen;
        fillColRange(g, lineText, start, start + needle, pen, px, top, bottom);
    }
}

void TextEditor::fillColRange(Graphics& g, const Ref<String>& lineText, int32_t fromCol, int32_t toCol, uint8_t pen,
                              double px, double top, double bottom) {
    VX_FRAME();
    if (fromCol < 0 || fromCol >= toCol) return;
    const int32_t length = lineText->length();
    // A range reaching past the text ends at the text's end, so the band covers characters only.
    fromCol = std::min(fromCol, length);
    toCol = std::min(toCol, length);
    double left = fromCol < 1 ? px : columnXG(g, lineText, fromCol, px);
    double right = toCol == 0 ? px : columnXG(g, lineText, toCol, px);
    // The band of a long line may reach far past the viewport either way: only what shows is
    // filled.
    if (steppedWidths(getUsedFont(), lineText)) {
        left = std::max(left, -1.0);
        right = std::min(right, viewportWidth() + 1);
    }
    if (left >= right) return;
    g.setForegroundPen(pen);
    g.fillRect(left, top, right - 1, bottom);
}

// Removes the marks but keeps lastFindQuery, so the query is still there to search for again.
void TextEditor::clearSearchHighlight() {
    VX_FRAME();
    if (!highlightText || highlightText->isEmpty()) return;
    highlightText = String::empty();
    findLine = -1;
    findCol = -1;
    hitsLine = -1;
    lineHitCols->clear();
    forceFullRepaint();
    requestRepaint();
}

// ---------------------------------------------------------------------------------------------
// Line bitmap cache

bool TextEditor::lineCacheUsable(double cacheAreaWidth) {
    VX_FRAME();
    Ref<Font> usedFont = getUsedFont();
    // The bitmaps hold plain text on the plain background. A selection or highlighted matches
    // would be drawn into them and remain there after the marking has gone.
    if (!cacheLineBitmaps || !fillLineBackgrounds || hasSelection() || (highlightText && !highlightText->isEmpty()) ||
        !usedFont)
        return false;
    const double lh = getLineHeight();
    // The values that the bitmaps were drawn with. When one of them differs, the cached pictures
    // are wrong and the cache starts over below.
    if (lineBitmapCache && cacheWidth == cacheAreaWidth && cacheLineHeight == lh && cacheScrollX == scrollX &&
        cacheBackgroundPen == backgroundPen && cacheTextPen == textPen && cacheFont.get() == usedFont.get()) {
        if (cacheLastLine >= cacheFirstLine) {
            const int32_t n = lh <= 0 ? 1 : Double::toInt(height / lh) + 1;
            const int32_t keepFrom = clampInt(static_cast<int64_t>(scrollLine) - cacheMarginLines, INT32_MIN, INT32_MAX);
            const int32_t keepTo = clampInt(static_cast<int64_t>(scrollLine) + n + cacheMarginLines, INT32_MIN, INT32_MAX);
            if (cacheFirstLine < keepFrom) {
                recycleCachedRange(cacheFirstLine, keepFrom - 1);
                cacheFirstLine = keepFrom;
            }
            if (keepTo < cacheLastLine) {
                recycleCachedRange(keepTo + 1, cacheLastLine);
                cacheLastLine = keepTo;
            }
            // After a long jump nothing may be left in the window; 0 and -1 is the mark for an
            // empty range.
            if (cacheLastLine < cacheFirstLine) {
                cacheFirstLine = 0;
                cacheLastLine = -1;
            }
        }
        return true;
    }
    // Bitmaps of the same size can be drawn over and go to the pool. After a change of size the
    // pooled ones would not fit any more, so the pool is dropped.
    if (cacheWidth == cacheAreaWidth && cacheLineHeight == lh)
        recycleCachedRange(cacheFirstLine, cacheLastLine);
    else
        bitmapPool = nullptr;
    lineBitmapCache = make<BitmapCache>();
    cacheFirstLine = 0;
    cacheLastLine = -1;
    cacheWidth = cacheAreaWidth;
    cacheLineHeight = lh;
    cacheScrollX = scrollX;
    cacheBackgroundPen = backgroundPen;
    cacheTextPen = textPen;
    cacheFont = usedFont;
    return true;
}

// Gives the line's picture, drawing it on first use. Null means that the caller has to draw the
// line directly. The caller asks lineCacheUsable first, which makes sure that what is cached
// matches the current pens, font and scroll.
Ref<RenderableBitmap> TextEditor::cachedLineBitmap(int32_t lineIndex, const Ref<String>& lineText, double bitmapWidth,
                                                   double bitmapHeight, double textTop) {
    VX_FRAME();
    if (!lineBitmapCache) return nullptr;
    if (lineBitmapCache->containsKey(lineIndex)) return lineBitmapCache->get(lineIndex);
    Window* window = getWindow();
    if (!window) return nullptr;
    if (lineBitmapCache->getSize() >= maxCachedLines) {
        recycleCachedRange(cacheFirstLine, cacheLastLine);
        lineBitmapCache = make<BitmapCache>();
        cacheFirstLine = 0;
        cacheLastLine = -1;
    }
    Ref<RenderableBitmap> bitmap;
    if (bitmapPool && !bitmapPool->isEmpty())
        bitmap = bitmapPool->removeLast();
    else
        bitmap = RenderableBitmap::empty(window, bitmapWidth, bitmapHeight);
    // A bitmap without a texture would cache a blank line; such lines are drawn directly.
    if (!bitmap || !bitmap->host.texture) return nullptr;
    Ref<LayerGraphics> bg = bitmap->createGraphics();
    if (!bg) return nullptr;
    bg->setFont(getUsedFont());
    // A bitmap from the pool still shows the line it held before, so it is filled before the new
    // text is drawn.
    bg->setForegroundPen(backgroundPen);
    bg->fillRect(0, 0, bitmapWidth - 1, bitmapHeight - 1);
    drawLine(*bg, lineText, lineIndex, -scrollX, textTop, 0, bitmapHeight - 1);
    lineBitmapCache->set(lineIndex, bitmap);
    // The range is the smallest one around all cached lines and may contain gaps;
    // recycleCachedRange therefore checks each line before taking it.
    if (cacheLastLine < cacheFirstLine) {
        cacheFirstLine = lineIndex;
        cacheLastLine = lineIndex;
    } else {
        cacheFirstLine = std::min(cacheFirstLine, lineIndex);
        cacheLastLine = std::max(cacheLastLine, lineIndex);
    }
    return bitmap;
}

// Moves the bitmaps of these lines into the pool, up to maxPooledBitmaps, and forgets the rest.
// The caller adjusts cacheFirstLine and cacheLastLine itself. An empty range, such as 0 to -1,
// does nothing.
void TextEditor::recycleCachedRange(int32_t from, int32_t to) {
    VX_FRAME();
    if (!lineBitmapCache) return;
    if (!bitmapPool) bitmapPool = make<BitmapList>();
    auto recycle = [&](int32_t line) {
        if (!lineBitmapCache->containsKey(line)) return;
        if (bitmapPool->getSize() < maxPooledBitmaps) bitmapPool->add(lineBitmapCache->get(line));
        lineBitmapCache->remove(line);
    };
    // The range can span far more lines than the cache holds after a long jump; then the
    // cached lines are visited instead of the range.
    if (static_cast<int64_t>(to) - from + 1 > 4 * static_cast<int64_t>(lineBitmapCache->getSize()) + 16) {
        for (int32_t line : lineBitmapCache->keys())
            if (line >= from && line <= to) recycle(line);
        return;
    }
    for (int32_t line = from; line <= to; line++) recycle(line);
}

// The pictures are invalid but the bitmaps are not: they go to the pool first, so that the next
// paint can draw over them and need not create new ones for each visible line.
void TextEditor::clearLineBitmapCache() {
    VX_FRAME();
    recycleCachedRange(cacheFirstLine, cacheLastLine);
    lineBitmapCache = nullptr;
    cacheFirstLine = 0;
    cacheLastLine = -1;
}

}  // namespace Vx::Uix
