// The editor's document, editing operations, keys, undo, find and hooks, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/editor/EditorTestSupport.h"
#include "toolkit/view/KeyboardEventType.h"

using namespace Vx;
using namespace EditorTest;
using Vx::Uix::KeyboardEventType;

TEST(TextEditorText, SetTextAndGetTextRoundTrip) {
    for (const std::string text : {"", "a", "a\n", "a\n\n", "\n", "one\r\ntwo\r\n", "one\ntwo", "\xF0\x9F\x98\x80\n"}) {
        auto editor = make<TextEditor>();
        editor->setText(str(text));
        EXPECT_EQ(textOf(*editor), text);
    }
    auto editor = make<TextEditor>();
    editor->setText(nullptr);
    EXPECT_EQ(editor->getLineCount(), 1);
    EXPECT_EQ(textOf(*editor), "");
    // A carriage return before a line feed is the line's end, not its text.
    editor->setText(str("a\r\nb\r\n"));
    EXPECT_EQ(editor->getLineCount(), 3);
    EXPECT_EQ(editor->lines->get(0)->toStdString(), "a");
}

TEST(TextEditorText, SetTextResetsTheStateButNotifiesOnlyTheHook) {
    auto editor = make<HookEditor>();
    int contentCalls = 0;
    editor->contentChangedHandler = [&] { contentCalls++; };
    editor->setText(str("abc\ndef"));
    editor->goToLineCol(1, 2, 0);
    editor->findNext(str("abc"));
    editor->insertChar('x');
    contentCalls = 0;
    editor->log.clear();
    editor->setText(str("new"));
    EXPECT_EQ(contentCalls, 0);
    EXPECT_EQ(editor->log, std::vector<std::string>{"onContentChanged"});
    EXPECT_EQ(editor->getCursorLine(), 0);
    EXPECT_EQ(editor->getCursorCol(), 0);
    EXPECT_EQ(editor->highlightText->toStdString(), "");
    EXPECT_EQ(editor->findLine, -1);
    EXPECT_FALSE(editor->undo());
}

TEST(TextEditorText, GoToLineColClampsAndSelects) {
    auto editor = editorWith("one\ntwo\nsix");
    editor->goToLineCol(999, 5, 0);
    EXPECT_EQ(editor->getCursorLine(), 2);
    EXPECT_EQ(editor->getCursorCol(), 3);
    EXPECT_FALSE(editor->hasSelection());

    editor = editorWith("hello");
    editor->goToLineCol(0, 2, 100);
    EXPECT_EQ(editor->selAnchorCol, 2);
    EXPECT_EQ(editor->getCursorCol(), 5);
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "llo");
}

TEST(TextEditorText, SelectionColumnsPerLine) {
    auto editor = editorWith("l0\nline1\nl2\nline3!\nl4", 1, 2);
    editor->selAnchorLine = 3;
    editor->selAnchorCol = 4;
    EXPECT_EQ(editor->selStartColOnLine(1), 2);
    EXPECT_EQ(editor->selEndColOnLine(1), 5);
    EXPECT_EQ(editor->selStartColOnLine(2), 0);
    EXPECT_EQ(editor->selEndColOnLine(2), 2);
    EXPECT_EQ(editor->selEndColOnLine(3), 4);
    EXPECT_EQ(editor->selStartColOnLine(4), -1);
    EXPECT_EQ(editor->selEndColOnLine(4), -1);
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "ne1\nl2\nline");
    // An anchor on the caret is an empty selection.
    editor->selAnchorLine = 1;
    editor->selAnchorCol = 2;
    EXPECT_FALSE(editor->hasSelection());
    EXPECT_EQ(editor->selStartColOnLine(1), -1);
}

TEST(TextEditorText, AnAnchorLeftOutsideANewTextIsPulledIntoIt) {
    auto editor = editorWith("one\ntwo\nthree", 2, 4);
    editor->selAnchorLine = 2;
    editor->selAnchorCol = 1;
    editor->setText(str("x"));
    EXPECT_EQ(editor->selAnchorLine, 0);
    EXPECT_EQ(editor->selAnchorCol, 1);
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "x");
    editor->deleteSelectedText();
    EXPECT_EQ(textOf(*editor), "");
}

