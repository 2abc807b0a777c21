/*
 * Drives a text field through key, mouse and edit-command input and checks its text, caret,
 * selection, scroll offset, clipboard effect and recorded drawing. The tests on the fixture share
 * one set-up: a focused field in a window, with a second view beside it. Keys go straight to the
 * field, while mouse events go through the window, so that hits and focus changes are worked out
 * as they would be for real input. Positions are counted in UTF-16 units, so an emoji takes two
 * and the place between them must never become a caret position. The selection style is a static
 * switch, which is put back around each of these tests. The last test needs no window, as it
 * checks a plain function of time.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/toolkit/RecordingGraphics.h"
#include "tests/toolkit/text/TextTestSupport.h"
#include "toolkit/text/TextField.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ViewGroup.h"

namespace {

using namespace VxTest::Text;
using Vx::make;
using Vx::Uix::KeyboardEvent;
using Vx::Uix::KeyboardEventType;
using Vx::Uix::MouseButton;
using Vx::Uix::MouseEventType;
using Vx::Uix::TextField;
using Vx::Uix::Testing::RecordingGraphics;

// Passed as the character argument: for cursor keys and Tab that argument carries the modifiers
// instead of a typed character.
constexpr int Shift = KeyboardEvent::ShiftHeld;

// A focused field at (10, 10, 200, 24) in a group filling a window, beside a plain view.
class TextFieldTest : public ::testing::Test {
protected:
    // The selection style is static, so a value left by one test would reach the next; it is reset
    // here and again in TearDown. The focus is given last, when the field is already in the
    // window's tree.
    void SetUp() override {
        TextField::shiftSelects = false;
        other->layout(10, 60, 100, 20);
        root->addChild(field);
        root->addChild(other);
        window->setRootView(root);
        window->layout();
        field->layout(10, 10, 200, 24);
        field->setFocused(true);
    }
    void TearDown() override { TextField::shiftSelects = false; }

    // The result is whether the field consumed the key, which many tests check as well as the
    // effect. With the Text code, values 1 to 26 stand for Ctrl plus that letter of the alphabet,
    // so 22 is Ctrl+V.
    bool key(int code, int character) {
        return field->onKeyboardEvent(KeyboardEventType::KeyDown, code, character);
    }
    // Sends one key per byte, so the string must be ASCII. Each key must be consumed, even one
    // whose character finds no room.
    void type(const std::string& s) {
        for (char c : s) EXPECT_TRUE(key(KeyboardEvent::Text, c));
    }
    std::string content() { return text(field->getText()); }
    double w(const std::string& s) { return widthOf(*window, s); }

    // Declared first, so it is built before the views and destroyed after the references to them
    // here. Its width of 300 leaves room to the right of the field, which ends at 210, for a drag
    // that goes outside.
    OpenWindow window{300, 100};
    Ref<Vx::Uix::ViewGroup> root = make<Vx::Uix::ViewGroup>();
    Ref<TextField> field = make<TextField>();
    Ref<Vx::Uix::View> other = make<Vx::Uix::View>();
};

// The limit applies to the resulting text, whichever way it came in: typing past it is consumed
// without effect, and a paste pushes out the text behind the caret instead of being refused.
TEST_F(TextFieldTest, MaxLengthCutsTypedPastedAndSetText) {
    field->maxLength = 5;
    field->setText(str("abcd"));
    type("xy");
    EXPECT_EQ(content(), "abcdx");
    EXPECT_EQ(field->getCursorPosition(), 5);

    field->setText(str("abcde"));
    field->setCursorPosition(2);
    window->copyToClipboard(str("123"));
    // Inserting at 2 gives "ab123cde", and the cut to five units leaves "ab123" with the caret at
    // the new end.
    EXPECT_TRUE(key(KeyboardEvent::Text, 22));
    EXPECT_EQ(content(), "ab123");
    EXPECT_EQ(field->getCursorPosition(), 5);

    field->maxLength = 255;
    field->setText(str(std::string(300, 'q')));
    EXPECT_EQ(field->getText()->length(), 255);
    EXPECT_EQ(field->getCursorPosition(), 255);

    // The cut never splits a surrogate pair: the pair goes whole.
    field->maxLength = 3;
    // The text is four units long and a cut at 3 would fall between the halves of the pair, so it
    // moves back to 2.
    field->setText(str("ab" + emoji));
    EXPECT_EQ(content(), "ab");
    window->copyToClipboard(str(emoji + "c"));
    // The pasted pair does not fit in the one unit left, and the "c" behind it must not slip into
    // its place.
    key(KeyboardEvent::Text, 22);
    EXPECT_EQ(content(), "ab");
    EXPECT_EQ(field->getCursorPosition(), 2);
}

TEST_F(TextFieldTest, CaretKeysAndTheTwoSelectionStyles) {
    field->setText(str("hello"));
    EXPECT_TRUE(key(KeyboardEvent::CursorUp, 0));
    EXPECT_EQ(field->getCursorPosition(), 0);
    EXPECT_TRUE(key(KeyboardEvent::CursorDown, 0));
    EXPECT_EQ(field->getCursorPosition(), 5);
    // Home and End, with or without Ctrl, go where Up and Down go on this one line.
    for (int home : {KeyboardEvent::Home, KeyboardEvent::CtrlHome}) {
        field->setCursorPosition(3);
        EXPECT_TRUE(key(home, 0));
        EXPECT_EQ(field->getCursorPosition(), 0);
    }
    for (int end : {KeyboardEvent::End, KeyboardEvent::CtrlEnd}) {
        field->setCursorPosition(3);
        EXPECT_TRUE(key(end, 0));
        EXPECT_EQ(field->getCursorPosition(), 5);
    }

    // Select mode off: Shift does not select.
    field->setCursorPosition(1);
    // The caret still moves by one; only the selecting is left out.
    key(KeyboardEvent::CursorRight, Shift);
    EXPECT_EQ(field->getCursorPosition(), 2);
    EXPECT_FALSE(field->hasSelection());

    // Ctrl+B, then Right twice from 1 selects 1..3; typing replaces it and ends select mode.
    field->setCursorPosition(1);
    EXPECT_TRUE(key(KeyboardEvent::Text, 2));
    key(KeyboardEvent::CursorRight, 0);
    key(KeyboardEvent::CursorRight, 0);
    EXPECT_EQ(field->getSelectionStart(), 1);
    EXPECT_EQ(field->getSelectionEnd(), 3);
    // Units 1 and 2, "el", give way to the "Z", so "hello" becomes "hZlo".
    type("Z");
    EXPECT_EQ(content(), "hZlo");
    EXPECT_FALSE(field->selectMode);

    // Shift style: Shift+Left from 4 selects 3..4, a plain Left collapses at the new caret.
    TextField::shiftSelects = true;
    field->setText(str("hello"));
    field->setCursorPosition(4);
    key(KeyboardEvent::CursorLeft, Shift);
    // Compared through min and max because the selection was made leftwards, and which end counts
    // as its start is left open here.
    EXPECT_EQ(std::min(field->getSelectionStart(), field->getSelectionEnd()), 3);
    EXPECT_EQ(std::max(field->getSelectionStart(), field->getSelectionEnd()), 4);
    // The caret stood at 3, the moving end of the selection, so Left takes it to 2 and not merely
    // to the selection's edge.
    key(KeyboardEvent::CursorLeft, 0);
    EXPECT_EQ(field->getCursorPosition(), 2);
    EXPECT_FALSE(field->hasSelection());
    EXPECT_FALSE(key(KeyboardEvent::Text, 2)) << "Ctrl+B is not consumed";
}

// A deletion with nothing to delete is still consumed. With a selection, either key's usual
// direction gives way to removing the selected text, and the caret lands where that text began.
TEST_F(TextFieldTest, DeletingAtTheEdgesAndOverASelection) {
    field->setText(str("hello"));
    field->setCursorPosition(0);
    EXPECT_TRUE(key(KeyboardEvent::Backspace, KeyboardEvent::BackspaceChar));
    EXPECT_EQ(content(), "hello");
    field->setCursorPosition(5);
    EXPECT_TRUE(key(KeyboardEvent::Delete, KeyboardEvent::DeleteChar));
    EXPECT_EQ(content(), "hello");
    field->setSelection(1, 3);
    key(KeyboardEvent::Delete, KeyboardEvent::DeleteChar);
    EXPECT_EQ(content(), "hlo");
    EXPECT_EQ(field->getCursorPosition(), 1);
    key(KeyboardEvent::Backspace, KeyboardEvent::BackspaceChar);
    EXPECT_EQ(content(), "lo");
}

// A key that is not consumed is free for others to handle, so the answers matter even where the
// text stays the same. For Return, Tab and Escape the handler's own result decides.
TEST_F(TextFieldTest, WhichKeysAreConsumed) {
    field->setText(str("abc"));
    std::string submitted;
    bool submitAnswer = false;
    bool escapeAnswer = false;
    struct Case {
        const char* name;
        int code, character;
        bool withHandlers;
        bool expected;
    };
    const Case cases[] = {
        {"Return without onSubmit", KeyboardEvent::Return, 13, false, false},
        {"Tab without onSubmit", KeyboardEvent::Tab, 9, false, false},
        {"Escape without onEscape", KeyboardEvent::Escape, 27, false, false},
        {"Return, onSubmit false", KeyboardEvent::Return, 13, true, false},
        {"Ctrl+J, onSubmit false", KeyboardEvent::Text, 10, true, false},
        {"Shift+Tab", KeyboardEvent::Tab, Shift, true, false},
        {"Ctrl+X", KeyboardEvent::Text, 24, true, false},
        {"Ctrl+Z", KeyboardEvent::Text, 26, true, false},
        {"Ctrl+D", KeyboardEvent::Text, 4, true, false},
        {"Ctrl+A", KeyboardEvent::Text, 1, true, true},
        {"Ctrl+C without a selection", KeyboardEvent::Text, 3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->onSubmit = nullptr;
        field->onEscape = nullptr;
        if (c.withHandlers) {
            // The comma expression stores the text first and then returns the answer. Both are
            // captured by reference, so changing the flags after the loop changes what the
            // installed handlers reply.
            field->onSubmit = [&](const Ref<String>& s) { return submitted = s->toStdString(), submitAnswer; };
            field->onEscape = [&] { return escapeAnswer; };
        }
        // Puts the caret back for each case; the Ctrl+C case needs this, since the Ctrl+A before
        // it selected the whole text.
        field->setCursorPosition(1);
        EXPECT_EQ(key(c.code, c.character), c.expected);
        EXPECT_EQ(content(), "abc");
    }
    // The handler was called with the text although its answer of false left the key unconsumed.
    EXPECT_EQ(submitted, "abc");
    submitAnswer = escapeAnswer = true;
    EXPECT_TRUE(key(KeyboardEvent::Tab, 9));
    EXPECT_TRUE(key(KeyboardEvent::Escape, 27));
    EXPECT_FALSE(field->onKeyboardEvent(KeyboardEventType::KeyUp, KeyboardEvent::Text, 'x'));

    // Without the focus, or read-only, no key is taken; a click still focuses.
    field->setFocused(false);
    EXPECT_FALSE(key(KeyboardEvent::Text, 'x'));
    field->readOnly = true;
    EXPECT_FALSE(field->isFocusable());
    // The point (20, 20) lies inside the field. Being unfocusable in read-only mode does not stop
    // a direct click from giving it the focus.
    window->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 20, 20);
    EXPECT_TRUE(field->isFocused());
    EXPECT_FALSE(key(KeyboardEvent::Text, 'x'));
    EXPECT_EQ(content(), "abc");
}

TEST_F(TextFieldTest, TheEditCommandsDoWhatItsKeysDo) {
    field->setText(str("hello"));
    EXPECT_FALSE(field->canCopy());
    EXPECT_FALSE(field->canCut());
    EXPECT_FALSE(field->canUndo());
    ASSERT_TRUE(field->canSelectAll());
    field->editSelectAll();
    ASSERT_TRUE(field->canCopy());
    // A different text goes on the clipboard first, so that finding "hello" there proves the copy
    // happened.
    window->copyToClipboard(str("before"));
    field->editCopy();
    EXPECT_EQ(text(window->pasteFromClipboard()), "hello");
    // Drops the selection and puts the caret at the end. With "hello" still selected the paste
    // would replace it, and the text would not double.
    field->moveCursor(5, false);
    ASSERT_TRUE(field->canPaste());
    field->editPaste();
    EXPECT_EQ(content(), "hellohello");
    ASSERT_TRUE(field->canToggleSelectMode());
    field->editToggleSelectMode();
    EXPECT_TRUE(field->selectMode);
    // The shift style has no select mode; a read-only field offers nothing.
    TextField::shiftSelects = true;
    EXPECT_FALSE(field->canToggleSelectMode());
    field->readOnly = true;
    EXPECT_FALSE(field->canSelectAll() || field->canPaste() || field->canCopy());
    EXPECT_FALSE(field->claimsControlKey(0, 1));
    field->readOnly = false;
    // The Ctrl letters of its key table, and no others: Ctrl+B only in the select-mode style.
    for (int character = 1; character <= 26; character++)
        EXPECT_EQ(field->claimsControlKey(0, character), character == 1 || character == 3 || character == 22)
            << character;
    TextField::shiftSelects = false;
    EXPECT_TRUE(field->claimsControlKey(0, 2));
}

// Ctrl+C on a masked field is consumed but leaves the clipboard as it was, so the hidden text
// cannot get out that way. Once unmasked, units 1 to 4 of "secret" copy as "ecr".
TEST_F(TextFieldTest, CopyingNeverTakesAMaskedText) {
    field->setText(str("secret"));
    window->copyToClipboard(str("before"));
    field->masked = true;
    EXPECT_EQ(text(field->displayText()), "******");
    key(KeyboardEvent::Text, 1);
    EXPECT_TRUE(key(KeyboardEvent::Text, 3));
    EXPECT_EQ(text(window->pasteFromClipboard()), "before");
    field->masked = false;
    field->setSelection(1, 4);
    key(KeyboardEvent::Text, 3);
    EXPECT_EQ(text(window->pasteFromClipboard()), "ecr");
}

// In "a", emoji, "b" the pair fills units 1 and 2, so the valid caret positions are 0, 1, 3 and 4.
// Moving, deleting, copying, hit testing and painting must all keep to these.
TEST_F(TextFieldTest, SurrogatePairsAreSteppedOverAndDeletedWhole) {
    TextField::shiftSelects = true;
    field->setText(str("a" + emoji + "b"));
    ASSERT_EQ(field->getCursorPosition(), 4);
    key(KeyboardEvent::CursorLeft, 0);
    EXPECT_EQ(field->getCursorPosition(), 3);
    key(KeyboardEvent::CursorLeft, 0);
    EXPECT_EQ(field->getCursorPosition(), 1);
    key(KeyboardEvent::CursorRight, 0);
    EXPECT_EQ(field->getCursorPosition(), 3);
    field->setCursorPosition(2);
    EXPECT_EQ(field->getCursorPosition(), 1) << "never inside the pair";

    // A selection over the pair copies it whole.
    field->setCursorPosition(0);
    key(KeyboardEvent::CursorRight, Shift);
    key(KeyboardEvent::CursorRight, Shift);
    EXPECT_EQ(field->getSelectionEnd(), 3);
    key(KeyboardEvent::Text, 3);
    EXPECT_EQ(text(window->pasteFromClipboard()), "a" + emoji);

    field->moveCursor(3, false);
    // From 3 a single Backspace removes both units of the pair and leaves the caret at 1.
    key(KeyboardEvent::Backspace, KeyboardEvent::BackspaceChar);
    EXPECT_EQ(content(), "ab");
    EXPECT_EQ(field->getCursorPosition(), 1);
    field->setText(str("a" + emoji + "b"));
    field->setCursorPosition(1);
    key(KeyboardEvent::Delete, KeyboardEvent::DeleteChar);
    EXPECT_EQ(content(), "ab");

    // Hit positions and painting over the pair, masked or not, never cut it.
    field->setText(str("a" + emoji + "b"));
    auto g = make<RecordingGraphics>();
    for (bool masked : {false, true}) {
        field->masked = masked;
        for (double x = 0; x < 60; x += 0.5) {
            // When masked, the text shows as one star per unit, so there is a visible star edge at
            // 2; even there the answer must be a position valid in the real text.
            int p = field->getPositionFromX(x);
            EXPECT_NE(p, 2) << x;
        }
        field->setSelection(2, 4);  // the caller's stale end inside the pair
        EXPECT_NO_THROW(field->paint(*g));
        field->setCursorPosition(1);
        EXPECT_NO_THROW(field->paint(*g));
        EXPECT_NO_THROW(field->updateScrollOffset());
    }
}

// A point in a long text (a paste at the length limit) finds its position as a short one does.
TEST_F(TextFieldTest, HitPositionsInALongText) {
    double cw = w("a");
    ASSERT_GT(cw, 0);
    // Raised before the text is set, since setText cuts to the limit.
    field->maxLength = 100000;
    field->setText(str(std::string(100000, 'a')));
    // A third of the way into a character is nearer its left edge, so the answer is that
    // character's own position; for 100000 the point is past the end and the answer stays at the
    // length. The caret is at the end and the view scrolled, yet x counts from the start of the
    // text, not from the visible edge.
    for (int32_t at : {0, 1, 777, 50000, 99999, 100000}) EXPECT_EQ(field->getPositionFromX(at * cw + cw / 3), at) << at;
    EXPECT_EQ(field->getPositionFromX(100000 * cw + 500), 100000);
}

TEST_F(TextFieldTest, MousePlacesTheCaretSelectsAndLosesFocusOnPressesElsewhere) {
    field->setText(str("abcdef"));
    double cw = w("a");
    ASSERT_GT(cw, 0);
    // A point exactly between two boundaries' distances goes to the left one.
    EXPECT_EQ(field->getPositionFromX(cw + cw / 2), 1);
    EXPECT_EQ(field->getPositionFromX(-3), 0);
    EXPECT_EQ(field->getPositionFromX(1000), 6);

    double tx = 10 + 2 + 4;  // window x of the text origin
    window->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, tx + 2 * cw, 20);
    EXPECT_EQ(field->getCursorPosition(), 2);
    EXPECT_TRUE(field->isSelecting());
    // At x 290 the pointer is outside the field, but the drag begun by the press goes on and moves
    // the selection's end.
    window->onMouseEvent(MouseEventType::Move, MouseButton::None, 290, 20);
    EXPECT_EQ(field->getSelectionStart(), 2);
    EXPECT_EQ(field->getSelectionEnd(), 6) << "past the right edge selects to the end";
    window->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 290, 20);
    EXPECT_FALSE(field->dragging);

    // A press on a view that takes no focus still takes it from the field.
    ASSERT_TRUE(field->isFocused());
    // The point (20, 65) is in the other view. The focus is then held by no view at all, rather
    // than passing to the one pressed.
    window->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 20, 65);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(window->getKeyboardFocus().get(), nullptr);

    // Detaching takes the window listener away.
    root->removeChild(field);
    EXPECT_FALSE(field->windowMouseListener);
}

TEST_F(TextFieldTest, ScrollsOnlyAsFarAsTheCaretCellNeeds) {
    field->layout(10, 10, 60, 24);  // 60 - 2 * (2 + 4) = 48 visible, minus padding again: 40
    field->setText(str("abcdefghijklmnop"));
    double avail = 60 - 4 - 8 - 8;
    // The caret sits after the last character and takes a cell as wide as "X", so that cell has to
    // fit too. With cells of 8 this is 128 + 8 - 40 = 96.
    EXPECT_EQ(field->scrollOffset, w("abcdefghijklmnop") + w("X") - avail);
    key(KeyboardEvent::CursorUp, 0);
    EXPECT_EQ(field->scrollOffset, 0);
    key(KeyboardEvent::CursorRight, 0);
    EXPECT_EQ(field->scrollOffset, 0) << "the caret cell is still visible";
}

// The recorded calls are checked by order and count, so the recorder is cleared before each new
// paint. Painting uses the field's own coordinates: the text starts at 6, which is 2 + 4, without
// the field's offset in the window.
TEST_F(TextFieldTest, PaintingPlaceholderCaretAndSelection) {
    auto g = make<RecordingGraphics>();
    field->setPlaceholder(str("Search"));
    field->setFocused(false);
    field->paint(*g);
    auto strings = g->callsOf("drawString");
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].text, "Search");
    EXPECT_EQ(strings[0].foregroundPen, field->placeholderPen);
    EXPECT_EQ(strings[0].args[0], 6);

    // Focused and empty: no placeholder, a caret as wide as "X" at the origin.
    field->setFocused(true);
    g->clear();
    field->paint(*g);
    // An empty text is still drawn, as one empty string.
    EXPECT_EQ(g->drawnTexts(), std::vector<std::string>{""});
    auto fills = g->callsOf("fillRect");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].foregroundPen, field->cursorPen);
    EXPECT_EQ(fills[1].args[0], 6);
    // The third argument is the last column covered, not a width: a caret of 8 starting at 6 ends
    // at 13.
    EXPECT_EQ(fills[1].args[2], 6 + 8 - 1);

    // A selection 2..5: cells in the selection pens, the rest in the text pen, no caret.
    field->setText(str("abcdefg"));
    field->setSelection(2, 5);
    g->clear();
    field->paint(*g);
    strings = g->callsOf("drawString");
    // Three selected characters drawn one by one come first, then the unselected runs before and
    // after them, "ab" and "fg".
    ASSERT_EQ(strings.size(), 5u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(strings[i].text, std::string(1, static_cast<char>('c' + i)));
        EXPECT_EQ(strings[i].foregroundPen, field->selectedTextPen);
        EXPECT_EQ(strings[i].backgroundPen, field->selectionPen);
        EXPECT_EQ(strings[i].args[0], 6 + 8 * (2 + i));
    }
    EXPECT_EQ(strings[3].text, "ab");
    EXPECT_EQ(strings[4].text, "fg");
    EXPECT_EQ(strings[4].args[0], 6 + 8 * 5);
    EXPECT_EQ(strings[4].foregroundPen, field->textPen);
    // One fill that is painted even without the focus, and one for each selected cell; a caret
    // would make it five.
    EXPECT_EQ(g->count("fillRect"), 1u + 3u);

    // Unfocused: plain text only.
    field->setFocused(false);
    g->clear();
    field->paint(*g);
    EXPECT_EQ(g->drawnTexts(), std::vector<std::string>{"abcdefg"});
    EXPECT_EQ(g->count("fillRect"), 1u);

    // Masked: the caret follows the stars.
    field->setFocused(true);
    field->masked = true;
    field->setText(str("a" + emoji));
    g->clear();
    field->paint(*g);
    EXPECT_EQ(g->drawnTexts(), std::vector<std::string>{"***"});
    // The emoji counts as two units and so shows as two stars, which puts the caret after three
    // cells, at 30. It is the last fill painted.
    EXPECT_EQ(g->callsOf("fillRect").back().args[0], 6 + 3 * 8);
}

// The value climbs evenly from 0 to half the given height in the first 300 of a 600 period and
// falls back in the rest. For 16 the peak is 8, and 150 gives 8 * 150 / 300 = 4; 1500 is two whole
// periods plus 300, so it is at the peak again.
TEST(TextFieldSpinner, HalfHeightRisesAndFallsOverThePeriod) {
    struct Case {
        int64_t now;
        double expected;
    };
    for (const Case& c : {Case{0, 0}, Case{150, 4}, Case{300, 8}, Case{450, 4}, Case{600, 0},
                          Case{1200 + 300, 8}}) {
        EXPECT_EQ(TextField::spinnerHalfHeightAt(16, c.now), c.expected) << c.now;
    }
    // Even at the peak a height of 1 gives 0, not 0.5: the half is rounded down to a whole number.
    EXPECT_EQ(TextField::spinnerHalfHeightAt(1, 300), 0);
}

}  // namespace
