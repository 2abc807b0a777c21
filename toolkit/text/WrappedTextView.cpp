/*
 * Wraps text to the view's width, paints the lines and turns mouse and key input into a selection.
 * setText cleans the text and drops the old lines; layout, or setText itself in a view already
 * laid out, calls rewrap, which fills cachedLines and joins in step. Painting, hit testing and
 * copying work on these shown lines, whose spaces may differ from the text's. offsetAt and
 * positionOf convert between a shown position and a text offset through lineStarts, which is built
 * on first need and dropped by each rewrap. A selection group, when set, takes the place of the
 * view's own selection.
 */
#include "toolkit/text/WrappedTextView.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/editor/TextSelRange.h"
#include "toolkit/text/TextSelectionGroup.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::String;
using Lang::StringBuilder;

// A negative value means no default is set, and a new view then keeps its own initial pens. The
// constructor copies the values, so a later change does not reach the pens of views already built.
int32_t WrappedTextView::defaultSelectionBackgroundPen = -1;
int32_t WrappedTextView::defaultSelectionTextPen = -1;

WrappedTextView::WrappedTextView() : text(String::empty()) {
    if (defaultSelectionBackgroundPen >= 0)
        selectionBackgroundPen = static_cast<uint8_t>(defaultSelectionBackgroundPen);
    if (defaultSelectionTextPen >= 0) selectionTextPen = static_cast<uint8_t>(defaultSelectionTextPen);
}

// Scans the UTF-8 bytes and rebuilds the string without control characters, with LF as the one
// line break left: "a", tab, "b", CR LF, "c" becomes "a b", LF, "c". Null becomes the empty
// string, so the stored text can be used without a null check.
Ref<String> WrappedTextView::shownText(const Ref<String>& value) {
    VX_FRAME();
    if (!value) return String::empty();
    std::string_view bytes = value->view();
    // A C1 control is U+0080..U+009F, 0xC2 then 0x80..0x9F in UTF-8.
    auto isC1 = [&](size_t i) {
        return static_cast<uint8_t>(bytes[i]) == 0xC2 && i + 1 < bytes.size() && static_cast<uint8_t>(bytes[i + 1]) >= 0x80 &&
               static_cast<uint8_t>(bytes[i + 1]) <= 0x9F;
    };
    auto isControl = [&](size_t i) {
        auto byte = static_cast<uint8_t>(bytes[i]);
        return (byte < 0x20 && byte != '\n') || byte == 0x7F || isC1(i);
    };
    size_t first = 0;
    while (first < bytes.size() && !isControl(first)) first++;
    // Text without control characters comes back as the same object, so the usual case builds no
    // new string.
    if (first == bytes.size()) return value;
    std::string shown(bytes.substr(0, first));
    for (size_t i = first; i < bytes.size(); i++) {
        char byte = bytes[i];
        if (byte == '\r') {
            // CR LF, and a CR alone (an old Mac's or a progress line's), end a line as LF does.
            shown += '\n';
            // The LF of a CR LF is passed over here; otherwise the pair would give two breaks and
            // an empty line between them.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') i++;
        } else if (byte == '\t') {
            shown += ' ';
        } else if (isC1(i)) {
            // A C1 control has two bytes. This step and the loop's own drop both; with one step
            // the second byte would be added alone and break the UTF-8.
            i++;
        } else if (!isControl(i)) {
            shown += byte;
        }
    }
    return String::fromUtf8(shown);
}

void WrappedTextView::setText(const Ref<String>& value) {
    VX_FRAME();
    Ref<String> next = shownText(value);
    // The cleaned text is compared, so setting a value that shows the same keeps the lines and
    // asks for no repaint.
    if (next->equals(text.get())) return;
    double laidOutWidth = wrapWidth;
    // The old height has to be taken before the lines are dropped, because minHeight counts them.
    // -1 stands for a view without a window or not yet wrapped to a width.
    double before = getWindow() && laidOutWidth >= 0.0 ? minHeight() : -1.0;
    text = next;
    // The joins and line starts describe these lines by index, so the three are dropped together.
    cachedLines = nullptr;
    joins = nullptr;
    lineStarts = nullptr;
    // layout compares against a width of at least 0, so -1 cannot match it and the next layout
    // wraps again.
    wrapWidth = -1.0;
    requestRepaint();
    // Shown already: wrapped at the width it has, and laid out again when that changes its
    // height, so that a longer text is not cut off below its first lines.
    if (before < 0.0) return;
    rewrap(laidOutWidth);
    if (minHeight() != before) layOutAgainInContainer();
}