TEST(TextEditorKeys, ScriptsGiveTheExpectedTextAndCaret) {
    struct Case {
        std::string text;
        int32_t line, col;
        std::string script;
        std::string expected;
        int32_t expectedLine, expectedCol;
    };
    const std::vector<Case> cases = {
        {"abc", 0, 3, "L L BS", "bc", 0, 0},
        {"ab", 0, 1, "RET", "a\nb", 1, 0},
        {"a\nb", 1, 0, "BS", "ab", 0, 1},
        {"a\nb", 0, 1, "DEL", "ab", 0, 1},
        {"", 0, 0, "t:xy ^Z", "x", 0, 1},
        {"abc", 0, 3, "BS BS BS BS", "", 0, 0},
        {"abc", 0, 0, "^Z", "abc", 0, 0},
        {"x", 0, 0, "L R R", "x", 0, 1},
        {"ab\ncd", 0, 2, "R", "ab\ncd", 1, 0},
        {"ab\ncd", 1, 0, "L", "ab\ncd", 0, 2},
        {"ab", 0, 1, "TAB", "a\tb", 0, 2},
        {"long line here\nab\nlong line here", 0, 10, "D D", "long line here\nab\nlong line here", 2, 2},
        {"one\ntwo", 1, 1, "^A DEL", "", 0, 0},
        // Sticky selection: Ctrl+B anchors, moves extend, Backspace removes the span.
        {"abcdef", 0, 5, "^B L L L BS", "abf", 0, 2},
        {"abc", 0, 1, "^B ^B t:X", "aXbc", 0, 2},
        // Typing does not replace a selection: it goes away and the key acts at the caret.
        {"abcdef", 0, 0, "^B R R R t:Z", "abcZdef", 0, 4},
        // Shift without shiftSelects skips five columns or pages (one visible line here).
        {"abcdefgh", 0, 0, "S-R", "abcdefgh", 0, 5},
        {"abcdefg", 0, 5, "S-R S-R", "abcdefg", 0, 7},
        {"abcdefgh", 0, 7, "S-L", "abcdefgh", 0, 2},
        {"a\nb\nc", 0, 0, "S-D", "a\nb\nc", 1, 0},
        {"a\nb\nc", 0, 0, "PGDN PGDN PGUP", "a\nb\nc", 1, 0},
        // Home and End: the line's ends; with Ctrl the text's.
        {"ab\ncde\nf", 1, 1, "END", "ab\ncde\nf", 1, 3},
        {"ab\ncde\nf", 1, 1, "HOME", "ab\ncde\nf", 1, 0},
        {"ab\ncde\nf", 1, 1, "C-END", "ab\ncde\nf", 2, 1},
        {"ab\ncde\nf", 1, 1, "C-HOME", "ab\ncde\nf", 0, 0},
        {"abc", 0, 1, "S-END t:x", "abcx", 0, 4},
        // Redo puts back what undo took, until a new edit starts another history.
        {"", 0, 0, "t:xyz ^Z ^Z ^S-Z", "xy", 0, 2},
        {"", 0, 0, "t:xy ^Z ^S-Z ^S-Z", "xy", 0, 2},
        {"", 0, 0, "t:xy ^Z t:q ^S-Z", "xq", 0, 2},
        // Editing keys after a plain move keep an anchor and its selection.
        {"abcdef", 0, 1, "^B R R BS", "adef", 0, 1},
        {"ab\ncd", 0, 1, "^B D DEL", "ad", 0, 1},
    };
    for (const Case& c : cases) {
        auto editor = editorWith(c.text, c.line, c.col);
        press(*editor, c.script);
        EXPECT_EQ(textOf(*editor), c.expected) << c.text << " / " << c.script;
        EXPECT_EQ(editor->getCursorLine(), c.expectedLine) << c.text << " / " << c.script;
        EXPECT_EQ(editor->getCursorCol(), c.expectedCol) << c.text << " / " << c.script;
    }
}

