// The highlighting editor: the token cache and when the view is repainted after an edit, the
// colour walk of a line (runs of any shape, tabs, the selection and its text), the editing
// hooks driven by the behaviour, and the replay of configured shortcut chords.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/program/Program.h"
#include "ide/settings/ShortcutsConfig.h"
#include "ide/syntax/SyntaxTheme.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/view/KeyboardEventType.h"

namespace {

using RiDir::HighlightedTextEditor;
using RiDir::LanguageBehaviour;
using RiDir::ShortcutsConfig;
using RiDir::Syntax::SyntaxTheme;
using RiDir::Syntax::SyntaxTokenizer;
using RiDir::Syntax::TokenizedLine;
using RiDir::Syntax::TokenizerState;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::KeyboardEventType;
using Vx::Uix::Testing::RecordingGraphics;

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

constexpr uint8_t textPen = 1;
constexpr uint8_t commentPen = 7;
constexpr uint8_t keywordPen = 5;
constexpr uint8_t stringPen = 11;
constexpr uint8_t background = 0;
constexpr uint8_t selection = 3;

// "/*" to "*/" is a comment that may span lines; the word "if" is a keyword; "'...'" a string.
class BlockTokenizer : public SyntaxTokenizer {
public:
    mutable int calls = 0;
    Ref<TokenizedLine> tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const override {
        calls++;
        bool empty = false;
        Ref<TokenizedLine> result = beginLine(line, state, empty);
        if (empty) return result;
        std::string text = line->toStdString();
        size_t i = 0;
        if (result->endState->inBlockComment) {
            size_t close = text.find("*/");
            size_t end = close == std::string::npos ? text.size() : close + 2;
            result->add(0, static_cast<int32_t>(end), s("comment.block"));
            if (close == std::string::npos) return result;
            result->endState->inBlockComment = false;
            i = end;
        }
        while (i < text.size()) {
            if (text.compare(i, 2, "/*") == 0) {
                size_t close = text.find("*/", i + 2);
                size_t end = close == std::string::npos ? text.size() : close + 2;
                result->add(static_cast<int32_t>(i), static_cast<int32_t>(end - i), s("comment.block"));
                if (close == std::string::npos) result->endState->inBlockComment = true;
                i = end;
            } else if (text.compare(i, 2, "if") == 0) {
                result->add(static_cast<int32_t>(i), 2, s("keyword.control"));
                i += 2;
            } else if (text[i] == '\'') {
                size_t close = text.find('\'', i + 1);
                size_t end = close == std::string::npos ? text.size() : close + 1;
                result->add(static_cast<int32_t>(i), static_cast<int32_t>(end - i), s("string"));
                i = end;
            } else {
                i++;
            }
        }
        return result;
    }
};

// The same runs for every line, whatever their shape.
class FixedRunsTokenizer : public SyntaxTokenizer {
public:
    std::vector<std::tuple<int32_t, int32_t, const char*>> runs;
    bool nullRun = false;
    Ref<TokenizedLine> tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const override {
        auto result = make<TokenizedLine>();
        result->endState = state->copy();
        if (nullRun) result->runs->add(nullptr);
        for (auto [start, length, scope] : runs) result->add(start, length, scope ? s(scope) : nullptr);
        (void)line;
        return result;
    }
};

class ThrowingTokenizer : public SyntaxTokenizer {
public:
    Ref<TokenizedLine> tokenizeLine(const Ref<String>&, const Ref<TokenizerState>&) const override {
        VX_FAIL(VX_STR("grammar exploded"));
    }
};

class NothingTokenizer : public SyntaxTokenizer {
public:
    Ref<TokenizedLine> tokenizeLine(const Ref<String>&, const Ref<TokenizerState>&) const override {
        return nullptr;
    }
};

Ref<SyntaxTheme> testTheme() {
    auto theme = make<SyntaxTheme>(textPen);
    theme->set(s("comment"), commentPen);
    theme->set(s("keyword"), keywordPen);
    theme->set(s("string"), stringPen);
    return theme;
}

Ref<HighlightedTextEditor> makeEditor(const Ref<SyntaxTokenizer>& tokenizer, const std::string& text) {
    auto editor = make<HighlightedTextEditor>();
    editor->tokenizer = tokenizer;
    editor->theme = testTheme();
    editor->backgroundPen = background;
    editor->selectionPen = selection;
    editor->tabWidth = 32.0;
    // Room for 50 lines, so that moving the cursor does not scroll.
    editor->width = 400;
    editor->height = 400;
    editor->setText(s(text));
    return editor;
}

// Each drawn text with its foreground pen, and the filled rectangles with theirs.
struct Painted {
    std::vector<std::pair<std::string, int>> texts;
    std::vector<std::pair<double, int>> fills;  // left edge and pen
};

Painted paintLine(HighlightedTextEditor& editor, int32_t line) {
    RecordingGraphics g;
    editor.drawLine(g, editor.lines->get(line), line, 0, 2, 0, 15);
    Painted out;
    for (const auto& c : g.calls) {
        if (c.op == "drawString") out.texts.emplace_back(c.text, c.foregroundPen);
        if (c.op == "fillRect") out.fills.emplace_back(c.args[0], c.foregroundPen);
    }
    return out;
}

using Texts = std::vector<std::pair<std::string, int>>;

Ref<LanguageBehaviour> behaviour(bool indent, bool pair, const char* prefix, int32_t size = 4) {
    auto b = make<LanguageBehaviour>();
    b->autoIndent = indent;
    b->autoPairBrackets = pair;
    b->commentLinePrefix = prefix ? s(prefix) : nullptr;
    b->indentSize = size;
    return b;
}

std::vector<std::string> linesOf(const HighlightedTextEditor& editor) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < editor.getLineCount(); i++) out.push_back(editor.lines->get(i)->toStdString());
    return out;
}