// --- Fonts and size. ---

Ref<Font> WrappedTextView::getUsedFont() const {
    if (font) return font;
    if (Window* window = getWindow()) return window->font;
    return nullptr;
}

// The size comes from the view's or window's font, then from the window's current size, and is 8
// without a window. Height, hit testing and painting share it, so lines are hit where they are
// drawn.
double WrappedTextView::fontHeight() const {
    if (Ref<Font> used = getUsedFont()) return used->getSize();
    if (Window* window = getWindow()) return window->getCurrentFontSize();
    return 8.0;
}

double WrappedTextView::minWidth() {
    return 16.0 + padding->left + padding->right + margin->left + margin->right +
           borderWidths->left + borderWidths->right;
}

double WrappedTextView::minHeight() {
    VX_FRAME();
    // A view without lines still asks for the height of one.
    int32_t lines = std::max(lineCount(), 1);
    // The fraction is cut from the total, not from each line: 3 lines of 9 with a spacing of 1.5
    // give 31.5, so 31.
    double body = std::trunc(lines * (fontHeight() + lineSpacing));
    return body + padding->top + padding->bottom + margin->top + margin->bottom +
           borderWidths->top + borderWidths->bottom;
}

bool WrappedTextView::isOpaque() { return opaque; }

bool WrappedTextView::isFocusable() { return selectable; }

void WrappedTextView::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    View::layout(newX, newY, newWidth, newHeight);
    // The base class must store the new size first, since the inner width is taken after it.
    // Insets larger than the view would make that width negative, so it stops at 0.
    double contentWidth = std::max(innerWidth(), 0.0);
    // A move or a change of height alone keeps the wrapped lines and measures nothing.
    if (contentWidth == wrapWidth && cachedLines) return;
    rewrap(contentWidth);
}

// --- Wrapping. ---

void WrappedTextView::rewrap(double newWidth) {
    VX_FRAME();
    // The width is kept so that layout can tell whether the lines still fit, and setText can wrap
    // a new text without waiting for a layout.
    wrapWidth = newWidth;
    auto lineJoins = make<Joins>();
    cachedLines = wrapText(text, lineJoins, newWidth);
    joins = lineJoins;
    lineStarts = nullptr;
}

WrappedTextView::Measure WrappedTextView::measureWith(Window& window, const Ref<Font>& used) const {
    // The function returned holds the window by bare pointer and the font by reference count, so
    // it must not be kept beyond the window's life. The wrapping steps use it within one call.
    Window* target = &window;
    Ref<Font> measured = used;
    return [target, measured](const Ref<String>& piece) {
        return target->calculateStringWidth(measured, piece);
    };
}

Ref<WrappedTextView::Lines> WrappedTextView::wrapText(const Ref<String>& value,
                                                      const Ref<Joins>& lineJoins,
                                                      double maxWidth) {
    // Each line added gets one join, which says what stood between it and the next line: a line
    // break, a space, or nothing inside a split word.
    VX_FRAME();
    auto lines = make<Lines>();
    if (!value) return lines;
    Window* window = getWindow();
    if (!window || maxWidth <= 0.0) {
        // With no window to measure with, or no width, the whole text becomes one line with its
        // breaks and runs of spaces still in it. stepOver and mapLines have to cope with such a
        // line as well.
        lines->add(value);
        lineJoins->add(JOIN_NEWLINE);
        return lines;
    }
    Ref<Font> used = getUsedFont();
    auto paragraphs = value->splitByString(VX_STR("\n"));
    for (uint32_t i = 0; i < paragraphs->length(); i++) {
        const Ref<String>& paragraph = (*paragraphs)[i];
        // An empty paragraph keeps a line of its own, so blank lines take up height.
        if (paragraph->isEmpty()) {
            lines->add(String::empty());
            lineJoins->add(JOIN_NEWLINE);
        } else {
            wrapParagraph(*window, used, paragraph, lines, lineJoins, maxWidth);
        }
    }
    return lines;
}