// Lines that end some in CR LF, some in a lone line feed keep their own ends: End stands before
// the end, typing changes only the typed bytes, a joined line ends as the second of the two
// did, a new line break ends as the line it is typed into (the last line as the one above).
TEST(TextEditorKeys, EachLineKeepsItsOwnLineEnd) {
    const std::string mixed = "int a;\r\nint b;\nint c;\r\n";
    struct Case {
        int32_t line, col;
        std::string script;
        std::string expected;
        int32_t expectedLine, expectedCol;
    };
    const std::vector<Case> cases = {
        {0, 0, "END t:X", "int a;X\r\nint b;\nint c;\r\n", 0, 7},
        {0, 0, "END R", mixed, 1, 0},
        {1, 0, "BS", "int a;int b;\nint c;\r\n", 0, 6},
        {0, 0, "END DEL", "int a;int b;\nint c;\r\n", 0, 6},
        {1, 6, "DEL", "int a;\r\nint b;int c;\r\n", 1, 6},
        {0, 3, "RET", "int\r\n a;\r\nint b;\nint c;\r\n", 1, 0},
        {1, 6, "RET", "int a;\r\nint b;\n\nint c;\r\n", 2, 0},
        {3, 0, "RET t:d", "int a;\r\nint b;\nint c;\r\n\r\nd", 4, 1},
        {0, 3, "^B D D BS", "int c;\r\n", 0, 3},
        {0, 3, "^B D BS", "int b;\nint c;\r\n", 0, 3},
        {0, 0, "END t:X ^Z", mixed, 0, 6},
        {0, 0, "^A t:x", mixed + "x", 3, 1},
    };
    for (const Case& c : cases) {
        auto editor = editorWith(mixed, c.line, c.col);
        press(*editor, c.script);
        EXPECT_EQ(textOf(*editor), c.expected) << c.script;
        EXPECT_EQ(editor->getCursorLine(), c.expectedLine) << c.script;
        EXPECT_EQ(editor->getCursorCol(), c.expectedCol) << c.script;
    }
    // A selection over line ends copies them as they are.
    auto editor = editorWith(mixed, 0, 4);
    press(*editor, "^B D D");
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "a;\r\nint b;\nint ");
}

TEST(TextEditorKeys, UnhandledKeysAnswerFalseAndChangeNothing) {
    auto editor = editorWith("abc", 0, 1);
    for (const std::string script : {"ESC", "^F", "^G", "^S", "^_", "^Y", "^D"}) {
        EXPECT_FALSE(press(*editor, script)) << script;
        EXPECT_EQ(textOf(*editor), "abc") << script;
    }
    EXPECT_FALSE(editor->onKeyboardEvent(KeyboardEventType::KeyUp, 0, 'x'));
    EXPECT_FALSE(editor->onKeyboardEvent(KeyboardEventType::KeyDown, KeyboardEvent::Tab, KeyboardEvent::ShiftHeld));
    EXPECT_EQ(textOf(*editor), "abc");
    EXPECT_EQ(editor->getCursorCol(), 1);
    EXPECT_TRUE(editor->undoStack->isEmpty());

    int calls = 0;
    editor->ctrlFHandler = [&] { calls++; return true; };
    editor->ctrlSHandler = [&] { calls++; return false; };
    EXPECT_TRUE(press(*editor, "^F"));
    EXPECT_FALSE(press(*editor, "^S"));
    EXPECT_EQ(calls, 2);
}

TEST(TextEditorKeys, CtrlBTogglesTheStickyAnchor) {
    auto editor = editorWith("abcdef", 0, 4);
    press(*editor, "^B");
    EXPECT_EQ(editor->selectMode, 1);
    EXPECT_EQ(editor->selAnchorCol, 4);
    press(*editor, "L L L");
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "bcd");
    press(*editor, "^B");
    EXPECT_EQ(editor->selectMode, 0);
    EXPECT_EQ(editor->selAnchorLine, -1);
    EXPECT_FALSE(editor->hasSelection());
}

TEST(TextEditorKeys, ShiftSelectsWhenAsked) {
    auto editor = editorWith("abcdef");
    editor->shiftSelects = true;
    press(*editor, "S-R S-R S-R");
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "abc");
    press(*editor, "R");
    EXPECT_FALSE(editor->hasSelection());
    EXPECT_EQ(editor->getCursorCol(), 4);

    editor = editorWith("ab\ncd\nef");
    editor->shiftSelects = true;
    editor->shiftArrowsPage = true;
    press(*editor, "S-D");
    EXPECT_EQ(editor->getCursorLine(), 1);
    EXPECT_FALSE(editor->hasSelection());
    press(*editor, "S-R");
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "c");

    // Home and End select like the arrows; a plain one drops the selection.
    editor = editorWith("ab\ncd\nef", 1, 1);
    editor->shiftSelects = true;
    press(*editor, "S-END");
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "d");
    press(*editor, "S-C-HOME");
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "ab\nc");
    press(*editor, "END");
    EXPECT_FALSE(editor->hasSelection());
    EXPECT_EQ(editor->getCursorCol(), 2);
    // In the select-mode style a plain End extends the sticky selection.
    editor = editorWith("abcdef", 0, 2);
    press(*editor, "^B END");
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "cdef");
}

