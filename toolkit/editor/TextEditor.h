// Vx::Uix::TextEditor: the multi-line plain-text editor of the toolkit.
//
// The document is a LineBuffer of immutable Strings, never empty and without line feeds
// inside a line; each line's end (CR LF or a lone line feed) is kept beside its text, so End
// stands before it, and typing, joining and splitting lines leave every other line's end as
// it was: a joined line ends as the second of the two did, a typed or pasted line break ends as
// the line it was typed into (LineBuffer). Positions are (line, column) with columns in UTF-16 units, and every
// position the editor produces lies on a character boundary, so a character outside the Basic
// Multilingual Plane (a surrogate pair) is stepped over, deleted, selected, measured and drawn
// as one. The selection runs between an anchor and the caret. Undo keeps whole-buffer
// snapshots that share their lines and chunks with the document (LineBuffer, UndoEntry).
//
// Painting is incremental: editing operations record a dirty line range, or a blit of the
// lines below an inserted or removed line, and the next paint renders only those lines; a
// paint with nothing recorded renders every visible line. Lines are drawn through the
// virtual drawLine hook, optionally from a cache of one bitmap per line. A line longer than
// longRunChars is measured from widths kept in steps along it (LineWidths), and drawn, banded
// and searched for highlighted text only over the columns in sight, so that a move, a key or
// a paint on it costs what shows, not the line's length.
//
// A subclass adapts the editor to a language through the seven virtual hooks declared last
// (onContentChanged to drawLine); the host learns of changes through the handler fields.
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/editor/LineBuffer.h"
#include "toolkit/editor/UndoEntry.h"
#include "toolkit/text/LineWidths.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class Font;
class Graphics;
class RenderableBitmap;

class TextEditor : public View {
    VX_OBJECT(TextEditor, "Vx.Uix.TextEditor", View)
public:
    using Handler = Lang::Function<void()>;
    using KeyHandler = Lang::Function<bool()>;
    using CursorHandler = Lang::Function<void(int32_t, int32_t)>;
    using ScrollHandler = Lang::Function<void(int32_t)>;
    using BitmapCache = Collections::HashMap<int32_t, Ref<RenderableBitmap>>;
    using BitmapList = Collections::List<Ref<RenderableBitmap>>;

    static constexpr double scrollbarWidth = 10.0;
    static constexpr double minThumbHeight = 16.0;
    static constexpr double thumbInset = 1.0;
    static constexpr double cursorMarginX = 16.0;
    static constexpr int32_t maxUndo = 100;
    // The undo (and the redo) history keeps no more than about this many bytes in the states
    // before its newest (UndoEntry::bytes); the oldest go first. The newest is always kept, so
    // the last edit can be undone however large it was.
    static constexpr int64_t maxUndoBytes = int64_t(64) << 20;
    static constexpr int32_t cacheMarginLines = 20;
    static constexpr int32_t maxPooledBitmaps = 100;
    static constexpr int32_t maxCachedLines = 400;
    static constexpr int32_t longRunChars = 1000;
    static constexpr int64_t caretBlinkMs = 1000;

    TextEditor();
    ~TextEditor() override;

    // --- Fields, in the order of their declaration. ---