void WrappedTextView::wrapParagraph(Window& window, const Ref<Font>& used,
                                    const Ref<String>& paragraph, const Ref<Lines>& lines,
                                    const Ref<Joins>& lineJoins, double maxWidth) {
    VX_FRAME();
    wrapParagraphWith(measureWith(window, used), paragraph, lines, lineJoins, maxWidth);
}

Ref<String> WrappedTextView::splitLongWord(Window& window, const Ref<Font>& used,
                                           const Ref<String>& word, const Ref<Lines>& lines,
                                           const Ref<Joins>& lineJoins, double maxWidth) {
    VX_FRAME();
    return splitLongWordWith(measureWith(window, used), word, lines, lineJoins, maxWidth);
}

void WrappedTextView::wrapParagraphWith(const Measure& measure, const Ref<String>& paragraph,
                                        const Ref<Lines>& lines, const Ref<Joins>& lineJoins,
                                        double maxWidth) {
    // Fills each line with as many words as fit. With room for five characters of equal width, "ab
    // cd ef" gives "ab cd" with a space join and then "ef" with a newline join.
    VX_FRAME();
    auto pieces = paragraph->split(' ');
    Ref<String> current = String::empty();
    for (uint32_t i = 0; i < pieces->length(); i++) {
        const Ref<String>& piece = (*pieces)[i];
        // Several spaces in a row give empty pieces. Skipping them shows a run as one space and
        // drops indentation, which is why a column cannot simply be added to a line's start to get
        // a text offset.
        if (piece->isEmpty()) continue;
        Ref<String> candidate = current->isEmpty() ? piece : current + VX_STR(" ") + piece;
        if (measure(candidate) <= maxWidth) {
            current = candidate;
            continue;
        }
        // The space at the wrap is on neither line, so the join records it for copying. Nothing is
        // added when the word that fails is the first on its line.
        if (!current->isEmpty()) {
            lines->add(current);
            lineJoins->add(JOIN_SPACE);
        }
        // The word did not fit behind the current line but may fit alone. The rest of a split word
        // becomes the current line, so the words after it can still join it.
        if (measure(piece) <= maxWidth)
            current = piece;
        else
            current = splitLongWordWith(measure, piece, lines, lineJoins, maxWidth);
    }
    if (!current->isEmpty()) {
        lines->add(current);
        lineJoins->add(JOIN_NEWLINE);
    } else if (lineJoins->getSize() > 0) {
        // The line is empty here when a split word ended in a character set on its own line, whose
        // join was written as none; the paragraph's end turns it into a newline. After a paragraph
        // of spaces this finds the previous paragraph's last join, which is a newline already.
        lineJoins->set(lineJoins->getSize() - 1, JOIN_NEWLINE);
    }
}

Ref<String> WrappedTextView::splitLongWordWith(const Measure& measure, const Ref<String>& word,
                                               const Ref<Lines>& lines, const Ref<Joins>& lineJoins,
                                               double maxWidth) {
    // Adds the full lines of the word and returns the rest, which the caller goes on filling. The
    // rest is empty when the last character was too wide and got its own line.
    VX_FRAME();
    const String& units = *word;
    const int32_t length = units.length();
    int32_t pieceStart = 0;
    auto fits = [&](int32_t end) { return measure(TextUnits::range(units, pieceStart, end)) <= maxWidth; };
    // Each line is the longest run of whole characters from its start that fits (a surrogate
    // pair is one character, so no line ends inside a pair); the rest of the word, once it
    // fits, is what is left. The character that ends a line begins the next one whatever its
    // width (it is on a line of its own when the two together are too wide); only a character
    // at the word's start or after one of those is measured alone first, and set on a line of
    // its own when it is too wide. A run is never narrower than its start, so the end is found
    // by doubling the run and then halving the gap: a few measures a line, however long the
    // word is.
    bool carried = false;
    while (pieceStart < length) {
        const int32_t first = TextUnits::nextBoundary(units, pieceStart);
        if (!carried && !fits(first)) {
            lines->add(TextUnits::range(units, pieceStart, first));
            lineJoins->add(JOIN_NONE);
            pieceStart = first;
            continue;
        }
        // From here good is the longest end accepted so far and bad the shortest one found too
        // wide, and both are boundaries. With ten characters of width 1 and a limit of 4, good
        // goes 1, 2, 4 and the probe at 8 fails; halving then tries 6 and 5, and the line ends at
        // 4.
        int32_t good = first;
        int32_t bad = -1;
        for (int32_t step = 1; good < length; step *= 2) {
            // The sum is made in 64 bits, so it cannot overflow before it is cut to the length.
            const int32_t probe = TextUnits::ceilBoundary(units, static_cast<int32_t>(std::min<int64_t>(length, int64_t(good) + step)));
            if (!fits(probe)) {
                bad = probe;
                break;
            }
            good = probe;
        }
        // No probe failed, so the run reaches the word's end and is returned as the rest instead
        // of being added as a line.
        if (bad < 0) break;
        while (TextUnits::nextBoundary(units, good) < bad) {
            int32_t middle = TextUnits::floorBoundary(units, good + (bad - good) / 2);
            // Flooring can fall back onto good, and the search would then stand still. With good
            // 1, bad 4 and a pair at 1..3, the middle 2 floors to 1, and this moves it on to 3.
            if (middle <= good) middle = TextUnits::nextBoundary(units, good);
            if (fits(middle))
                good = middle;
            else
                bad = middle;
        }
        lines->add(TextUnits::range(units, pieceStart, good));
        lineJoins->add(JOIN_NONE);
        pieceStart = good;
        carried = true;
    }
    return TextUnits::range(units, pieceStart, length);
}