TEST(TextEditorKeys, TheEditCommandsDoWhatTheKeysDoAndClaimTheEditorsCtrlLetters) {
    auto editor = editorWith("abc", 0, 3);
    press(*editor, "t:d");
    EXPECT_FALSE(editor->canRedo());
    ASSERT_TRUE(editor->canUndo());
    EXPECT_TRUE(editor->editUndo());
    EXPECT_EQ(textOf(*editor), "abc");
    ASSERT_TRUE(editor->canRedo());
    EXPECT_TRUE(editor->editRedo());
    EXPECT_EQ(textOf(*editor), "abcd");
    EXPECT_TRUE(editor->canSelectAll() && editor->canToggleSelectMode());
    editor->editToggleSelectMode();
    EXPECT_EQ(editor->selectMode, 1);
    editor->editSelectAll();
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "abcd");

    for (char letter = 'A'; letter <= 'Z'; letter++) {
        const bool own = std::string("ABCHVXZ").find(letter) != std::string::npos;
        EXPECT_EQ(editor->claimsControlKey(0, letter - 'A' + 1), own) << letter;
    }
}

TEST(TextEditorUndo, EachChangePushesOneSnapshotAndMovesNone) {
    struct Case {
        std::string text;
        int32_t line, col;
        std::string script;
        int32_t snapshots;
    };
    const std::vector<Case> cases = {
        {"ab", 0, 1, "t:x", 1},       {"ab", 0, 1, "RET", 1},      {"ab", 0, 1, "BS", 1},
        {"ab", 0, 0, "BS", 0},        {"ab", 0, 1, "DEL", 1},      {"ab", 0, 2, "DEL", 0},
        {"ab\ncd", 0, 0, "D R L U", 0}, {"abcdef", 0, 1, "^B R R R BS", 1}, {"ab", 0, 2, "S-R", 0},
    };
    for (const Case& c : cases) {
        auto editor = editorWith(c.text, c.line, c.col);
        press(*editor, c.script);
        EXPECT_EQ(editor->undoStack->getSize(), c.snapshots) << c.text << " / " << c.script;
    }
}

TEST(TextEditorUndo, KeepsTheLastHundredStates) {
    auto editor = make<TextEditor>();
    for (int i = 0; i < 101; i++) editor->insertChar('a');
    EXPECT_EQ(editor->undoStack->getSize(), TextEditor::maxUndo);
    for (int i = 0; i < 100; i++) EXPECT_TRUE(editor->undo()) << i;
    EXPECT_FALSE(editor->undo());
    EXPECT_EQ(textOf(*editor), "a");
    EXPECT_EQ(editor->getCursorCol(), 1);
}

TEST(TextEditorUndo, RestoresLinesCaretAndScrollButKeepsScrollXAndAnchor) {
    auto editor = editorWith("one\ntwo\nthree", 1, 3);
    editor->scrollLine = 1;
    editor->insertNewLine();
    editor->insertChar('x');
    editor->scrollLine = 0;
    editor->scrollX = 40.0;
    editor->selAnchorLine = 0;
    editor->selAnchorCol = 1;
    ASSERT_TRUE(editor->undo());
    ASSERT_TRUE(editor->undo());
    EXPECT_EQ(textOf(*editor), "one\ntwo\nthree");
    EXPECT_EQ(editor->getCursorLine(), 1);
    EXPECT_EQ(editor->getCursorCol(), 3);
    EXPECT_EQ(editor->scrollLine, 1);
    EXPECT_EQ(editor->scrollX, 40.0);
    EXPECT_EQ(editor->selAnchorCol, 1);
}