bool key(HighlightedTextEditor& editor, int32_t code, int32_t character) {
    return editor.onKeyboardEvent(KeyboardEventType::KeyDown, code, character);
}

// --- The token cache ---------------------------------------------------------------------------

TEST(HighlightedCache, ADeepFirstPaintTokenizesEveryLineAboveOnceAndScrollingUpReusesIt) {
    auto tokenizer = make<BlockTokenizer>();
    std::string text;
    for (int i = 0; i < 100; i++) text += "line " + std::to_string(i) + "\n";
    auto editor = makeEditor(tokenizer, text);
    paintLine(*editor, 80);
    EXPECT_EQ(tokenizer->calls, 81);
    EXPECT_EQ(editor->cachedLineCount, 81);
    for (int32_t line = 79; line >= 0; line--) paintLine(*editor, line);
    EXPECT_EQ(tokenizer->calls, 81);
    // Asking past the end stops at the last line.
    editor->ensureCacheUpTo(1000);
    EXPECT_EQ(editor->cachedLineCount, editor->getLineCount());
    editor->invalidateCache();
    EXPECT_FALSE(editor->lineTokens);
    EXPECT_EQ(editor->cachedLineCount, 0);
}

TEST(HighlightedCache, AnEditKeepsTheLinesItLeavesAsTheyWereAndRepaintsAllWhenAStateChanges) {
    auto tokenizer = make<BlockTokenizer>();
    auto editor = makeEditor(tokenizer, "a\nb\nc\nd\ne\nf");
    paintLine(*editor, 5);
    ASSERT_EQ(editor->cachedLineCount, 6);
    EXPECT_EQ(paintLine(*editor, 4).texts, (Texts{{"e", textPen}}));

    // Typing on line 2 without changing its end state: the line is tokenized again, the lines
    // above and those in sight below keep their entries, and only the touched line needs
    // painting.
    editor->fullRepaintPending = false;
    editor->goToLineCol(2, 1, 0);
    int before = tokenizer->calls;
    editor->insertChar('x');
    EXPECT_EQ(tokenizer->calls, before + 1);
    EXPECT_EQ(editor->cachedLineCount, 6);
    EXPECT_FALSE(editor->fullRepaintPending);

    // Opening a comment on line 2 colours the lines below, so everything is repainted.
    editor->fullRepaintPending = false;
    editor->insertChar('/');
    editor->insertChar('*');
    EXPECT_TRUE(editor->fullRepaintPending);
    EXPECT_EQ(paintLine(*editor, 4).texts, (Texts{{"e", commentPen}}));

    // Deleting the opener recolours them again.
    editor->fullRepaintPending = false;
    editor->backspace();
    EXPECT_TRUE(editor->fullRepaintPending);
    EXPECT_EQ(paintLine(*editor, 4).texts, (Texts{{"e", textPen}}));
    EXPECT_EQ(paintLine(*editor, 2).texts, (Texts{{"cx/", textPen}}));

    // A new text is tokenized anew, once.
    before = tokenizer->calls;
    editor->setText(s("if"));
    EXPECT_EQ(paintLine(*editor, 0).texts, (Texts{{"if", keywordPen}}));
    EXPECT_EQ(tokenizer->calls, before + 1);
}

