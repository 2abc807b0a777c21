/*
 * Implements a terminal-like view that runs one child process at a time. A typed or forwarded
 * command is echoed into `history` and spawned, or put in a queue while another runs;
 * `drainProcess` then moves output in on the main thread, reschedules itself while the child
 * lives, and starts the next queued command at its end. Plain output is edited into the open last
 * line of `history`, raw-mode output goes to a terminal grid. Painting, scrolling and selection
 * work on visual rows, which `rebuildVisualRows` derives from the history and the current width.
 */
#include "ide/cli/CliView.h"

#include <algorithm>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/Process.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/cli/Utf8Carry.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::KeyboardEvent;

namespace {

Ref<String> queuedSuffix() { return VX_STR("   [queued]"); }

// Null and empty paths count as no directory, so callers can pass a path they could not resolve.
bool isDirectory(const Ref<String>& path) {
    if (String::isNullOrEmpty(path)) return false;
    Vx::IO::File f(path);
    return f.exists() && f.isDirectory();
}

// Encodes code points as UTF-8 for drawing. U+20AC, for example, takes the three-byte branch and
// becomes E2 82 AC.
Ref<String> fromUnits(const std::u32string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return String::fromUtf8(bytes);
}

}  // namespace

CliView::CliView()
    : history(Vx::make<StringList>()),
      input(String::empty()),
      commandHistory(Vx::make<StringList>()),
      savedInput(String::empty()),
      completions(Vx::make<StringList>()),
      prompt(VX_STR("> ")),
      rowLine(Vx::make<IntList>()),
      rowStart(Vx::make<IntList>()),
      rowEnd(Vx::make<IntList>()),
      workingDir(String::empty()),
      commandQueue(Vx::make<StringList>()),
      currentCommand(String::empty()),
      childVariables(Vx::make<Vx::Collections::List<Ref<String>>>()) {
    // Defaults that make the view usable without an owner; whoever creates it may replace the pens
    // afterwards.
    textPen = Pens::resolvePen(AppPen::text);
    promptPen = Pens::resolvePen(AppPen::accent);
    backgroundPen = Pens::resolvePen(AppPen::editorBg);
    thumbPen = Pens::resolvePen(AppPen::text);
    trackPen = Pens::resolvePen(AppPen::editorBg);
    thumbHoverPen = Pens::resolvePen(AppPen::text);
    caretPen = Pens::resolvePen(AppPen::accent);
    caretTextPen = Pens::resolvePen(AppPen::textBright);
    selectionPen = Pens::resolvePen(AppPen::accent);
    growX = 1;
    growY = 1;
}

// ---------------------------------------------------------------------------------------------
// Working folder, focus, arrival of commands.

void CliView::setWorkingDir(const Ref<String>& dir) {
    // Prefers the canonical path and falls back to the path as given when there is none. Null
    // becomes "", so `workingDir` is not null afterwards. A child that already runs keeps its own
    // folder; the new one counts from the next spawn.
    Ref<String> result = dir;
    if (!String::isNullOrEmpty(dir)) {
        Ref<String> canonical = Vx::Lang::Process::canonicalPath(dir);
        if (!String::isNullOrEmpty(canonical)) result = canonical;
    }
    workingDir = result ? result : String::empty();
    prompt = workingDir->isEmpty() ? VX_STR("> ") : workingDir + "> ";
    requestRepaint();
}

void CliView::focusInput() {
    // Without a window there is nothing to focus, and the call has no effect.
    Vx::Uix::Window* window = getWindow();
    if (window) window->setKeyboardFocus(this);
}

bool CliView::requestInitialFocus() {
    focusInput();
    return true;
}

// Stored as a flat name, value list that `Program::spawnInteractive` reads in steps of two, so
// both adds belong together. It affects children spawned from now on.
void CliView::setChildVariable(const char* name, const char* value) {
    childVariables->add(String::fromUtf8(name));
    childVariables->add(String::fromUtf8(value));
}

// Entry point for commands from outside. An empty command just prints a fresh prompt, one that
// arrives during another run is queued and marked as such, and the rest start at once.
void CliView::execute(const Ref<String>& commandLine, Vx::Lang::ChildEnvironment environment) {
    VX_FRAME();
    if (String::isNullOrEmpty(commandLine)) {
        historyAppend(prompt);
        requestRepaint();
        return;
    }
    if (running) {
        // `commandQueue` and `queuedEnvironments` are parallel: both get an entry here and in
        // `submitInputLine`, and both lose one in `startNextQueued`. Changing one alone would run
        // later commands with the wrong environment.
        commandQueue->add(commandLine);
        queuedEnvironments.push_back(environment);
        historyAppend(prompt + commandLine + queuedSuffix());
        scrollOffset = 0;
        requestRepaint();
        return;
    }
    historyAppend(prompt + commandLine);
    // Offset 0 is the bottom, so the view jumps to the new command even when the user had scrolled
    // back.
    scrollOffset = 0;
    executeInteractiveWithFallback(commandLine, environment);
    requestRepaint();
}

void CliView::startNextQueued() {
    VX_FRAME();
    // Does nothing while a child runs, so callers must clear `running` first. The prompt is
    // printed again here because the "[queued]" line may be far above by now.
    if (running || commandQueue->isEmpty()) return;
    Ref<String> next = commandQueue->removeAt(0);
    Vx::Lang::ChildEnvironment environment = queuedEnvironments.front();
    queuedEnvironments.pop_front();
    historyAppend(prompt + next);
    scrollOffset = 0;
    executeInteractiveWithFallback(next, environment);
    requestRepaint();
}

void CliView::executeInteractiveWithFallback(const Ref<String>& commandLine, Vx::Lang::ChildEnvironment environment) {
    VX_FRAME();
    try {
        executeInteractive(commandLine, environment);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        runProcess(commandLine, environment);
    }
}

void CliView::executeInteractive(const Ref<String>& commandLine, Vx::Lang::ChildEnvironment environment) {
    VX_FRAME();
    if (running) {
        historyAppend(VX_STR("[err] another interactive command is still running]"));
        requestRepaint();
        return;
    }
    // The echo uses the current prompt, the same text that `execute`, `startNextQueued` and
    // `runCommand` have already appended.
    Ref<String> echo = prompt + (commandLine ? commandLine : String::empty());
    // The last line is compared with the echo, so its text in `history` has to be up to date. When
    // it matches, a caller has echoed the command already and it is not shown twice; a direct call
    // gets its echo here.
    syncOpenLine();
    if (history->isEmpty() || !history->getLast()->equals(echo.get())) historyAppend(echo);
    scrollOffset = 0;
    fallbackTried = false;
    currentCommand = commandLine ? commandLine : String::empty();
    currentEnvironment = environment;
    // A new child starts with a fresh grid and without half a character or half an escape sequence
    // left over from the one before.
    terminal = nullptr;
    utf8Carry.clear();
    outputCarry.clear();
    try {
        int32_t rows = textRows();
        int32_t columns = gridCols();
        running = Program::spawnInteractive(currentCommand, workingDir, rows, columns, configuredStackSize(),
                                            environment, childVariables);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        historyAppend(VX_STR("[interactive spawn failed: ") + e.message() + "]");
        running = nullptr;
        requestRepaint();
        // A command that failed to start does not reach the end of `drainProcess`, where the queue
        // normally moves on, so the next one is started from here.
        startNextQueued();
        return;
    }
    if (running) {
        scheduleDrain();
        // Gives the window's task and signal bit to the process layer, so that the main loop can
        // be woken for a child instead of being found out by polling. A view outside a window goes
        // without it.
        if (Vx::Uix::Window* window = getWindow())
            Vx::Lang::RunningProcess::setGlobalWake(window->getUserPortTaskPtr(), window->getUserPortSigBit());
    }
    requestRepaint();
}

// Without settings this is 0, which `spawnInteractive` takes as "leave the default stack".
int32_t CliView::configuredStackSize() {
    const Ref<Settings>& settings = Settings::current;
    return settings ? settings->cliStackSize : 0;
}

// Runs the command to its end before returning and appends the whole output at once. The output is
// split at line feeds (10), and tabs are expanded here because these lines bypass `feedOutput`.
void CliView::runProcess(const Ref<String>& commandLine, Vx::Lang::ChildEnvironment environment) {
    VX_FRAME();
    try {
        Ref<String> output = Program::runCaptureOnMain(commandLine, workingDir, environment);
        Ref<Vx::Lang::Array<Ref<String>>> pieces = output->split(10);
        for (uint32_t i = 0; i < pieces->length(); i++) historyAppend(expandTabs(pieces->data()[i]));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        historyAppend(VX_STR("[err] ") + e.message());
    }
    requestRepaint();
}

void CliView::appendLine(const Ref<String>& text) {
    if (!text) return;
    // The added line feed closes the line, so the next output starts on a new one. The text goes
    // through `feedOutput`, so control sequences in it are handled like a child's.
    appendOutputChunk(text + "\n");
    requestRepaint();
}

bool CliView::hasRunningChild() { return running && running->isAlive(); }

// `currentCommand` keeps its text after the child has ended; the check turns that into "" for
// callers.
Ref<String> CliView::runningCommand() { return hasRunningChild() ? currentCommand : String::empty(); }

void CliView::killRunningChild() {
    VX_FRAME();
    if (!running) return;
    running->terminateChild();
    // The child and its group are gone: what they wrote last is moved in and the end handled
    // now, so the panel does not report a child that no longer runs.
    for (int32_t i = 0; i < 64 && running; i++) drainProcess();
}

// ---------------------------------------------------------------------------------------------
// The drain task and the child's output.

void CliView::scheduleDrain() {
    // The task holds a counted reference, so the view cannot be destroyed between scheduling and
    // running it.
    Ref<CliView> self(this);
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [self]() { self->drainProcess(); });
}

bool CliView::rawMode() { return running && running->isRawMode(); }