TEST(TextEditorUndo, SnapshotsShareTheUntouchedLines) {
    std::string text;
    for (int i = 0; i < 20000; i++) text += "line " + std::to_string(i) + "\n";
    auto editor = editorWith(text, 10000, 2);
    for (int i = 0; i < 100; i++) editor->insertChar('z');
    // A hundred states of a 20,000-line file: a line far from the edits is held by one chunk,
    // shared by the document and every snapshot.
    EXPECT_EQ(editor->lines->get(10).get(), editor->undoStack->get(0)->lines->get(10).get());
    EXPECT_EQ(editor->lines->get(10)->vxRefCount(), 1);
    EXPECT_EQ(editor->lines->get(19990)->vxRefCount(), 1);
    for (int i = 0; i < 100; i++) editor->undo();
    EXPECT_EQ(textOf(*editor), text);
}

// The history keeps to its bytes, the oldest states going first: edits that each leave a large
// text behind (a whole text replaced and then typed in, over and over) keep no more than
// maxUndoBytes in the states before the newest, whose text is still there to undo to.
TEST(TextEditorUndo, TheHistoryKeepsToItsBytesOldestFirst) {
    auto editor = make<TextEditor>();
    std::string lines;
    for (int i = 0; lines.size() < (size_t(2) << 20); i++) lines += "line " + std::to_string(i) + "\n";
    auto textOfRound = [&](int round) { return String::fromUtf8("round " + std::to_string(round) + "\n" + lines); };
    Ref<String> first = textOfRound(0);
    Ref<String> last;
    std::string beforeLast;
    editor->setText(first);
    for (int round = 1; round <= 60; round++) {
        if (round == 60) beforeLast = textOf(*editor);
        editor->replaceText(last = textOfRound(round));
        editor->insertChar('x');
    }
    int64_t held = 0;
    for (const auto& entry : *editor->undoStack) held += entry->bytes;
    EXPECT_LE(held, TextEditor::maxUndoBytes);
    EXPECT_LT(editor->undoStack->getSize(), 120) << "entries dropped for their bytes, not their count";
    EXPECT_EQ(first->vxRefCount(), 1) << "the oldest text is still held";
    ASSERT_TRUE(editor->undo());
    ASSERT_TRUE(editor->undo());
    EXPECT_EQ(textOf(*editor), beforeLast);
    // Small edits cost their chunk, not the text: a hundred of them all stay.
    editor->setText(last);
    for (int i = 0; i < 150; i++) editor->insertChar('y');
    EXPECT_EQ(editor->undoStack->getSize(), TextEditor::maxUndo);
}

// What comes from outside (a file read again, or grown) is one step however often it comes,
// until something else happens: undo goes back to the text before the first of them.
TEST(TextEditorUndo, ReadsFromOutsideShareOneStepUntilAnEdit) {
    auto editor = editorWith("mine", 0, 2);
    editor->replaceText(String::fromUtf8("disk 1\n"));
    editor->appendText(String::fromUtf8("more\n"));
    editor->replaceText(String::fromUtf8("disk 2\n"));
    editor->appendText(String::fromUtf8("and more"));
    EXPECT_EQ(textOf(*editor), "disk 2\nand more");
    EXPECT_EQ(editor->undoStack->getSize(), 1);
    EXPECT_EQ(editor->getCursorLine(), 0);
    EXPECT_EQ(editor->getCursorCol(), 2);
    editor->insertChar('!');
    editor->appendText(String::fromUtf8("\nlast"));
    EXPECT_EQ(editor->undoStack->getSize(), 3);
    ASSERT_TRUE(editor->undo());
    EXPECT_EQ(textOf(*editor), "di!sk 2\nand more");
    ASSERT_TRUE(editor->undo());
    ASSERT_TRUE(editor->undo());
    EXPECT_EQ(textOf(*editor), "mine");
    // After an undo the next read is a step of its own again.
    editor->appendText(String::fromUtf8("!"));
    EXPECT_EQ(editor->undoStack->getSize(), 1);
    EXPECT_TRUE(editor->undo());
    EXPECT_EQ(textOf(*editor), "mine");
}