    // Null means the window's font.
    Ref<Font> font;
    uint8_t textPen = 1;
    uint8_t cursorPen = 1;
    // The caret blink phase recorded by the last paint of a focused editor.
    bool caretShown = false;
    bool alwaysFullRepaint = false;
    // Shift with an arrow key extends the selection (else it moves by larger steps).
    bool shiftSelects = false;
    // With shiftSelects, Shift with Up or Down pages instead of selecting.
    bool shiftArrowsPage = false;
    // Clear each line band and the area below the text; a condition of the line cache.
    bool fillLineBackgrounds = false;
    uint8_t backgroundPen = 0;
    uint8_t thumbPen = 1;
    uint8_t scrollbarTrackPen = 0;
    uint8_t thumbActivePen = 1;
    // Pixels per tab character.
    double tabWidth = 32.0;
    // Columns moved by skipLeft and skipRight.
    int32_t skipColumns = 5;
    // Pixels added to the font size to give the line height.
    double lineSpacing = 0.0;
    bool thumbHovered = false;
    bool thumbDragging = false;
    double thumbDragStartY = 0.0;
    int32_t thumbDragStartScrollLine = 0;
    bool paintViaOffscreen = false;
    Ref<LineBuffer> lines;
    int32_t cursorLine = 0;
    int32_t cursorCol = 0;
    uint8_t selectionPen = 7;
    // The text over the selection's band, whatever pen the text has elsewhere, so that
    // selected text stays readable on the band.
    uint8_t selectedTextPen = 1;
    // -1 (with the column) means no anchor.
    int32_t selAnchorLine = -1;
    int32_t selAnchorCol = -1;
    // A drag selection is in progress.
    bool mouseSelecting = false;
    // Sticky selection, 0 or 1: while 1 every caret move extends the selection.
    int32_t selectMode = 0;
    // First visible line, and the horizontal scroll in pixels.
    int32_t scrollLine = 0;
    double scrollX = 0.0;
    Handler contentChangedHandler;
    Handler idleHandler;
    int64_t idleDelayMs = 500;
    bool editPending = false;
    int64_t lastEditTimeMs = 0;
    // Host actions for Ctrl+F, Ctrl+G and Ctrl+S; their answer is the key event's.
    KeyHandler ctrlFHandler;
    KeyHandler ctrlGHandler;
    KeyHandler ctrlSHandler;
    Ref<Lang::String> lastFindQuery;
    // Occurrences of this text are highlighted; empty for none.
    Ref<Lang::String> highlightText;
    uint8_t searchHitPen = 7;
    uint8_t currentHitPen = 3;
    // The current find result.
    int32_t findLine = -1;
    int32_t findCol = -1;
    // Start columns of the occurrences on the line prepared last (hitsLine).
    Ref<Collections::List<int32_t>> lineHitCols;
    int32_t hitsLine = -1;
    CursorHandler cursorChangedHandler;
    // Lines to render at the next paint; -1 when none are recorded.
    int32_t dirtyFromLine = -1;
    int32_t dirtyToLine = -1;
    bool fullRepaintPending = false;
    // The pending blit: first line whose pixels move (-1 for none) and the distance.
    int32_t pendingScrollFromLine = -1;
    double pendingScrollPixels = 0.0;
    // Oldest first, at most maxUndo entries and maxUndoBytes.
    Ref<Collections::List<Ref<UndoEntry>>> undoStack;
    // The states undo left, newest last; every new edit empties it.
    Ref<Collections::List<Ref<UndoEntry>>> redoStack;
    // Told the new first visible line at the paint after it changed.
    ScrollHandler scrollHandler;
    int32_t lastNotifiedScrollLine = -1;
    int32_t minVisibleLines = 1;
    // Keys and commands move, select and copy but never change the text (setText still does).
    bool readOnly = false;
    bool cacheLineBitmaps = false;
    Ref<BitmapCache> lineBitmapCache;
    double cacheWidth = -1.0;
    double cacheLineHeight = -1.0;
    double cacheScrollX = -999999.0;
    uint8_t cacheBackgroundPen = 255;
    uint8_t cacheTextPen = 255;
    Ref<Font> cacheFont;
    int32_t cacheFirstLine = 0;
    int32_t cacheLastLine = -1;
    Ref<BitmapList> bitmapPool;

    // --- View operations. ---

    double minWidth() override;
    double minHeight() override;
    void onAttach(const Ref<ViewContext>& context) override;
    void paint(Graphics& g) override;
    bool isFocusable() override;
    void onIdleTick() override;
    // The idle handler's due time while an edit waits for it, and the caret's next blink
    // while the editor has focus.
    int64_t nextIdleTickMillis() const override;
    void onMouseExit() override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseWheel(double amount, double px, double py) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
    // The editor's own Ctrl letters: A, B, C, H, V, X and Z (with Shift, redo). Ctrl+F, Ctrl+G
    // and Ctrl+S are the host's actions and stay the menu bar's shortcuts.
    bool claimsControlKey(int32_t code, int32_t character) override;
    // The Edit menu's commands run what the editor's keys run.
    bool canCopy() override;
    bool canCut() override;
    bool canPaste() override;
    bool canSelectAll() override;
    bool canToggleSelectMode() override;
    bool editCopy() override;
    bool editCut() override;
    bool editPaste() override;
    bool editSelectAll() override;
    bool editToggleSelectMode() override;
    bool canUndo() override;
    bool canRedo() override;
    bool editUndo() override;
    bool editRedo() override;