// --- Lines and hit testing. ---

int32_t WrappedTextView::lineCount() const { return cachedLines ? cachedLines->getSize() : 0; }

Ref<String> WrappedTextView::lineTextAt(int32_t line) const {
    if (!cachedLines || line < 0 || line >= cachedLines->getSize()) return String::empty();
    return cachedLines->get(line);
}

// Every height maps to a line that exists: above the text gives the first and below it the last,
// so a drag may leave the view. With no lines the result is 0, which callers must not take as a
// valid index.
int32_t WrappedTextView::yToLine(double py) {
    VX_FRAME();
    int32_t count = lineCount();
    if (count == 0) return 0;
    double pitch = fontHeight() + lineSpacing;
    if (pitch <= 0.0) pitch = 8.0;
    // The offset is the one paint uses for its first line; the two must change together.
    double local = py - (borderWidths->top + padding->top + lineSpacing * 0.5);
    if (local < 0.0) local = 0.0;
    return std::clamp(Lang::Double::toInt(local / pitch), 0, count - 1);
}

// Finds the column nearest to the point by measuring longer and longer prefixes. With prefix
// widths 6 and 12 the middle of the second character is 9, so 8 gives column 1 and 10 gives column
// 2.
int32_t WrappedTextView::xToCol(int32_t line, double px) {
    VX_FRAME();
    if (line < 0 || line >= lineCount()) return 0;
    Window* window = getWindow();
    if (!window) return 0;
    double local = px - (borderWidths->left + padding->left);
    if (local <= 0.0) return 0;
    Ref<String> lineText = cachedLines->get(line);
    if (lineText->isEmpty()) return 0;
    Ref<Font> used = getUsedFont();
    int32_t previous = 0;
    double previousWidth = 0.0;
    // The test is on the previous boundary, not on k: k equals the length while the last character
    // is still to be measured.
    for (int32_t k = TextUnits::nextBoundary(*lineText, 0); previous < lineText->length();
         k = TextUnits::nextBoundary(*lineText, k)) {
        // Whole prefixes are measured, as paint does for the edges of the selection, so both agree
        // on where a column lies.
        double w = window->calculateStringWidth(used, TextUnits::prefix(*lineText, k));
        if (local < w) return local >= (previousWidth + w) / 2 ? k : previous;
        previous = k;
        previousWidth = w;
    }
    return lineText->length();
}

// --- Lines and offsets in the text. ---