// Creates the grid on first raw output and afterwards keeps it at the size of the view. The child
// is told each new size, because it lays out its screen by that and not by what the view shows.
void CliView::ensureTerminal() {
    int32_t rows = textRows();
    int32_t columns = gridCols();
    if (!terminal) {
        terminal = Vx::make<TerminalEmulator>(rows, columns);
        terminal->defaultFg = textPen;
        terminal->defaultBg = backgroundPen;
        // Programs' colours show as the nearest of the IDE's own pens.
        std::vector<TerminalEmulator::PaletteEntry> palette;
        for (int32_t pen = 0; pen < AppPen::count; pen++)
            palette.push_back({Pens::resolveLogical(pen), AppPen::rgbOf(pen)});
        terminal->setPalette(std::move(palette));
        // The pens reach the grid through a reset.
        terminal->feedUtf8("\x1b[0m\x1b[2J", 8);
        if (running) running->setReportedSize(rows, columns);
    } else if (terminal->rows != rows || terminal->cols != columns) {
        terminal->resize(rows, columns);
        if (running) running->setReportedSize(rows, columns);
    }
}

// One pass of the output loop: move a limited amount of bytes, refresh the history, then either
// schedule the next pass or handle the child's end. Without a child it returns, which also ends a
// pass that was scheduled before the child was finished.
void CliView::drainProcess() {
    VX_FRAME();
    if (!running) return;
    bool changed = false;
    int32_t moved = 0;
    // The limit leaves the main thread time for input and painting during a flood. It is tested
    // before each read, so the last chunk may take the total past it.
    while (running && moved < drainBytesPerPass) {
        Ref<Vx::Lang::Array<uint8_t>> bytes = running->tryReadOutputBytes();
        if (bytes->length() == 0) break;
        moved += static_cast<int32_t>(bytes->length());
        changed = true;
        const char* data = reinterpret_cast<const char*>(bytes->data());
        size_t count = bytes->length();
        // Asked anew for each chunk, because a program can switch raw mode on or off between two
        // of them. Raw bytes go to the grid, others into the history lines.
        if (rawMode()) {
            ensureTerminal();
            Utf8Carry::feed(utf8Carry, data, count,
                            [this](const char* whole, size_t n) { terminal->feedUtf8(whole, n); });
        } else {
            feedOutput(data, count, false);
        }
    }
    if (changed) {
        // The cap is applied once per pass: a flood of short lines copies the kept ones once.
        trimHistory();
        // A very long open line is not copied into the history on each pass. Painting does not
        // need the copy: `lineLength` and `lineSlice` read the open line directly.
        if (openLength <= openLineSyncUnits) syncOpenLine();
        requestRepaint();
    }
    if (running->isAlive()) {
        // A quiet child must not keep the main loop spinning: after a pass that found nothing
        // the drain waits briefly for output (it returns as soon as some arrives).
        if (!changed) running->waitForOutput(idleWaitMillis);
        scheduleDrain();
        return;
    }
    // A character left unfinished at the very end is shown as far as it goes.
    if (!utf8Carry.empty()) {
        // Swapped out first, so the carry is already empty when the rest is fed.
        std::string rest;
        rest.swap(utf8Carry);
        if (terminal && rawMode()) terminal->feedUtf8(rest.data(), rest.size());
        else feedOutput(rest.data(), rest.size(), false);
    }
    // An unfinished escape sequence or character is still in `outputCarry`. The empty call with
    // `last` set runs it through once more without holding anything back.
    if (!outputCarry.empty()) feedOutput("", 0, true);
    trimHistory();
    syncOpenLine();
    // The exit code is taken before the child is closed and released, and `running` is cleared
    // before anything below can start another command.
    int32_t code = running->exitCode();
    running->close();
    running = nullptr;
    // What the command did may have changed the workspace's repositories.
    Program::followWorkspaceInSideBars();
    // On this platform family, exit code 161 makes the command run once more through the capturing
    // path. `fallbackTried` is reset in `executeInteractive`, so this happens at most once per
    // started command.
    if (code == 161 && !fallbackTried && !currentCommand->isEmpty() && Program::isAmigaFamily()) {
        fallbackTried = true;
        runProcess(currentCommand, currentEnvironment);
    }
    // Must come after `running` was cleared, since `startNextQueued` returns at once while a child
    // is set.
    startNextQueued();
    requestRepaint();
}

// Feeds bytes and brings the history up to date at once. `drainProcess` calls `feedOutput` itself
// instead and does the two other steps once per pass.
void CliView::appendOutputBytes(const char* bytes, size_t count) {
    feedOutput(bytes, count, false);
    trimHistory();
    syncOpenLine();
}

void CliView::appendOutputChunk(const Ref<String>& chunk) {
    if (String::isNullOrEmpty(chunk)) return;
    appendOutputBytes(chunk->bytes(), static_cast<size_t>(chunk->byteLength()));
}

// Cuts output into lines. The open last line is edited as a terminal would show it: a carriage
// return goes back to its start, backspace moves left, a tab to the next stop of 8, text
// overwrites, and "erase to the end of the line" cuts it; other control sequences, OSC strings,
// two-character escapes (ESC >, ESC ( B ...), NUL and the bell are dropped. With `last` the
// output has ended: what it ends inside of is shown as far as it is text.
void CliView::feedOutput(const char* bytes, size_t count, bool last) {
    std::string joined;
    const char* text = bytes;
    size_t n = count;
    // Bytes held back last time are put in front of the new ones, so a sequence cut by a chunk
    // border is seen whole. The swap empties the carry; what is still unfinished is put back
    // below.
    if (!outputCarry.empty()) {
        joined.swap(outputCarry);
        joined.append(bytes, count);
        text = joined.data();
        n = joined.size();
    }
    const int32_t linesBefore = history->getSize();
    // A character cut by the end of the bytes waits for the rest of it.
    const size_t end = last ? n : n - Utf8Carry::unfinishedTail(text, n);
    // A sequence longer than `maxCarriedSequence` is dropped instead of carried, so an operating
    // system command that is never closed cannot grow the carry with each chunk.
    auto carryFrom = [&](size_t at) {
        if (!last && n - at <= maxCarriedSequence) outputCarry.assign(text + at, n - at);
    };
    size_t i = 0;
    char16_t units[2];
    while (i < end) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && appendingToOpenBytes()) {
            // Text at the end of a line that output only appended to: its bytes go in whole,
            // as far as they are printable and well-formed.
            const size_t k = appendOpenText(text, i, end);
            if (k > i) {
                i = k;
                continue;
            }
        }
        if (c >= 0x20 && c < 0x80) {
            // As much of the run as the line has room for; the rest goes on in the next line.
            const size_t room = static_cast<size_t>(
                lastLineOpen && openCol < maxLineUnits ? maxLineUnits - openCol : maxLineUnits);
            // Cut to the room left, because `putOutputText` does not split: it moves a run that
            // does not fit to the next line as a whole.
            const size_t limit = std::min(end, i + room);
            size_t k = i + 1;
            while (k < limit && static_cast<unsigned char>(text[k]) >= 0x20 && static_cast<unsigned char>(text[k]) < 0x80) k++;
            putOutputText(text + i, k - i, nullptr, 0);
            i = k;
            continue;
        }
        if (c >= 0x80) {
            uint32_t value = 0;
            uint32_t length = Vx::Lang::Utf8::decode(reinterpret_cast<const unsigned char*>(text + i),
                                                     static_cast<uint32_t>(end - i), value);
            char encoded[4];
            // The decoded value is encoded again instead of copying the input bytes, so a
            // malformed byte enters the line as the value that `decode` gave for it.
            int encodedLength = Vx::Lang::Utf8::encode(value, encoded);
            size_t unitCount = 1;
            // Above U+FFFF a character takes two units. U+1F600 less 0x10000 is 0xF600: the upper
            // ten bits 0x3D give D83D, the lower ten 0x200 give DE00.
            if (value >= 0x10000) {
                units[0] = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
                units[1] = static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
                unitCount = 2;
            } else {
                units[0] = static_cast<char16_t>(value);
            }
            putOutputText(encoded, static_cast<size_t>(encodedLength), units, unitCount);
            i += length;
            continue;
        }
        if (c == 10) {
            endOutputLine();
            i++;
            continue;
        }
        if (c == 13) {
            // Moves the column and keeps the text, so CR LF ends a line with its text intact.
            // "100%", a carriage return and "5%" leave "5%0%" unless the program also erases the
            // rest.
            openCol = 0;
            i++;
            continue;
        }
        if (c == 8) {
            // Moves left without deleting; later text overwrites what is there.
            if (openCol > 0) openCol--;
            i++;
            continue;
        }
        if (c == 9) {
            openLineIfNeeded();
            // A tab stops at the line's last column, as a terminal's stops at its right edge.
            int32_t stop = std::min((openCol / 8 + 1) * 8, maxLineUnits);
            // Spaces are added only past the end of the line. At column 3 the stop is 8: a line of
            // 5 units gets 3 spaces, while one of 20 units stays as it is and just the column
            // moves.
            if (stop > openLength) {
                if (openUnitsBuilt) openUnits.append(static_cast<size_t>(stop - openLength), u' ');
                if (openBytesCurrent) {
                    // The marks come first, since `markOpenBytes` reads the line's length and byte
                    // count as they were before the append.
                    markOpenBytes(stop - openLength, false);
                    openBytes.append(static_cast<size_t>(stop - openLength), ' ');
                }
                openLength = stop;
                openStale = true;
                openRowsDirty = true;
            }
            openCol = stop;
            i++;
            continue;
        }
        if (c == 0 || c == 7) {
            i++;
            continue;
        }
        if (c != 27) {
            // Other control characters stay in the line as they came.
            putOutputText(text + i, 1, nullptr, 0);
            i++;
            continue;
        }
        // An escape sequence; one that the bytes end inside of waits for the rest.
        if (i + 1 >= n) {
            carryFrom(i);
            i = n;
            break;
        }
        if (text[i + 1] == '[') {
            size_t k = i + 2;
            while (k < n && !(static_cast<unsigned char>(text[k]) >= 64 && static_cast<unsigned char>(text[k]) <= 126)) k++;
            if (k >= n) {
                carryFrom(i);
                i = n;
                break;
            }
            if (text[k] == 'K') {
                // Erase in line from the cursor (mode 0, the one progress lines use).
                bool modeZero = k == i + 2 || (k == i + 3 && text[i + 2] == '0');
                // Erasing at or past the end of the line changes nothing, so an append-only line
                // keeps its cheap byte form then.
                if (modeZero && openCol < openLength) {
                    // The units are built while the bytes still describe the line. After the cut
                    // the units are its valid form and the bytes are marked as outdated.
                    buildOpenUnits();
                    openUnits.resize(static_cast<size_t>(openCol));
                    openLength = openCol;
                    openBytesCurrent = false;
                    openStale = true;
                    openRowsDirty = true;
                }
            }
            // Whatever the final character was, the sequence ends with it, so colours and cursor
            // moves disappear here without a trace in the line.
            i = k + 1;
        } else if (text[i + 1] == ']') {
            // An operating system command (a window title) runs to a bell or ESC backslash.
            size_t k = i + 2;
            while (k < n && text[k] != 7 && !(text[k] == 27 && k + 1 < n && text[k + 1] == '\\')) k++;
            if (k >= n || (text[k] == 27 && k + 1 >= n)) {
                carryFrom(i);
                i = n;
                break;
            }
            // The bell is one byte, ESC backslash two.
            i = text[k] == 7 ? k + 1 : k + 2;
        } else {
            // ESC, any intermediates and one final character (keypad modes, character sets,
            // save and restore) leave nothing in the line.
            size_t k = i + 1;
            while (k < n && static_cast<unsigned char>(text[k]) >= 0x20 && static_cast<unsigned char>(text[k]) <= 0x2F) k++;
            if (k >= n) {
                carryFrom(i);
                i = n;
                break;
            }
            i = k + 1;
        }
    }
    // What lies between `end` and `n` is a character still missing bytes. If a chunk stops after
    // E2 82, both bytes wait here for AC. A carried escape sequence has set `i` to `n`, so it is
    // not overwritten.
    if (i < n && outputCarry.empty()) outputCarry.assign(text + i, n - i);
    // New lines need a full rebuild of the visual rows. When just the open line changed,
    // `openRowsDirty` is enough and costs less.
    if (history->getSize() != linesBefore) markVisualRowsDirty();
}

