/*
 * Holds a single line of editable text and turns keys, mouse presses and drags into changes of the
 * caret, the selection and the text, which it then paints. Positions are unit indexes into the
 * text; the shown string, stars when masked, has the same length, so one index serves both. Edits
 * first store the new text, then place the caret, then collapse the selection onto it, and caret
 * moves bring the scroll offset up to date. Painting and hit testing share that offset, in
 * opposite directions. Keyboard focus is kept by the window, so most input and measuring does
 * nothing useful while the field is detached.
 */
#include "toolkit/text/TextField.h"

#include <vector>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/lang/Date.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "toolkit/graphics/ClipRect.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEvent.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::String;

// Shared by the fields of the program: when true, holding Shift extends the selection; when false,
// a select mode switched on and off by character 2 does.
bool TextField::shiftSelects = false;
// One full cycle of the spinner cursor, growing and shrinking again, in milliseconds.
int64_t TextField::spinnerPeriodMs = 600;
uint8_t TextField::defaultPlaceholderPen = 2;

// Text and placeholder start as empty strings, not null, because the methods below call into them
// without a null check.
TextField::TextField()
    : text(String::empty()),
      placeholder(String::empty()),
      borderPens(make<BorderPens>(2, 2, 1, 1)),
      focusedBorderPens(make<BorderPens>(2, 2, 1, 1)),
      innerBorderPens(make<BorderPens>(1, 1, 2, 2)),
      focusedInnerBorderPens(make<BorderPens>(1, 1, 2, 2)) {
    setDefaultPadding();
    setDefaultBorder();
}

// --- Geometry and attachment. ---

double TextField::minWidth() { return View::minWidth() + 100.0; }

// With neither a font of its own nor a window to lend one, the field reckons with a text height of
// 12.
double TextField::minHeight() {
    Ref<Font> used = getUsedFont();
    return (used ? static_cast<double>(used->getSize()) : 12.0) + View::minHeight();
}

void TextField::setDefaultPadding() { setPadding(4, 2); }

void TextField::setDefaultBorder() { setBorderWidths(2); }

bool TextField::isFocusable() { return !readOnly; }

void TextField::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    View::onAttach(context);
    if (Window* window = getWindow()) {
        auto listener = make<MouseEventListener>();
        // The field takes its listener off the window when it is detached, so the plain
        // back link never outlives it.
        TextField* self = this;
        // The handler answers false whether or not the press took the focus away.
        listener->handler = [self](const Ref<MouseEvent>& event) {
            self->onWindowMouse(event);
            return false;
        };
        windowMouseListener = listener;
        window->addMouseEventListener(listener);
    }
}

void TextField::onDetach() {
    VX_FRAME();
    // The listener has to come off before the reference is dropped, since removal needs the same
    // object that was added.
    if (windowMouseListener) {
        if (Window* window = getWindow()) window->removeMouseEventListener(windowMouseListener);
    }
    windowMouseListener = nullptr;
    View::onDetach();
}

// Lets a focused field give up the focus when a button goes down elsewhere in the window. The test
// uses window coordinates and leaves the right and bottom edges out: a field at x 10 with width
// 100 covers 10 up to, but not including, 110.
void TextField::onWindowMouse(const Ref<MouseEvent>& event) {
    VX_FRAME();
    if (event->type != MouseEventType::ButtonDown || !isFocused()) return;
    Window* window = getWindow();
    Ref<Rectangle> r = computeWindowRect();
    double mx = window->getLastMouseX();
    double my = window->getLastMouseY();
    bool inside = mx >= r->x && mx < r->x + r->width && my >= r->y && my < r->y + r->height;
    if (!inside) window->clearKeyboardFocus(this);
}

// --- Model. ---

Ref<String> TextField::displayText() const {
    // One star stands for each unit, not each character, so a surrogate pair shows as two stars
    // and positions in the text stay valid in the masked string.
    if (!masked) return text;
    return String::fromUtf8(std::string(static_cast<size_t>(text->length()), '*'));
}

