#include "ide/editing/HighlightedTextEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "foundation/lang/Date.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/settings/ShortcutsConfig.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/window/Window.h"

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
    guess_ = nullptr;
    tokenLines_ = nullptr;
    cachedLineCount = 0;
    wantedLine_ = -1;
}

void HighlightedTextEditor::truncateCache(int32_t count) {
    if (!lineTokens) return;
    if (count <= 0) {
        lineTokens = nullptr;
        cachedLineCount = 0;
    } else {
        lineTokens->truncate(count);
        cachedLineCount = lineTokens->getSize();
    }
    if (!lineTokens && !guess_) tokenLines_ = nullptr;
}

void HighlightedTextEditor::truncateGuess(int32_t count) {
    if (!guess_) return;
    if (count <= 0)
        guess_ = nullptr;
    else
        guess_->truncate(count);
    if (!lineTokens && !guess_) tokenLines_ = nullptr;
}

void HighlightedTextEditor::syncWithLines() {
    VX_FRAME();
    if (tokenLines_ && lines->sharesStorageWith(*tokenLines_)) return;
    if (tokenLines_) {
        // The text changed without the content-changed hook: only the entries of the lines
        // still the same may stay.
        Ref<Vx::Uix::LineBuffer> before = tokenLines_;
        if (lineTokens) truncateCache(before->firstDifference(*lines, 0, cachedLineCount));
        if (guess_) truncateGuess(before->firstDifference(*lines, guessFirst_, guessEnd()) - guessFirst_);
    }
    tokenLines_ = lines->snapshot();
}

void HighlightedTextEditor::tokenizeInto(Syntax::TokenCache& cache, const Ref<String>& line,
                                         const Ref<TokenizerState>& state) {
    VX_FRAME();
    if (!endState_) endState_ = TokenizerState::initial();
    cache.beginLine(line);
    tokenizer->tokenizeLineInto(line, state, cache, *endState_);
    cache.endLine(*endState_);
}

Ref<TokenizerState> HighlightedTextEditor::defaultState() const {
    Ref<TokenizerState> start = tokenizer->defaultState();
    return start ? start : TokenizerState::initial();
}

bool HighlightedTextEditor::isSliced() const {
    // A tokenizer that gave up gives plain text at once, as the built-in plain one does.
    return tokenizer && tokenizer->passSeconds() >= 0 && !tokenizer->hasStopped();
}

bool HighlightedTextEditor::sliceLeft() const { return tokenizer->passSeconds() < sliceSeconds; }

void HighlightedTextEditor::ensureCacheUpTo(int32_t lineIndex) {
    VX_FRAME();
    if (!tokenizer) return;
    syncWithLines();
    extendCache(lineIndex, false);
}

void HighlightedTextEditor::extendCache(int32_t last, bool sliced) {
    VX_FRAME();
    if (!lineTokens) {
        lineTokens = Vx::make<Syntax::TokenCache>();
        cachedLineCount = 0;
    }
    last = std::min(last, getLineCount() - 1);
    if (cachedLineCount > last) return;
    // Lines not yet shown are read without being cut out of the text into strings of their own.
    lines->visitLines(cachedLineCount, last + 1, [&](int32_t index, const Ref<String>& line) {
        if (sliced && !sliceLeft()) return false;
        Ref<TokenizerState> start = cachedLineCount == 0 ? defaultState() : lineTokens->line(cachedLineCount - 1).endState();
        const bool guessedAlike =
            guessHolds(index) && (index == guessFirst_ ? defaultState() : guess_->line(index - guessFirst_ - 1).endState())
                                     ->equalsState(start);
        if (guessedAlike) {
            // Tokenized from the same state, the line would give what it was guessed to give.
            lineTokens->addCopy(guess_->line(index - guessFirst_), line);
        } else {
            tokenizeInto(*lineTokens, line, start);
            noteRecoloured(index);
        }
        cachedLineCount++;
        return true;
    });
    if (guess_ && cachedLineCount >= guessEnd()) truncateGuess(0);
}

void HighlightedTextEditor::guessLine(int32_t i) {
    VX_FRAME();
    Ref<TokenizerState> start;
    if (guess_ && i == guessEnd()) {
        start = guess_->line(guess_->getSize() - 1).endState();
    } else {
        guess_ = Vx::make<Syntax::TokenCache>();
        guessFirst_ = i;
        start = defaultState();
    }
    tokenizeInto(*guess_, lines->get(i), start);
}

int32_t HighlightedTextEditor::firstLineInSight() const noexcept { return std::max(0, scrollLine); }