// Adds an empty entry to the history as the place of the open line. The text itself lives in
// `openBytes` or `openUnits` until `syncOpenLine` copies it over.
void CliView::openLineIfNeeded() {
    if (lastLineOpen) return;
    history->add(String::empty());
    lastLineOpen = true;
    openStale = true;
    openCol = 0;
    markVisualRowsDirty();
}

// Text at the column: appended at the end of the line, over what is there otherwise. `units`
// null: the bytes are ASCII, one unit each.
void CliView::putOutputText(const char* bytes, size_t count, const char16_t* units, size_t unitCount) {
    if (!units) unitCount = count;
    // Text that the line has no room for starts the next line (callers cut runs to fit).
    if (lastLineOpen && openCol + static_cast<int64_t>(unitCount) > maxLineUnits) endOutputLine();
    openLineIfNeeded();
    // At the end of the line each form that is in use grows along. Bytes alone are the usual case;
    // units exist once the line has been edited.
    if (openCol == openLength) {
        if (openUnitsBuilt) {
            if (units) openUnits.append(units, unitCount);
            else openUnits.append(bytes, bytes + count);
        }
        if (openBytesCurrent) {
            markOpenBytes(static_cast<int32_t>(unitCount), units != nullptr);
            openBytes.append(bytes, count);
        }
        openLength += static_cast<int32_t>(unitCount);
    } else {
        // Overwriting needs positions in units. From here until the line is closed the text is in
        // `openUnits`, and the bytes no longer count.
        buildOpenUnits();
        for (size_t k = 0; k < unitCount; k++) {
            char16_t u = units ? units[k] : static_cast<char16_t>(static_cast<unsigned char>(bytes[k]));
            auto at = static_cast<size_t>(openCol) + k;
            if (at < openUnits.size()) openUnits[at] = u;
            else openUnits.push_back(u);
        }
        // Taken from the units, because the text may end inside the old line or run past its end.
        // "ab" written at column 3 of a 4-unit line gives length 5.
        openLength = static_cast<int32_t>(openUnits.size());
        openBytesCurrent = false;
    }
    openCol += static_cast<int32_t>(unitCount);
    openStale = true;
    openRowsDirty = true;
}

// True when appending bytes is all that is needed: a new line, or one without edits with the
// column at its end. A carriage return or backspace on a line with text makes it false.
bool CliView::appendingToOpenBytes() const noexcept {
    return !lastLineOpen || (openBytesCurrent && openCol == openLength);
}

// Appends the printable characters of text[from..end) up to the first control character or
// malformed byte to the open line, and gives where they stop.
size_t CliView::appendOpenText(const char* text, size_t from, size_t end) {
    // This path does not touch `openUnits`. It relies on the units not being built while the bytes
    // are current, which holds because they are built just for edits and for lines already edited.
    openLineIfNeeded();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    auto base = static_cast<uint32_t>(openBytes.size());
    int32_t u = openLength;
    // Mark number n stands for unit n * `openMarkStep`, so the count of marks tells which one
    // comes next.
    int32_t nextMark = openMarkStep * static_cast<int32_t>(openMarks.size());
    size_t k = from;
    while (k < end) {
        uint32_t length = 1;
        int32_t units = 1;
        if (p[k] < 0x20) break;
        if (p[k] >= 0x80) {
            uint32_t value = 0;
            length = Vx::Lang::Utf8::decode(p + k, static_cast<uint32_t>(end - k), value);
            // A length of 1 for a byte of 0x80 or more means a malformed one. It is left to the
            // slower path in `feedOutput`, which the caller takes when nothing was appended.
            if (length == 1) break;
            units = value >= 0x10000 ? 2 : 1;
        }
        if (u + units > maxLineUnits) {
            // A full line: what fits goes in first, then the rest starts a line of its own.
            if (k > from) break;
            // Reached with nothing pending, so the byte offset, unit count and next mark can all
            // start again at 0 for the new line. With text pending, the caller appends that first
            // and calls again.
            endOutputLine();
            openLineIfNeeded();
            base = 0;
            u = 0;
            nextMark = 0;
        }
        // A pair of units can step over the marked position. The mark then goes to the next
        // character, one unit late, and `openUnitsText` allows for that.
        if (u >= nextMark) {
            openMarks.push_back({u, base + static_cast<uint32_t>(k - from)});
            nextMark += openMarkStep;
        }
        u += units;
        k += length;
    }
    if (k == from) return k;
    // Appended in one piece; the loop above has already recorded the marks for it.
    openBytes.append(text + from, k - from);
    openLength = u;
    openCol = u;
    openStale = true;
    openRowsDirty = true;
    return k;
}

// Marks the bytes about to be appended at the end of the open line: `unitCount` units of ASCII
// characters, or one character of that many units.
void CliView::markOpenBytes(int32_t unitCount, bool oneCharacter) {
    const int32_t start = openLength;
    const auto byte = static_cast<uint32_t>(openBytes.size());
    for (int32_t next = openMarkStep * static_cast<int32_t>(openMarks.size()); next < start + unitCount;
         next = openMarkStep * static_cast<int32_t>(openMarks.size())) {
        if (oneCharacter) {
            // A pair that spans the mark's unit leaves the mark to the character after it.
            if (start >= next) openMarks.push_back({start, byte});
            return;
        }
        // An ASCII character is one byte and one unit, so the distance in units is also the
        // distance in bytes. A position before `start` was skipped by an earlier pair, and its
        // mark lands on the first new character.
        const int32_t at = std::max(next, start);
        openMarks.push_back({at, byte + static_cast<uint32_t>(at - start)});
    }
}