void TextField::setText(const Ref<String>& value) {
    VX_FRAME();
    Ref<String> next = value ? value : String::empty();
    // A negative maxLength counts as 0 and leaves an empty text.
    if (next->length() > maxLength) next = TextUnits::prefix(*next, std::max(maxLength, 0));
    text = next;
    cursorPosition = text->length();
    // Must follow the caret assignment, because the selection collapses onto the caret.
    clearSelection();
    updateScrollOffset();
    requestRepaint();
}

void TextField::setPlaceholder(const Ref<String>& value) {
    placeholder = value ? value : String::empty();
    requestRepaint();
}

// Leaves the selection as it is; callers that want it gone call clearSelection afterwards.
void TextField::setCursorPosition(int32_t position) {
    VX_FRAME();
    cursorPosition = TextUnits::floorBoundary(*text, position);
    updateScrollOffset();
    requestRepaint();
}

void TextField::moveCursor(int32_t position, bool extend) {
    VX_FRAME();
    // A step into a surrogate pair goes on over the pair in the direction of the move.
    int32_t target = position > cursorPosition ? TextUnits::ceilBoundary(*text, position)
                                               : TextUnits::floorBoundary(*text, position);
    if (extend) {
        // The first extending move anchors the selection at the old caret, and later ones keep
        // that anchor. From caret 3, two moves to the right give 3..4 and then 3..5.
        if (!hasSelection()) selectionStart = cursorPosition;
        selectionEnd = cursorPosition = target;
    } else {
        cursorPosition = target;
        clearSelection();
    }
    updateScrollOffset();
    requestRepaint();
}

// Also ends select mode, so a plain caret move, an insertion or a mouse press switches it off.
void TextField::clearSelection() {
    selectionStart = selectionEnd = cursorPosition;
    selectMode = false;
}

// The ends may come in either order and are stored as given; selectionLow and selectionHigh sort
// them and cut them back to character boundaries when they are read. The caret goes to the larger
// one.
void TextField::setSelection(int32_t start, int32_t end) {
    VX_FRAME();
    selectionStart = start;
    selectionEnd = end;
    cursorPosition = std::max(start, end);
    updateScrollOffset();
    requestRepaint();
}

// The scroll offset is left alone, so the visible part of the text does not jump although the
// caret goes to the end.
void TextField::selectAll() {
    selectionStart = 0;
    selectionEnd = text->length();
    cursorPosition = text->length();
    requestRepaint();
}

// The anchor may lie right of the moving end after a selection made leftwards: start 7 and end 3
// give a low of 3 and a high of 7.
int32_t TextField::selectionLow() const {
    return TextUnits::floorBoundary(*text, std::min(selectionStart, selectionEnd));
}

int32_t TextField::selectionHigh() const {
    return TextUnits::floorBoundary(*text, std::max(selectionStart, selectionEnd));
}

bool TextField::isSelecting() { return dragging && isFocused(); }

void TextField::setFocused(bool flag) {
    VX_FRAME();
    Window* window = getWindow();
    if (!window) return;
    if (flag)
        window->setKeyboardFocus(this);
    else
        window->clearKeyboardFocus(this);
}

// The window is asked each time and no flag is kept here, so the answer cannot disagree with the
// window when another view takes the focus.
bool TextField::isFocused() {
    Window* window = getWindow();
    return window && window->getKeyboardFocus().get() == this;
}

Ref<Font> TextField::getUsedFont() const {
    if (font) return font;
    if (Window* window = getWindow()) return window->font;
    return nullptr;
}

// --- Editing. ---