TEST(TextEditorHooks, CompletionSkipAndIndentActWhereTheyShould) {
    auto editor = make<HookEditor>();
    editor->setText(str("ab"));
    editor->goToLineCol(0, 1, 0);
    editor->completion = ")";
    editor->log.clear();
    press(*editor, "t:(");
    EXPECT_EQ(textOf(*editor), "a()b");
    EXPECT_EQ(editor->getCursorCol(), 2);
    EXPECT_EQ(editor->undoStack->getSize(), 1);
    EXPECT_EQ(editor->log, (std::vector<std::string>{"skip((,ab,1)", "completion(()", "onContentChanged"}));
    editor->undo();
    EXPECT_EQ(textOf(*editor), "ab");
    EXPECT_EQ(editor->getCursorCol(), 1);

    // Stepping over: no snapshot, no content notification, the caret clamped at the end.
    editor->goToLineCol(0, 2, 0);
    editor->skip = true;
    int contentCalls = 0;
    std::vector<int32_t> reportedCols;
    editor->contentChangedHandler = [&] { contentCalls++; };
    editor->cursorChangedHandler = [&](int32_t, int32_t col) { reportedCols.push_back(col); };
    press(*editor, "t:)");
    EXPECT_EQ(textOf(*editor), "ab");
    EXPECT_EQ(contentCalls, 0);
    EXPECT_EQ(reportedCols, std::vector<int32_t>{2});
    EXPECT_EQ(editor->undoStack->getSize(), 0);

    editor->setText(str("abcd"));
    editor->goToLineCol(0, 2, 0);
    editor->indent = "  ";
    editor->log.clear();
    press(*editor, "RET");
    EXPECT_EQ(textOf(*editor), "ab\n  cd");
    EXPECT_EQ(editor->getCursorLine(), 1);
    EXPECT_EQ(editor->getCursorCol(), 2);
    EXPECT_EQ(editor->log, (std::vector<std::string>{"indent(abcd,2)", "postNewLine(abcd,2)", "onContentChanged"}));

    editor->comment = true;
    EXPECT_TRUE(press(*editor, "^_"));
    editor->comment = false;
    EXPECT_FALSE(press(*editor, "^_"));
}

TEST(TextEditorHooks, NotificationOrderOfEditsAndUndo) {
    auto editor = make<HookEditor>();
    editor->contentChangedHandler = [&] { editor->log.push_back("handler"); };
    editor->cursorChangedHandler = [&](int32_t, int32_t) { editor->log.push_back("cursor"); };
    editor->insertChar('a');
    EXPECT_EQ(editor->log, (std::vector<std::string>{"skip(a,,0)", "completion(a)", "handler", "onContentChanged", "cursor"}));
    EXPECT_TRUE(editor->editPending);
    editor->log.clear();
    editor->undo();
    EXPECT_EQ(editor->log, (std::vector<std::string>{"onContentChanged", "cursor", "handler"}));
}

TEST(TextEditorHooks, IdleHandlerRunsOnceAfterThePause) {
    auto editor = make<TextEditor>();
    int idleCalls = 0;
    editor->idleHandler = [&] { idleCalls++; };
    editor->insertChar('a');
    editor->onIdleTick();
    EXPECT_EQ(idleCalls, 0);
    editor->lastEditTimeMs -= editor->idleDelayMs;
    editor->onIdleTick();
    editor->onIdleTick();
    EXPECT_EQ(idleCalls, 1);
    EXPECT_FALSE(editor->editPending);
}