int32_t HighlightedTextEditor::lastLineInSight() {
    // Painting draws every line whose band begins above the bottom edge, the last one in part.
    const int32_t lh = Vx::Lang::Double::toInt(getLineHeight());
    const int32_t shown = lh > 0 ? std::max(1, Vx::Lang::Double::toInt(std::ceil(height / lh))) : 1;
    return std::min(getLineCount() - 1, firstLineInSight() + shown - 1);
}

void HighlightedTextEditor::noteRecoloured(int32_t i) noexcept {
    recolourFrom_ = std::min(recolourFrom_, i);
    recolourTo_ = std::max(recolourTo_, i);
}

Syntax::TokenCache::LineView HighlightedTextEditor::tokensFor(int32_t lineIndex, const Ref<String>& lineText) {
    VX_FRAME();
    if (isSliced() && lineIndex >= 0 && lineIndex < getLineCount()) return slicedTokensFor(lineIndex, lineText);
    ensureCacheUpTo(lineIndex);
    if (lineIndex >= 0 && lineIndex < cachedLineCount) return lineTokens->line(lineIndex);
    loneLine_ = Vx::make<Syntax::TokenCache>();
    tokenizeInto(*loneLine_, lineText, defaultState());
    return loneLine_->line(0);
}

Syntax::TokenCache::LineView HighlightedTextEditor::slicedTokensFor(int32_t lineIndex, const Ref<String>& lineText) {
    VX_FRAME();
    syncWithLines();
    // A line within a screen of the cache's end is worth the lines between: it is then exact.
    if (lineIndex >= cachedLineCount && lineIndex - cachedLineCount <= visibleLineCount()) {
        extendCache(lineIndex, true);
        // The line is being painted in its colours; those above it that this paint does not
        // draw are noted for the idle tick.
        if (recolourTo_ == lineIndex) recolourTo_ = lineIndex - 1;
    }
    if (lineIndex < cachedLineCount) return lineTokens->line(lineIndex);
    wantedLine_ = std::max(wantedLine_, lineIndex);
    if (!guessHolds(lineIndex) && sliceLeft()) {
        // A guess in sight that begins above the line is continued down to it. Otherwise (no
        // guess in sight, or lines above it came into sight, as a page up brings) a new one
        // begins at the first line in sight that the cache lacks, so that no line a slice can
        // colour is shown plain first and the next tick has to repaint it.
        const int32_t first = firstLineInSight();
        const int32_t last = lastLineInSight();
        const bool guessInSight = guess_ && guessFirst_ <= last && guessEnd() > first;
        int32_t from = lineIndex;
        if (guessInSight && guessFirst_ <= lineIndex) {
            from = guessEnd();
        } else if (lineIndex >= first && lineIndex <= last) {
            from = std::max(first, cachedLineCount);
            guess_ = nullptr;
        }
        for (int32_t i = from; i <= lineIndex && sliceLeft(); i++) {
            guessLine(i);
            // Lines above this one that this paint does not draw again show what they showed.
            if (i < lineIndex) noteRecoloured(i);
        }
    }
    if (guessHolds(lineIndex)) return guess_->line(lineIndex - guessFirst_);
    // Not reached in this frame: plain text until an idle tick gets to it.
    loneLine_ = Vx::make<Syntax::TokenCache>();
    loneLine_->beginLine(lineText);
    loneLine_->endLine(*defaultState());
    return loneLine_->line(0);
}

bool HighlightedTextEditor::highlightingStopped() const { return tokenizer && tokenizer->hasStopped(); }

bool HighlightedTextEditor::isFillingIn() const {
    if (!theme || !isSliced()) return false;
    return cachedLineCount <= std::min(wantedLine_, getLineCount() - 1);
}

void HighlightedTextEditor::onIdleTick() {
    VX_FRAME();
    TextEditor::onIdleTick();
    fillIn();
    if (!stopTold_ && highlightingStopped()) {
        stopTold_ = true;
        if (highlightingStoppedHandler) highlightingStoppedHandler();
    }
}

bool HighlightedTextEditor::hasIdleWork() const { return isFillingIn() || (!stopTold_ && highlightingStopped()); }

int64_t HighlightedTextEditor::nextIdleTickMillis() const {
    // While colours are missing, or the handler is yet to hear that they stopped, every pass of
    // the main loop has work for the tick.
    if (hasIdleWork()) return static_cast<int64_t>(Vx::Lang::Date::getMillis());
    return TextEditor::nextIdleTickMillis();
}