void TextField::insertText(const Ref<String>& s) {
    VX_FRAME();
    if (readOnly) return;
    // An empty insertion is how the delete methods remove a selection: nothing takes the place of
    // the selected range.
    const Ref<String>& inserted = s ? s : String::empty();
    int32_t caret = std::clamp(cursorPosition, 0, text->length());
    int32_t lo = caret;
    int32_t hi = caret;
    if (hasSelection()) {
        lo = selectionLow();
        hi = selectionHigh();
    } else {
        lo = hi = TextUnits::floorBoundary(*text, caret);
    }
    // With "hello", the selection 1..4 and "XY" inserted, this joins "h", "XY" and "o" to "hXYo"
    // and puts the caret at 1 + 2 = 3.
    Ref<String> next = TextUnits::prefix(*text, lo) + inserted + text->substringToEnd(hi);
    int32_t newCaret = lo + inserted->length();
    // The limit cuts the joined result, so the old text behind the caret is lost first. With a
    // maxLength of 5, "XYZ" inserted at 1 into "abcd" gives "aXYZbcd", cut to "aXYZb" with the
    // caret at 4.
    if (next->length() > maxLength) {
        next = TextUnits::prefix(*next, std::max(maxLength, 0));
        newCaret = std::min(newCaret, next->length());
    }
    text = next;
    // Needs the new text in place, since the position is fitted to a boundary of the current text.
    setCursorPosition(newCaret);
    clearSelection();
    requestRepaint();
}

void TextField::deleteBackward() {
    VX_FRAME();
    if (readOnly) return;
    if (hasSelection()) {
        insertText(String::empty());
    } else if (cursorPosition > 0) {
        // Going back to the previous boundary removes a surrogate pair as a whole. In "abc" with
        // the caret at 2, from is 1, the text becomes "ac" and the caret moves to 1.
        int32_t from = TextUnits::prevBoundary(*text, cursorPosition);
        text = TextUnits::prefix(*text, from) + text->substringToEnd(cursorPosition);
        setCursorPosition(from);
    }
    requestRepaint();
}

void TextField::deleteForward() {
    VX_FRAME();
    if (readOnly) return;
    if (hasSelection()) {
        insertText(String::empty());
    } else if (cursorPosition < text->length()) {
        // The caret keeps its position because only text behind it goes away.
        int32_t to = TextUnits::nextBoundary(*text, cursorPosition);
        text = TextUnits::prefix(*text, cursorPosition) + text->substringToEnd(to);
        requestRepaint();
    }
}

void TextField::copySelectedText() {
    VX_FRAME();
    // A masked field copies nothing, so the hidden text does not reach the clipboard this way.
    if (!hasSelection() || masked) return;
    Window* window = getWindow();
    if (!window) return;
    window->copyToClipboard(TextUnits::range(*text, selectionLow(), selectionHigh()));
}

void TextField::pasteText() {
    VX_FRAME();
    Window* window = getWindow();
    if (!window) return;
    Ref<String> pasted = window->pasteFromClipboard();
    // insertText applies the read-only check, the replacement of a selection and the length limit,
    // so none of them is repeated here.
    if (pasted) insertText(pasted);
}

// --- Measuring and scrolling. ---

double TextField::measure(Window& window, const Ref<String>& value) const {
    // Measures through the window, so scrolling and hit testing work between paints, when there is
    // no Graphics at hand.
    return window.calculateStringWidth(getUsedFont(), value);
}

// Boundaries come from the real text, not from the shown string: a masked surrogate pair is two
// stars, but must still act as one cell.
Ref<String> TextField::displayCharAt(const String& display, int32_t position) const {
    int32_t end = TextUnits::nextBoundary(*text, position);
    return display.substring(static_cast<uint32_t>(position), static_cast<uint32_t>(end - position));
}

// Moves the offset just far enough to show the whole cell at the caret. With 100 pixels of room, a
// caret at 130 and a cell 8 wide, the offset becomes 130 + 8 - 100 = 38; a later move to 20 lies
// left of that, so the offset becomes 20. Without a window nothing can be measured and the offset
// stays.
void TextField::updateScrollOffset() {
    VX_FRAME();
    Window* window = getWindow();
    if (!window) return;
    double avail = innerWidth() - padding->left - padding->right;
    if (avail <= 0.0) return;
    Ref<String> display = displayText();
    int32_t caret = TextUnits::floorBoundary(*text, cursorPosition);
    double caretX = caret > 0 ? measure(*window, TextUnits::prefix(*display, caret)) : 0.0;
    // At the end of the text an "X" stands in for the missing character, as in drawCursor, so that
    // the cursor block there has room too.
    double cellW = caret < display->length() ? measure(*window, displayCharAt(*display, caret))
                                             : measure(*window, VX_STR("X"));
    double d = caretX - scrollOffset;
    if (cellW + d > avail)
        scrollOffset = caretX + cellW - avail;
    else if (d < 0.0)
        scrollOffset = caretX;
    if (scrollOffset < 0.0) scrollOffset = 0.0;
}