int32_t WrappedTextView::stepOver(const String& line, int32_t k, int32_t from) const {
    // Returns the text offset after the unit shown at column k, given the offset before it. For
    // the text "a  b" shown as "a b", the offsets run 0, 1, 3, 4: the one shown space passes both
    // spaces of the text.
    const String& source = *text;
    const int32_t n = source.length();
    int32_t p = from;
    if (line.unitAt(uint32_t(k)) == ' ') {
        if (p < n && source.unitAt(uint32_t(p)) == ' ') p++;
        // The last space of a run the line shows stands for the whole run of the text.
        bool lastOfRun = k + 1 >= line.length() || line.unitAt(uint32_t(k + 1)) != ' ';
        if (lastOfRun)
            while (p < n && source.unitAt(uint32_t(p)) == ' ') p++;
        return p;
    }
    // The indentation a paragraph's first line does not show.
    while (p < n && source.unitAt(uint32_t(p)) == ' ') p++;
    // At the end of the text the offset stays put, so it cannot run past the length.
    return p < n ? p + 1 : p;
}

void WrappedTextView::mapLines() const {
    // Walks the shown lines and the text side by side and notes where each line begins. "ab  cd",
    // LF, "ef" wrapped as "ab", "cd", "ef" gives 0, 4, 7. The offset only moves forward, so the
    // starts never decrease, which the search in positionOf relies on.
    VX_FRAME();
    auto starts = make<Joins>();
    const String& source = *text;
    const int32_t n = source.length();
    const int32_t count = lineCount();
    auto joinOf = [&](int32_t line) {
        return joins && line >= 0 && line < joins->getSize() ? joins->get(line) : JOIN_NEWLINE;
    };
    int32_t p = 0;
    for (int32_t i = 0; i < count; i++) {
        const String& line = *cachedLines->get(i);
        // A paragraph of spaces alone gets no line of its own: it lies before the next line.
        // (A line that starts with a space is the whole text, shown without wrapping.)
        bool opens = i == 0 || joinOf(i - 1) == JOIN_NEWLINE;
        if (opens && (line.isEmpty() || line.unitAt(0) != ' ')) {
            for (;;) {
                int32_t q = p;
                while (q < n && source.unitAt(uint32_t(q)) == ' ') q++;
                // At least one space is required before the break. An empty paragraph has a line
                // of its own and must not be passed over here.
                if (q == p || q >= n || source.unitAt(uint32_t(q)) != '\n') break;
                p = q + 1;
            }
        }
        starts->add(p);
        for (int32_t k = 0; k < line.length(); k++) p = stepOver(line, k, p);
        int32_t join = joinOf(i);
        // A split word goes on in the next line with nothing dropped between, so the offset is
        // already right.
        if (join == JOIN_NONE) continue;
        while (p < n && source.unitAt(uint32_t(p)) == ' ') p++;
        // One break is taken for each newline join; a second one belongs to the empty line that
        // follows.
        if (join == JOIN_NEWLINE && p < n && source.unitAt(uint32_t(p)) == '\n') p++;
    }
    lineStarts = starts;
}

int32_t WrappedTextView::offsetAt(int32_t line, int32_t col) const {
    // Walks from the line's start over the columns before col. A negative line gives 0 and a line
    // past the end gives the text's length.
    VX_FRAME();
    const int32_t count = lineCount();
    if (count == 0 || line < 0) return 0;
    if (line >= count) return text->length();
    if (!lineStarts) mapLines();
    const String& shown = *cachedLines->get(line);
    int32_t p = lineStarts->get(line);
    // This also clamps the column to the line, so the loop below reads only units that exist.
    col = TextUnits::floorBoundary(shown, col);
    for (int32_t k = 0; k < col; k++) p = stepOver(shown, k, p);
    return std::min(p, text->length());
}

