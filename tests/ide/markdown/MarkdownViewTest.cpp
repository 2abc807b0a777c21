// The rendered view: which widgets each block becomes (texts, pens, fonts, gaps), the wait
// for a width, renders that keep the unchanged blocks' widgets yet show what a render from
// nothing shows, the one selection across the texts, and scrolling in both directions.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/threading/TaskScheduler.h"
#include "ide/markdown/MarkdownView.h"
#include "ide/settings/FontConfig.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/Separator.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/Insets.h"
#include "toolkit/window/Window.h"

namespace MarkdownTest {
namespace {

namespace H = VxTest::Headless;
using RiDir::MarkdownView;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::View;

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

// One widget as a line: its kind, text, pen, the font's name and size, and a heading's gap.
std::string describe(const MarkdownView& owner, View* view) {
    auto fontOf = [](const Ref<Vx::Uix::Font>& font) -> std::string {
        if (font == MarkdownView::bodyFont()) return "body";
        if (font == MarkdownView::codeFont()) return "code";
        for (int level = 1; level <= 4; level++)
            if (font == MarkdownView::headingFont(level)) return "h" + std::to_string(level);
        return "other";
    };
    // Pens by their logical names; the view's defaults share some (a level-2 heading and
    // body text, the quote and the other headings).
    auto penName = [&owner](uint8_t pen) -> std::string {
        if (pen == owner.heading1Pen) return "bright";
        if (pen == owner.quotePen) return "muted";
        if (pen == owner.textPen) return "text";
        if (pen == owner.rulePen) return "border";
        if (pen == owner.codeTextPen) return "orange";
        return std::to_string(pen);
    };
    if (auto* text = dynamic_cast<Vx::Uix::WrappedTextView*>(view)) {
        std::string out = "text '" + text->text->toStdString() + "' " + penName(text->textPen) + " " + fontOf(text->font);
        if (text->padding && text->padding->top > 0) out += " gap " + std::to_string(int(text->padding->top));
        return out;
    }
    if (auto* label = dynamic_cast<Vx::Uix::Label*>(view))
        return "label '" + label->text->toStdString() + "' " + penName(label->textPen) + " " + fontOf(label->font);
    if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view)) {
        std::string out = "code [";
        auto* lines = dynamic_cast<Vx::Uix::VStack*>(panel->getChild().get());
        for (const Ref<View>& line : *lines->getChildren()) out += "'" + dynamic_cast<Vx::Uix::Label*>(line.get())->text->toStdString() + "'";
        return out + "]";
    }
    if (dynamic_cast<Vx::Uix::Separator*>(view)) return "separator";
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view)) {
        std::string out = dynamic_cast<Vx::Uix::HStack*>(view) ? "row {" : "table {";
        for (const Ref<View>& child : *group->getChildren()) out += " " + describe(owner, child.get()) + ";";
        return out + " }";
    }
    return "?";
}

std::string describe(const MarkdownView& view) {
    std::string out;
    for (const Ref<View>& widget : *view.contentStack->getChildren()) out += describe(view, widget.get()) + "\n";
    return out;
}

class ViewInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        RiDir::FontConfig::path = str(VX_SOURCE_DIR "/ide/data/config/fonts.json");
        RiDir::FontConfig::reload();
        window = H::openWindow(600, 400);
        ASSERT_TRUE(window->isOpen());
        view = newView();
    }
    void TearDown() override {
        Vx::Threading::TaskScheduler::handleMainTasks();
        if (window) window->close();
        RiDir::FontConfig::path = VX_STR("config/fonts.json");
        RiDir::FontConfig::loaded = false;
        RiDir::FontConfig::root = nullptr;
    }
    Ref<MarkdownView> newView() {
        auto made = make<MarkdownView>();
        window->setRootView(made);
        window->layout();
        return made;
    }
    std::string rendered(const std::string& text) {
        view->renderSource(str(text));
        return describe(*view);
    }
    Ref<Vx::Uix::Window> window;
    Ref<MarkdownView> view;
};