TEST(HighlightedCache, UndoAndLineChangesRecolourTheLinesBelow) {
    auto tokenizer = make<BlockTokenizer>();
    auto editor = makeEditor(tokenizer, "x\ny\nz");
    paintLine(*editor, 2);
    editor->goToLineCol(0, 1, 0);
    editor->insertChar(' ');
    editor->insertChar('/');
    editor->insertChar('*');
    EXPECT_EQ(paintLine(*editor, 2).texts, (Texts{{"z", commentPen}}));
    editor->undo();
    EXPECT_EQ(paintLine(*editor, 2).texts, (Texts{{"z", textPen}}));

    // Lines that come and go: where the edited lines end as the old ones did, the entries
    // below move with their lines and nothing else is tokenized or repainted; where they end
    // in another state, the lines below change colour.
    struct Case {
        const char* text;
        int32_t line, col;
        bool join;  // Backspace at the position, else Enter
        bool recoloured;
        int zPen;
        int calls;  // when the lines below stay: the edited lines, tokenized again
    };
    // Enter at the start of a line keeps the line itself and puts an empty one before it.
    for (const Case& c : {Case{"x\ny\nz", 0, 0, false, false, textPen, 1}, Case{"x /* y\nz", 0, 3, false, true, textPen, 0},
                          Case{"x\n/* y\nz", 1, 0, true, false, commentPen, 1},
                          Case{"x /\n* y\nz", 1, 0, true, true, commentPen, 0}}) {
        SCOPED_TRACE(c.text);
        editor->setText(s(c.text));
        const int32_t last = editor->getLineCount() - 1;
        paintLine(*editor, last);
        editor->fullRepaintPending = false;
        editor->goToLineCol(c.line, c.col, 0);
        const int before = tokenizer->calls;
        if (c.join)
            editor->backspace();
        else
            editor->insertNewLine();
        const int32_t z = editor->getLineCount() - 1;
        EXPECT_EQ(editor->fullRepaintPending, c.recoloured);
        if (!c.recoloured) {
            EXPECT_EQ(editor->cachedLineCount, z + 1);
            EXPECT_EQ(tokenizer->calls - before, c.calls);
        }
        EXPECT_EQ(paintLine(*editor, z).texts, (Texts{{"z", c.zPen}}));
    }
}

// The toolkit repaints only the lines an edit touched: a line that opens a comment below an
// earlier edit must still recolour the lines below it, painted before either edit.
TEST(HighlightedCache, AnEditBelowAnEarlierOneThatOpensACommentRecoloursTheLinesBelow) {
    auto editor = makeEditor(make<BlockTokenizer>(), "a\nb\nc\nd\ne\nf");
    for (int32_t line = 0; line < 6; line++) paintLine(*editor, line);
    editor->fullRepaintPending = false;
    editor->goToLineCol(0, 1, 0);
    editor->insertChar('x');
    paintLine(*editor, 0);
    editor->goToLineCol(2, 1, 0);
    editor->insertChar('/');
    editor->insertChar('*');
    EXPECT_TRUE(editor->fullRepaintPending);
    EXPECT_EQ(paintLine(*editor, 4).texts, (Texts{{"e", commentPen}}));
}

// An edit below the painted lines, painted afterwards and then undone: undo brings the old line
// object back, and the entry made from the edited line must not outlive it.
TEST(HighlightedCache, AnUndoneEditBelowThePaintedLinesRecoloursThem) {
    auto tokenizer = make<BlockTokenizer>();
    auto editor = makeEditor(tokenizer, "a\nb\nc\nd\ne\nf\ng");
    paintLine(*editor, 1);
    ASSERT_EQ(editor->cachedLineCount, 2);
    editor->goToLineCol(5, 1, 0);
    editor->insertChar('/');
    editor->insertChar('*');
    EXPECT_EQ(editor->cachedLineCount, 2);
    EXPECT_EQ(paintLine(*editor, 6).texts, (Texts{{"g", commentPen}}));
    while (editor->undo()) {
    }
    EXPECT_EQ(paintLine(*editor, 6).texts, (Texts{{"g", textPen}}));
    EXPECT_EQ(paintLine(*editor, 5).texts, (Texts{{"f", textPen}}));
}

// --- A tokenizer that counts its time ----------------------------------------------------------