// A line that output only appended to needs no units: its bytes and marks say it all. The
// units are made from the bytes the first time something edits the line.
void CliView::buildOpenUnits() const {
    if (openUnitsBuilt) return;
    openUnits.clear();
    openUnits.reserve(openBytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(openBytes.data());
    const auto size = static_cast<uint32_t>(openBytes.size());
    for (uint32_t at = 0; at < size;) {
        uint32_t value = 0;
        at += Vx::Lang::Utf8::decode(p + at, size - at, value);
        if (value >= 0x10000) {
            openUnits.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            openUnits.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
            openUnits.push_back(static_cast<char16_t>(value));
        }
    }
    openUnitsBuilt = true;
}

namespace {

// UTF-16 units as text; half of a pair that a slice or an overwrite split is U+FFFD.
Ref<String> unitsText(const char16_t* units, int32_t from, int32_t to) {
    // Joins pairs back into characters: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
    // U+1F600. Past the end `next` is 0, so a first half at the end of the slice has no partner
    // and becomes U+FFFD.
    std::string out;
    out.reserve(static_cast<size_t>(std::max(to - from, 0)));
    char encoded[4];
    for (int32_t k = from; k < to; k++) {
        uint32_t value = units[k];
        uint32_t next = k + 1 < to ? units[k + 1] : 0;
        if (value >= 0xD800 && value < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            value = 0x10000 + ((value - 0xD800) << 10) + (next - 0xDC00);
            k++;
        } else if (value >= 0xD800 && value < 0xE000) {
            value = 0xFFFD;
        }
        out.append(encoded, static_cast<size_t>(Vx::Lang::Utf8::encode(value, encoded)));
    }
    return String::fromUtf8(out);
}

}  // namespace

// Units from..to of the open line as text. While output only appended, they are decoded from
// the bytes from the mark before `from`, so a slice costs its own length, not the line's.
Ref<String> CliView::openUnitsText(int32_t from, int32_t to) const {
    to = std::min(to, openLength);
    if (from >= to) return String::empty();
    if (!openBytesCurrent) {
        buildOpenUnits();
        return unitsText(openUnits.data(), from, std::min(to, static_cast<int32_t>(openUnits.size())));
    }
    size_t k = std::min(static_cast<size_t>(from / openMarkStep), openMarks.size() - 1);
    // A mark can sit one unit after its nominal position when a pair spanned it. If `from` is
    // exactly that position, the mark before it is used. The first mark is at unit 0, so there is
    // one to go back to.
    if (openMarks[k].unit > from) k--;
    int32_t u = openMarks[k].unit;
    uint32_t i = openMarks[k].byte;
    const auto* p = reinterpret_cast<const unsigned char*>(openBytes.data());
    const auto size = static_cast<uint32_t>(openBytes.size());
    std::u16string units;
    units.reserve(static_cast<size_t>(to - from));
    while (u < to && i < size) {
        uint32_t value = 0;
        i += Vx::Lang::Utf8::decode(p + i, size - i, value);
        if (value >= 0x10000) {
            // Each half is kept on its own if it lies in the slice. With a pair at units 4 and 5
            // and `from` 5, just the second half is added, and `unitsText` turns it into U+FFFD.
            if (u >= from) units.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            if (u + 1 >= from && u + 1 < to) units.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
            u += 2;
        } else {
            if (u >= from) units.push_back(static_cast<char16_t>(value));
            u++;
        }
    }
    return unitsText(units.data(), 0, static_cast<int32_t>(units.size()));
}

// The whole line from its current form: the bytes as they are, or the units once the line has been
// edited.
Ref<String> CliView::openLineText() const {
    return openBytesCurrent ? String::fromUtf8(openBytes) : openUnitsText(0, openLength);
}

// Copies the open line into its history entry when that entry is out of date. Code that reads the
// entry through `history->get` needs this first.
void CliView::syncOpenLine() const {
    if (!lastLineOpen || !openStale || history->isEmpty()) return;
    history->set(history->getSize() - 1, openLineText());
    openStale = false;
}

// Handles a line feed: the open line gets its final text, and without an open line the line feed
// stands for an empty one.
void CliView::endOutputLine() {
    if (lastLineOpen) {
        history->set(history->getSize() - 1, openLineText());
        openStale = false;
    } else {
        history->add(String::empty());
    }
    closeOpenLine();
}

// The next output starts a line of its own.
void CliView::closeOpenLine() {
    if (lastLineOpen) {
        // Runs before the fields are cleared and while `lastLineOpen` is still true; otherwise it
        // would copy nothing and the text would be lost.
        syncOpenLine();
        // The short path in `rebuildVisualRows` refreshes an open line only. Once closed, the line
        // would keep outdated rows if the line count stayed the same.
        markVisualRowsDirty();
    }
    lastLineOpen = false;
    openStale = false;
    openUnits.clear();
    openUnitsBuilt = false;
    openLength = 0;
    openBytes.clear();
    openMarks.clear();
    // An empty line is valid in byte form, so the next one starts on the fast path again.
    openBytesCurrent = true;
    openCol = 0;
}

// The history entry of the open line may lag behind, so its length comes from `openLength`.
int32_t CliView::lineLength(int32_t line) const {
    if (lastLineOpen && line == history->getSize() - 1) return openLength;
    return history->get(line)->length();
}

Ref<String> CliView::lineSlice(int32_t line, int32_t from, int32_t to) const {
    if (lastLineOpen && line == history->getSize() - 1) return openUnitsText(from, to);
    return history->get(line)->substring(static_cast<uint32_t>(from), static_cast<uint32_t>(to - from));
}

// Applies two caps, on the number of lines and on their total units, by dropping the oldest lines.
// The selection moves with the text it marks.
void CliView::trimHistory() {
    int32_t excess = history->getSize() - maxHistoryLines;
    // The units kept, counted from the newest line back; the last line always stays.
    int64_t units = 0;
    // `units` counts the lines from `k` to the end. With a cap of 10 and lengths 6, 5 and 4, the
    // sum 9 still fits but 15 does not, so it stops at `k` 1 and the first line goes.
    for (int32_t k = history->getSize() - 1; k > std::max(excess, 0); k--) {
        units += lineLength(k);
        if (units + lineLength(k - 1) > maxHistoryUnits) {
            excess = k;
            break;
        }
    }
    if (excess <= 0) return;
    markVisualRowsDirty();
    auto kept = Vx::make<StringList>();
    for (int32_t k = excess; k < history->getSize(); k++) kept->add(history->get(k));
    history = kept;
    scrollOffset = std::max(0, scrollOffset - excess);
    if (selAnchorLine >= 0) {
        selAnchorLine -= excess;
        selEndLine -= excess;
        if (selAnchorLine < 0 && selEndLine < 0) {
            clearSelection();
        } else {
            if (selAnchorLine < 0) selAnchorLine = 0, selAnchorCol = 0;
            if (selEndLine < 0) selEndLine = 0, selEndCol = 0;
        }
    }
}

// Adds a line of the view's own, such as a prompt or message. The open output line is closed
// first, so the message is not mixed into it and later output starts below.
void CliView::historyAppend(const Ref<String>& line) {
    closeOpenLine();
    history->add(line ? line : String::empty());
    // One line was added, so one removal is enough to keep the count; the cap on units is left to
    // `trimHistory`.
    if (history->getSize() > maxHistoryLines) {
        history->removeAt(0);
        if (scrollOffset > 0) scrollOffset--;
        if (selAnchorLine >= 0) {
            selAnchorLine--;
            selEndLine--;
            if (selAnchorLine < 0 && selEndLine < 0) {
                clearSelection();
            } else {
                if (selAnchorLine < 0) selAnchorLine = 0, selAnchorCol = 0;
                if (selEndLine < 0) selEndLine = 0, selEndCol = 0;
            }
        }
    }
    markVisualRowsDirty();
}

// Gives the text without bells, carriage returns and bracketed escape sequences: ESC "[31mred"
// becomes "red". Text with none of the three bytes comes back as the same string without a copy.
Ref<String> CliView::stripCr(const Ref<String>& text) {
    if (String::isNullOrEmpty(text)) return text;
    const std::string_view v = text->view();
    if (v.find_first_of("\x07\r\x1b") == std::string_view::npos) return text;
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        char c = v[i];
        if (c == 7 || c == 13) continue;
        if (c == 27) {
            if (i + 1 < v.size() && v[i + 1] == '[') {
                size_t k = i + 2;
                while (k < v.size() && !(static_cast<unsigned char>(v[k]) >= 64 && static_cast<unsigned char>(v[k]) <= 126)) k++;
                i = k;  // the final character (or the end) is dropped with the rest
            }
            continue;
        }
        out.push_back(c);
    }
    return String::fromUtf8(out);
}

Ref<String> CliView::expandTabs(const Ref<String>& text) {
    if (String::isNullOrEmpty(text)) return text;
    const std::string_view v = text->view();
    if (v.find('\t') == std::string_view::npos) return text;
    std::string out;
    int32_t column = 0;
    for (size_t i = 0; i < v.size(); i++) {
        auto c = static_cast<unsigned char>(v[i]);
        if (c == '\t') {
            // Tab stops are 8 columns apart: after "ab" the tab adds 6 spaces, and the next
            // character is at column 8. A tab that is already on a stop adds 8.
            int32_t next = (column / 8 + 1) * 8;
            out.append(static_cast<size_t>(next - column), ' ');
            column = next;
            continue;
        }
        out.push_back(static_cast<char>(c));
        // One column per UTF-16 unit: continuation bytes add none, four-byte characters two.
        if ((c & 0xC0) != 0x80) column += c >= 0xF0 ? 2 : 1;
    }
    return String::fromUtf8(out);
}

// ---------------------------------------------------------------------------------------------
// Keys and pastes sent to a running child.

void CliView::rawModeKey(int32_t keyCode, int32_t character) {
    // Translates one key into the bytes a terminal program expects. Return, Backspace, Tab and
    // Escape are tested before the arrows, the remaining characters after them; keys that match
    // nothing send nothing.
    if (!running) return;
    // Programs can ask for the other form of the arrow keys, ESC O instead of ESC [. That state is
    // kept by the grid, so without one the usual form is sent.
    const bool app = terminal && terminal->applicationCursorKeys();
    const char* arrow = nullptr;
    switch (keyCode) {
        case KeyboardEvent::CursorUp: arrow = app ? "\x1bOA" : "\x1b[A"; break;
        case KeyboardEvent::CursorDown: arrow = app ? "\x1bOB" : "\x1b[B"; break;
        case KeyboardEvent::CursorRight: arrow = app ? "\x1bOC" : "\x1b[C"; break;
        case KeyboardEvent::CursorLeft: arrow = app ? "\x1bOD" : "\x1b[D"; break;
        default: break;
    }
    char text[2] = {0, 0};
    // Both Return codes are sent as a line feed.
    if (character == 13 || character == 10) text[0] = 10;
    else if (character == 8) text[0] = eraseByte;
    else if (character == 9 || character == 27) text[0] = static_cast<char>(character);
    else if (arrow) {
        running->writeInput(String::fromUtf8(arrow));
        return;
    } else if (character >= 1 && character <= 126) text[0] = static_cast<char>(character);
    // Sent with a length of 1; control characters such as 3 for Ctrl+C reach the child as they
    // are.
    if (text[0] != 0) running->writeInput(String::fromUtf8(text, 1));
}

void CliView::pasteFromClipboardIntoChild() {
    if (!viewContext || !running) return;
    Vx::Uix::Window* window = getWindow();
    if (!window) return;
    Ref<String> text = window->pasteFromClipboard();
    if (String::isNullOrEmpty(text)) return;
    std::string bytes(text->view());
    // Removing the carriage returns turns CR LF into a single line feed, so the child does not see
    // two line ends.
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
    if (!bytes.empty()) running->writeInput(String::fromUtf8(bytes));
}

// ---------------------------------------------------------------------------------------------
// The input line.

void CliView::runCommand() {
    // Takes the input line, resets the editing state and then decides: a folder name or `cd` is
    // handled in the view, the rest is spawned. The line is saved first because `input` is cleared
    // before it runs.
    VX_FRAME();
    Ref<String> line = input;
    historyAppend(prompt + line);
    // Repeating the last command does not add it again, so stepping back passes each run of equal
    // commands once. Empty lines are not kept.
    if (!line->isEmpty() && (commandHistory->isEmpty() || !commandHistory->getLast()->equals(line.get())))
        commandHistory->add(line);
    commandHistoryIndex = -1;
    savedInput = String::empty();
    input = String::empty();
    caret = 0;
    scrollOffset = 0;
    if (line->isEmpty()) {
        requestRepaint();
        return;
    }
    // Folders are tried first: typing "src" where such a folder exists enters it and does not
    // start a command of that name. Neither case starts a child.
    if (tryHandleAsPath(line) || tryHandleCd(line)) {
        requestRepaint();
        return;
    }
    currentCommand = line;
    executeInteractiveWithFallback(line, Vx::Lang::ChildEnvironment::Whole);
    requestRepaint();
}

void CliView::submitInputLine() {
    // With no child this is the same as Return. During a run the text is queued with the whole
    // environment, as typed commands are, and an empty line is discarded.
    if (!running) {
        runCommand();
        return;
    }
    Ref<String> text = input;
    input = String::empty();
    caret = 0;
    if (!text->isEmpty()) {
        commandQueue->add(text);
        queuedEnvironments.push_back(Vx::Lang::ChildEnvironment::Whole);
        historyAppend(prompt + text + queuedSuffix());
        scrollOffset = 0;
    }
}

