// The find bar and the workspace search as a user meets them: the real menu strip with the
// in-window menu bar, keys and clicks through the window. Ctrl+F in a file's editor opens the
// bar, Return finds, a missing phrase says "Not found" in full; the Search page finds a phrase
// in the workspace, and a click on a hit opens its file with the match selected.
#include <gtest/gtest.h>

#include <fstream>

#include "ide/editing/TextFileFormat.h"
#include "ide/search/SearchApp.h"
#include "ide/search/SearchRow.h"
#include "ide/search/SearchRowList.h"
#include "tests/ide/search/IdeWindowFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/toolkit/ViewText.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"

namespace SearchTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;

class FindAndSearchInTheWindow : public IdeWindowFixture {
protected:
    Ref<Vx::Uix::TextEditor> openInEditor(const std::string& path) {
        ctx->openPathAction(String::fromUtf8(path));
        settle();
        Ref<String> id = String::fromUtf8(path);
        return ctx->editorsByTab->containsKey(id) ? ctx->editorsByTab->get(id) : nullptr;
    }
};

TEST_F(FindAndSearchInTheWindow, CtrlFFindsAndNotFoundShowsWhole) {
    openWorkspace();
    std::string path = write("notes.txt", "alpha beta\ngamma beta\n");
    Ref<Vx::Uix::TextEditor> editor = openInEditor(path);
    ASSERT_TRUE(editor);
    click(editor);
    ASSERT_EQ(window->getKeyboardFocus().get(), editor.get());
    key(SDLK_HOME, Ctrl);

    key(SDLK_f, Ctrl);
    ASSERT_TRUE(ctx->findBarShown);
    ASSERT_EQ(window->getKeyboardFocus().get(), ctx->findField.get());
    type("beta");
    key(SDLK_RETURN);
    EXPECT_EQ(editor->getCursorLine(), 0);
    EXPECT_EQ(editor->getCursorCol(), 6);
    key(SDLK_RETURN);
    EXPECT_EQ(editor->getCursorLine(), 1);
    EXPECT_EQ(editor->getCursorCol(), 6);
    EXPECT_TRUE(ctx->findMessageLabel->text->isEmpty());

    key(SDLK_a, Ctrl);
    type("delta");
    key(SDLK_RETURN);
    window->repaint();
    const Ref<Vx::Uix::Label>& label = ctx->findMessageLabel;
    ASSERT_EQ(label->text->toStdString(), "Not found");
    // Whole: the label is as wide as its text needs and lies inside the bar and the window.
    EXPECT_GE(label->width, label->minWidth());
    EXPECT_GE(label->width, window->calculateStringWidth(label->font ? label->font : window->font, label->text));
    Ref<Vx::Uix::Rectangle> l = label->computeWindowRect(), b = ctx->findBar->computeWindowRect();
    EXPECT_LE(l->x + l->width, b->x + b->width);
    EXPECT_GE(l->x, b->x);
    EXPECT_GT(l->height, 0);

    // Escape closes the bar and gives the editor the keys back; Ctrl+G searches on with the
    // last phrase, which the bar shows again when Ctrl+F reopens it.
    key(SDLK_ESCAPE);
    EXPECT_FALSE(ctx->findBarShown);
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
    key(SDLK_g, Ctrl);
    EXPECT_EQ(label->text->toStdString(), "Not found");
    EXPECT_FALSE(ctx->findBarShown);
    key(SDLK_f, Ctrl);
    EXPECT_EQ(ctx->findField->getText()->toStdString(), "delta");
    EXPECT_TRUE(label->text->isEmpty());
}