// The block tokenizer charging a fixed time per call, as a highlighter script's clock counts.
class MeteredTokenizer : public BlockTokenizer {
public:
    // A binary fraction, so that sums of it are exact: 65 calls fit in a slice of 8 ms.
    static constexpr double secondsPerCall = 1.0 / 8192;
    mutable double spent = 0;
    Ref<TokenizedLine> tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const override {
        spent += secondsPerCall;
        return BlockTokenizer::tokenizeLine(line, state);
    }
    void beginPass() const override { spent = 0; }
    double passSeconds() const override { return spent; }
};

constexpr int32_t callsPerSlice = static_cast<int32_t>(HighlightedTextEditor::sliceSeconds / MeteredTokenizer::secondsPerCall) + 1;

// Every line's runs and end state, as the editor's cache holds them.
std::vector<std::string> cachedLines(const HighlightedTextEditor& editor) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < editor.cachedLineCount; i++) {
        Ref<TokenizedLine> line = editor.lineTokens->get(i);
        std::string text;
        for (const auto& run : *line->runs)
            text += std::to_string(run->start) + "," + std::to_string(run->length) + "," + run->scopeName->toStdString() + ";";
        out.push_back(text + (line->endState->inBlockComment ? "|1" : "|0"));
    }
    return out;
}

// What a whole pass from line 0 gives the editor's text now.
std::vector<std::string> wholePass(const HighlightedTextEditor& editor) {
    auto reference = makeEditor(make<BlockTokenizer>(), editor.getText()->toStdString());
    reference->ensureCacheUpTo(reference->getLineCount());
    return cachedLines(*reference);
}

// Paints the editor as its window does (the recorded lines, or all of them) and keeps what
// each painted line shows: its texts in their pens.
struct Screen {
    std::map<int32_t, Texts> lines;
    void paint(HighlightedTextEditor& editor) {
        RecordingGraphics g;
        editor.paint(g);
        std::map<int32_t, Texts> painted;
        const double height = editor.getLineHeight();
        for (const auto& c : g.callsOf("drawString"))
            painted[editor.getScrollLine() + static_cast<int32_t>(c.args[1] / height)].emplace_back(c.text, c.foregroundPen);
        for (auto& [line, texts] : painted) lines[line] = texts;
    }
};

// A block comment from line 5 to line 2990 of 3,000 lines of "if" words: guessed from the
// default state, the lines at the end look like code until the cache arrives there.
std::string commentedFile() {
    std::string text;
    for (int i = 0; i < 3000; i++) {
        if (i == 5) text += "/* open";
        else if (i == 2990) text += "close */";
        else text += "if " + std::to_string(i);
        text += "\n";
    }
    return text;
}

TEST(HighlightedSlices, LinesBeyondTheCacheAreGuessedInSightFirstAndEndAsAWholePassGivesThem) {
    auto tokenizer = make<MeteredTokenizer>();
    auto editor = makeEditor(tokenizer, commentedFile());
    Screen screen;
    screen.paint(*editor);
    EXPECT_EQ(editor->cachedLineCount, 50);
    EXPECT_FALSE(editor->isFillingIn());

    // Ctrl+End: the paint guesses the lines in sight from the default state, in its slice.
    editor->moveCursorEnd(true);
    ASSERT_EQ(editor->getScrollLine(), 2951);
    int before = tokenizer->calls;
    screen.paint(*editor);
    EXPECT_LE(tokenizer->calls - before, callsPerSlice);
    EXPECT_EQ(editor->cachedLineCount, 50);
    EXPECT_EQ(screen.lines[2980], (Texts{{"if", keywordPen}, {" 2980", textPen}}));
    EXPECT_TRUE(editor->isFillingIn());

    // The idle ticks fill the cache in, a slice each, and repaint what changed colour. An edit
    // on a guessed line in sight while they do is taken in.
    int ticks = 0;
    while (editor->isFillingIn() && ticks < 1000) {
        before = tokenizer->calls;
        editor->onIdleTick();
        EXPECT_LE(tokenizer->calls - before, callsPerSlice);
        ticks++;
        if (ticks == 10) {
            editor->goToLineCol(2970, 0, 0);
            editor->insertChar('x');
        }
        if (editor->fullRepaintPending || editor->dirtyFromLine >= 0) screen.paint(*editor);
    }
    // About 3,000 lines at 65 a slice.
    EXPECT_LE(ticks, 48);
    EXPECT_EQ(editor->cachedLineCount, editor->getLineCount());
    EXPECT_EQ(cachedLines(*editor), wholePass(*editor));
    EXPECT_EQ(screen.lines[2980], (Texts{{"if 2980", commentPen}}));
    EXPECT_EQ(screen.lines[2970], (Texts{{"xif 2970", commentPen}}));
    // The lines after the comment were guessed right: taken over, not tokenized again (the
    // calls are the first screen, the guessed one, the edit, and the rest of the file but
    // those ten lines).
    EXPECT_EQ(screen.lines[2995], (Texts{{"if", keywordPen}, {" 2995", textPen}}));
    EXPECT_EQ(tokenizer->calls, 50 + 50 + 1 + (3001 - 50) - 10);
    EXPECT_FALSE(editor->isFillingIn());
}