// Enters a folder typed without `cd`. A lone "/" means the parent folder, not the root, and is
// treated as handled even when there is no parent to go to.
bool CliView::tryHandleAsPath(const Ref<String>& command) {
    if (String::isNullOrEmpty(command)) return false;
    if (command->equals(VX_STR("/").get())) {
        Ref<String> parent = parentDir(workingDir);
        if (!String::isNullOrEmpty(parent)) setWorkingDir(parent);
        return true;
    }
    Ref<String> path = resolveCdPath(command);
    if (isDirectory(path)) {
        setWorkingDir(path);
        return true;
    }
    return false;
}

// Handles "cd" alone, which prints the folder, and "cd " with an argument. It answers true for a
// folder that does not exist as well, because the message has been shown and no child should be
// started for it.
bool CliView::tryHandleCd(const Ref<String>& command) {
    if (!command || command->length() <= 1) return false;
    if (command->equals(VX_STR("cd").get())) {
        historyAppend(workingDir);
        return true;
    }
    if (command->length() < 3 || !command->startsWith(VX_STR("cd "))) return false;
    Ref<String> argument = command->substringToEnd(3);
    if (argument->isEmpty() || argument->equals(VX_STR(".").get())) return true;
    Ref<String> path = resolveCdPath(argument);
    if (isDirectory(path)) setWorkingDir(path);
    else historyAppend(VX_STR("[err] no such directory: ") + path);
    return true;
}

// An argument of exactly ".." is resolved here by cutting the path. Longer ones such as "../x" are
// joined to the folder and left for `setWorkingDir` to make canonical.
Ref<String> CliView::resolveCdPath(const Ref<String>& argument) {
    if (Vx::IO::File::isAbsolutePath(argument->view())) return argument;
    if (argument->equals(VX_STR("..").get())) return parentDir(workingDir);
    return Vx::IO::File::joinPath(workingDir, argument);
}

// "/" and ":" are single bytes that never occur inside a multi-byte character, so their byte
// positions cut the text where their unit positions would.
Ref<String> CliView::parentDir(const Ref<String>& path) {
    // Works on the text alone, without asking the file system. "/home/a/" gives "/home", "/a"
    // gives "/", "Work:a" gives "Work:", and a name without slash or volume gives itself.
    if (String::isNullOrEmpty(path)) return path;
    std::string_view p = path->view();
    if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    size_t slash = p.rfind('/');
    size_t volume = Vx::IO::File::volumeLength(p);
    if (slash == std::string_view::npos) return String::fromUtf8(volume > 0 ? p.substr(0, volume) : p);
    if (slash == 0) return VX_STR("/");
    // The "/" right after a volume ("Work:/a") leaves the volume.
    return String::fromUtf8(p.substr(0, slash == volume ? volume : slash));
}

void CliView::historyUp() {
    if (commandHistory->isEmpty()) return;
    // Index -1 means the user's own line is being edited. It is saved on the first step back, so
    // `historyDown` can restore it. At the oldest command a further step does nothing.
    if (commandHistoryIndex == -1) {
        savedInput = input;
        commandHistoryIndex = commandHistory->getSize() - 1;
    } else if (commandHistoryIndex <= 0) {
        return;
    } else {
        commandHistoryIndex--;
    }
    input = commandHistory->get(commandHistoryIndex);
    caret = input->length();
    requestRepaint();
}

void CliView::historyDown() {
    if (commandHistoryIndex == -1) return;
    // Stepping past the newest command returns to the saved line and ends browsing.
    if (commandHistoryIndex >= commandHistory->getSize() - 1) {
        commandHistoryIndex = -1;
        input = savedInput;
        savedInput = String::empty();
    } else {
        commandHistoryIndex++;
        input = commandHistory->get(commandHistoryIndex);
    }
    caret = input->length();
    requestRepaint();
}

int32_t CliView::lastPathSep(const Ref<String>& path) {
    if (String::isNullOrEmpty(path)) return -1;
    int32_t slash = path->lastIndexOf(VX_STR("/"));
    if (slash >= 0) return slash;
    // Without a slash the volume's last character separates: "Work:a" gives 4. No volume gives 0 -
    // 1, which is the -1 for "none".
    return static_cast<int32_t>(Vx::IO::File::volumeLength(path->view())) - 1;
}

Ref<String> CliView::basename(const Ref<String>& path) {
    int32_t sep = lastPathSep(path);
    return sep < 0 ? path : path->substringToEnd(static_cast<uint32_t>(sep + 1));
}

// Turns the folder part of a word being completed into a path to list; no folder part means the
// working folder.
Ref<String> CliView::resolveDirPart(const Ref<String>& dirPart) {
    if (String::isNullOrEmpty(dirPart)) return workingDir;
    if (Vx::IO::File::isAbsolutePath(dirPart->view())) return dirPart;
    return Vx::IO::File::joinPath(workingDir, dirPart);
}

bool CliView::filesystemCaseInsensitive() {
    Ref<String> platform = Program::platformName();
    if (!platform) return false;
    return platform->startsWith(VX_STR("amigaos")) || platform->startsWith(VX_STR("morphos")) ||
           platform->startsWith(VX_STR("aros"));
}

int32_t CliView::commonPrefixLen(const Ref<String>& a, const Ref<String>& b, bool caseInsensitive) {
    int32_t n = std::min(a->length(), b->length());
    // Folds the ASCII letters only. "Readme" and "README" share 6 units when folded and 1 when
    // not.
    auto fold = [caseInsensitive](uint16_t u) -> uint16_t {
        return caseInsensitive && u >= 'A' && u <= 'Z' ? static_cast<uint16_t>(u + 32) : u;
    };
    for (int32_t i = 0; i < n; i++)
        if (fold(a->unitAt(static_cast<uint32_t>(i))) != fold(b->unitAt(static_cast<uint32_t>(i)))) return i;
    return n;
}

// Completes the last word of the input. "cat src/ma" is taken apart into the prefix "cat ", the
// folder part "src/" and the name "ma"; the folder is listed and its entries are compared with the
// name.
void CliView::handleTab() {
    VX_FRAME();
    int32_t space = input->lastIndexOf(VX_STR(" "));
    Ref<String> prefix = space < 0 ? String::empty() : input->substring(0, static_cast<uint32_t>(space + 1));
    Ref<String> word = space < 0 ? input : input->substringToEnd(static_cast<uint32_t>(space + 1));
    int32_t sep = lastPathSep(word);
    Ref<String> dirPart = sep < 0 ? String::empty() : word->substring(0, static_cast<uint32_t>(sep + 1));
    Ref<String> name = sep < 0 ? word : word->substringToEnd(static_cast<uint32_t>(sep + 1));
    Ref<String> dir = resolveDirPart(dirPart);
    if (!isDirectory(dir)) return;
    Ref<Vx::Lang::Array<Ref<String>>> listing;
    try {
        listing = Vx::IO::File(dir).list();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A folder that cannot be listed completes nothing.
        return;
    }
    if (!listing) return;
    bool folded = filesystemCaseInsensitive();
    Ref<String> needle = folded ? name->toLowerCase() : name;
    auto candidates = Vx::make<StringList>();
    for (uint32_t i = 0; i < listing->length(); i++) {
        // Reduced to the last path part, so entries compare with the typed name whether or not the
        // listing gives full paths.
        Ref<String> entry = basename(listing->data()[i]);
        Ref<String> probe = folded ? entry->toLowerCase() : entry;
        if (name->isEmpty() || probe->startsWith(needle)) candidates->add(entry);
    }
    if (candidates->isEmpty()) return;
    if (candidates->getSize() == 1) {
        Ref<String> only = candidates->get(0);
        // A folder gets a slash, so the next Tab goes on inside it.
        Ref<String> suffix = isDirectory(Vx::IO::File::joinPath(dir, only)) ? VX_STR("/") : String::empty();
        input = String::concat({prefix.get(), dirPart.get(), only.get(), suffix.get()});
        caret = input->length();
        requestRepaint();
        return;
    }
    Ref<String> common = candidates->get(0);
    // Shrinks the first candidate to what it shares with the others: "main.cpp" and "map.h" leave
    // "ma". The spelling is the first candidate's, also where case is ignored.
    for (int32_t i = 1; i < candidates->getSize() && common->length() >= 1; i++)
        common = common->substring(0, static_cast<uint32_t>(commonPrefixLen(common, candidates->get(i), folded)));
    // The input changes only when that adds something. For "m" it becomes "ma"; typing Tab again
    // leaves it and shows the candidates once more.
    if (common->length() > name->length()) {
        input = String::concat({prefix.get(), dirPart.get(), common.get()});
        caret = input->length();
    }
    // Shown as one row under the input until the next key, which clears the list in
    // `onKeyboardEvent`.
    completions = candidates;
    requestRepaint();
}

void CliView::copyInputToClipboard() {
    if (!viewContext) return;
    Vx::Uix::Window* window = getWindow();
    if (window) window->copyToClipboard(input);
}

void CliView::insertAtCaret(const Ref<String>& text) {
    // `caret` counts units and must lie between 0 and the length of the input, here and in the key
    // handling.
    input = String::concat({input->substring(0, static_cast<uint32_t>(caret)).get(), text.get(),
                            input->substringToEnd(static_cast<uint32_t>(caret)).get()});
    caret += text->length();
}

void CliView::pasteFromClipboardIntoInput() {
    if (!viewContext) return;
    Vx::Uix::Window* window = getWindow();
    if (!window) return;
    Ref<String> text = window->pasteFromClipboard();
    if (String::isNullOrEmpty(text)) return;
    Ref<StringList> lines = splitPasteLines(text);
    // `splitPasteLines` gives at least one line, so index 0 exists for a non-empty clipboard.
    insertAtCaret(lines->get(0));
    for (int32_t i = 1; i < lines->getSize(); i++) {
        // Each line feed acts like Return. Pasting "a", "b" and "c" on three lines runs a, then
        // runs or queues b depending on whether a still runs, and leaves c in the input unsent.
        submitInputLine();
        input = lines->get(i);
        caret = input->length();
    }
    requestRepaint();
}

