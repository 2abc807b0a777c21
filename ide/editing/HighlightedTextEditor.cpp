#include "ide/editing/HighlightedTextEditor.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/settings/ShortcutsConfig.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/view/KeyboardEvent.h"

namespace RiDir {

using Syntax::TokenizerState;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::KeyboardEvent;
using Vx::Uix::TextUnits;

namespace {

bool isBlank(uint16_t unit) noexcept { return unit == ' ' || unit == '\t'; }

// The length of the line's leading run of spaces and tabs.
int32_t indentLength(const String& line) noexcept {
    int32_t n = 0;
    while (n < line.length() && isBlank(line.unitAt(static_cast<uint32_t>(n)))) n++;
    return n;
}

// Whether the last unit before col that is not a blank is an opening brace.
bool opensBlockBefore(const String& line, int32_t col) noexcept {
    for (int32_t i = std::min(col, line.length()) - 1; i >= 0; i--) {
        uint16_t unit = line.unitAt(static_cast<uint32_t>(i));
        if (!isBlank(unit)) return unit == '{';
    }
    return false;
}

Ref<String> spaces(int32_t count) {
    auto builder = Vx::make<Vx::Lang::StringBuilder>();
    for (int32_t i = 0; i < count; i++) builder->addChar(' ');
    return builder->toString();
}

// The closer that pairs with an opener, 0 for any other unit.
uint16_t closerOf(uint16_t unit) noexcept {
    switch (unit) {
        case '(': return ')';
        case '[': return ']';
        case '{': return '}';
        case '"': return '"';
        case '\'': return '\'';
        default: return 0;
    }
}

bool isCloser(uint16_t unit) noexcept {
    return unit == ')' || unit == ']' || unit == '}' || unit == '"' || unit == '\'';
}

}  // namespace

HighlightedTextEditor::HighlightedTextEditor() = default;

// ---------------------------------------------------------------------------------------------
// The token cache

void HighlightedTextEditor::invalidateCache() {
    lineTokens = nullptr;
    tokenLines_ = nullptr;
    cachedLineCount = 0;
}

void HighlightedTextEditor::truncateCache(int32_t count) {
    if (count <= 0) {
        invalidateCache();
        return;
    }
    lineTokens->truncate(count);
    cachedLineCount = lineTokens->getSize();
}

void HighlightedTextEditor::tokenizeInto(Syntax::TokenCache& cache, const Ref<String>& line,
                                         const Ref<TokenizerState>& state) {
    VX_FRAME();
    if (!endState_) endState_ = TokenizerState::initial();
    cache.beginLine(line);
    tokenizer->tokenizeLineInto(line, state, cache, *endState_);
    cache.endLine(*endState_);
}

void HighlightedTextEditor::ensureCacheUpTo(int32_t lineIndex) {
    VX_FRAME();
    if (!tokenizer) return;
    if (lineTokens && !lines->sharesStorageWith(*tokenLines_)) {
        // The text changed without the content-changed hook: only the entries of the lines
        // still the same may stay.
        truncateCache(tokenLines_->firstDifference(*lines, 0, cachedLineCount));
        if (lineTokens) tokenLines_ = lines->snapshot();
    }
    if (!lineTokens) {
        lineTokens = Vx::make<Syntax::TokenCache>();
        tokenLines_ = lines->snapshot();
        cachedLineCount = 0;
    }
    const int32_t last = std::min(lineIndex, getLineCount() - 1);
    if (cachedLineCount > last) return;
    // Lines not yet shown are read without being cut out of the text into strings of their own.
    lines->visitLines(cachedLineCount, last + 1, [&](int32_t, const Ref<String>& line) {
        Ref<TokenizerState> start;
        if (cachedLineCount == 0) {
            start = tokenizer->defaultState();
            if (!start) start = TokenizerState::initial();
        } else {
            start = lineTokens->line(cachedLineCount - 1).endState();
        }
        tokenizeInto(*lineTokens, line, start);
        cachedLineCount++;
    });
}

Syntax::TokenCache::LineView HighlightedTextEditor::tokensFor(int32_t lineIndex, const Ref<String>& lineText) {
    VX_FRAME();
    ensureCacheUpTo(lineIndex);
    if (lineIndex >= 0 && lineIndex < cachedLineCount) return lineTokens->line(lineIndex);
    Ref<TokenizerState> start = tokenizer->defaultState();
    loneLine_ = Vx::make<Syntax::TokenCache>();
    tokenizeInto(*loneLine_, lineText, start ? start : TokenizerState::initial());
    return loneLine_->line(0);
}

void HighlightedTextEditor::reconcileCache() {
    VX_FRAME();
    if (!lineTokens || cachedLineCount == 0) {
        invalidateCache();
        return;
    }
    const int32_t oldCount = cachedLineCount;
    const int32_t lineCount = getLineCount();
    const int32_t shared = std::min(oldCount, lineCount);
    const int32_t first = tokenLines_->firstDifference(*lines, 0, shared);
    if (first == oldCount) {
        tokenLines_ = lines->snapshot();
        return;
    }

    // Only line `first` differs within what was painted: the rest keeps its colours unless
    // the state that line ends in changed.
    const bool oneLine =
        first < lineCount && oldCount <= lineCount && tokenLines_->firstDifference(*lines, first + 1, oldCount) == oldCount;
    Ref<TokenizerState> oldEnd = lineTokens->line(first).endState();
    truncateCache(first);
    if (lineTokens) tokenLines_ = lines->snapshot();
    if (fullRepaintPending) return;
    if (!oneLine) {
        forceFullRepaint();
        return;
    }
    try {
        ensureCacheUpTo(first);
        if (first < cachedLineCount && lineTokens->line(first).endState()->equalsState(oldEnd)) return;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        reportTokenizerFailure(e.exception()->getMessage());
    }
    forceFullRepaint();
}

void HighlightedTextEditor::reportTokenizerFailure(const Ref<String>& message) {
    if (failureReported_) return;
    failureReported_ = true;
    std::printf("[highlight] tokenizer failed: %s\n", message ? message->cString() : "");
    std::fflush(stdout);
}

void HighlightedTextEditor::onContentChanged() {
    VX_FRAME();
    TextEditor::onContentChanged();
    failureReported_ = false;
    // The lines an edit retokenizes are a pass of their own.
    if (tokenizer) tokenizer->beginPass();
    reconcileCache();
}

// ---------------------------------------------------------------------------------------------
// Editing hooks

Ref<String> HighlightedTextEditor::computeIndentForNewLine(const Ref<String>& lineText, int32_t col) {
    VX_FRAME();
    if (!behaviour || !behaviour->autoIndent || !lineText) return String::empty();
    Ref<String> indent = lineText->substring(0, static_cast<uint32_t>(indentLength(*lineText)));
    if (!opensBlockBefore(*lineText, col)) return indent;
    return String::concat({indent.get(), spaces(behaviour->indentSize).get()});
}

void HighlightedTextEditor::postInsertNewLine(const Ref<String>& lineText, int32_t col) {
    VX_FRAME();
    if (!behaviour || !behaviour->autoIndent || !lineText || !opensBlockBefore(*lineText, col)) return;
    if (cursorLine < 0 || cursorLine >= getLineCount()) return;
    Ref<String> line = lines->get(cursorLine);
    const int32_t n = indentLength(*line);
    if (n >= line->length() || line->unitAt(static_cast<uint32_t>(n)) != '}') return;
    Ref<String> indent = line->substring(0, static_cast<uint32_t>(n));
    Ref<String> remainder = line->substringToEnd(static_cast<uint32_t>(n));
    // One level less. The level added after a brace is always spaces, so a line indented with
    // tabs gets the opener's own indentation back rather than losing its first tab.
    Ref<String> outer = n > 0 && indent->unitAt(0) == '\t'
                            ? lineText->substring(0, static_cast<uint32_t>(indentLength(*lineText)))
                            : indent->substringToEnd(static_cast<uint32_t>(std::min(behaviour->indentSize, n)));
    lines->set(cursorLine, indent);
    lines->insertAt(cursorLine + 1, String::concat({outer.get(), remainder.get()}));
    forceFullRepaint();
    requestRepaint();
}

Ref<String> HighlightedTextEditor::completionForInsertedChar(uint16_t ch) {
    if (!behaviour || !behaviour->autoPairBrackets) return nullptr;
    uint16_t closer = closerOf(ch);
    if (closer == 0) return nullptr;
    char unit = static_cast<char>(closer);
    return String::fromUtf8(&unit, 1);
}

bool HighlightedTextEditor::shouldSkipInsertedChar(uint16_t ch, const Ref<String>& lineText, int32_t col) {
    if (!behaviour || !behaviour->autoPairBrackets || !isCloser(ch) || !lineText) return false;
    return col >= 0 && col < lineText->length() && lineText->unitAt(static_cast<uint32_t>(col)) == ch;
}

bool HighlightedTextEditor::toggleLineComment() {
    VX_FRAME();
    Ref<String> prefix = behaviour ? behaviour->commentLinePrefix : nullptr;
    if (!prefix || prefix->isEmpty() || cursorLine < 0 || cursorLine >= getLineCount()) return false;
    pushUndo();
    Ref<String> line = lines->get(cursorLine);
    const int32_t n = indentLength(*line);
    const int32_t width = prefix->length();
    Ref<String> indent = line->substring(0, static_cast<uint32_t>(n));
    Ref<String> rest = line->substringToEnd(static_cast<uint32_t>(n));
    if (rest->startsWith(prefix)) {
        lines->set(cursorLine, String::concat({indent.get(), rest->substringToEnd(static_cast<uint32_t>(width)).get()}));
        cursorCol = std::max(n, cursorCol - width);
    } else {
        lines->set(cursorLine, String::concat({indent.get(), prefix.get(), rest.get()}));
        if (cursorCol >= n) cursorCol += width;
    }
    markCursorLineDirty();
    if (ensureCursorVisible()) forceFullRepaint();
    requestRepaint();
    // Through the same path as typing, so the tab is marked unsaved and the idle callback runs.
    fireContentChanged();
    fireCursorChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Keys

bool HighlightedTextEditor::onKeyboardEvent(int32_t type, int32_t code, int32_t character) {
    VX_FRAME();
    Ref<ShortcutsConfig> shortcuts = ShortcutsConfig::active();
    shiftSelects = shortcuts->selectionShiftHold();
    shiftArrowsPage = shortcuts->shiftArrowsPage;
    // Only Ctrl letters are rebound: the keys of the raw-key table (arrows, Home, Tab ...) carry
    // small characters of their own that are no combination.
    if ((code != KeyboardEvent::Text && code != KeyboardEvent::CtrlShift) || character < 1 || character > 26)
        return TextEditor::onKeyboardEvent(type, code, character);
    Ref<String> action = shortcuts->editorActionForCode(code == KeyboardEvent::CtrlShift, character);
    const int32_t canonical = ShortcutsConfig::canonicalCode(action);
    if (!action->isEmpty() && canonical != 0)
        return TextEditor::onKeyboardEvent(type, ShortcutsConfig::canonicalShift(action) ? KeyboardEvent::CtrlShift : 0,
                                           canonical);
    return TextEditor::onKeyboardEvent(type, code, character);
}

bool HighlightedTextEditor::claimsControlKey(int32_t code, int32_t character) {
    VX_FRAME();
    if (TextEditor::claimsControlKey(code, character)) return true;
    return !ShortcutsConfig::active()->editorActionForCode(code == KeyboardEvent::CtrlShift, character)->isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Painting

void HighlightedTextEditor::paint(Vx::Uix::Graphics& g) {
    if (tokenizer) tokenizer->beginPass();
    TextEditor::paint(g);
}

void HighlightedTextEditor::drawLine(Vx::Uix::Graphics& g, const Ref<String>& lineText, int32_t lineIndex, double px,
                                     double py, double top, double bottom) {
    VX_FRAME();
    if (!tokenizer || !theme) {
        TextEditor::drawLine(g, lineText, lineIndex, px, py, top, bottom);
        return;
    }
    const int32_t length = lineText ? lineText->length() : 0;
    if (length == 0) return;

    std::optional<Syntax::TokenCache::LineView> found;
    try {
        found = tokensFor(lineIndex, lineText);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        reportTokenizerFailure(e.exception()->getMessage());
        TextEditor::drawLine(g, lineText, lineIndex, px, py, top, bottom);
        return;
    }

    const int32_t selFrom = selStartColOnLine(lineIndex);
    const int32_t selTo = selEndColOnLine(lineIndex);
    const bool band = selFrom >= 0 && selTo > selFrom && selFrom < length;
    beginSearchHits(lineText, lineIndex);
    const bool hits = hasSearchHits();
    if (hits) fillSearchHits(g, lineText, px, top, bottom);
    if (band) fillColRange(g, lineText, selFrom, selTo, selectionPen, px, top, bottom);

    const Syntax::TokenCache::LineView& runs = *found;
    const int32_t runCount = runs.runCount();
    const uint8_t defaultPen = theme->defaultPen;
    // The pen of the run last looked up: runs are walked forward, so each is asked once.
    int32_t penRun = -1;
    uint8_t runPen = defaultPen;

    uint8_t currentFg = defaultPen;
    uint8_t currentBg = backgroundPen;
    g.setBackgroundPen(currentBg);
    double x = px;
    int32_t bufferStart = -1;
    int32_t run = 0;
    // Runs wholly left of the viewport are only measured, and the walk ends at its right edge,
    // so a long line costs what is in sight.
    const double right = viewportWidth();
    auto flush = [&](int32_t end) {
        if (bufferStart < 0) return;
        Ref<String> text = TextUnits::range(*lineText, bufferStart, end);
        const double width = g.calculateStringWidth(text);
        if (x + width >= 0 && x < right) {
            g.setForegroundPen(currentFg);
            drawClippedRun(g, text, x, py);
        }
        x += width;
        bufferStart = -1;
    };
    for (int32_t c = 0; c < length;) {
        const int32_t next = TextUnits::nextBoundary(*lineText, c);
        while (run < runCount && runs.runEnd(run) <= c) run++;
        uint8_t fg = defaultPen;
        if (run < runCount && c >= runs.runStart(run)) {
            if (penRun != run) {
                penRun = run;
                runPen = theme->lookupPen(runs.scopeName(run));
            }
            fg = runPen;
        }
        uint8_t bg = backgroundPen;
        if (band && selFrom <= c && c < selTo) {
            // A scope's pen may be the band's own colour (keywords are): selected text takes
            // the selection's text pen instead.
            bg = selectionPen;
            fg = selectedTextPen;
        } else if (hits) {
            int32_t kind = searchHitKindAt(c);
            if (kind == 1) bg = searchHitPen;
            if (kind == 2) bg = currentHitPen;
        }
        const bool tab = lineText->unitAt(static_cast<uint32_t>(c)) == '\t';
        if (bufferStart >= 0 && fg == currentFg && bg == currentBg && !tab) {
            c = next;
            continue;
        }
        flush(c);
        if (x >= right) break;
        if (bg != currentBg) {
            g.setBackgroundPen(bg);
            currentBg = bg;
        }
        if (tab) {
            if (currentBg != backgroundPen) {
                g.setForegroundPen(currentBg);
                g.fillRect(x, top, x + tabWidth - 1, bottom);
            }
            x += tabWidth;
        } else {
            bufferStart = c;
            currentFg = fg;
        }
        c = next;
    }
    flush(length);
    g.setBackgroundPen(backgroundPen);
}

}  // namespace RiDir