TEST(HighlightedSlices, AnEditThatKeepsTheStateBelowItRepaintsOnlyItsLine) {
    auto tokenizer = make<MeteredTokenizer>();
    auto editor = makeEditor(tokenizer, commentedFile());
    Screen screen;
    screen.paint(*editor);
    for (const char* typed : {"x", "y"}) {
        editor->goToLineCol(0, 0, 0);
        editor->insertChar(static_cast<uint16_t>(typed[0]));
        EXPECT_FALSE(editor->fullRepaintPending);
        EXPECT_EQ(editor->dirtyFromLine, 0);
        screen.paint(*editor);
        // The lines below are tokenized again on the tick, in the colours they show.
        editor->onIdleTick();
        EXPECT_EQ(editor->dirtyFromLine, -1);
        EXPECT_FALSE(editor->isFillingIn());
    }
    // Opening a comment at the top recolours the screen in the paint's own slice.
    editor->goToLineCol(1, 0, 0);
    editor->insertChar('/');
    editor->insertChar('*');
    EXPECT_TRUE(editor->fullRepaintPending);
    screen.paint(*editor);
    EXPECT_EQ(screen.lines[4], (Texts{{"if 4", commentPen}}));
    std::vector<std::string> whole = wholePass(*editor);
    whole.resize(static_cast<size_t>(editor->cachedLineCount));
    EXPECT_EQ(cachedLines(*editor), whole);
}

// --- The colour walk ---------------------------------------------------------------------------

TEST(HighlightedPaint, RunsColourTheirCharactersAndTheRestTakesTheDefaultPen) {
    auto editor = makeEditor(make<BlockTokenizer>(), "x if 'a' /* c */ y\n\nplain");
    EXPECT_EQ(paintLine(*editor, 0).texts,
              (Texts{{"x ", textPen}, {"if", keywordPen}, {" ", textPen}, {"'a'", stringPen}, {" ", textPen},
                     {"/* c */", commentPen}, {" y", textPen}}));
    // An empty line paints nothing; a line without runs is one text in the default pen.
    EXPECT_TRUE(paintLine(*editor, 1).texts.empty());
    EXPECT_TRUE(paintLine(*editor, 1).fills.empty());
    EXPECT_EQ(paintLine(*editor, 2).texts, (Texts{{"plain", textPen}}));
}

TEST(HighlightedPaint, RunsOfAnyShapeAreWalkedForwardWithoutFault) {
    struct Case {
        const char* description;
        std::vector<std::tuple<int32_t, int32_t, const char*>> runs;
        bool nullRun;
        Texts painted;
    } cases[] = {
        // A run inside an earlier run has been passed by when its characters come: the outer
        // run's pen holds (the JSON tokenizer's escapes inside their string).
        {"nested", {{0, 6, "string"}, {2, 2, "keyword"}}, false, {{"abcdef", stringPen}}},
        {"overlapping", {{0, 4, "string"}, {2, 4, "keyword"}}, false, {{"abcd", stringPen}, {"ef", keywordPen}}},
        {"out of order", {{4, 2, "keyword"}, {0, 2, "string"}}, false, {{"abcd", textPen}, {"ef", keywordPen}}},
        {"negative start", {{-3, 5, "keyword"}}, false, {{"ab", keywordPen}, {"cdef", textPen}}},
        {"past the end", {{4, 1000, "keyword"}, {50, 3, "string"}}, false, {{"abcd", textPen}, {"ef", keywordPen}}},
        {"overflowing length", {{2, 2147483647, "keyword"}}, false, {{"ab", textPen}, {"cdef", keywordPen}}},
        {"empty and negative lengths", {{1, 0, "keyword"}, {2, -4, "string"}}, false, {{"abcdef", textPen}}},
        {"null scope", {{0, 3, nullptr}}, false, {{"abcdef", textPen}}},
        {"null run", {{3, 3, "string"}}, true, {{"abc", textPen}, {"def", stringPen}}},
        {"unknown scope", {{0, 3, "Keyword"}}, false, {{"abcdef", textPen}}},
    };
    for (const Case& c : cases) {
        auto tokenizer = make<FixedRunsTokenizer>();
        tokenizer->runs = c.runs;
        tokenizer->nullRun = c.nullRun;
        auto editor = makeEditor(tokenizer, "abcdef");
        EXPECT_EQ(paintLine(*editor, 0).texts, c.painted) << c.description;
    }
}

