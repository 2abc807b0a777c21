// RiDir::CliView: the command-line panel: the output of the commands it ran (its scrollback,
// `history`), an input line with a prompt and, while a full-screen program runs, the
// character grid of a terminal emulator.
//
// Commands run on a pseudo-terminal. No thread is started for them: a drain task on the task
// scheduler's main-thread queue moves the child's output into the view, as many chunks as are
// waiting per main-loop pass (up to a bound, so the window stays responsive while a child
// floods it), and re-posts itself until the child has ended and its output is all read. While
// the child's terminal is in raw mode its output goes to the emulator's grid, otherwise it is
// cut into lines. Keys go to the child while one runs, to the input line otherwise (command
// recall, the built-in cd and Tab completion).
//
// Everything runs on the UI thread.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "foundation/process/RunningProcess.h"
#include "ide/cli/TerminalEmulator.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {
class Font;
}

namespace RiDir {

class CliView : public Vx::Uix::View {
    VX_OBJECT(CliView, "RiDir.CliView", Vx::Uix::View)
public:
    using StringList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;
    using IntList = Vx::Collections::List<int32_t>;

    static constexpr double scrollbarWidth = 10.0;
    static constexpr double minThumbHeight = 16.0;
    static constexpr double thumbInset = 1.0;
    static constexpr int32_t maxHistoryLines = 2000;
    // The most units one line holds: output past it goes on in a line of its own, as a
    // terminal's wrap would, so no length or column outgrows its type and a line without end
    // costs no more than its last piece. A copy joins the pieces again without a line end.
    static constexpr int32_t maxLineUnits = 1 << 20;
    // The most units all of `history` holds: the oldest lines go first, so that a flood of long
    // lines keeps the memory within bounds as the line cap does for short ones.
    static constexpr int64_t maxHistoryUnits = int64_t(16) << 20;
    static constexpr double padX = 4.0;
    static constexpr double padY = 4.0;
    // The most output one drain pass moves before the window gets its turn again.
    static constexpr int32_t drainBytesPerPass = 256 * 1024;
    // How long a drain pass that found no output waits for some before the next pass.
    static constexpr int32_t idleWaitMillis = 4;
    // An open last line up to this many units goes into the history after every drain pass;
    // a longer one when the line ends, the child ends or the text is asked for.
    static constexpr int32_t openLineSyncUnits = 16384;
    // An unfinished escape sequence longer than this is dropped instead of waiting on.
    static constexpr size_t maxCarriedSequence = 4096;
    // What the view sends for Backspace, and the erase character of its children's terminals.
    static constexpr char eraseByte = 0x7F;

    CliView();

    // --- Offered to the hosting app. ---
    void setWorkingDir(const Vx::Ref<Vx::Lang::String>& dir);
    void focusInput();
    // What the user types runs with the environment the user gave the IDE; a command an
    // extension starts here (its menu items, forms, scripts) runs without the variables that
    // may hold secrets.
    void execute(const Vx::Ref<Vx::Lang::String>& commandLine,
                 Vx::Lang::ChildEnvironment environment = Vx::Lang::ChildEnvironment::Whole);
    void executeInteractive(const Vx::Ref<Vx::Lang::String>& commandLine,
                            Vx::Lang::ChildEnvironment environment = Vx::Lang::ChildEnvironment::Whole);
    void appendLine(const Vx::Ref<Vx::Lang::String>& text);
    bool hasRunningChild();
    Vx::Ref<Vx::Lang::String> runningCommand();
    // The terminate signal to the child's process group, the kill signal after a short grace;
    // the ended child is then drained and its end handled at once.
    void killRunningChild();
    // Variables the view's children get on top of the IDE's environment (the Git terminal
    // runs git without a pager or a credential prompt).
    void setChildVariable(const char* name, const char* value);

    // --- Execution. ---
    void executeInteractiveWithFallback(const Vx::Ref<Vx::Lang::String>& commandLine,
                                        Vx::Lang::ChildEnvironment environment);
    void runProcess(const Vx::Ref<Vx::Lang::String>& commandLine, Vx::Lang::ChildEnvironment environment);
    void startNextQueued();
    void drainProcess();
    bool rawMode();
    void rawModeKey(int32_t keyCode, int32_t character);
    void pasteFromClipboardIntoChild();
    void historyAppend(const Vx::Ref<Vx::Lang::String>& line);
    // Output bytes of a child, cut into lines as a terminal shows them. What the bytes end
    // inside of (a UTF-8 character, an escape sequence) waits for the next bytes; malformed
    // UTF-8 reads as U+FFFD, one per byte; NUL and the bell show nothing.
    void appendOutputBytes(const char* bytes, size_t count);
    void appendOutputChunk(const Vx::Ref<Vx::Lang::String>& chunk);
    // The open last line's text, put into `history` when it is not there yet.
    void syncOpenLine() const;
    static Vx::Ref<Vx::Lang::String> stripCr(const Vx::Ref<Vx::Lang::String>& text);
    static Vx::Ref<Vx::Lang::String> expandTabs(const Vx::Ref<Vx::Lang::String>& text);
    static int32_t configuredStackSize();