TEST_F(FindAndSearchInTheWindow, ASearchHitOpensItsFileAtTheMatch) {
    openWorkspace();
    write("src/first.c", "int a;\n");
    std::string target = write("src/deep/second.c", "int b;\n\n    call(unique_name, 2);\n");
    write("big.txt", std::string(RiDir::SearchApp::maxFileBytes + 1, 'x'));
    // A click on the side bar's Search icon puts the caret in the field: typing lands there.
    click(Program::searchTabButton);
    Ref<RiDir::SearchApp> search = Program::searchSidebar;
    ASSERT_EQ(ctx->filesPane->getChild(), search->content);
    ASSERT_EQ(window->getKeyboardFocus().get(), search->queryField.get());
    type("unique_name");
    EXPECT_EQ(search->queryField->getText()->toStdString(), "unique_name");
    key(SDLK_RETURN);
    ASSERT_TRUE(VxTest::waitUntil([&] {
        settle();
        return !search->statusPanel->visible;
    }));
    window->layout();
    window->repaint();
    ASSERT_EQ(search->rowTexts->getSize(), 2);
    const std::string summary = "1 match in 1 file (2 searched); 1 file not searched: 1 larger than 256 KiB.";
    EXPECT_EQ(search->summaryView->text->toStdString(), summary);
    // The whole summary shows: wrapped inside the side bar, every line within it, no word lost.
    const Ref<Vx::Uix::WrappedTextView>& shown = search->summaryView;
    Ref<Vx::Uix::Rectangle> s = shown->computeWindowRect(), side = ctx->filesPane->computeWindowRect();
    EXPECT_GE(s->x, side->x);
    EXPECT_LE(s->x + s->width, side->x + side->width);
    ASSERT_GT(shown->lineCount(), 1);
    EXPECT_GE(s->height, shown->lineCount() * shown->fontHeight());
    std::string joined;
    for (int32_t i = 0; i < shown->lineCount(); i++) {
        EXPECT_LE(window->calculateStringWidth(shown->getUsedFont(), shown->lineTextAt(i)), shown->innerWidth());
        joined += (i ? " " : "") + shown->lineTextAt(i)->toStdString();
    }
    EXPECT_EQ(joined, summary);
    EXPECT_EQ(search->rowTexts->get(0)->toStdString(), "src/deep/second.c");
    EXPECT_EQ(search->rowTexts->get(1)->toStdString(), "    3: call(unique_name, 2);");

    // The row view bound to the hit, clicked where the user sees it.
    Ref<RiDir::SearchRow> hitRow;
    auto children = search->resultList->getChildren();
    for (int32_t i = 0; i < children->getSize(); i++) {
        auto* row = static_cast<RiDir::SearchRow*>(children->get(i).get());
        if (row->visible && row->boundIndex == 1) hitRow = Ref<RiDir::SearchRow>(row);
    }
    ASSERT_TRUE(hitRow);
    click(hitRow->label);
    EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), target);
    Ref<String> id = String::fromUtf8(target);
    ASSERT_TRUE(ctx->editorsByTab->containsKey(id));
    Ref<Vx::Uix::TextEditor> editor = ctx->editorsByTab->get(id);
    EXPECT_EQ(editor->getCursorLine(), 2);
    EXPECT_EQ(editor->getSelectedText()->toStdString(), "unique_name");
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
    // The status bar follows the jump.
    EXPECT_EQ(ctx->lnColLabel->text->toStdString(), RiDir::Program::formatLnCol(2, 20)->toStdString());
}

// cut.txt: 150 short lines, then NUL bytes (a log cut short by a crash; 200 KB of them, so the
// search, which reads files of up to 256 KiB, looks into it). The search finds its lines, and a
// click on its file row or on a hit opens no tab and says why, as a click in the file tree does.
TEST_F(FindAndSearchInTheWindow, AFileTheTreeRefusesIsRefusedFromTheSearchWithTheReason) {
    openWorkspace();
    std::string lines;
    for (int i = 1; i <= 150; i++) lines += "line " + std::to_string(i) + "\n";
    const std::string path = write("cut.txt", lines);
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(200 << 10, '\0');
    click(Program::searchTabButton);
    Ref<RiDir::SearchApp> search = Program::searchSidebar;
    type("line 149");
    key(SDLK_RETURN);
    ASSERT_TRUE(VxTest::waitUntil([&] {
        settle();
        return !search->statusPanel->visible;
    }));
    window->layout();
    window->repaint();
    ASSERT_EQ(search->rowTexts->getSize(), 2);
    const std::string said = "Could not open " + path + ": " + RiDir::TextFileFormat::binaryReason()->toStdString();
    for (int32_t bound : {0, 1}) {
        Ref<RiDir::SearchRow> shown;
        auto children = search->resultList->getChildren();
        for (int32_t i = 0; i < children->getSize(); i++) {
            auto* row = static_cast<RiDir::SearchRow*>(children->get(i).get());
            if (row->visible && row->boundIndex == bound) shown = Ref<RiDir::SearchRow>(row);
        }
        ASSERT_TRUE(shown) << bound;
        const int32_t layers = pane->getChildren()->getSize();
        click(shown->label);
        ASSERT_EQ(pane->getChildren()->getSize(), layers + 1) << bound;
        Vx::Uix::View* alert = pane->getChildren()->get(layers).get();
        EXPECT_EQ(VxTest::firstWrappedText(alert), said) << bound;
        EXPECT_FALSE(ctx->tabBar->findTab(String::fromUtf8(path))) << bound;
        EXPECT_FALSE(ctx->editorsByTab->containsKey(String::fromUtf8(path))) << bound;
        key(SDLK_RETURN);
        ASSERT_EQ(pane->getChildren()->getSize(), layers) << bound;
    }
}

}  // namespace
}  // namespace SearchTest