TEST(HighlightedPaint, ATokenizerThatFailsOrAnswersNothingLeavesThePlainText) {
    auto failing = makeEditor(make<ThrowingTokenizer>(), "one\ntwo");
    testing::internal::CaptureStdout();
    EXPECT_EQ(paintLine(*failing, 0).texts, (Texts{{"one", 1}}));
    EXPECT_EQ(paintLine(*failing, 1).texts, (Texts{{"two", 1}}));
    std::string out = testing::internal::GetCapturedStdout();
    // Reported once, not once per painted line.
    EXPECT_EQ(out, "[highlight] tokenizer failed: grammar exploded\n");

    auto silent = makeEditor(make<NothingTokenizer>(), "one\ntwo");
    EXPECT_EQ(paintLine(*silent, 1).texts, (Texts{{"two", textPen}}));
    EXPECT_EQ(silent->cachedLineCount, 2);
}

TEST(HighlightedPaint, TabsAreCellsFilledOnlyUnderAHighlight) {
    auto editor = makeEditor(make<BlockTokenizer>(), "a\tif\tb");
    Painted plain = paintLine(*editor, 0);
    EXPECT_EQ(plain.texts, (Texts{{"a", textPen}, {"if", keywordPen}, {"b", textPen}}));
    EXPECT_TRUE(plain.fills.empty());
    // Select "a<tab>i": the band is filled first, then the tab's cell in the selection pen; the
    // selected text takes the selection's text pen.
    editor->selectedTextPen = 2;
    editor->goToLineCol(0, 0, 3);
    Painted selected = paintLine(*editor, 0);
    EXPECT_EQ(selected.texts, (Texts{{"a", 2}, {"i", 2}, {"f", keywordPen}, {"b", textPen}}));
    ASSERT_EQ(selected.fills.size(), 2u);
    EXPECT_EQ(selected.fills[0], (std::pair<double, int>{0.0, selection}));
    EXPECT_EQ(selected.fills[1], (std::pair<double, int>{8.0, selection}));
}

// The IDE draws keywords in the selection band's own colour: selected text takes the
// selection's text pen, in a file with colours and in one without alike.
TEST(HighlightedPaint, SelectedTextTakesTheSelectionsTextPenWhateverItsScope) {
    for (const char* path : {"main.c", "notes.txt"}) {
        SCOPED_TRACE(path);
        auto editor = Vx::refCast<HighlightedTextEditor>(RiDir::Program::makeEditorFor(s(path)));
        ASSERT_TRUE(editor);
        editor->width = 400;
        editor->height = 400;
        if (editor->tokenizer) {
            ASSERT_EQ(editor->theme->lookupPen(s("keyword.control.c")), editor->selectionPen);
        }
        editor->setText(s("if (x) return;"));
        editor->goToLineCol(0, 0, 6);
        Painted painted = paintLine(*editor, 0);
        ASSERT_FALSE(painted.texts.empty());
        EXPECT_EQ(painted.texts.front(), (std::pair<std::string, int>{"if (x)", editor->selectedTextPen}));
        EXPECT_NE(editor->selectedTextPen, editor->selectionPen);
    }
}

TEST(HighlightedPaint, WithoutATokenizerOrThemeTheLineIsPaintedPlain) {
    auto editor = makeEditor(make<BlockTokenizer>(), "if x");
    editor->textPen = 9;
    editor->theme = nullptr;
    EXPECT_EQ(paintLine(*editor, 0).texts, (Texts{{"if x", 9}}));
    editor->theme = testTheme();
    editor->tokenizer = nullptr;
    EXPECT_EQ(paintLine(*editor, 0).texts, (Texts{{"if x", 9}}));
    EXPECT_FALSE(editor->lineTokens);
}

// --- Editing hooks -----------------------------------------------------------------------------

