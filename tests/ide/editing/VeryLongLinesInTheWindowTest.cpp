// Files of one long line as a user meets them in the IDE's window with the real menu strip: a
// log cut by NUL bytes (each shown as its symbol), a line of ideographs and a long line of C
// (highlighted), opened by the file tree's road. Ctrl+End and a key land at the end of the
// line with the caret in sight; Ctrl+End lays the line out once at most, and the key and the
// paints after it measure a few steps of it, however long it is.
#include <gtest/gtest.h>

#include <string>

#include "tests/ide/editing/EditorWindowFixture.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/host/HostTextCache.h"
#include "toolkit/text/LineWidths.h"

namespace EditorWindowTest {
namespace {

using VeryLongLinesInTheWindow = EditorWindowFixture;
using Vx::Uix::HostTextCache;
using Vx::Uix::LineWidths;

TEST_F(VeryLongLinesInTheWindow, CtrlEndAndAKeyLandAtTheEndAndMeasureWhatShows) {
    std::string log;
    for (int i = 0; i < 150; i++)
        log += "2026-01-01 12:00:" + std::to_string(10 + i % 50) + " worker " + std::to_string(i) + ": step done, 42 items written\n";
    std::string ideographs;
    for (uint32_t c = 0x4E00; ideographs.size() < 600000; c++) {
        char out[4];
        ideographs.append(out, static_cast<size_t>(Vx::Lang::Utf8::encode(c, out)));
    }
    std::string code = "int table[] = {";
    while (code.size() < 600000) code += "0x1f, 2, 'c', \"s\", ";
    code += "};";
    struct Case {
        const char* name;
        std::string bytes;
        const char* typed;
    };
    const Case cases[] = {
        {"cut.log", log + std::string(300000, '\0'), "x"},
        {"cjk.txt", ideographs, "y"},
        {"long.c", code, "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch + "/" + c.name;
        spit(path, c.bytes);
        Ref<Vx::Uix::TextEditor> editor = openEditor(path);
        ASSERT_TRUE(editor);
        const int32_t last = editor->getLineCount() - 1;
        const int32_t length = editor->lines->get(last)->length();
        ASSERT_GT(length, 100000);

        // Ctrl+End lays the line out once at most (the log's line was not in sight before),
        // the key and the paints after it a few steps.
        const uint64_t beforeEnd = HostTextCache::measuredUnits();
        H::key(*window, SDLK_END, KMOD_LCTRL);
        settle();
        EXPECT_LT(HostTextCache::measuredUnits() - beforeEnd, uint64_t(length) + 16u * LineWidths::stepUnits);
        const uint64_t beforeKey = HostTextCache::measuredUnits();
        type(c.typed);
        EXPECT_LT(HostTextCache::measuredUnits() - beforeKey, 16u * LineWidths::stepUnits);

        EXPECT_EQ(editor->getCursorLine(), last);
        EXPECT_EQ(editor->getCursorCol(), length + 1);
        const Ref<String> line = editor->lines->get(last);
        EXPECT_EQ(line->length(), length + 1);
        EXPECT_EQ(line->substring(static_cast<uint32_t>(length), 1)->toStdString(), c.typed);
        // The caret is in sight, a margin from the right edge, and the view shows the text's end.
        const double caret = editor->prefixWidth(editor->getUsedFont(), line, editor->getCursorCol()) - editor->scrollX;
        EXPECT_EQ(caret, editor->viewportWidth() - Vx::Uix::TextEditor::cursorMarginX);
        EXPECT_EQ(editor->scrollLine, std::max(0, editor->getLineCount() - editor->visibleLineCount()));
    }
}

}  // namespace
}  // namespace EditorWindowTest