    // --- Input line. ---
    void runCommand();
    void submitInputLine();
    bool tryHandleAsPath(const Vx::Ref<Vx::Lang::String>& command);
    bool tryHandleCd(const Vx::Ref<Vx::Lang::String>& command);
    Vx::Ref<Vx::Lang::String> resolveCdPath(const Vx::Ref<Vx::Lang::String>& argument);
    static Vx::Ref<Vx::Lang::String> parentDir(const Vx::Ref<Vx::Lang::String>& path);
    void historyUp();
    void historyDown();
    void handleTab();
    static int32_t lastPathSep(const Vx::Ref<Vx::Lang::String>& path);
    static Vx::Ref<Vx::Lang::String> basename(const Vx::Ref<Vx::Lang::String>& path);
    Vx::Ref<Vx::Lang::String> resolveDirPart(const Vx::Ref<Vx::Lang::String>& dirPart);
    static bool filesystemCaseInsensitive();
    static int32_t commonPrefixLen(const Vx::Ref<Vx::Lang::String>& a, const Vx::Ref<Vx::Lang::String>& b,
                                   bool caseInsensitive);
    void copyInputToClipboard();
    void pasteFromClipboardIntoInput();
    static Vx::Ref<StringList> splitPasteLines(const Vx::Ref<Vx::Lang::String>& text);

    // --- Geometry, rows, scrolling and selection. ---
    Vx::Ref<Vx::Uix::Font> getUsedFont() const;
    double lineHeight() const;
    double charWidth() const;
    int32_t promptCells() const;
    int32_t textRows() const;
    int32_t colsPerRow() const;
    int32_t gridRows() const { return textRows(); }
    int32_t gridCols();
    int32_t inputVisualRows() const;
    int32_t inputVisualRowsForCols(int32_t columns, int32_t promptCellCount) const;
    int32_t visibleHistoryRows() const;
    void rebuildVisualRows();
    void markVisualRowsDirty() noexcept;
    int32_t totalVisualRows();
    int32_t firstVisibleVisualRow();
    int32_t visualRowForY(double py);
    int32_t srcColForVisualRow(int32_t row, double px);
    int32_t maxScrollOffset();
    void clampScrollOffset();
    bool needsScrollbar() { return maxScrollOffset() > 0; }
    double scrollbarX() const { return width - scrollbarWidth; }
    double thumbHeight();
    double thumbY();
    bool isPointOverThumb(double px, double py);
    void setThumbHovered(bool hovered);
    bool hasSelection() const;
    int32_t selMinLine() const;
    int32_t selMaxLine() const;
    int32_t selMinCol() const;
    int32_t selMaxCol() const;
    void clearSelection();
    Vx::Ref<Vx::Lang::String> extractSelectedText() const;
    void copySelectionToClipboard();
    void forceRepaintNow();
    bool isCliFocused() const;

    // --- View. ---
    double minWidth() override { return 0.0; }
    double minHeight() override { return 0.0; }
    void paint(Vx::Uix::Graphics& g) override;
    bool isFocusable() override { return false; }
    bool requestInitialFocus() override;
    bool canCopy() override { return true; }
    bool canCut() override { return !running; }
    bool canPaste() override { return !running; }
    bool canSelectAll() override { return true; }
    bool canToggleSelectMode() override { return false; }
    bool editCopy() override;
    bool editCut() override;
    bool editPaste() override;
    bool editSelectAll() override;
    bool editToggleSelectMode() override { return false; }
    void onMouseExit() override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseWheel(double delta, double px, double py) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
    // Ctrl+letters are the command line's own keys (and the child's while one runs).
    bool claimsControlKey(int32_t code, int32_t character) override;

    void paintTerminal(Vx::Uix::Graphics& g);
    void paintScrollbar(Vx::Uix::Graphics& g);