TEST(HighlightedEditing, EnterIndentsAndMovesAClosingBraceDown) {
    struct Case {
        const char* line;
        int32_t col;
        bool autoIndent;
        std::vector<std::string> lines;
        int32_t cursorLine, cursorCol;
    } cases[] = {
        {"  if (x) {", 10, true, {"  if (x) {", "      "}, 1, 6},
        {"{}", 1, true, {"{", "    ", "}"}, 1, 4},
        {"  {}", 3, true, {"  {", "      ", "  }"}, 1, 6},
        // Tab-indented code gets its closer back at the opener's indentation.
        {"\t{}", 2, true, {"\t{", "\t    ", "\t}"}, 1, 5},
        // The whole line's indentation is copied, and only what stands before the cursor counts.
        {"    ", 2, true, {"  ", "      "}, 1, 4},
        {"x {", 1, true, {"x", " {"}, 1, 0},
        {"  a", 3, true, {"  a", "  "}, 1, 2},
        {"{}", 1, false, {"{", "}"}, 1, 0},
    };
    for (const Case& c : cases) {
        auto editor = makeEditor(make<BlockTokenizer>(), c.line);
        editor->behaviour = behaviour(c.autoIndent, false, nullptr);
        editor->goToLineCol(0, c.col, 0);
        editor->insertNewLine();
        EXPECT_EQ(linesOf(*editor), c.lines) << c.line;
        EXPECT_EQ(editor->getCursorLine(), c.cursorLine) << c.line;
        EXPECT_EQ(editor->getCursorCol(), c.cursorCol) << c.line;
    }
    // Undo takes the whole Enter back in one step.
    auto editor = makeEditor(make<BlockTokenizer>(), "{}");
    editor->behaviour = behaviour(true, false, nullptr);
    editor->goToLineCol(0, 1, 0);
    editor->insertNewLine();
    editor->undo();
    EXPECT_EQ(linesOf(*editor), std::vector<std::string>{"{}"});
}

TEST(HighlightedEditing, OpenersPairAndClosersStepOver) {
    struct Case {
        bool pair;
        const char* before;
        int32_t col;
        const char* typed;
        const char* after;
        int32_t cursor;
    } cases[] = {
        {true, "", 0, "(", "()", 1},
        {true, "", 0, "\"", "\"\"", 1},
        {true, "", 0, "[{'", "[{''}]", 3},
        {true, "x)", 1, ")", "x)", 2},
        {true, "\"\"", 1, "\"", "\"\"", 2},
        // A closer that is not the next character, or at the end of the line, is typed.
        {true, "x]", 1, ")", "x)]", 2},
        {true, "x", 1, ")", "x)", 2},
        {true, "", 0, "<a", "<a", 2},
        {false, "x)", 1, ")", "x))", 2},
        {false, "", 0, "(", "(", 1},
    };
    for (const Case& c : cases) {
        auto editor = makeEditor(make<BlockTokenizer>(), c.before);
        editor->behaviour = behaviour(false, c.pair, nullptr);
        editor->goToLineCol(0, c.col, 0);
        for (const char* p = c.typed; *p; p++) editor->insertChar(static_cast<uint16_t>(*p));
        EXPECT_EQ(editor->lines->get(0)->toStdString(), c.after) << c.before << " + " << c.typed;
        EXPECT_EQ(editor->getCursorCol(), c.cursor) << c.before << " + " << c.typed;
    }
    // Without a behaviour nothing pairs.
    auto editor = makeEditor(make<BlockTokenizer>(), "");
    editor->insertChar('(');
    EXPECT_EQ(editor->lines->get(0)->toStdString(), "(");
}