// A character outside the Basic Multilingual Plane is two UTF-16 units; the editor steps,
// deletes and selects it as one and never leaves a position between its halves.
TEST(TextEditorSurrogates, AnEmojiIsOneCharacterForEveryOperation) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, units 1 and 2 of "a😀b"
    const std::string text = "a" + emoji + "b";
    struct Case {
        int32_t col;
        std::string script;
        std::string expected;
        int32_t expectedCol;
    };
    const std::vector<Case> cases = {
        {0, "R", text, 1},      {0, "R R", text, 3},         {0, "R R R", text, 4},
        {4, "L", text, 3},      {4, "L L", text, 1},         {4, "L L L", text, 0},
        {3, "BS", "ab", 1},     {1, "DEL", "ab", 1},         {4, "BS BS", "a", 1},
        {0, "DEL DEL", "b", 0}, {3, "t:x", "a" + emoji + "xb", 4},
        {3, "RET", "a" + emoji + "\nb", 0},
    };
    for (const Case& c : cases) {
        auto editor = editorWith(text, 0, c.col);
        press(*editor, c.script);
        EXPECT_EQ(textOf(*editor), c.expected) << c.col << " / " << c.script;
        EXPECT_EQ(editor->getCursorCol(), c.expectedCol) << c.col << " / " << c.script;
    }

    auto editor = editorWith(text);
    editor->shiftSelects = true;
    press(*editor, "S-R S-R");
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "a" + emoji);
    press(*editor, "BS");
    EXPECT_EQ(textOf(*editor), "b");

    // Positions that would fall inside the pair move to its start, or past it for a span end.
    editor = editorWith(text);
    editor->goToLineCol(0, 2, 0);
    EXPECT_EQ(editor->getCursorCol(), 1);
    editor->goToLineCol(0, 1, 1);
    EXPECT_EQ(editor->getSelectedText()->toStdString(), emoji);
    editor = editorWith("abc\n" + text, 0, 2);
    press(*editor, "D");
    EXPECT_EQ(editor->getCursorCol(), 1);
    editor = editorWith(text);
    editor->skipColumns = 2;
    press(*editor, "S-R");
    EXPECT_EQ(editor->getCursorCol(), 3);

    // A caret that a host put between the halves still edits whole characters.
    editor = editorWith(text);
    editor->cursorCol = 2;
    editor->insertNewLine();
    EXPECT_EQ(textOf(*editor), "a\n" + emoji + "b");
    editor = editorWith(text);
    editor->cursorCol = 2;
    editor->selAnchorLine = 0;
    editor->selAnchorCol = 4;
    EXPECT_EQ(editor->getSelectedText()->toStdString(), emoji + "b");
}

TEST(TextEditorFind, WalksOccurrencesAndWrapsOnce) {
    struct Case {
        std::string text;
        int32_t line, col;
        std::string query;
        bool found;
        int32_t expectedLine, expectedCol;
    };
    const std::vector<Case> cases = {
        {"foo bar foo", 0, 0, "foo", true, 0, 8},
        {"foo bar foo", 0, 8, "foo", true, 0, 0},
        {"xfoo", 0, 1, "foo", true, 0, 1},  // the only one, under the caret, found on the wrap
        {"Foo", 0, 0, "foo", false, 0, 0},
        {"a\nfoo\nb\nfoo", 3, 0, "foo", true, 1, 0},
        {"ab\nab", 0, 1, "ab", true, 1, 0},  // a search from a line's end goes on below
    };
    for (const Case& c : cases) {
        auto editor = editorWith(c.text, c.line, c.col);
        EXPECT_EQ(editor->findNext(str(c.query)), c.found) << c.text << " @" << c.col;
        EXPECT_EQ(editor->getCursorLine(), c.expectedLine) << c.text;
        EXPECT_EQ(editor->getCursorCol(), c.expectedCol) << c.text;
        EXPECT_EQ(editor->highlightText->toStdString(), c.query);
        EXPECT_EQ(editor->findLine, c.found ? c.expectedLine : -1);
        EXPECT_FALSE(editor->hasSelection());
    }
    auto editor = editorWith("abc");
    editor->findNext(str("b"));
    EXPECT_FALSE(editor->findNext(str("")));
    EXPECT_FALSE(editor->findNext(nullptr));
    EXPECT_EQ(editor->highlightText->toStdString(), "b");
    EXPECT_EQ(editor->lastFindQuery->toStdString(), "b");
}

TEST(TextEditorEditing, DeleteCurrentLineAndSelections) {
    auto editor = editorWith("a\nb\nc", 2, 1);
    editor->deleteCurrentLine();
    EXPECT_EQ(textOf(*editor), "a\nb");
    EXPECT_EQ(editor->getCursorLine(), 1);
    EXPECT_EQ(editor->getCursorCol(), 0);
    editor = editorWith("only", 0, 2);
    editor->deleteCurrentLine();
    EXPECT_EQ(textOf(*editor), "");

    // A selection over many lines goes at once, and one undo brings it back.
    std::string text;
    for (int i = 0; i < 3000; i++) text += std::to_string(i) + "\n";
    editor = editorWith(text, 2990, 1);
    editor->selAnchorLine = 5;
    editor->selAnchorCol = 0;
    editor->deleteSelectedText();
    EXPECT_EQ(editor->getLineCount(), 3001 - 2985);
    EXPECT_EQ(editor->lines->get(5)->toStdString(), "990");
    EXPECT_EQ(editor->lines->get(4)->toStdString(), "4");
    editor->undo();
    EXPECT_EQ(textOf(*editor), text);
}
