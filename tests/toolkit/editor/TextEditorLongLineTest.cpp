// The editor on long lines (longer than longRunChars, so measured in steps): the caret, the
// scroll, a click, the selection band and the search hits land where SDL2_ttf's whole measure
// of the prefixes puts them, and a paint after a move or a key draws and measures only what is
// in sight, whatever the line's length. On a recording Graphics with the IDE's fixed-pitch
// font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/toolkit/RecordingGraphics.h"
#include "tests/toolkit/editor/EditorTestSupport.h"
#include "tests/toolkit/text/MixedLines.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/host/HostTextCache.h"
#include "toolkit/text/LineWidths.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

using namespace Vx;
using namespace EditorTest;
using Vx::Uix::Font;
using Vx::Uix::HostTextCache;
using Vx::Uix::MouseButton;
using Vx::Uix::MouseEventType;
using Vx::Uix::TextUnits;
using Vx::Uix::Testing::RecordingGraphics;
using VxTest::Text::WholeMeasure;

namespace {

constexpr double viewWidth = 400;

Ref<TextEditor> editorOn(const Ref<String>& line) {
    auto editor = make<TextEditor>();
    editor->font = Font::loadFont(EditorTest::str("DejaVu Sans Mono"), 13);
    editor->fillLineBackgrounds = true;
    editor->shiftSelects = true;
    editor->width = viewWidth;
    editor->height = 100;
    editor->setText(line);
    return editor;
}

std::vector<std::vector<double>> fillsWithPen(const RecordingGraphics& g, uint8_t pen) {
    std::vector<std::vector<double>> out;
    for (const auto& c : g.callsOf("fillRect"))
        if (c.foregroundPen == pen) out.push_back(c.args);
    return out;
}

}  // namespace

TEST(TextEditorLongLine, TheCaretAClickAndTheBandFollowTheWholeMeasure) {
    const char* names[] = {"ascii", "e-acute", "nul symbols", "ideographs", "emoji", "tabs"};
    for (const auto& a : VxTest::Text::alphabets()) {
        if (std::find_if(std::begin(names), std::end(names), [&](const char* n) { return a.name == std::string(n); }) ==
            std::end(names))
            continue;
        SCOPED_TRACE(a.name);
        Ref<String> line = VxTest::Text::lineOf(a.characters, 3000, 3);
        auto editor = editorOn(line);
        WholeMeasure whole(editor->font, line, editor->tabWidth);

        // End: the caret at the end of the line, the view scrolled to keep it a margin inside.
        press(*editor, "END");
        ASSERT_EQ(editor->getCursorCol(), line->length());
        EXPECT_EQ(editor->scrollX, whole.at(line->length()) + TextEditor::cursorMarginX - viewWidth);

        // A click: the column under the pointer.
        const double clickX = 150.5;
        editor->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, clickX, 5);
        editor->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, clickX, 5);
        const int32_t clicked = editor->getCursorCol();
        EXPECT_TRUE(whole.isColumnAt(clicked, editor->scrollX + clickX)) << clicked;

        // Shift+End from there: the band from the click to the end, cut to the viewport.
        press(*editor, "S-END");
        auto g = make<RecordingGraphics>();
        editor->forceFullRepaint();
        editor->paint(*g);
        // The band first (tabs in it fill their cells again).
        const auto bands = fillsWithPen(*g, editor->selectionPen);
        ASSERT_GE(bands.size(), 1u);
        EXPECT_EQ(bands[0][0], whole.at(clicked) - editor->scrollX);
        EXPECT_EQ(bands[0][2], std::min(whole.at(line->length()) - editor->scrollX, viewWidth + 1) - 1);
    }
}

// Ctrl+End, a key and the paints after them on lines of 60,000 characters, once the line was
// painted: each string drawn is a screenful at most, the characters measured are a few steps'
// worth, and SDL2_ttf shapes nothing: nothing grows with the line.
TEST(TextEditorLongLine, APaintDrawsAndShapesOnlyWhatIsInSight) {
    struct Case {
        const char* what;
        std::string character;
        std::string keys;
        std::string highlight;
    };
    const Case cases[] = {
        {"the NUL symbol", "\xE2\x90\x80", "C-END t:x", ""},
        {"ideographs", "\xE4\xB8\xAD", "C-END t:x", ""},
        {"tabs between letters", "ab\t", "C-END t:x", ""},
        {"a selection to the start", "\xE2\x90\x80", "C-END S-HOME", ""},
        {"search hits", "\xE2\x90\x80" "a", "C-END t:x", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "a short first line\n";
        while (text.size() < 60000 * c.character.size()) text += c.character;
        auto editor = editorOn(EditorTest::str(text));
        editor->highlightText = EditorTest::str(c.highlight);
        auto g = make<RecordingGraphics>();
        editor->paint(*g);
        g->clear();
        const uint64_t shaped = HostTextCache::shapedBytes();
        const uint64_t measured = HostTextCache::measuredUnits();
        press(*editor, c.keys);
        editor->paint(*g);
        EXPECT_EQ(editor->getCursorLine(), 1);
        EXPECT_EQ(HostTextCache::shapedBytes() - shaped, 0u);
        EXPECT_LT(HostTextCache::measuredUnits() - measured, 4u * Vx::Uix::LineWidths::stepUnits);
        size_t longest = 0;
        for (const std::string& drawn : g->drawnTexts()) longest = std::max(longest, static_cast<size_t>(EditorTest::str(drawn)->length()));
        EXPECT_GT(g->drawnTexts().size(), 0u);
        EXPECT_LT(longest, 200u);
    }
}

// The occurrences on a long line are those the scan from the line's start takes, also where
// they overlap: "aa" in "baaaa..." counts from column 1, two at a time.
TEST(TextEditorLongLine, SearchHitsInSightAreThoseOfTheScanFromTheStart) {
    for (const char* needle : {"aa", "a"}) {
        SCOPED_TRACE(needle);
        auto editor = editorOn(EditorTest::str("b" + std::string(5000, 'a')));
        editor->highlightText = EditorTest::str(needle);
        press(*editor, "END");
        auto g = make<RecordingGraphics>();
        editor->paint(*g);
        ASSERT_FALSE(editor->lineHitCols->isEmpty());
        const int32_t step = EditorTest::str(needle)->length();
        int32_t previous = -1;
        for (int32_t hit : *editor->lineHitCols) {
            EXPECT_EQ((hit - 1) % step, 0) << hit;
            if (previous >= 0) {
                EXPECT_EQ(hit, previous + step);
            }
            previous = hit;
        }
        // Only those in sight, each band where the whole measure puts it.
        EXPECT_LT(editor->lineHitCols->getSize(), 100);
        WholeMeasure whole(editor->font, editor->lines->get(0), editor->tabWidth);
        const auto bands = fillsWithPen(*g, editor->searchHitPen);
        ASSERT_FALSE(bands.empty());
        EXPECT_EQ(bands.back()[2], std::min(whole.at(previous + step) - editor->scrollX, viewWidth + 1) - 1);
    }
}