void WrappedTextView::positionOf(int32_t offset, int32_t& line, int32_t& col) const {
    VX_FRAME();
    line = 0;
    col = 0;
    const int32_t count = lineCount();
    if (count == 0) return;
    if (!lineStarts) mapLines();
    // The last line that starts at or before the offset.
    int32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        // Rounding up is needed because lo may be set to mid: with lo 0 and hi 1, rounding down
        // would pick 0 again and again without end.
        int32_t mid = lo + (hi - lo + 1) / 2;
        if (lineStarts->get(mid) <= offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    line = lo;
    const String& shown = *cachedLines->get(line);
    int32_t p = lineStarts->get(line);
    int32_t k = 0;
    for (; k < shown.length(); k++) {
        int32_t next = stepOver(shown, k, p);
        // An offset inside a run of spaces shown as one stays before that space: in "a  b", offset
        // 2 gives column 1 and offset 3 gives column 2.
        if (next > offset) break;
        p = next;
    }
    // The walk goes unit by unit, so an offset inside a surrogate pair would leave the column
    // inside it too.
    col = TextUnits::floorBoundary(shown, k);
}

// --- Selection. ---

bool WrappedTextView::hasSelection() const {
    // An anchor line of -1 means no selection. A press without movement leaves anchor and end
    // equal, which counts as none as well.
    return anchorLine >= 0 && cachedLines && (anchorLine != endLine || anchorCol != endCol);
}

void WrappedTextView::clearSelection() {
    anchorLine = anchorCol = endLine = endCol = -1;
    dragging = false;
}

void WrappedTextView::selectAllLocal() {
    VX_FRAME();
    int32_t count = lineCount();
    if (count == 0) return;
    anchorLine = 0;
    anchorCol = 0;
    endLine = count - 1;
    endCol = cachedLines->get(endLine)->length();
    // Ending the drag keeps later mouse moves from changing the end just set.
    dragging = false;
    requestRepaint();
}

Ref<String> WrappedTextView::getSelectedText() {
    return selectedTextForRange(anchorLine, anchorCol, endLine, endCol);
}

// Puts back what wrapping took out between a line and the next. A split word gets nothing, so it
// is copied in one piece; a line without a join counts as ended by a newline.
void WrappedTextView::addJoin(StringBuilder& builder, int32_t line) {
    if (!joins || line < 0 || line >= joins->getSize()) {
        builder.add(VX_STR("\n"));
        return;
    }
    int32_t kind = joins->get(line);
    if (kind == JOIN_SPACE)
        builder.add(VX_STR(" "));
    else if (kind == JOIN_NEWLINE)
        builder.add(VX_STR("\n"));
}

Ref<String> WrappedTextView::selectedTextForRange(int32_t line1, int32_t col1, int32_t line2,
                                                  int32_t col2) {
    // Collects shown text, not the source: "ab  cd" wrapped after "ab" is copied as "ab cd", with
    // one space from the join. A range without a selection has line -1 and gives the empty string.
    VX_FRAME();
    int32_t count = lineCount();
    if (count == 0) return String::empty();
    // A drag upwards or to the left has its end before its anchor, so the ends are swapped
    // together with their columns.
    if (line2 < line1 || (line2 == line1 && col2 < col1)) {
        std::swap(line1, line2);
        std::swap(col1, col2);
    }
    if (line1 < 0 || line1 >= count) return String::empty();
    // An end beyond the wrapped lines (a selection made before a rewrap) ends with the text.
    if (line2 >= count) {
        line2 = count - 1;
        col2 = cachedLines->get(line2)->length();
    }
    if (line1 == line2) {
        const String& lineText = *cachedLines->get(line1);
        int32_t s = std::clamp(col1, 0, lineText.length());
        int32_t e = std::min(col2, lineText.length());
        return s < e ? TextUnits::range(lineText, s, e) : String::empty();
    }
    StringBuilder builder;
    const String& first = *cachedLines->get(line1);
    // A start at the line's end adds no text from it, but its join still follows, so a selected
    // line break is copied.
    if (col1 >= 0 && col1 < first.length()) builder.add(TextUnits::range(first, col1, first.length()));
    addJoin(builder, line1);
    for (int32_t line = line1 + 1; line < line2; line++) {
        builder.add(cachedLines->get(line));
        addJoin(builder, line);
    }
    const String& last = *cachedLines->get(line2);
    int32_t e = std::min(col2, last.length());
    if (e > 0) builder.add(TextUnits::prefix(last, e));
    return builder.toString();
}

void WrappedTextView::copySelection() {
    VX_FRAME();
    if (!hasSelection()) return;
    Window* window = getWindow();
    if (!window) return;
    Ref<String> selected = getSelectedText();
    // A selection may hold no text, for instance when its columns lie past the line; the clipboard
    // then keeps what it has.
    if (!selected->isEmpty()) window->copyToClipboard(selected);
}

// --- Painting. ---

void WrappedTextView::paint(Graphics& g) {
    VX_FRAME();
    // A view that is not opaque fills its background only when the text or width differs from the
    // last paint. The first paint has nothing to compare with and fills nothing.
    bool changed = paintedText && (!text->equals(paintedText.get()) || width != paintedWidth);
    paintedText = text;
    paintedWidth = width;
    if (changed || opaque) {
        g.setForegroundPen(backgroundPen);
        g.fillRect(0, 0, width - margin->left - margin->right - 1,
                   height - margin->top - margin->bottom - 1);
    }
    if (!cachedLines) return;
    Ref<Font> used = getUsedFont();
    if (used) g.setFont(used);
    g.setBackgroundPen(backgroundPen);
    g.setForegroundPen(textPen);

    double lineX = borderWidths->left + padding->left;
    double lineY = borderWidths->top + padding->top + lineSpacing / 2;
    double pitch = fontHeight() + lineSpacing;

    bool ranged = false;
    int32_t startLine = 0, startCol = 0, finishLine = 0, finishCol = 0;
    // With a group the range comes from the group alone, even when it has none for this view; the
    // view's own anchor is not looked at.
    if (selectionGroup) {
        if (Ref<TextSelRange> range = selectionGroup->rangeFor(this)) {
            ranged = true;
            startLine = range->startLine;
            startCol = range->startCol;
            finishLine = range->endLine;
            finishCol = range->endCol;
        }
    } else if (hasSelection()) {
        ranged = true;
        // The drawing below needs the start before the end, whichever way the drag went.
        bool anchorFirst = anchorLine < endLine || (anchorLine == endLine && anchorCol <= endCol);
        startLine = anchorFirst ? anchorLine : endLine;
        startCol = anchorFirst ? anchorCol : endCol;
        finishLine = anchorFirst ? endLine : anchorLine;
        finishCol = anchorFirst ? endCol : anchorCol;
    }
    Window* window = getWindow();

    int32_t count = cachedLines->getSize();
    // Only the lines the clip shows are drawn: a long text in a scrolled box shows a few of
    // its lines, and each line drawn is a text the renderer prepares.
    int32_t first = 0;
    double clipBottom = 0.0;
    bool clipped = g.hasCurrentClipRect() && pitch > 0.0;
    if (clipped) {
        ClipRect clip = g.getCurrentClipRect();
        // Subtracting the translation brings the clip into the view's own coordinates, in which
        // lineY is counted.
        double top = clip.y - g.getTranslateY();
        clipBottom = top + clip.height;
        // One line more than the division gives is kept above the clip. With a pitch of 10, no
        // spacing, lineY 0 and the clip's top at 100, this gives 9, so the line from 90 to 100 is
        // still drawn.
        double skipped = std::floor((top - lineY - lineSpacing) / pitch) - 1.0;
        // The value is compared with the count before the cast, so a huge one does not overflow. A
        // start at the count draws no line.
        if (skipped > 0.0) first = skipped >= count ? count : static_cast<int32_t>(skipped);
        lineY += first * pitch;
    }
    for (int32_t i = first; i < count; i++, lineY += pitch) {
        // The selection box begins one lineSpacing above the text, so a line counts as below the
        // clip only when its box is too.
        if (clipped && lineY - lineSpacing > clipBottom) break;
        const Ref<String>& line = cachedLines->get(i);
        if (ranged && used && window && startLine <= i && i <= finishLine) {
            int32_t len = line->length();
            // Only the first and last lines of the range are cut by columns; those between are
            // selected whole.
            int32_t s = i == startLine ? std::max(0, startCol) : 0;
            int32_t e = i == finishLine ? finishCol : len;
            // Columns left from an earlier text may lie past the line or inside a pair.
            s = TextUnits::floorBoundary(*line, s);
            e = TextUnits::floorBoundary(*line, std::min(e, len));
            if (s < e) {
                double x1 = s > 0 ? window->calculateStringWidth(used, TextUnits::prefix(*line, s)) : 0.0;
                double x2 = window->calculateStringWidth(used, TextUnits::prefix(*line, e));
                g.setForegroundPen(selectionBackgroundPen);
                // fillRect takes two opposite corners, not a size, so x2 is added to lineX and not
                // to the first corner.
                g.fillRect(lineX + x1, lineY - lineSpacing, lineX + x2,
                           lineY + fontHeight() + lineSpacing + 1);
                drawSelectedLine(g, line, s, e, lineX, lineY, x1, x2);
                continue;
            }
        }
        g.setForegroundPen(textPen);
        g.drawString(line, lineX, lineY);
    }
}

// Draws the line in up to three pieces: before, inside and after the selection. x1 and x2 are
// widths measured from px, so each piece starts where that prefix of the whole line ends.
void WrappedTextView::drawSelectedLine(Graphics& g, const Ref<String>& line, int32_t start,
                                       int32_t end, double px, double py, double x1, double x2) {
    VX_FRAME();
    if (start > 0) {
        g.setBackgroundPen(backgroundPen);
        g.setForegroundPen(textPen);
        g.drawString(TextUnits::prefix(*line, start), px, py);
    }
    g.setBackgroundPen(selectionBackgroundPen);
    g.setForegroundPen(selectionTextPen);
    g.drawString(TextUnits::range(*line, start, end), px + x1, py);
    // The background pen has to be restored here, because paint sets only the foreground pen again
    // before the next plain line.
    g.setBackgroundPen(backgroundPen);
    g.setForegroundPen(textPen);
    if (end < line->length()) g.drawString(TextUnits::range(*line, end, line->length()), px + x2, py);
}

// --- Input. ---

bool WrappedTextView::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    // A left press sets anchor and end to one place, moves shift the end, and the release finishes
    // the drag or counts as a click.
    if (!selectable || !cachedLines) return false;
    if (type == MouseEventType::ButtonDown && button == MouseButton::Left) {
        if (px < 0 || py < 0 || px >= width || py >= height) return false;
        int32_t line = yToLine(py);
        int32_t col = xToCol(line, px);
        Window* window = getWindow();
        if (selectionGroup) {
            selectionGroup->beginAt(this, line, col, window);
        } else {
            anchorLine = endLine = line;
            anchorCol = endCol = col;
            dragging = true;
            requestRepaint();
        }
        // The focus lets the view receive the copy and select-all keys after a press, with a group
        // or without.
        if (window) window->setKeyboardFocus(this);
        return true;
    }
    // In a group this view handles the press alone; moves and releases are left unhandled, and
    // onClick is not called.
    if (selectionGroup) return false;
    if (type == MouseEventType::Move) {
        if (!dragging) return false;
        endLine = yToLine(py);
        // The column is looked up in the line just found, so the end line must be set first.
        endCol = xToCol(endLine, px);
        requestRepaint();
        return true;
    }
    if (type == MouseEventType::ButtonUp) {
        if (!dragging) return false;
        dragging = false;
        // A release at another place than the press ends a selection and is no click.
        if (anchorLine != endLine || anchorCol != endCol) return true;
        // The local copy keeps the handler usable if the call itself replaces onClick.
        ClickHandler handler = onClick;
        return handler ? handler(Ref<View>(this)) : true;
    }
    return false;
}