    // --- Document. ---

    // A null or empty text gives one empty line; getText gives the same text back.
    void setText(const Ref<Lang::String>& text);
    Ref<Lang::String> getText() const;
    // Puts text in place of the whole document as one edit that undo takes back (the host hears
    // of it as of any edit); the caret, the selection and the scroll stay where they were, as
    // far as the new text reaches. A replacement that follows another with nothing done in
    // between (no edit, no undo) shares its undo step: a file read again and again keeps one
    // state of the text from before, and undo goes back to it.
    void replaceText(const Ref<Lang::String>& text);
    // Adds text at the end of the document (its first line joins the last line), an edit that
    // undo takes back and that shares its step with the replacements just before it, as
    // replaceText does; the caret, the selection and the scroll stay. Costs what is added: the
    // lines before stay shared with the undo states.
    void appendText(const Ref<Lang::String>& text);
    int32_t getLineCount() const noexcept { return lines->getSize(); }
    int32_t getCursorLine() const noexcept { return cursorLine; }
    int32_t getCursorCol() const noexcept { return cursorCol; }
    int32_t getScrollLine() const noexcept { return scrollLine; }
    // Moves the caret; a length of 1 or more selects that many units from (line, col).
    void goToLineCol(int32_t line, int32_t col, int32_t length);
    Ref<Lang::String> currentLine() const;
    // Into 0..length of the cursor line, and back to the start of a character it falls inside.
    void clampCursorCol();
    void fireCursorChanged();
    bool hasSelection() const noexcept;
    void clearSelection() noexcept;
    int32_t selStartLine() const noexcept;
    int32_t selEndLine() const noexcept;
    int32_t selStartCol() const noexcept;
    int32_t selEndCol() const noexcept;
    // -1 without a selection or for a line outside it.
    int32_t selStartColOnLine(int32_t line) const;
    int32_t selEndColOnLine(int32_t line) const;

    // --- Editing and undo. ---

    void insertChar(uint16_t ch);
    void insertNewLine();
    void backspace();
    void deleteForward();
    // Removes the selected span; the caller clears the anchor, repaints and notifies.
    void deleteSelectedText();
    // Removes the cursor line; the caller notifies.
    void deleteCurrentLine();
    void moveCursorLeft();
    void moveCursorRight();
    void moveCursorUp();
    void moveCursorDown();
    void skipLeft();
    void skipRight();
    void pageUp();
    void pageDown();
    // Home and End: the caret to the start or the end of its line; with `wholeText` (Ctrl) to
    // the start of the first line or the end of the last.
    void moveCursorHome(bool wholeText);
    void moveCursorEnd(bool wholeText);
    // Ctrl+B: select mode on with the anchor at the caret, or off with no anchor.
    void toggleSelectMode();
    void pushUndo();
    // False when there is nothing to undo.
    bool undo();
    // Puts back what the last undo took away; false when there is nothing to redo.
    bool redo();
    void clearUndo();
    void noteEditForIdle();
    void fireContentChanged();

    // --- Clipboard and find. ---

    Ref<Lang::String> getSelectedText() const;
    void copyCurrentLine();
    void cutSelectionOrLine();
    void selectAll();
    void pasteAtCursor();
    bool findNext(const Ref<Lang::String>& query);
    bool findInRange(const Ref<LineBuffer>& searched, const Ref<Lang::String>& query, int32_t fromLine,
                     int32_t fromCol, int32_t toLine);

    // --- Painting. ---