// Takes an x measured from the start of the text, with scrolling already added. Without a window
// it answers the end of the text.
int32_t TextField::getPositionFromX(double px) {
    VX_FRAME();
    if (px <= 0.0) return 0;
    Window* window = getWindow();
    if (!window) return text->length();
    Ref<String> display = displayText();
    // Caret positions (never inside a surrogate pair) and the width of the text before each.
    std::vector<int32_t> positions;
    for (int32_t i = 0; i <= display->length(); i++)
        if (TextUnits::isBoundary(*text, i)) positions.push_back(i);
    auto widthAt = [&](size_t k) {
        return positions[k] > 0 ? measure(*window, display->substring(0, static_cast<uint32_t>(positions[k]))) : 0.0;
    };
    // Fractions are dropped, so positions less than a pixel apart in distance may tie.
    auto errorAt = [&](size_t k) { return std::fabs(std::trunc(px - widthAt(k))); };
    // Widths grow with the prefix, so the whole-pixel distance falls up to the first position
    // at or past the point and rises after it: a few measurements find the nearest position
    // (the first of equals), where measuring every prefix took time quadratic in the length.
    auto firstAtLeast = [&](double limit, bool orEqual) {
        // Binary search for the first index whose width reaches the limit (orEqual) or exceeds it;
        // it answers positions.size() when there is none.
        size_t lo = 0, hi = positions.size();
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            double w = widthAt(mid);
            if (orEqual ? w >= limit : w > limit)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    size_t past = firstAtLeast(px, true);  // at least 1: the empty prefix is narrower than px
    double before = errorAt(past - 1);
    // The right neighbour must be strictly nearer. With widths 0, 10, 20, 30, a point at 16 has
    // distances 6 and 4 and gives position 2; at 15 both are 5, so the search for the first width
    // above 15 - 5 - 1 = 9 gives position 1. The size check covers a point beyond the last width.
    if (past < positions.size() && errorAt(past) < before) return positions[past];
    // Every position before the point within the same whole-pixel distance ties; the first wins.
    return positions[firstAtLeast(px - before - 1.0, false)];
}

// Reverses the shift that paint applies: with a border of 2, padding of 4 and an offset of 38, x
// 26 in the view is 26 - 6 + 38 = 58 in the text.
int32_t TextField::textPositionAt(double px) {
    return getPositionFromX(px - (borderWidths->left + padding->left) + scrollOffset);
}

// --- Input. ---

bool TextField::onKeyboardEvent(int32_t type, int32_t code, int32_t character) {
    VX_FRAME();
    if (!isFocused() || readOnly || type != KeyboardEventType::KeyDown) return false;
    // Shift+Tab is left unconsumed, while a plain Tab goes on to the submit handler below.
    if (code == KeyboardEvent::Tab && character == KeyboardEvent::ShiftHeld) return false;
    // Decided once for all the caret keys below: moveCursor either drags the selection along or
    // drops it.
    bool extend = shiftSelects ? character == KeyboardEvent::ShiftHeld : selectMode;
    switch (code) {
        case KeyboardEvent::Delete:
            deleteForward();
            return true;
        case KeyboardEvent::CursorUp:
            moveCursor(0, extend);
            return true;
        case KeyboardEvent::CursorDown:
            moveCursor(text->length(), extend);
            return true;
        case KeyboardEvent::CursorRight:
            moveCursor(cursorPosition + 1, extend);
            return true;
        case KeyboardEvent::CursorLeft:
            moveCursor(cursorPosition - 1, extend);
            return true;
        // The field is one line: Home and Ctrl+Home go where Up goes, End and Ctrl+End where
        // Down goes.
        case KeyboardEvent::Home:
        case KeyboardEvent::CtrlHome:
            moveCursor(0, extend);
            return true;
        case KeyboardEvent::End:
        case KeyboardEvent::CtrlEnd:
            moveCursor(text->length(), extend);
            return true;
        default:
            break;
    }
    // Reached only when the key code matched none of the caret keys. The control characters
    // handled here as 1, 2, 3 and 22 are also listed in claimsControlKey, and the two must agree.
    switch (character) {
        case 1:
            selectAll();
            return true;
        case 2:
            if (shiftSelects) return false;
            toggleSelectMode();
            return true;
        case 3:
            // The key counts as consumed even with nothing selected.
            if (hasSelection()) copySelectedText();
            return true;
        case KeyboardEvent::BackspaceChar:
            deleteBackward();
            return true;
        case KeyboardEvent::TabChar:
        case 10:
        case KeyboardEvent::ReturnChar: {
            // A local copy is called, so a callback that assigns onSubmit does not replace the
            // function while it runs. Without a handler the key stays unconsumed.
            SubmitHandler handler = onSubmit;
            return handler ? handler(text) : false;
        }
        case 22:
            pasteText();
            return true;
        case KeyboardEvent::EscapeChar: {
            EscapeHandler handler = onEscape;
            return handler ? handler() : false;
        }
        case KeyboardEvent::DeleteChar:
            deleteForward();
            return true;
        default:
            break;
    }
    if (character >= KeyboardEvent::FirstTextChar && character <= KeyboardEvent::LastTextChar) {
        char typed = static_cast<char>(character);
        insertText(String::fromUtf8(&typed, 1));
        return true;
    }
    return false;
}

void TextField::toggleSelectMode() {
    if (selectMode) {
        clearSelection();
    } else {
        selectMode = true;
        // Starts with an empty selection at the caret, which becomes the anchor for the moves that
        // follow.
        selectionStart = selectionEnd = cursorPosition;
    }
    requestRepaint();
}

bool TextField::claimsControlKey(int32_t, int32_t character) {
    if (readOnly) return false;
    return character == 1 || character == 3 || character == 22 || (character == 2 && !shiftSelects);
}

bool TextField::canCopy() { return !readOnly && !masked && hasSelection(); }

bool TextField::canPaste() { return !readOnly && getWindow() != nullptr; }

bool TextField::canSelectAll() { return !readOnly; }

bool TextField::canToggleSelectMode() { return !readOnly && !shiftSelects; }

// Answers true even when nothing could be copied; the other edit commands below do the same.
bool TextField::editCopy() {
    VX_FRAME();
    if (canCopy()) copySelectedText();
    return true;
}

bool TextField::editPaste() {
    VX_FRAME();
    if (canPaste()) pasteText();
    return true;
}

bool TextField::editSelectAll() {
    VX_FRAME();
    if (canSelectAll()) selectAll();
    return true;
}

bool TextField::editToggleSelectMode() {
    VX_FRAME();
    if (canToggleSelectMode()) toggleSelectMode();
    return true;
}

bool TextField::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    bool inside = contains(px, py);
    if (type == MouseEventType::ButtonDown && button == MouseButton::Left) {
        if (!inside) {
            setFocused(false);
            dragging = false;
            return false;
        }
        setFocused(true);
        int32_t pos = textPositionAt(px);
        dragging = true;
        // The anchor is kept apart from the selection, which is collapsed here and set again from
        // the anchor on each move.
        dragAnchor = pos;
        setCursorPosition(pos);
        clearSelection();
        return true;
    }
    // There is no check that the pointer is inside: a drag beyond the edge reaches hidden text,
    // and updateScrollOffset brings it into view.
    if (type == MouseEventType::Move && dragging) {
        if (!isFocused()) return false;
        int32_t pos = textPositionAt(px);
        selectionStart = dragAnchor;
        selectionEnd = cursorPosition = pos;
        updateScrollOffset();
        requestRepaint();
        return true;
    }
    if (type == MouseEventType::ButtonUp && button == MouseButton::Left && dragging) {
        // The drag ends wherever the button is released; the position only decides whether the
        // release counts as consumed.
        dragging = false;
        return inside;
    }
    return false;
}