bool WrappedTextView::onKeyboardEvent(int32_t type, int32_t, int32_t character) {
    VX_FRAME();
    if (type != KeyboardEventType::KeyDown) return false;
    // These two characters are the ones claimsControlKey reports; a key added in one place has to
    // be added in the other.
    if (character == 3) return editCopy();
    if (character == 1) return editSelectAll();
    return false;
}

bool WrappedTextView::claimsControlKey(int32_t, int32_t character) {
    return character == 1 || character == 3;
}

// In a group the question is whether the group has a selection, even if no part of it lies in this
// view.
bool WrappedTextView::canCopy() {
    return selectable && (selectionGroup ? selectionGroup->hasSelection() : hasSelection());
}

// A group may have text in other views, so this view's own lines count only without one.
bool WrappedTextView::canSelectAll() { return selectable && (selectionGroup || lineCount() > 0); }

bool WrappedTextView::editCopy() {
    // The key counts as handled even when nothing was selected or there is no window.
    VX_FRAME();
    if (selectionGroup) {
        if (Window* window = getWindow()) selectionGroup->copySelectionToClipboard(window);
    } else {
        copySelection();
    }
    return true;
}

bool WrappedTextView::editSelectAll() {
    VX_FRAME();
    if (selectionGroup)
        selectionGroup->selectAll();
    else
        selectAllLocal();
    return true;
}

}  // namespace Vx::Uix