void HighlightedTextEditor::fillIn() {
    VX_FRAME();
    const bool painted = paintedSinceTick_;
    paintedSinceTick_ = false;
    if (!isFillingIn()) return;
    // A paint of this frame began its pass: the tick spends what it left of the slice.
    if (!painted) tokenizer->beginPass();
    syncWithLines();
    const int32_t first = firstLineInSight();
    const int32_t last = lastLineInSight();
    try {
        // The lines in sight first: from the cache when it is near, else guessed.
        const int32_t from = std::max(first, cachedLineCount);
        if (from <= last && from - cachedLineCount <= visibleLineCount()) {
            extendCache(last, true);
        } else if (from <= last) {
            int32_t next = from;
            if (guess_ && guessFirst_ <= from && from <= guessEnd())
                next = guessEnd();
            else
                guess_ = nullptr;
            for (; next <= last && sliceLeft(); next++) {
                guessLine(next);
                noteRecoloured(next);
            }
        }
        extendCache(wantedLine_, true);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        reportTokenizerFailure(e.exception()->getMessage());
        // A tokenizer that raised would raise at every tick: what it left stays plain.
        wantedLine_ = cachedLineCount - 1;
    }
    const int32_t from = std::max(recolourFrom_, first);
    const int32_t to = std::min(recolourTo_, last);
    recolourFrom_ = INT32_MAX;
    recolourTo_ = -1;
    if (from > to) return;
    recycleCachedRange(from, to);
    markDirty(from, to);
    requestRepaint();
}