TEST_F(ViewInWindow, EachBlockBecomesItsWidgets) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"# A\npara", "text 'A' bright h1\ntext 'para' text body\n"},
        {"para\n## B\n###### C", "text 'para' text body\ntext 'B' text h2 gap 10\ntext 'C' muted h4 gap 10\n"},
        {"**b** and *i* `c` [docs](guide.md) [x] ![logo](img.png)",
         "text 'b and i `c` docs [-> guide.md] x [-> ] [img: logo]' text body\n"},
        {"- a\n* b\n\n5. x\n7. y",
         "text '  * a' text body\ntext '  * b' text body\ntext '  1. x' text body\ntext '  2. y' text body\n"},
        {"```\na\n\nb\r\n```\n```\n```", "code ['a''''b']\ncode ['']\n"},
        {"> a\n>\n> b\n\n>> x\n\n> - l\n> ```\n> c",
         "text '| a' muted body\ntext '| b' muted body\ntext '| ' muted body\ntext '| ' muted body\n"
         "text '| ' muted body\n"},
        {"---", "label '--------------------------------' border body\n"},
        {"| h1 | h2 |\n|---|---|\n| a |\n| b | c |",
         "table { row { text 'h1' bright body; text 'h2' bright body; }; separator; row { text 'a' text body; }; "
         "row { text 'b' text body; text 'c' text body; }; }\n"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(rendered(text), want) << text;

    // The fonts are the "markdown" group's of the shipped fonts.json.
    EXPECT_EQ(MarkdownView::bodyFont()->name->toStdString(), "DejaVu Sans");
    EXPECT_EQ(MarkdownView::codeFont()->name->toStdString(), "DejaVu Sans Mono");
    EXPECT_EQ(MarkdownView::headingFont(6), MarkdownView::headingFont(4));
    EXPECT_EQ(MarkdownView::headingFont(0), MarkdownView::headingFont(1));
    rendered("```\nx\n```");
    auto* panel = dynamic_cast<Vx::Uix::Panel*>(view->contentStack->getChildren()->get(0).get());
    auto* lines = dynamic_cast<Vx::Uix::VStack*>(panel->getChild().get());
    auto* line = dynamic_cast<Vx::Uix::Label*>(lines->getChildren()->get(0).get());
    EXPECT_EQ(line->font, MarkdownView::codeFont());
    EXPECT_EQ(line->textPen, view->codeTextPen);
    EXPECT_EQ(line->backgroundPen, view->codeBackgroundPen);
}

TEST_F(ViewInWindow, AViewWithoutWidthWaitsForItsFirstLayout) {
    rendered("old");
    auto hidden = make<MarkdownView>();
    hidden->renderSource(str("first"));
    hidden->renderSource(str("# last"));
    EXPECT_EQ(hidden->contentStack->getChildren()->getSize(), 0);
    window->setRootView(hidden);
    window->layout();
    EXPECT_EQ(describe(*hidden), "text 'last' bright h1\n");
    EXPECT_FALSE(hidden->pendingSource);

    // Without a width, "" empties at the next layout while an absent text keeps the content.
    auto waiting = make<MarkdownView>();
    window->setRootView(waiting);
    window->layout();
    waiting->renderSource(str("kept"));
    waiting->width = 0;
    waiting->renderSource(nullptr);
    window->layout();
    EXPECT_EQ(describe(*waiting), "text 'kept' text body\n");
    waiting->width = 0;
    waiting->renderSource(String::empty());
    window->layout();
    EXPECT_EQ(describe(*waiting), "");
    // With a width, both empty it at once.
    waiting->renderSource(str("again"));
    waiting->renderSource(nullptr);
    EXPECT_EQ(describe(*waiting), "");
}