Ref<CliView::StringList> CliView::splitPasteLines(const Ref<String>& text) {
    auto lines = Vx::make<StringList>();
    std::string current;
    for (char c : text->view()) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines->add(String::fromUtf8(current));
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    // The text after the last line feed is added even when empty, so "a", a line feed and "b" with
    // a line feed give "a", "b" and "". A paste that ends in a line feed therefore submits its
    // last command.
    lines->add(String::fromUtf8(current));
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Edit commands and keys.

bool CliView::editCopy() {
    // The selection wins; without one the input line is copied.
    if (hasSelection()) copySelectionToClipboard();
    else copyInputToClipboard();
    return true;
}

bool CliView::editCut() {
    // Handled, but without effect during a run, when the input line is not shown.
    if (running) return true;
    if (hasSelection()) copySelectionToClipboard();
    else if (!input->isEmpty()) copyInputToClipboard();
    if (!input->isEmpty()) {
        input = String::empty();
        caret = 0;
        requestRepaint();
    }
    return true;
}

bool CliView::editPaste() {
    if (!running) pasteFromClipboardIntoInput();
    return true;
}

bool CliView::editSelectAll() {
    int32_t n = history->getSize();
    if (n < 1) return true;
    selAnchorLine = 0;
    selAnchorCol = 0;
    selEndLine = n - 1;
    // From `lineLength`, because the last line may still be open and longer than its history
    // entry.
    selEndCol = lineLength(n - 1);
    selecting = false;
    requestRepaint();
    return true;
}

bool CliView::claimsControlKey(int32_t, int32_t character) {
    // During a run the control keys belong to the child, so the view claims them all.
    if (running) return true;
    // Copy, paste, select all and the Ctrl forms of Backspace, Tab and Return.
    return character == 1 || character == 3 || character == 8 || character == 9 || character == 10 ||
           character == 13 || character == 22;
}

bool CliView::onKeyboardEvent(int32_t type, int32_t code, int32_t character) {
    if (type != Vx::Uix::KeyboardEventType::KeyDown || !isCliFocused()) return false;
    if (running) {
        // A child that has just ended must not swallow the key. One pass finishes it, and if no
        // queued command has taken its place, the key goes on to the input line below.
        bool alive = running->isAlive();
        if (!alive) drainProcess();
        // `running` is set here after a dead child only if its end started a queued command, which
        // then gets the key.
        if (alive || running) {
            if (character == 22) pasteFromClipboardIntoChild();
            else rawModeKey(code, character);
            return true;
        }
    }
    // The candidates belong to the last Tab. They are cleared before the key is handled, so a new
    // Tab can fill them again.
    if (!completions->isEmpty()) {
        completions = Vx::make<StringList>();
        requestRepaint();
    }
    if (character == 9) {
        handleTab();
        return true;
    }
    if (character == 10 || character == 13) {
        runCommand();
        return true;
    }
    if (code == KeyboardEvent::CursorUp) {
        historyUp();
        return true;
    }
    if (code == KeyboardEvent::CursorDown) {
        historyDown();
        return true;
    }
    if (code == KeyboardEvent::CursorRight) {
        if (caret < input->length()) {
            caret++;
            requestRepaint();
        }
        return true;
    }
    if (code == KeyboardEvent::CursorLeft) {
        if (caret >= 1) {
            caret--;
            requestRepaint();
        }
        return true;
    }
    if (character == 8) {
        if (caret > 0) {
            input = String::concat({input->substring(0, static_cast<uint32_t>(caret - 1)).get(),
                                    input->substringToEnd(static_cast<uint32_t>(caret)).get()});
            caret--;
            requestRepaint();
        }
        return true;
    }
    if (code == KeyboardEvent::Delete || character == 127) {
        if (caret < input->length()) {
            input = String::concat({input->substring(0, static_cast<uint32_t>(caret)).get(),
                                    input->substringToEnd(static_cast<uint32_t>(caret + 1)).get()});
            requestRepaint();
        }
        return true;
    }
    if (character == 1) {
        editSelectAll();
        return true;
    }
    if (character == 22) {
        pasteFromClipboardIntoInput();
        return true;
    }
    if (character == 3) {
        if (hasSelection()) copySelectionToClipboard();
        else copyInputToClipboard();
        return true;
    }
    if (character >= 32 && character <= 126) {
        char c = static_cast<char>(character);
        insertAtCaret(String::fromUtf8(&c, 1));
        requestRepaint();
        return true;
    }
    // Unknown keys are reported as unhandled.
    return false;
}

// ---------------------------------------------------------------------------------------------
// Geometry.

Ref<Vx::Uix::Font> CliView::getUsedFont() const {
    // The view's own font comes first, then the window's. The result can be null, and the
    // measuring methods below have fixed sizes for that case.
    if (font) return font;
    Vx::Uix::Window* window = getWindow();
    return window ? window->font : nullptr;
}

double CliView::lineHeight() const {
    Ref<Vx::Uix::Font> f = getUsedFont();
    return f ? static_cast<double>(f->getSize()) + 1.0 : 9.0;
}

// The width of "M" stands for each cell, so the layout relies on a font with equal widths. The
// fallback also keeps the divisions by this value away from zero.
double CliView::charWidth() const {
    Ref<Vx::Uix::Font> f = getUsedFont();
    if (!f) return 8.0;
    double w = f->calculateStringWidth(VX_STR("M"));
    return w > 0.0 ? w : 8.0;
}

int32_t CliView::promptCells() const {
    Ref<Vx::Uix::Font> f = getUsedFont();
    double cw = charWidth();
    if (cw < 1.0 || !f) return prompt->length();
    double w = f->calculateStringWidth(prompt);
    auto q = static_cast<int32_t>(w / cw);
    // Rounded up to whole cells: a prompt 50 wide with cells of 8 gives 6, and as 48 is less than
    // 50 it becomes 7.
    if (q * cw < w) q++;
    return q;
}

int32_t CliView::textRows() const {
    return std::max(1, static_cast<int32_t>((height - 2 * padY) / lineHeight()));
}

int32_t CliView::colsPerRow() const {
    // The scrollbar's width is taken off whether or not the bar shows. Whether it shows depends on
    // the number of rows, and that in turn on this value, so asking here would go round in a
    // circle.
    return std::max(1, static_cast<int32_t>((width - 2 * padX - scrollbarWidth) / std::max(charWidth(), 1.0)));
}

int32_t CliView::gridCols() {
    // The grid uses the full width when there is nothing to scroll. This may ask
    // `maxScrollOffset`, since the row layout depends on `colsPerRow` and not on this method.
    double s = maxScrollOffset() > 0 ? scrollbarWidth : 0.0;
    return std::max(1, static_cast<int32_t>((width - 2 * padX - s) / charWidth()));
}

int32_t CliView::inputVisualRows() const {
    // One row stays reserved during a run for the open output line and its caret.
    if (running) return 1;
    int32_t c = colsPerRow();
    return inputVisualRowsForCols(std::max(c, 1), std::min(promptCells(), std::max(c - 1, 0)));
}

int32_t CliView::inputVisualRowsForCols(int32_t columns, int32_t promptCellCount) const {
    int32_t n = std::max(input->length(), caret);
    int32_t c = std::max(columns, 1);
    int32_t p = promptCellCount < c ? std::max(promptCellCount, 0) : c - 1;
    // The extra row makes space for the caret after the last character: 80 columns, a prompt of 2
    // and 78 characters give 80 / 80 + 1, so 2 rows, with the caret at the start of the second.
    return std::max(1, (n + p) / c + 1);
}

int32_t CliView::visibleHistoryRows() const {
    // What the input and the row of completions take is missing from the history, so the three
    // together fit the view.
    return std::max(0, textRows() - inputVisualRows() - (completions->isEmpty() ? 0 : 1));
}

void CliView::markVisualRowsDirty() noexcept {
    // A real layout has at least one column, so -1 matches none and the next `rebuildVisualRows`
    // starts over.
    rowsBuiltCols = -1;
    rowsBuiltLines = -1;
}

// Maps the history to rows of at most `c` units in three parallel lists: the line, and the start
// and end of the row in it. It runs before rows are used, and returns quickly when width, line
// count and open line are unchanged.
void CliView::rebuildVisualRows() {
    int32_t c = colsPerRow();
    int32_t n = history->getSize();
    auto addRows = [&](int32_t line, int32_t from, int32_t length) {
        // An empty line still takes one row, recorded as 0 to 0.
        if (length == 0) {
            rowLine->add(line);
            rowStart->add(0);
            rowEnd->add(0);
            return;
        }
        // A line of 200 units at 80 columns becomes 0-80, 80-160 and 160-200.
        for (int32_t s = from; s < length; s += c) {
            rowLine->add(line);
            rowStart->add(s);
            rowEnd->add(std::min(s + c, length));
        }
    };
    if (c == rowsBuiltCols && n == rowsBuiltLines) {
        if (!openRowsDirty || !lastLineOpen || n == 0) return;
        // Only the open line changed: its full rows that it still fills stay, the rest are
        // made again, so a growing line costs the rows it adds.
        openRowsDirty = false;
        int32_t last = n - 1;
        int32_t length = lineLength(last);
        int32_t from = 0;
        // Goes back over the open line's rows to the last full one that still fits. At 80 columns,
        // growing from 100 to 170 units drops 80-100, keeps 0-80 and adds 80-160 and 160-170. Rows
        // hold positions and no text, so overwritten text needs no new ones.
        while (rowLine->getSize() > 0 && rowLine->getLast() == last) {
            int32_t s = rowStart->getLast(), e = rowEnd->getLast();
            if (e - s == c && e <= length) {
                from = e;
                break;
            }
            rowLine->removeLast();
            rowStart->removeLast();
            rowEnd->removeLast();
        }
        // Nothing is added when the kept rows end exactly at the length. A line cut down to
        // nothing gets its one empty row back.
        if (from < length || length == 0) addRows(last, from, length);
        return;
    }
    rowLine = Vx::make<IntList>();
    rowStart = Vx::make<IntList>();
    rowEnd = Vx::make<IntList>();
    for (int32_t i = 0; i < n; i++) addRows(i, 0, lineLength(i));
    rowsBuiltCols = c;
    rowsBuiltLines = n;
    openRowsDirty = false;
}

int32_t CliView::totalVisualRows() {
    rebuildVisualRows();
    return rowLine->getSize();
}

int32_t CliView::firstVisibleVisualRow() {
    // `scrollOffset` counts rows up from the bottom: of 100 rows with 20 visible, offset 0 starts
    // at row 80 and offset 5 at row 75.
    return std::max(0, totalVisualRows() - std::max(visibleHistoryRows(), 0) - scrollOffset);
}

int32_t CliView::maxScrollOffset() { return std::max(0, totalVisualRows() - visibleHistoryRows()); }

// Needed again before painting, because output, trimming or a new size can change the largest
// offset after the last scroll.
void CliView::clampScrollOffset() {
    if (scrollOffset < 0) scrollOffset = 0;
    int32_t m = maxScrollOffset();
    if (scrollOffset > m) scrollOffset = m;
}

int32_t CliView::visualRowForY(double py) {
    int32_t first = firstVisibleVisualRow();
    int32_t n = rowLine->getSize();
    if (n == 0) return -1;
    int32_t r = first + std::max(0, static_cast<int32_t>(py - padY) / static_cast<int32_t>(std::max(lineHeight(), 1.0)));
    // Points above or below the text give the nearest row, so a drag can leave the view. The
    // answer is -1 only when there are no rows.
    return std::clamp(r, 0, n - 1);
}

int32_t CliView::srcColForVisualRow(int32_t row, double px) {
    if (row < 0 || row >= rowLine->getSize()) return 0;
    int32_t col = rowStart->get(row) +
                  std::max(0, static_cast<int32_t>(px - padX) / static_cast<int32_t>(std::max(charWidth(), 1.0)));
    // Right of the text counts as the end of the row, so a selection cannot reach past it.
    return std::min(col, rowEnd->get(row));
}

double CliView::thumbHeight() {
    int32_t t = totalVisualRows();
    int32_t v = visibleHistoryRows();
    if (t <= 0 || v <= 0) return minThumbHeight;
    auto h = static_cast<int32_t>(height);
    // The share of the rows that is visible: 20 of 100 rows in a height of 400 give 80. The
    // product is formed in 64 bits, since a long history could overflow 32.
    int32_t k = static_cast<int32_t>((static_cast<int64_t>(v) * h) / t);
    if (k < static_cast<int32_t>(minThumbHeight)) k = static_cast<int32_t>(minThumbHeight);
    return static_cast<double>(std::min(k, h));
}

double CliView::thumbY() {
    int32_t m = maxScrollOffset();
    if (m <= 0) return 0.0;
    auto travel = static_cast<int32_t>(height - thumbHeight());
    if (travel <= 0) return 0.0;
    // Offset 0 puts the thumb at the bottom. With a travel of 320 and a largest offset of 80,
    // offset 20 gives 320 - 80 = 240.
    return static_cast<double>(travel - static_cast<int32_t>((static_cast<int64_t>(travel) * scrollOffset) / m));
}

bool CliView::isPointOverThumb(double px, double py) {
    if (maxScrollOffset() <= 0 || px < width - scrollbarWidth) return false;
    double ty = thumbY();
    return py >= ty && py < ty + thumbHeight();
}

void CliView::setThumbHovered(bool hovered) {
    if (hovered == thumbHovered) return;
    thumbHovered = hovered;
    requestRepaint();
}

bool CliView::hasSelection() const {
    // An anchor and end at the same place, as after a plain click, is no selection.
    return selAnchorLine >= 0 && (selAnchorLine != selEndLine || selAnchorCol != selEndCol);
}

int32_t CliView::selMinLine() const { return std::min(selAnchorLine, selEndLine); }
int32_t CliView::selMaxLine() const { return std::max(selAnchorLine, selEndLine); }

int32_t CliView::selMinCol() const {
    if (selAnchorLine < selEndLine) return selAnchorCol;
    if (selEndLine < selAnchorLine) return selEndCol;
    return std::min(selAnchorCol, selEndCol);
}

int32_t CliView::selMaxCol() const {
    if (selAnchorLine > selEndLine) return selAnchorCol;
    if (selEndLine > selAnchorLine) return selEndCol;
    return std::max(selAnchorCol, selEndCol);
}

void CliView::clearSelection() {
    // -1 marks "no selection" and is what `hasSelection`, `trimHistory` and `historyAppend` test
    // for.
    selAnchorLine = selAnchorCol = selEndLine = selEndCol = -1;
    selecting = false;
}

Ref<String> CliView::extractSelectedText() const {
    if (!hasSelection()) return String::empty();
    // The text is read from the history entries below, so the open line has to be copied in first.
    syncOpenLine();
    int32_t first = std::max(selMinLine(), 0);
    int32_t last = std::min(selMaxLine(), history->getSize() - 1);
    if (last < first) return String::empty();
    // Cuts the columns to the line as it is now. The open line can have become shorter since it
    // was selected.
    auto piece = [this](int32_t line, int32_t from, int32_t to) -> Ref<String> {
        const Ref<String>& text = history->get(line);
        from = std::max(from, 0);
        to = std::min(to, text->length());
        if (to <= from) return String::empty();
        return text->substring(static_cast<uint32_t>(from), static_cast<uint32_t>(to - from));
    };
    if (first == last) return piece(first, selMinCol(), selMaxCol());
    Vx::Lang::StringBuilder out;
    // The first line runs from its column to its end, the lines between are taken whole, and the
    // last one runs up to its column.
    out.add(piece(first, selMinCol(), history->get(first)->length()));
    out.add("\n");
    for (int32_t i = first + 1; i < last; i++) {
        out.add(history->get(i));
        out.add("\n");
    }
    out.add(piece(last, 0, selMaxCol()));
    return out.toString();
}

void CliView::copySelectionToClipboard() {
    if (!viewContext) return;
    Vx::Uix::Window* window = getWindow();
    if (!window) return;
    Ref<String> text = extractSelectedText();
    if (!text->isEmpty()) window->copyToClipboard(text);
}

// Paints at once instead of waiting for the next round, so the text follows the thumb during a
// drag.
void CliView::forceRepaintNow() {
    requestRepaint();
    if (Vx::Uix::Window* window = getWindow()) window->repaint();
}

bool CliView::isCliFocused() const {
    if (!viewContext) return false;
    Vx::Uix::Window* window = getWindow();
    return window && window->getKeyboardFocus().get() == this;
}

// ---------------------------------------------------------------------------------------------
// Mouse.

bool CliView::onMouseWheel(double delta, double px, double py) {
    int32_t m = maxScrollOffset();
    if (!contains(px, py) || m == 0) return false;
    // Three rows per wheel step; a positive delta moves towards the bottom. The result is kept
    // within the history.
    int32_t next = std::clamp(scrollOffset - 3 * static_cast<int32_t>(delta), 0, m);
    if (next != scrollOffset) {
        scrollOffset = next;
        requestRepaint();
    }
    return true;
}

void CliView::onMouseExit() {
    // During a drag the pointer may leave the view, and the thumb stays highlighted until the
    // button is released.
    if (draggingThumb) return;
    if (thumbHovered) {
        thumbHovered = false;
        requestRepaint();
    }
}

bool CliView::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    using Vx::Uix::MouseEventType;
    const bool move = type == MouseEventType::Move;
    const bool release = type == MouseEventType::ButtonUp;
    const bool press = type == MouseEventType::ButtonDown;
    // A selection or thumb drag under way is handled before the test for the view's bounds, so it
    // goes on when the pointer is outside.
    if (selecting) {
        if (move) {
            int32_t r = visualRowForY(py);
            if (r >= 0) {
                int32_t line = rowLine->get(r);
                int32_t col = srcColForVisualRow(r, px);
                if (line != selEndLine || col != selEndCol) {
                    selEndLine = line;
                    selEndCol = col;
                    requestRepaint();
                }
            }
            return true;
        }
        if (release) {
            selecting = false;
            // A click without movement ends here and leaves no empty selection behind.
            if (!hasSelection()) selAnchorLine = selAnchorCol = selEndLine = selEndCol = -1;
            return true;
        }
    }
    if (draggingThumb) {
        if (move) {
            auto dy = static_cast<int32_t>(py - dragStartY);
            auto travel = static_cast<int32_t>(height - thumbHeight());
            if (travel > 0) {
                int32_t m = maxScrollOffset();
                // Pointer distance to rows: 80 up with a travel of 320 and a largest offset of 80
                // is 20 rows, added to the offset at the start of the drag. Measuring from the
                // start keeps rounding from adding up.
                int32_t next = std::clamp(dragStartOffset - static_cast<int32_t>((static_cast<int64_t>(dy) * m) / travel), 0, m);
                if (next != scrollOffset) {
                    scrollOffset = next;
                    forceRepaintNow();
                }
            }
            return true;
        }
        if (release) {
            draggingThumb = false;
            requestRepaint();
            return true;
        }
    }
    if (!contains(px, py)) {
        if (thumbHovered) {
            thumbHovered = false;
            requestRepaint();
        }
        return View::onMouseEvent(type, button, px, py);
    }
    if (move) setThumbHovered(isPointOverThumb(px, py));
    if (maxScrollOffset() > 0 && px >= width - scrollbarWidth) {
        // In the scrollbar strip nothing but a left press acts, so it cannot start a text
        // selection under the bar.
        if (!(press && button == Vx::Uix::MouseButton::Left)) return false;
        double ty = thumbY();
        double th = thumbHeight();
        if (py >= ty && py < ty + th) {
            draggingThumb = true;
            dragStartY = py;
            dragStartOffset = scrollOffset;
            // Captured, so the moves and the release still arrive when the pointer leaves the
            // view.
            if (Vx::Uix::Window* window = getWindow()) window->captureMouse(this);
        } else {
            int32_t v = visibleHistoryRows();
            // A press beside the thumb scrolls by one visible page, back when above it and forward
            // when below.
            int32_t next = std::clamp(py < ty ? scrollOffset + v : scrollOffset - v, 0, maxScrollOffset());
            if (next != scrollOffset) {
                scrollOffset = next;
                requestRepaint();
            }
        }
        return true;
    }
    if (press && button == Vx::Uix::MouseButton::Left) {
        if (Vx::Uix::Window* window = getWindow()) window->setKeyboardFocus(this);
        // Remembered before the press replaces it, because the old highlight has to be painted
        // over even though the new selection is still empty.
        bool had = hasSelection();
        int32_t r = visualRowForY(py);
        if (r < 0) {
            clearSelection();
        } else {
            selAnchorLine = selEndLine = rowLine->get(r);
            // Anchor and end start at the same place; the moves that follow change just the end.
            selAnchorCol = selEndCol = srcColForVisualRow(r, px);
            selecting = true;
        }
        if (had || hasSelection()) requestRepaint();
        return true;
    }
    if (press) {
        if (Vx::Uix::Window* window = getWindow()) window->setKeyboardFocus(this);
        return true;
    }
    return View::onMouseEvent(type, button, px, py);
}

