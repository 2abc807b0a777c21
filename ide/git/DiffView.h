// RiDir::DiffView: the side-by-side comparison of a file's HEAD text (left) and its working
// copy (right), one DiffLine row per screen line, with line-number gutters, coloured cells,
// edge bars, a scroll bar carrying a mark per changed row and, when editable, a caret on the
// right side.
//
// The working side is edited in place (typing, Return, Backspace, Tab, the arrow keys, Home
// and End for the line's ends, Ctrl+Home and Ctrl+End for the text's; the view has no
// selection, so Shift moves the same); the rows are recomputed after every change and Ctrl+S
// writes the working lines back. A change to sides too large to diff within a frame patches
// the rows around the edited lines at once (still a true alignment of both texts) and has the
// diff worker recompute the whole; its rows replace the patched ones on the main thread unless
// a later change made them stale, so a key never waits for the diff. The save
// gives the file back the bytes it had wherever the user changed nothing: the file's text
// format (encoding, byte order mark, uniform CR LF or CR line ends, NUL bytes) is the one it
// was read with, each line of a file with mixed line ends keeps its own CR, and the write goes
// through the replace-file path. In the IDE, Ctrl+S is the tab's save, which first looks at
// the file as a text tab's does (changed by another program, deleted, a link in its place).
// A text the format cannot hold is refused with a message, and a failed save keeps the edits
// and says so. A view whose working file is gone or unreadable
// is not editable. Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/git/DiffLine.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/View.h"

namespace RiDir {

class TextFileFormat;

class DiffView : public Vx::Uix::View {
    VX_OBJECT(DiffView, "RiDir.DiffView", Vx::Uix::View)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Rows = Vx::Collections::List<Vx::Ref<DiffLine>>;
    using Lines = Vx::Collections::List<StringRef>;

    static constexpr double scrollbarWidth = 10.0;
    static constexpr uint32_t addedBackground = 0xFF14401E;
    static constexpr uint32_t removedBackground = 0xFF40181A;
    static constexpr uint32_t emptyBackground = 0xFF171717;
    static constexpr uint32_t addedMarker = 0xFF3FB950;
    static constexpr uint32_t removedMarker = 0xFFE5484D;
    static constexpr double markerWidth = 3.0;
    static constexpr double textInset = 4.0;

    DiffView();

    // Sides whose edits recompute the rows at once (the table of at most this many cells);
    // larger ones recompute on the diff worker.
    static constexpr int64_t IN_PLACE_MAX_CELLS = 1000000;
    static bool recomputesInPlace(int32_t headCount, int32_t workCount);

    void setRows(const Vx::Ref<Rows>& rows);
    // Splits both texts (a CR before each LF is noted per working line) and recomputes.
    void setDiffSource(const StringRef& headText, const StringRef& workText);
    // Puts a new working text in place of the working lines (the file read again): the edits
    // are gone, the caret stays as near as the lines allow.
    void setWorkingText(const StringRef& workText);
    // The rows for the current lines, computed now (a pending worker result is dropped).
    void recompute();
    // Writes the working lines to filePath; false (with the message in lastSaveError) when it
    // could not. Refused where a link would lead the file elsewhere than the one read, unless
    // beneath the folder whose real path is root (SavePlace).
    bool save(const StringRef& root = nullptr);

    void clampCaret();
    void insertCharAt(uint16_t c);
    void splitLineAt();
    void backspaceAt();
    void caretLeft();
    void caretRight();
    void caretUp();
    void caretDown();
    void caretLineStart();
    void caretLineEnd();
    void caretTextStart();
    void caretTextEnd();
    void ensureCaretVisible();
    void setCaretFromClick(double x, double y);
    int32_t colForPixelX(int32_t line, double p);
    // The text save writes: the working lines joined with their own line ends.
    StringRef workingText() const;

    double lineHeight();
    int32_t visibleRows();
    int32_t maxScroll();
    void clampScroll();
    static double gutterWidth(double w, int32_t rowCount);
    Vx::Ref<Vx::Uix::Font> usedFont();
    static StringRef truncate(const StringRef& text, double maxWidth, double w);

    double minWidth() override { return 0.0; }
    double minHeight() override { return 0.0; }
    void paint(Vx::Uix::Graphics& g) override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseWheel(double delta, double x, double y) override;
    bool onMouseEvent(int32_t type, int32_t button, double x, double y) override;
    bool isFocusable() override { return editable; }
    bool claimsControlKey(int32_t code, int32_t character) override;

    Vx::Ref<Rows> rows;
    uint8_t textPen = 1;
    uint8_t dividerPen = 8;
    uint8_t backgroundPen = 0;
    uint8_t lineNumberPen = 8;
    double lineSpacing = 3.0;
    uint8_t thumbPen = 7;
    uint8_t trackPen = 6;
    uint8_t thumbHoverPen = 5;
    int32_t firstRow = 0;
    bool draggingThumb = false;
    bool thumbHovered = false;
    double dragStartY = 0.0;
    int32_t dragStartRow = 0;
    bool editable = false;
    StringRef filePath;
    uint8_t caretPen = 1;
    Vx::Ref<Lines> headLines;
    Vx::Ref<Lines> workLines;
    // For each working line: whether its line end was CR LF (or, for the last line, a final CR).
    std::vector<bool> workLineCr;
    int32_t caretLine = 0;
    int32_t caretCol = 0;
    std::vector<int32_t> workLineRows;
    double charWidth = 8.0;
    // How the working file was stored; save writes it back the same way (null: UTF-8, LF).
    Vx::Ref<TextFileFormat> format;
    StringRef lastSaveError;
    // Whether the working lines differ from what was read or last saved; onModified hears
    // every change of it (the page marks its tab).
    bool modified = false;
    Vx::Lang::Function<void(bool)> onModified;
    // What Ctrl+S runs: the tab's save, which looks at the file on disk first (null: save).
    Vx::Lang::Function<void()> onSaveKey;
    // True while the rows are patched ones and the worker's rows for the current lines are due.
    bool rowsPending = false;

private:
    // Each change of the lines, and each recompute, moves it on; a worker result computed for
    // another value is stale. The worker reads it to skip work that is stale already.
    std::atomic<int64_t> linesGeneration{0};
    void recomputeAfterEdit();
    void applyRows(int64_t generation, const Vx::Ref<Rows>& newRows);
    void rebuildWorkLineRows();
    // The row of working line `line` shows its new text beside the same HEAD line.
    void patchWorkRow(int32_t line);
    void drawLineNo(Vx::Uix::Graphics& g, int32_t number, double x, double gutter, double w, double y);
    void paintDiffMarkers(Vx::Uix::Graphics& g);
    void edited();
    void setModified(bool value);
};

// The strip over a DiffView that names its two columns.
class DiffHeaderView : public Vx::Uix::View {
    VX_OBJECT(DiffHeaderView, "RiDir.DiffHeaderView", Vx::Uix::View)
public:
    static constexpr double scrollbarWidth = 10.0;
    static constexpr double textInset = 4.0;
    static constexpr double headerHeight = 20.0;

    DiffHeaderView(Vx::Ref<Vx::Lang::String> leftTitle, Vx::Ref<Vx::Lang::String> rightTitle);

    double minWidth() override { return 32.0; }
    double minHeight() override { return headerHeight; }
    void paint(Vx::Uix::Graphics& g) override;

    Vx::Ref<Vx::Lang::String> leftTitle;
    Vx::Ref<Vx::Lang::String> rightTitle;
    uint8_t titlePen = 1;
    uint8_t backgroundPen = 0;
    uint8_t dividerPen = 8;
};

}  // namespace RiDir