// Edits a document at random places, keystroke-sized and block-sized, and compares each
// render with a render of the same text into a fresh view.
TEST_F(ViewInWindow, ARenderAfterAnEditShowsWhatARenderFromNothingShows) {
    std::string text =
        "# Title\n\nFirst paragraph with *style*.\n\n- a\n- b\n\n```\ncode\n```\n\n> quote\n\n| h |\n|---|\n| c |\n\n"
        "## Second\n\nLast paragraph.\n\n---\n";
    const std::vector<std::string> pieces = {"x", "\n", "\n\n", "# ", "- ", "> ", "```\n", "| q |\n|-|\n", "---\n", "**"};
    std::mt19937 random(38);
    view->renderSource(str(text));
    for (int step = 0; step < 120; step++) {
        size_t at = random() % (text.size() + 1);
        if (random() % 3 == 0 && !text.empty()) {
            text.erase(at < text.size() ? at : text.size() - 1, 1 + random() % 6);
        } else {
            text.insert(at, pieces[random() % pieces.size()]);
        }
        view->renderSource(str(text));
        Ref<MarkdownView> fresh = make<MarkdownView>();
        fresh->width = view->width;
        fresh->renderSource(str(text));
        ASSERT_EQ(describe(*view), describe(*fresh)) << "step " << step << " text:\n" << text;
        // One selection runs over every wrapped text, top to bottom.
        std::vector<View*> wrapped;
        std::function<void(View*)> walk = [&](View* v) {
            if (dynamic_cast<Vx::Uix::WrappedTextView*>(v)) wrapped.push_back(v);
            if (auto* g = dynamic_cast<Vx::Uix::ViewGroup*>(v))
                for (const Ref<View>& c : *g->getChildren()) walk(c.get());
        };
        walk(view->contentStack.get());
        ASSERT_EQ(view->selectionGroup->views->getSize(), static_cast<int32_t>(wrapped.size()));
        for (size_t i = 0; i < wrapped.size(); i++)
            ASSERT_EQ(view->selectionGroup->views->get(static_cast<int32_t>(i)).get(), wrapped[i]);
    }
}

// Every widget's place and size, children of groups relative to their group, one per line.
void placeOf(View* view, int depth, std::string& out) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(int(view->x)) + "," +
           std::to_string(int(view->y)) + " " + std::to_string(int(view->width)) + "x" + std::to_string(int(view->height)) + "\n";
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
        for (const Ref<View>& child : *group->getChildren()) placeOf(child.get(), depth + 1, out);
}

// After edits that add, drop and reshape blocks in a long text, laid out by a window, every
// widget stands where and is as large as in a render from nothing in a window of the same
// size, and the column is as tall; each wrapped text knows its place in the selection.
TEST_F(ViewInWindow, AnEditedRenderIsLaidOutAsARenderFromNothing) {
    std::string section =
        "## Part\n\nA paragraph long enough to wrap over more than one line of the narrow window it is shown in.\n\n"
        "- a\n- b\n\n```\ncode\n```\n\n> quote\n\n| h | i |\n|---|---|\n| c | a cell that wraps in its half |\n\n";
    std::string text;
    for (int i = 0; i < 30; i++) text += section;
    const std::vector<std::string> pieces = {"x", " more words to wrap", "\n", "\n\n", "# ", "- ", "> ", "```\n",
                                             "| q |\n|-|\n", "---\n"};
    Ref<Vx::Uix::Window> other = H::openWindow(600, 400);
    std::mt19937 random(73);
    view->hostWindow = window.get();
    view->renderSource(str(text));
    for (int step = 0; step < 60; step++) {
        size_t at = random() % (text.size() + 1);
        if (random() % 3 == 0 && !text.empty())
            text.erase(at < text.size() ? at : text.size() - 1, 1 + random() % 40);
        else
            text.insert(at, pieces[random() % pieces.size()]);
        view->renderSource(str(text));
        auto fresh = make<MarkdownView>();
        fresh->hostWindow = other.get();
        other->setRootView(fresh);
        other->layout();
        fresh->renderSource(str(text));
        std::string edited, anew;
        placeOf(view->contentStack.get(), 0, edited);
        placeOf(fresh->contentStack.get(), 0, anew);
        ASSERT_EQ(edited, anew) << "step " << step;
        ASSERT_EQ(view->contentStack->minHeight(), fresh->contentStack->minHeight()) << "step " << step;
        for (int32_t i = 0; i < view->selectionGroup->views->getSize(); i++)
            ASSERT_EQ(view->selectionGroup->views->get(i)->groupIndex, i) << "step " << step;
    }
    other->close();
}