// ---------------------------------------------------------------------------------------------
// Painting.

void CliView::drawCaretBox(Vx::Uix::Graphics& g, double cx, double cy, bool focused) {
    // The corners are part of the filled box, so 1 is taken off to stay inside the cell. With
    // focus the caret is solid, without it an outline.
    double right = cx + charWidth() - 1;
    double bottom = cy + lineHeight() - 1;
    g.setForegroundPen(caretPen);
    if (focused) {
        g.fillRect(cx, cy, right, bottom);
        return;
    }
    g.drawLine(cx, cy, right, cy);
    g.drawLine(right, cy, right, bottom);
    g.drawLine(right, bottom, cx, bottom);
    g.drawLine(cx, bottom, cx, cy);
}

void CliView::paint(Vx::Uix::Graphics& g) {
    View::paint(g);
    if (Ref<Vx::Uix::Font> f = getUsedFont()) g.setFont(f);
    g.setForegroundPen(backgroundPen);
    g.fillRect(0, 0, width - 1, height - 1);
    g.setBackgroundPen(backgroundPen);
    // In raw mode the grid replaces everything else: history, input line and scrollbar are not
    // painted.
    if (rawMode() && terminal) {
        paintTerminal(g);
        return;
    }
    const double lh = lineHeight();
    const double cw = charWidth();
    const bool focused = isCliFocused();
    int32_t v = visibleHistoryRows();
    // Clamped before the first row is computed, since the offset may date from a longer history.
    clampScrollOffset();
    rebuildVisualRows();
    int32_t total = rowLine->getSize();
    int32_t first = std::max(0, total - v - scrollOffset);
    int32_t end = std::min(first + v, total);
    double y = padY;
    Ref<String> openText;
    // During a run, the last row of the open line is taken out of the loop and drawn after it with
    // the caret at its end. This applies only when that row is in view; scrolled back, no caret is
    // drawn.
    if (running && lastLineOpen && first < end && rowLine->get(end - 1) == history->getSize() - 1) {
        openText = lineSlice(rowLine->get(end - 1), rowStart->get(end - 1), rowEnd->get(end - 1));
        end--;
    }
    const bool sel = hasSelection();
    const int32_t sMinLine = sel ? selMinLine() : 0, sMinCol = sel ? selMinCol() : 0;
    const int32_t sMaxLine = sel ? selMaxLine() : 0, sMaxCol = sel ? selMaxCol() : 0;
    g.setForegroundPen(textPen);
    g.setBackgroundPen(backgroundPen);
    for (int32_t i = first; i < end; i++, y += lh) {
        int32_t line = rowLine->get(i), s = rowStart->get(i), e = rowEnd->get(i);
        if (s == e) continue;
        Ref<String> text = lineSlice(line, s, e);
        int32_t p = 0, q = 0;
        if (sel && line >= sMinLine && line <= sMaxLine) {
            // Cuts the selection to this row. Columns 70 to 100 of a line, seen from its row
            // 80-160, give 80 to 100 and so `p` 0 and `q` 20. Rows in the middle of a selection
            // are marked whole.
            int32_t a = line == sMinLine ? std::max(sMinCol, s) : s;
            int32_t b = line == sMaxLine ? std::min(sMaxCol, e) : e;
            if (b > a) p = a - s, q = b - s;
        }
        if (q > p) {
            g.setForegroundPen(selectionPen);
            g.fillRect(padX + cw * p, y, padX + cw * q - 1, y + lh - 1);
            g.setForegroundPen(textPen);
            if (p > 0) g.drawString(text->substring(0, static_cast<uint32_t>(p)), padX, y);
            // The selected part is drawn with the selection pen as background, so its cells match
            // the fill. The pen is set back before the rest of the row is drawn.
            g.setBackgroundPen(selectionPen);
            g.drawString(text->substring(static_cast<uint32_t>(p), static_cast<uint32_t>(q - p)), padX + cw * p, y);
            g.setBackgroundPen(backgroundPen);
            if (q < text->length()) g.drawString(text->substringToEnd(static_cast<uint32_t>(q)), padX + cw * q, y);
        } else {
            g.drawString(text, padX, y);
        }
    }
    if (!running) {
        int32_t c = std::max(colsPerRow(), 1);
        int32_t pc = promptCells();
        // Leaves at least one cell for input on the first row. `f` is how many characters fit
        // after the prompt; with 80 columns and a prompt of 2 it is 78, and later rows hold 80.
        int32_t p = pc < c ? std::max(pc, 0) : c - 1;
        int32_t f = pc < c ? std::max(c - p, 1) : 1;
        double w = g.calculateStringWidth(prompt);
        g.setForegroundPen(promptPen);
        g.drawString(prompt, padX, y);
        g.setForegroundPen(textPen);
        int32_t length = input->length();
        if (length > 0) {
            g.drawString(input->substring(0, static_cast<uint32_t>(std::min(f, length))), padX + w, y);
            int32_t row = 1;
            for (int32_t at = f; at < length; at += c, row++)
                g.drawString(input->substring(static_cast<uint32_t>(at), static_cast<uint32_t>(std::min(c, length - at))),
                             padX, y + lh * row);
        }
        // The caret's cell counted from the start of the prompt row. At caret 78 with the prompt
        // of 2 it is 80, which is column 0 of the second row, as `inputVisualRowsForCols` counts
        // it.
        int32_t k = caret + p;
        double cx = padX + cw * (k % c);
        double cy = y + lh * (k / c);
        drawCaretBox(g, cx, cy, focused);
        // The solid caret has covered its character, so that one is drawn again in the caret's
        // text pen.
        if (focused && caret < length) {
            g.setBackgroundPen(caretPen);
            g.setForegroundPen(caretTextPen);
            g.drawString(input->substring(static_cast<uint32_t>(caret), 1), cx, cy);
            g.setBackgroundPen(backgroundPen);
        }
        // Moves to the last input row, so the completions land below a wrapped input.
        y += lh * (inputVisualRowsForCols(c, p) - 1);
    } else if (openText) {
        g.setForegroundPen(textPen);
        g.drawString(openText, padX, y);
        double w = g.calculateStringWidth(openText);
        drawCaretBox(g, padX + w, y, focused);
    }
    if (!completions->isEmpty()) {
        Vx::Lang::StringBuilder row;
        for (int32_t i = 0; i < completions->getSize(); i++) {
            if (i > 0) row.add("  ");
            row.add(completions->get(i));
        }
        g.setForegroundPen(promptPen);
        g.drawString(row.toString(), padX, y + lh);
    }
    paintScrollbar(g);
}