TEST(HighlightedEditing, LineCommentTogglesLikeAnEdit) {
    struct Case {
        const char* prefix;
        const char* line;
        int32_t col;
        const char* after;
        int32_t cursor;
    } cases[] = {
        {"//", "    word", 2, "    //word", 2},
        {"//", "    //word", 2, "    word", 4},
        {"//", "    //word", 7, "    word", 5},
        {"//", "    //word", 5, "    word", 4},
        {"//", "    word", 6, "    //word", 8},
        {"// ", "\tx", 1, "\t// x", 4},
        // The prefix is matched exactly, blank included.
        {"// ", "//x", 0, "// //x", 3},
        {"#", "", 0, "#", 1},
    };
    for (const Case& c : cases) {
        auto editor = makeEditor(make<BlockTokenizer>(), c.line);
        editor->behaviour = behaviour(false, false, c.prefix);
        int changes = 0;
        editor->contentChangedHandler = [&] { changes++; };
        editor->goToLineCol(0, c.col, 0);
        EXPECT_TRUE(key(*editor, 0, 31)) << c.line;
        EXPECT_EQ(editor->lines->get(0)->toStdString(), c.after) << c.line;
        EXPECT_EQ(editor->getCursorCol(), c.cursor) << c.line;
        // The tab is told, so it is marked unsaved, and one undo restores the line.
        EXPECT_EQ(changes, 1) << c.line;
        EXPECT_TRUE(editor->undo());
        EXPECT_EQ(editor->lines->get(0)->toStdString(), c.line) << c.line;
    }
    // Only the cursor line changes, even with a selection over several lines.
    auto editor = makeEditor(make<BlockTokenizer>(), "a\nb\nc");
    editor->behaviour = behaviour(false, false, "//");
    editor->selAnchorLine = 0;
    editor->selAnchorCol = 0;
    editor->cursorLine = 2;
    editor->cursorCol = 1;
    EXPECT_TRUE(editor->toggleLineComment());
    EXPECT_EQ(linesOf(*editor), (std::vector<std::string>{"a", "b", "//c"}));
    // No prefix, or no behaviour: the key is not handled and nothing changes.
    for (Ref<LanguageBehaviour> b : {behaviour(true, true, ""), behaviour(true, true, nullptr), Ref<LanguageBehaviour>()}) {
        auto plain = makeEditor(make<BlockTokenizer>(), "x");
        plain->behaviour = b;
        EXPECT_FALSE(key(*plain, 0, 31));
        EXPECT_EQ(plain->lines->get(0)->toStdString(), "x");
        EXPECT_FALSE(plain->undo());
    }
}

// --- Shortcuts ---------------------------------------------------------------------------------

class HighlightedShortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        saved = ShortcutsConfig::current;
        config = ShortcutsConfig::defaults();
        ShortcutsConfig::current = config;
    }
    void TearDown() override { ShortcutsConfig::current = saved; }
    Ref<ShortcutsConfig> saved;
    Ref<ShortcutsConfig> config;
};

TEST_F(HighlightedShortcuts, ConfiguredChordsReplayAsTheBuiltInKeys) {
    config->combos->set(s("selectAll"), s("Ctrl+Shift+K"));
    auto editor = makeEditor(make<BlockTokenizer>(), "one\ntwo");
    // Ctrl+Shift+K arrives as character 11 with key code 1 and selects all.
    EXPECT_TRUE(key(*editor, 1, 11));
    EXPECT_TRUE(editor->hasSelection());
    EXPECT_EQ(editor->getCursorLine(), 1);
    // The built-in Ctrl+A still works beside it.
    editor->clearSelection();
    EXPECT_TRUE(key(*editor, 0, 1));
    EXPECT_TRUE(editor->hasSelection());
    // The redo chord reaches the editor as character 26 with Shift, which redoes; a chord
    // bound to redo elsewhere does the same and is claimed ahead of the menu bar.
    editor->clearSelection();
    editor->goToLineCol(0, 3, 0);
    editor->insertChar('!');
    EXPECT_TRUE(key(*editor, 0, 26));
    EXPECT_EQ(editor->lines->get(0)->toStdString(), "one");
    EXPECT_TRUE(key(*editor, 1, 26));
    EXPECT_EQ(editor->lines->get(0)->toStdString(), "one!");
    config->combos->set(s("redo"), s("Ctrl+Y"));
    EXPECT_TRUE(editor->claimsControlKey(0, 25));
    EXPECT_FALSE(editor->claimsControlKey(0, 19));
    EXPECT_TRUE(key(*editor, 0, 26));
    EXPECT_TRUE(key(*editor, 0, 25));
    EXPECT_EQ(editor->lines->get(0)->toStdString(), "one!");
    // Keys of the raw-key table are never rebound: Home with Shift is no Ctrl+A.
    editor->clearSelection();
    EXPECT_TRUE(key(*editor, 0x70, 1));
    EXPECT_EQ(editor->getCursorCol(), 0);
    EXPECT_EQ(editor->getCursorLine(), 0);
}

TEST_F(HighlightedShortcuts, EveryKeyCopiesTheSelectionHabits) {
    config->selectionStyle = s("shift");
    config->shiftArrowsPage = true;
    auto editor = makeEditor(make<BlockTokenizer>(), "abc");
    key(*editor, 0x4E, 0);
    EXPECT_TRUE(editor->shiftSelects);
    EXPECT_TRUE(editor->shiftArrowsPage);
    config->selectionStyle = s("Shift");
    config->shiftArrowsPage = false;
    key(*editor, 0, 'x');
    EXPECT_FALSE(editor->shiftSelects);
    EXPECT_FALSE(editor->shiftArrowsPage);
}

}  // namespace