    void renderContent(Graphics& g);
    void renderLines(Graphics& g, int32_t from, int32_t to);
    void renderLineRange(Graphics& g, int32_t from, int32_t to);
    void fillBelowLastLine(Graphics& g);
    void renderViaOffscreen(Graphics& g);
    Ref<Font> getUsedFont() const;
    double getLineHeight();
    double measureLineWidthG(Graphics& g, const Ref<Lang::String>& text) const;
    double measureLineWidthF(const Ref<Font>& usedFont, const Ref<Lang::String>& text) const;
    void drawClippedRun(Graphics& g, const Ref<Lang::String>& run, double px, double py);
    // The column (a character boundary) at content x `px` of the line.
    int32_t colForPixelX(const Ref<Lang::String>& lineText, double px) const;
    // measureLineWidthF of the first `col` units of the line: remembered for the line measured
    // last, or, for a line longer than longRunChars, found from the widths kept in steps along
    // it (LineWidths), so that it costs what lies between two steps.
    double prefixWidth(const Ref<Font>& usedFont, const Ref<Lang::String>& line, int32_t col) const;
    // For a line longer than longRunChars whose widths are kept in steps: the columns a paint
    // of the line drawn at x `px` needs, from the character before the first one in the
    // viewport to two characters past the last one, those characters as a string of their own
    // (`shown`, whose column 0 is the line's `from`), and true. False, the whole line and the
    // line itself for any other line. Drawing hooks draw only these columns, placed by
    // prefixWidth, and read them from `shown`, so that a paint never indexes the long line.
    bool columnsInView(const Ref<Lang::String>& lineText, double px, int32_t& from, int32_t& to,
                       Ref<Lang::String>& shown);
    void markDirty(int32_t from, int32_t to) noexcept;
    void markDirtyLine(int32_t line) noexcept { markDirty(line, line); }
    void markCursorLineDirty() noexcept { markDirty(cursorLine, cursorLine); }
    void markCursorMoveDirty(int32_t previousLine) noexcept;
    void forceFullRepaint() noexcept;
    void forceRepaintNow();
    void queueScroll(int32_t fromLine, double pixels) noexcept;
    // Moves the lines of the pending blit; false when the graphics could not move them.
    bool applyPendingScroll(Graphics& g);
    bool isEditorFocused() const;
    bool isCursorVisibleNow() const;
    void requestCaretLineRepaint();
    static Ref<LineBuffer> singleEmptyLine();

    // --- Scrolling and the scrollbar. ---

    int32_t visibleLineCount();
    int32_t maxScrollLine();
    bool needsScrollbar();
    double scrollbarX() const noexcept { return width - scrollbarWidth; }
    double viewportWidth();
    double thumbHeight();
    double thumbY();
    bool isPointOverThumb(double px, double py);
    void setThumbHovered(bool hovered);
    void paintScrollbar(Graphics& g);
    // True when scrollLine or scrollX changed, which also makes the next paint draw everything.
    bool ensureCursorVisible();
    void scrollToFraction(double fraction);
    double getScrollFraction();
    void notifyScrollIfMoved();

    // --- Search hits. ---

    void beginSearchHits(const Ref<Lang::String>& lineText, int32_t lineIndex);
    bool hasSearchHits() const noexcept { return !lineHitCols->isEmpty(); }
    // 0 outside every occurrence, 2 inside the current find result, else 1.
    int32_t searchHitKindAt(int32_t col) const;
    void fillSearchHits(Graphics& g, const Ref<Lang::String>& lineText, double px, double top,
                        double bottom);
    void fillColRange(Graphics& g, const Ref<Lang::String>& lineText, int32_t fromCol, int32_t toCol,
                      uint8_t pen, double px, double top, double bottom);
    void clearSearchHighlight();

    // --- Line bitmap cache. ---

    bool lineCacheUsable(double cacheAreaWidth);
    Ref<RenderableBitmap> cachedLineBitmap(int32_t lineIndex, const Ref<Lang::String>& lineText,
                                           double bitmapWidth, double bitmapHeight, double textTop);
    void recycleCachedRange(int32_t from, int32_t to);
    void clearLineBitmapCache();

    // --- Language hooks, in slot order. ---