// --- Painting. ---

double TextField::spinnerHalfHeightAt(double h, int64_t nowMs) {
    // A triangle wave between 0 and half the height in whole pixels. For a height of 20 and a
    // period of 600, a is 10 and e is 300: time 0 gives 0, 150 gives 5, 300 gives 10 and 450 gives
    // 5 again.
    int64_t a = Lang::Double::toLong(h * 0.5);
    if (a <= 0) return 0.0;
    // A period of zero or less would break the remainder below, so it counts as 1; e is then 0,
    // and the check before the division answers 0.
    int64_t period = spinnerPeriodMs > 0 ? spinnerPeriodMs : 1;
    int64_t t = nowMs % period;
    // In C++ the remainder of a negative time is negative; this brings it back into the period.
    if (t < 0) t += period;
    int64_t e = period / 2;
    if (e <= 0) return 0.0;
    return static_cast<double>((a * std::min(t, period - t)) / e);
}

double TextField::spinnerHalfHeight(double h) const {
    return spinnerHalfHeightAt(h, static_cast<int64_t>(Lang::Date::getMillis()));
}

void TextField::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    Ref<Font> used = getUsedFont();
    if (used) g.setFont(used);
    // The last column and row inside the margins: a width of 100 without margins gives 99.
    double right = width - margin->left - margin->right - 1;
    double bottom = height - margin->top - margin->bottom - 1;
    bool focused = isFocused();

    g.setForegroundPen(backgroundPen);
    g.fillRect(0, 0, right, bottom);
    g.setBackgroundPen(focused ? focusedBackgroundPen : backgroundPen);
    paintNativeBorder(g, focused ? focusedBorderPens : borderPens);

    Window* window = getWindow();
    // Unlike the input methods, painting treats a missing window as an error, as the scale and the
    // fallback font size come from it.
    if (!window) Lang::Failures::nullReference("window", &vxStaticClass());
    const Ref<BorderPens>& inner = focused ? focusedInnerBorderPens : innerBorderPens;
    double sx = window->getScaledX(1.0);
    double sy = window->getScaledY(1.0);
    // The vertical inner lines are drawn one column at a time to get their scaled thickness: with
    // a scale of 2 and right at 99, they stand at 2 and 3 and at 97 and 96.
    int32_t n = Lang::Double::toInt(sx);
    g.setForegroundPen(inner->top);
    g.drawLine(sx, sy, right - sx, sy);
    g.setForegroundPen(inner->left);
    for (int32_t i = 0; i < n; i++) {
        double lx = std::trunc(sx + i);
        g.drawLine(lx, sy, lx, bottom - sy);
    }
    g.setForegroundPen(inner->bottom);
    g.drawLine(sx, bottom - sy, right - sx, bottom - sy);
    g.setForegroundPen(inner->right);
    for (int32_t i = 0; i < n; i++) {
        double lx = std::trunc(right - sx - i);
        g.drawLine(lx, sy, lx, bottom - sy);
    }

    double tx = borderWidths->left + padding->left;
    double ty = borderWidths->top + padding->top;
    double fontSize = used ? used->getSize() : window->getCurrentFontSize();
    double innerH = innerHeight();
    // Centres the text when there is height to spare: a size of 12 in 20 moves it down by 4.
    if (fontSize > 0 && fontSize < innerH) ty += (innerH - fontSize) * 0.5;

    // Keeps scrolled text off the border. The extra unit above leaves room for the selection and
    // cursor blocks, which begin at ty - 1.
    g.pushClipRect(g.getCurrentClipRect().createInnerClipRect(tx, ty - 1, innerWidth(), innerH + 2));
    Ref<String> display = displayText();
    if (text->isEmpty() && !placeholder->isEmpty() && !focused) {
        g.setForegroundPen(placeholderPen);
        g.drawString(placeholder, tx, ty);
    } else {
        double textX = tx - scrollOffset;
        // A selection takes the place of the cursor. The text is then drawn in three parts: before
        // it, the selected cells, and after it, the last placed by the width of the whole prefix
        // up to hi.
        if (focused && hasSelection()) {
            int32_t lo = selectionLow();
            int32_t hi = selectionHigh();
            drawSelection(g, *display, textX, ty);
            if (lo > 0) {
                g.setForegroundPen(textPen);
                g.drawString(TextUnits::prefix(*display, lo), textX, ty);
            }
            if (hi < display->length()) {
                g.setForegroundPen(textPen);
                g.drawString(display->substringToEnd(static_cast<uint32_t>(hi)),
                             textX + g.calculateStringWidth(TextUnits::prefix(*display, hi)), ty);
            }
        } else {
            g.setForegroundPen(textPen);
            g.drawString(display, textX, ty);
            if (focused && cursorPosition <= display->length()) drawCursor(g, *display, textX, ty);
        }
    }
    g.popClipRect();
    // Each paint asks for the next one, which keeps the spinner moving, since its height is read
    // from the clock while painting.
    if (spinnerCursor) requestRepaint();
}