    // --- State. ---
    Vx::Ref<StringList> history;
    Vx::Ref<Vx::Lang::String> input;
    int32_t caret = 0;
    Vx::Ref<StringList> commandHistory;
    int32_t commandHistoryIndex = -1;
    Vx::Ref<Vx::Lang::String> savedInput;
    Vx::Ref<StringList> completions;
    Vx::Ref<Vx::Lang::String> prompt;
    uint8_t textPen = 0;
    uint8_t promptPen = 0;
    uint8_t backgroundPen = 0;
    Vx::Ref<Vx::Uix::Font> font;
    uint8_t thumbPen = 0;
    uint8_t trackPen = 0;
    uint8_t thumbHoverPen = 0;
    uint8_t caretPen = 0;
    uint8_t caretTextPen = 0;
    uint8_t selectionPen = 0;
    int32_t scrollOffset = 0;
    Vx::Ref<IntList> rowLine;
    Vx::Ref<IntList> rowStart;
    Vx::Ref<IntList> rowEnd;
    int32_t rowsBuiltCols = -1;
    int32_t rowsBuiltLines = -1;
    int32_t selAnchorLine = -1;
    int32_t selAnchorCol = -1;
    int32_t selEndLine = -1;
    int32_t selEndCol = -1;
    bool selecting = false;
    bool thumbHovered = false;
    bool draggingThumb = false;
    double dragStartY = 0.0;
    int32_t dragStartOffset = 0;
    Vx::Ref<Vx::Lang::String> workingDir;
    Vx::Ref<Vx::Lang::RunningProcess> running;
    Vx::Ref<StringList> commandQueue;
    // The environment of each queued command, in the same order.
    std::deque<Vx::Lang::ChildEnvironment> queuedEnvironments;
    Vx::Ref<Vx::Lang::String> currentCommand;
    Vx::Lang::ChildEnvironment currentEnvironment = Vx::Lang::ChildEnvironment::Whole;
    bool fallbackTried = false;
    bool lastLineOpen = false;
    Vx::Ref<TerminalEmulator> terminal;

private:
    void scheduleDrain();
    void ensureTerminal();
    void insertAtCaret(const Vx::Ref<Vx::Lang::String>& text);
    void drawCaretBox(Vx::Uix::Graphics& g, double x, double y, bool focused);

    // Output of the child in line mode; appendOutputBytes is this and syncOpenLine.
    void feedOutput(const char* bytes, size_t count, bool last);
    void putOutputText(const char* bytes, size_t count, const char16_t* units, size_t unitCount);
    void openLineIfNeeded();
    void endOutputLine();
    void closeOpenLine();
    // The open line is full: it ends, marked as going on in the next line.
    void cutOutputLine();
    // Whether the line of history was cut there and goes on in the next one.
    bool continuesInNext(int32_t line) const;
    // The oldest `count` lines of history are gone.
    void forgetOldestLines(int32_t count);
    void trimHistory();
    Vx::Ref<Vx::Lang::String> openLineText() const;
    void buildOpenUnits() const;
    Vx::Ref<Vx::Lang::String> openUnitsText(int32_t from, int32_t to) const;
    int32_t lineLength(int32_t line) const;
    Vx::Ref<Vx::Lang::String> lineSlice(int32_t line, int32_t from, int32_t to) const;

    // The lines of history that a cut ended, numbered from the first line the view ever held
    // (the lines dropped from the front so far, then the index in history).
    std::set<int64_t> cutLines;
    int64_t droppedLines = 0;
    // The tail of the last raw-mode read that holds the first bytes of a character.
    std::string utf8Carry;
    // The tail of the last line-mode read that a later read completes: the first bytes of a
    // character or of an escape sequence.
    std::string outputCarry;
    // The open last line (history's last entry while lastLineOpen): output appends to it, so
    // a long line costs what it adds. Its UTF-8 bytes while output only appends, with a mark
    // per 64 units for slicing them; its UTF-16 units (as String indexes them) once something
    // edits it; and its length in units. history gets the text once per drain pass while the
    // line is short, and whenever it is asked for (rows and painting read the buffer itself,
    // also once the line is in history, so a long last line is never indexed twice).
    std::string openBytes;
    bool openBytesCurrent = true;
    // Mark k: unit and byte of the first character of openBytes that starts at unit 64k or later.
    struct OpenMark {
        int32_t unit;
        uint32_t byte;
    };
    static constexpr int32_t openMarkStep = 64;
    std::vector<OpenMark> openMarks;
    void markOpenBytes(int32_t unitCount, bool oneCharacter);
    bool appendingToOpenBytes() const noexcept;
    size_t appendOpenText(const char* text, size_t from, size_t end);
    mutable std::u16string openUnits;
    mutable bool openUnitsBuilt = false;
    int32_t openLength = 0;
    mutable bool openStale = false;
    // The column of the open last line at which the next output character lands.
    int32_t openCol = 0;
    // Only the open line changed since the rows were built: its rows are brought up to date.
    bool openRowsDirty = false;
    Vx::Ref<Vx::Collections::List<Vx::Ref<Vx::Lang::String>>> childVariables;
};

}  // namespace RiDir