    // After every content change; the base empties the line bitmap cache.
    virtual void onContentChanged();
    // Put in front of the text that moves to the new line; the base gives "".
    virtual Ref<Lang::String> computeIndentForNewLine(const Ref<Lang::String>& lineText, int32_t col);
    // After insertNewLine applied the indent, with the line and column from before the split.
    virtual void postInsertNewLine(const Ref<Lang::String>& lineText, int32_t col);
    // Text inserted after a typed character, to the right of the caret; the base gives null.
    virtual Ref<Lang::String> completionForInsertedChar(uint16_t ch);
    // True makes a typed character step over the unit at the caret instead of inserting.
    virtual bool shouldSkipInsertedChar(uint16_t ch, const Ref<Lang::String>& lineText, int32_t col);
    // Character 31; an override takes its own undo snapshot, repaints and notifies.
    virtual bool toggleLineComment();
    // Draws the line's highlight bands and text with column 0 at x; y is the text top, top and
    // bottom the band's first and last pixel rows. Must measure as measureLineWidthG does.
    virtual void drawLine(Graphics& g, const Ref<Lang::String>& lineText, int32_t lineIndex, double px,
                          double py, double top, double bottom);

private:
    // Widths of prefixes of the line measured last (by column), so that the searches of
    // colForPixelX and the caret measures on one long line share their measurements.
    struct PrefixWidths {
        Ref<Lang::String> line;
        Ref<Font> font;
        double tabWidth = 0.0;
        std::map<int32_t, double> byColumn;
    };
    static constexpr size_t maxRememberedWidths = 256;
    // Long lines whose widths are kept in steps, the one used last at the end.
    static constexpr size_t maxSteppedLines = 32;

    // The widths kept in steps of a line longer than longRunChars in the font (measured now
    // when they are not kept yet); null for a shorter line, or a font not measured in pieces.
    Ref<LineWidths> steppedWidths(const Ref<Font>& usedFont, const Ref<Lang::String>& line) const;
    // The x of the line's column `col` drawn at `px`: by the Graphics' measure, or by the
    // widths in steps of a long line.
    double columnXG(Graphics& g, const Ref<Lang::String>& line, int32_t col, double px) const;
    // The occurrences of highlightText that a long line shows: those that reach into the
    // columns from..to, found from a place before them where no occurrence starts across.
    void findHitsInView(const Ref<Lang::String>& lineText, int32_t from, int32_t to);
    // The anchor moved into the document after the lines were replaced under it.
    void clampAnchor();
    // The document, caret and scroll as they are now, for the undo and redo stacks.
    Ref<UndoEntry> snapshotState() const;
    // Appends to an undo or redo stack, dropping the oldest entries beyond maxUndo and
    // maxUndoBytes. The entry that was newest learns what it holds beyond the one pushed, its
    // neighbour in time.
    static void pushBounded(Collections::List<Ref<UndoEntry>>& stack, const Ref<UndoEntry>& entry);
    // The undo step of a replacement from outside (replaceText, appendText): a new one, unless
    // the last step was one too and nothing happened since.
    void pushReplacementUndo();
    // Puts a state of the undo or redo stack back, repaints and tells the listeners.
    void restoreState(const Ref<UndoEntry>& entry);
    // The common tail of the caret moves.
    void finishCaretMove(int32_t oldLine, bool alwaysFull);
    // Leaves any selection or select mode and repaints the whole editor.
    void dropSelectionAndRepaint();
    // The tail of an edit that replaced the selection or the line: no selection, listeners
    // told, the caret in view, a full repaint.
    void finishSelectionEdit();
    // The lines down to the bottom edge from `from`: the dirty range after a removal.
    int32_t linesToBottom();

    mutable PrefixWidths prefixWidths_;
    mutable std::vector<Ref<LineWidths>> steppedLines_;
    // Counts every change of the undo history (an edit's step, an undo, a redo, a new text), so
    // that a replacement knows whether another came just before it.
    int64_t historyChanges_ = 0;
    int64_t lastReplacementAt_ = -1;
};

}  // namespace Vx::Uix