HighlightedTextEditor::Reconciled HighlightedTextEditor::reconcileIn(Ref<Syntax::TokenCache>& cache, int32_t from,
                                                                     const Edit& edit) {
    VX_FRAME();
    const int32_t end = from + cache->getSize();
    if (edit.first >= end) return Reconciled::Untouched;
    const int32_t at = edit.first - from;
    // The edited lines are tokenized again from the state the first of them starts in, while
    // they are no more than a screen (what a paint would tokenize) and the slice lasts. When
    // the last of them ends in the state the old last one ended in, every entry below still
    // holds.
    const Ref<TokenizerState> start = at > 0 ? cache->line(at - 1).endState() : defaultState();
    const bool comparable = edit.oldEnd <= end;
    const Ref<TokenizerState> oldEnd =
        comparable && edit.oldEnd > edit.first ? cache->line(edit.oldEnd - 1 - from).endState() : start;
    auto edited = Vx::make<Syntax::TokenCache>();
    bool complete = edit.newEnd - edit.first <= visibleLineCount() + 1;
    try {
        Ref<TokenizerState> state = start;
        for (int32_t i = edit.first; complete && i < edit.newEnd; i++) {
            if (isSliced() && !sliceLeft()) {
                complete = false;
                break;
            }
            tokenizeInto(*edited, lines->get(i), state);
            state = edited->line(edited->getSize() - 1).endState();
        }
        if (complete && comparable && state->equalsState(oldEnd)) {
            cache->replace(at, edit.oldEnd - edit.first, *edited);
            return Reconciled::Kept;
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        reportTokenizerFailure(e.exception()->getMessage());
        edited = Vx::make<Syntax::TokenCache>();
    }
    // The lines below may change colour: what holds is the lines above and the edited lines
    // tokenized; the rest is tokenized again as it is wanted.
    cache->replace(at, cache->getSize() - at, *edited);
    if (cache->getSize() == 0) cache = nullptr;
    return Reconciled::Recoloured;
}

void HighlightedTextEditor::reconcileCache() {
    VX_FRAME();
    if (!tokenLines_) return;
    const Ref<Vx::Uix::LineBuffer> before = tokenLines_;
    tokenLines_ = lines->snapshot();
    // The old lines [first, oldEnd) became the new lines [first, newEnd); the lines before and
    // after them are the very same.
    const int32_t oldCount = before->getSize();
    const int32_t newCount = getLineCount();
    Edit edit;
    edit.first = before->firstDifference(*lines, 0, INT32_MAX);
    if (edit.first >= oldCount && edit.first >= newCount) return;
    const int32_t tail = before->commonTail(*lines, std::min(oldCount, newCount) - edit.first);
    edit.oldEnd = oldCount - tail;
    edit.newEnd = newCount - tail;
    const int32_t shift = edit.newEnd - edit.oldEnd;

    const Reconciled cached = lineTokens ? reconcileIn(lineTokens, 0, edit) : Reconciled::Untouched;
    Reconciled guessed = Reconciled::Untouched;
    if (guess_ && edit.first < guessFirst_) {
        // Above the guess: it moves with its lines, which it was made from as it was.
        if (edit.oldEnd <= guessFirst_)
            guessFirst_ += shift;
        else
            guess_ = nullptr;
    } else if (guess_) {
        guessed = reconcileIn(guess_, guessFirst_, edit);
    }
    cachedLineCount = lineTokens ? lineTokens->getSize() : 0;
    if (!lineTokens && !guess_)
        tokenLines_ = nullptr;
    // The marks on lines below the edit move with them.
    if (wantedLine_ >= edit.oldEnd) wantedLine_ += shift;
    if (shift != 0 && recolourTo_ >= edit.first) {
        recolourFrom_ = std::min(recolourFrom_, edit.first);
        recolourTo_ = std::max(recolourTo_, recolourTo_ + shift);
    }
    // The cache below the edit is gone: it is tokenized again as far as lines in sight want it,
    // not down to the deepest line ever painted (each key would cost the file's length).
    if (cached == Reconciled::Recoloured) wantedLine_ = std::min(wantedLine_, lastLineInSight());
    // The toolkit repaints only the lines an edit touched; the lines below it change colour too.
    if ((cached == Reconciled::Recoloured || guessed == Reconciled::Recoloured) && !fullRepaintPending)
        forceFullRepaint();
}

void HighlightedTextEditor::reportTokenizerFailure(const Ref<String>& message) {
    if (failureReported_) return;
    failureReported_ = true;
    std::printf("[highlight] tokenizer failed: %s\n",
                Vx::Lang::LogLine::escape(message ? message->view() : "").c_str());
    std::fflush(stdout);
}

void HighlightedTextEditor::onContentChanged() {
    VX_FRAME();
    TextEditor::onContentChanged();
    failureReported_ = false;
    // The lines an edit retokenizes are a pass of their own.
    if (tokenizer) tokenizer->beginPass();
    reconcileCache();
    wantedLine_ = std::min(wantedLine_, getLineCount() - 1);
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
    lines->split(cursorLine, indent, String::concat({outer.get(), remainder.get()}));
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
    ensureCursorVisible();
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
    paintedSinceTick_ = true;
    TextEditor::paint(g);
    // Colours left for later are filled in on the idle ticks also while another view holds
    // the keys: the find bar after a hit, the command line, the chat, the file tree.
    if (hasIdleWork())
        if (Vx::Uix::Window* window = getWindow()) window->wantIdleTicks(this);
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
    // A long line is walked over the columns in sight only, each piece placed by the line's
    // widths in steps. On any other line, runs wholly left of the viewport are only measured,
    // and the walk ends at its right edge.
    int32_t from = 0;
    int32_t to = length;
    // The columns walked, as a string of their own for a long line (column c is its c - from).
    Ref<String> walked;
    const bool stepped = columnsInView(lineText, px, from, to, walked);
    Ref<Vx::Uix::Font> usedFont = stepped ? getUsedFont() : nullptr;
    const int32_t offset = stepped ? from : 0;
    to = offset + walked->length();
    double x = stepped ? px + prefixWidth(usedFont, lineText, from) : px;
    int32_t bufferStart = -1;
    int32_t run = 0;
    if (stepped) {
        int32_t above = runCount;
        while (run < above) {
            const int32_t middle = run + (above - run) / 2;
            if (runs.runEnd(middle) <= from)
                run = middle + 1;
            else
                above = middle;
        }
    }
    const double right = viewportWidth();
    auto flush = [&](int32_t end) {
        if (bufferStart < 0) return;
        Ref<String> text = TextUnits::range(*walked, bufferStart - offset, end - offset);
        if (stepped) x = px + prefixWidth(usedFont, lineText, bufferStart);
        const double width = stepped ? px + prefixWidth(usedFont, lineText, end) - x : g.calculateStringWidth(text);
        if (x + width >= 0 && x < right) {
            g.setForegroundPen(currentFg);
            drawClippedRun(g, text, x, py);
        }
        x += width;
        bufferStart = -1;
    };
    for (int32_t c = from; c < to;) {
        const int32_t next = offset + TextUnits::nextBoundary(*walked, c - offset);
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
        const bool tab = walked->unitAt(static_cast<uint32_t>(c - offset)) == '\t';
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
            if (stepped) x = px + prefixWidth(usedFont, lineText, c);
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
    flush(to);
    g.setBackgroundPen(backgroundPen);
}

}  // namespace RiDir