void CliView::paintTerminal(Vx::Uix::Graphics& g) {
    if (!terminal) return;
    const double cw = charWidth();
    const double lh = lineHeight();
    const int32_t rows = terminal->rows, cols = terminal->cols;
    // Paints the grid row by row in stretches of cells that share both pens, which keeps the
    // number of drawing calls small.
    std::u32string run;
    for (int32_t r = 0; r < rows; r++) {
        const double y = padY + lh * r;
        int32_t a = 0;
        while (a < cols) {
            uint8_t fgPen = terminal->cellFg(r, a), bgPen = terminal->cellBg(r, a);
            int32_t b = a + 1;
            while (b < cols && terminal->cellFg(r, b) == fgPen && terminal->cellBg(r, b) == bgPen) b++;
            const double x = padX + cw * a;
            // `paint` has already filled the view with `backgroundPen`, so only other backgrounds
            // need a fill.
            if (bgPen != backgroundPen) {
                g.setForegroundPen(bgPen);
                g.fillRect(x, y, x + cw * (b - a) - 1, y + lh - 1);
            }
            // Narrow characters go out as runs; a wide character is drawn alone at its own
            // cell, so the glyphs after it stay on the grid whatever its advance.
            int32_t start = a;
            run.clear();
            bool blank = true;
            auto flush = [&]() {
                // A run of blanks on its own background draws nothing the fill has not drawn.
                if (!blank) {
                    g.setForegroundPen(fgPen);
                    g.setBackgroundPen(bgPen);
                    g.drawString(fromUnits(run), padX + cw * start, y);
                }
                run.clear();
                blank = true;
            };
            for (int32_t k = a; k < b; k++) {
                const int32_t w = terminal->cellWidth(r, k);
                // A width of 0 marks a cell without a character of its own, the one covered by the
                // wide character before it.
                if (w == 0) continue;
                char32_t ch = terminal->cellChar(r, k);
                if (w == 2) {
                    flush();
                    start = k;
                    run.push_back(ch);
                    blank = false;
                    flush();
                    // The next run starts after both cells of the wide character: with "ab" at 0
                    // and a wide character at 2, the text after it begins at cell 4.
                    start = k + 2;
                    continue;
                }
                if (ch != U' ') blank = false;
                run.push_back(ch);
            }
            flush();
            a = b;
        }
    }
    g.setBackgroundPen(backgroundPen);
    int32_t r = terminal->getCursorRow(), k = terminal->getCursorCol();
    // A hidden cursor, or one outside the grid's rows and columns, is not drawn.
    if (!terminal->cursorVisible() || r < 0 || r >= rows || k < 0 || k >= cols) return;
    const double x = padX + cw * k, y = padY + lh * r;
    const bool focused = isCliFocused();
    drawCaretBox(g, x, y, focused);
    char32_t ch = terminal->cellChar(r, k);
    if (focused && ch != U' ' && ch != 0) {
        g.setBackgroundPen(caretPen);
        g.setForegroundPen(caretTextPen);
        g.drawString(fromUnits(std::u32string(1, ch)), x, y);
        g.setBackgroundPen(backgroundPen);
    }
}

void CliView::paintScrollbar(Vx::Uix::Graphics& g) {
    // No bar when everything fits. The columns stay reserved, so the text does not wrap anew when
    // the bar appears.
    if (maxScrollOffset() == 0) return;
    const double x0 = width - scrollbarWidth;
    g.setForegroundPen(trackPen);
    g.fillRect(x0, 0, x0 + scrollbarWidth - 1, height - 1);
    // Highlighted during a drag too, even when the pointer has left the thumb.
    g.setForegroundPen(thumbHovered || draggingThumb ? thumbHoverPen : thumbPen);
    double ty = thumbY();
    g.fillRect(x0 + thumbInset, ty, x0 + scrollbarWidth - thumbInset - 1, ty + thumbHeight() - 1);
}

}  // namespace RiDir