void TextField::drawSelection(Graphics& g, const String& display, double px, double py) {
    VX_FRAME();
    if (!getWindow()) return;
    int32_t lo = selectionLow();
    int32_t hi = selectionHigh();
    double fs = g.getCurrentFontSize();
    for (int32_t i = lo; i < hi && i < display.length(); i = TextUnits::nextBoundary(*text, i)) {
        // The left edge is measured from the whole prefix instead of adding up cell widths, so the
        // cells sit where the same prefix measure places the text after the selection.
        double cx = i > 0 ? px + g.calculateStringWidth(TextUnits::prefix(display, i)) : px;
        Ref<String> cell = displayCharAt(display, i);
        double cw = g.calculateStringWidth(cell);
        g.setForegroundPen(selectionPen);
        // The right edge is the block's last column: a cell at 40 that is 8 wide fills 40 to 47.
        g.fillRect(cx, py - 1, cx + cw - 1, std::trunc(py + fs));
        g.setBackgroundPen(selectionPen);
        g.setForegroundPen(selectedTextPen);
        g.drawString(cell, cx, py);
    }
    g.setBackgroundPen(backgroundPen);
}

void TextField::drawCursor(Graphics& g, const String& display, double px, double py) {
    VX_FRAME();
    int32_t caret = TextUnits::floorBoundary(*text, cursorPosition);
    double cx = caret > 0 ? px + g.calculateStringWidth(TextUnits::prefix(display, caret)) : px;
    double fs = g.getCurrentFontSize();
    bool onCharacter = caret < display.length();
    // Behind the last character there is nothing to measure, so the block takes the width of an
    // "X", which is not drawn.
    Ref<String> cell = onCharacter ? displayCharAt(display, caret) : Ref<String>(VX_STR("X"));
    double cw = g.calculateStringWidth(cell);
    double top = py - 1;
    double bottom = std::trunc(py + fs);
    double right = cx + cw - 1;
    g.setForegroundPen(cursorPen);
    if (spinnerCursor) {
        // The bar grows and shrinks evenly around the middle of the cell, and the method returns
        // before the block cursor is drawn.
        double half = spinnerHalfHeight(bottom - top);
        double mid = std::trunc(top + bottom) * 0.5;
        g.fillRect(cx, mid - half, right, mid + half);
        return;
    }
    g.fillRect(cx, top, right, bottom);
    // The block has just covered the character, so it is drawn again on top in the cursor's text
    // pen.
    if (onCharacter) {
        g.setBackgroundPen(cursorPen);
        g.setForegroundPen(cursorTextPen);
        g.drawString(cell, cx, py);
        g.setBackgroundPen(backgroundPen);
    }
}

}  // namespace Vx::Uix