// A heading kept from the last render takes the gap a render from nothing gives it when the
// block before it changes between an empty quote (no widget) and one that shows something.
TEST_F(ViewInWindow, AKeptHeadingTakesTheGapOfAFullRender) {
    const char* texts[][2] = {
        {">\n\n# H\n\ntext", "para\n\n# H\n\ntext"},
        {"para\n\n# H\n\ntext", ">\n\n# H\n\ntext"},
        {">\n\n>\n\n## H", "> q\n\n>\n\n## H"},
    };
    for (const auto& pair : texts) {
        SCOPED_TRACE(pair[1]);
        view = newView();
        rendered(pair[0]);
        std::string incremental = rendered(pair[1]);
        view = newView();
        EXPECT_EQ(incremental, rendered(pair[1]));
    }
}

TEST_F(ViewInWindow, AnEditKeepsTheWidgetsOfTheBlocksAroundIt) {
    rendered("# Head\n\nfirst\n\nmiddle\n\nlast");
    std::vector<View*> before;
    for (const Ref<View>& w : *view->contentStack->getChildren()) before.push_back(w.get());
    rendered("# Head\n\nfirst\n\nmiddle edited\n\nlast");
    const Ref<View::ViewList>& after = view->contentStack->getChildren();
    ASSERT_EQ(after->getSize(), 4);
    EXPECT_EQ(after->get(0).get(), before[0]);
    EXPECT_EQ(after->get(1).get(), before[1]);
    EXPECT_NE(after->get(2).get(), before[2]);
    EXPECT_EQ(after->get(3).get(), before[3]);
    // A changed pen draws every widget anew.
    view->textPen = view->rulePen;
    rendered("# Head\n\nfirst\n\nmiddle edited\n\nlast");
    EXPECT_NE(view->contentStack->getChildren()->get(1).get(), before[1]);
}

TEST_F(ViewInWindow, ScrollingClampsAndMovesTheCoupledEditorOncePerOffset) {
    std::string longText;
    for (int i = 0; i < 80; i++) longText += "Paragraph " + std::to_string(i) + "\n\n";
    view->syncEditor = make<Vx::Uix::TextEditor>();
    std::string lines;
    for (int i = 0; i < 400; i++) lines += "line\n";
    view->syncEditor->setText(str(lines));
    view->syncEditor->layout(0, 0, 300, 200);
    view->renderSource(str(longText));
    window->paint();
    Vx::Threading::TaskScheduler::handleMainTasks();
    const double range = view->contentStack->minHeight() - view->scroll->height;
    ASSERT_GT(range, 0.0);

    view->scrollToFraction(-0.5);
    EXPECT_EQ(view->scroll->getScrollY(), 0.0);
    view->scrollToFraction(1.7);
    EXPECT_DOUBLE_EQ(view->scroll->getScrollY(), range);
    EXPECT_DOUBLE_EQ(view->getScrollFraction(), 1.0);
    Vx::Threading::TaskScheduler::handleMainTasks();

    // The wheel moves the view; the editor follows on the next pass, not inside the event.
    view->scrollToFraction(0.0);
    Vx::Threading::TaskScheduler::handleMainTasks();
    view->syncEditor->scrollToFraction(0.0);
    H::pushMove(*window, 100, 100);
    H::pushWheel(*window, -3);
    H::drain(*window);
    window->paint();
    ASSERT_GT(view->scroll->getScrollY(), 0.0);
    EXPECT_EQ(view->syncEditor->scrollLine, 0);
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 1);
    EXPECT_GT(view->syncEditor->scrollLine, 0);
    // A paint at the same offset queues nothing.
    view->scroll->requestRepaintTree();
    window->paint();
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 0);

    // Content shorter than the view does not scroll.
    rendered("short");
    view->scrollToFraction(1.0);
    EXPECT_EQ(view->scroll->getScrollY(), 0.0);
    EXPECT_EQ(view->getScrollFraction(), 0.0);
}

TEST_F(ViewInWindow, AViewThatFitsItsContentIsAsTallAsIt) {
    std::string longText;
    for (int i = 0; i < 40; i++) longText += "Paragraph " + std::to_string(i) + "\n\n";
    rendered(longText);
    double own = view->minHeight();
    view->fitContentHeight = true;
    EXPECT_EQ(view->minHeight(), view->contentStack->minHeight());
    EXPECT_GT(view->minHeight(), own);
}

}  // namespace
}  // namespace MarkdownTest
