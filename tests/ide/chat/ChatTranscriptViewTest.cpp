// The transcript on its own in a scroll view: estimated heights, the width that settles only
// after three layouts, rows measured above the viewport that keep what is read in place, and a
// long transcript that keeps only a screenful of widgets.
#include <gtest/gtest.h>

#include "ide/chat/ChatTranscriptView.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/window/Window.h"

namespace TranscriptTest {

using RiDir::ChatRow;
using RiDir::ChatTranscriptView;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

Ref<String> str(const std::string& s) { return String::fromUtf8(s); }

TEST(ChatTranscriptView, EstimatesCountLinesOfTheAverageCharacter) {
    auto t = make<ChatTranscriptView>();
    // Without a window: 6 pixels a character, 8-pixel lines plus 2 of spacing.
    t->layout(0, 0, 300, 100);
    auto row = [](int kind, const std::string& s) { return make<ChatRow>(kind, str(s)); };
    EXPECT_EQ(t->estimateHeight(row(ChatRow::ASSISTANT, "one\ntwo\nthree"), 300), 3 * 10 + 4 + 6);
    EXPECT_EQ(t->estimateHeight(row(ChatRow::ASSISTANT, "ends\n"), 300), 2 * 10 + 4 + 6);
    EXPECT_EQ(t->estimateHeight(row(ChatRow::ASSISTANT, std::string(51, 'a')), 300), 2 * 10 + 4 + 6);
    // A user bubble is estimated at 214 pixels whatever the width.
    EXPECT_EQ(t->estimateHeight(row(ChatRow::USER, std::string(36, 'a')), 900), 2 * 10 + 8 + 6);

    // Rows added before any usable width get one line, and the first usable width re-estimates.
    auto narrow = make<ChatTranscriptView>();
    narrow->addRow(ChatRow::ASSISTANT, str(std::string(100, 'a')));
    EXPECT_EQ(narrow->rows->get(0)->height, 10 + 6);
    EXPECT_EQ(narrow->rows->get(0)->estimateWidth, -1.0);
    narrow->noteWidth(300);
    EXPECT_EQ(narrow->rows->get(0)->height, 2 * 10 + 4 + 6);
}

TEST(ChatTranscriptView, ANewWidthIsTakenOnTheThirdLayoutInARow) {
    auto t = make<ChatTranscriptView>();
    t->noteWidth(300);
    t->addRow(ChatRow::SYSTEM, str(std::string(60, 'a')));
    double at300 = t->rows->get(0)->height;
    t->noteWidth(120);
    t->noteWidth(300);
    t->noteWidth(120);
    EXPECT_EQ(t->rows->get(0)->height, at300);
    t->noteWidth(120);
    EXPECT_EQ(t->layoutWidth, 120);
    EXPECT_GT(t->rows->get(0)->height, at300);
    EXPECT_EQ(t->totalHeight, t->rows->get(0)->height);
}

class TranscriptInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = VxTest::Headless::openWindow(400, 300);
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        scroll = make<Vx::Uix::ScrollView>();
        transcript = make<ChatTranscriptView>();
        transcript->font = window->font;
        transcript->scrollView = scroll.get();
        scroll->setChild(transcript);
        window->setRootView(scroll);
        window->layout();
    }
    void TearDown() override { window->close(); }
    int mounted() const { return transcript->mountedViews->getSize(); }

    Ref<Vx::Uix::Window> window;
    Ref<Vx::Uix::ScrollView> scroll;
    Ref<ChatTranscriptView> transcript;
};

TEST_F(TranscriptInWindow, ALongTranscriptKeepsAScreenfulOfWidgetsAndTheReadRowsInPlace) {
    for (int i = 0; i < 2000; i++)
        transcript->addRow(i % 3 == 0 ? ChatRow::USER : ChatRow::ASSISTANT,
                           str("row " + std::to_string(i) + (i % 7 == 0 ? std::string(300, 'w') : "")));
    window->layout();
    EXPECT_GT(mounted(), 0);
    EXPECT_LT(mounted(), 80);
    size_t children = transcript->getChildren()->getSize();

    // Far down, then back up past rows never measured: each pass only measures what it mounts.
    scroll->scrollByPixels(transcript->totalHeight / 2);
    window->layout();
    EXPECT_LT(mounted(), 80);
    // The first mounted row, as the user reads it, stays where it is while the rows above are
    // measured on the way up.
    int32_t anchor = transcript->mountedRows->get(0);
    for (int32_t i = 0; i < transcript->mountedRows->getSize(); i++) anchor = std::min(anchor, transcript->mountedRows->get(i));
    double before = transcript->rows->get(anchor)->top - scroll->getScrollY();
    for (int i = 0; i < 5; i++) {
        scroll->scrollByPixels(-20);
        window->layout();
    }
    double after = transcript->rows->get(anchor)->top - scroll->getScrollY();
    EXPECT_NEAR(after, before + 100, 0.5);
    EXPECT_LT(transcript->getChildren()->getSize(), children + 80) << "widgets come from the pools";

    // Text views of the mounted rows only, top to bottom, are in the selection group.
    Vx::Uix::TextSelectionGroup group;
    transcript->selectionGroup = &group;
    transcript->resyncSelectionGroup();
    EXPECT_EQ(group.views->getSize(), mounted());
    transcript->selectionGroup = nullptr;
}

TEST_F(TranscriptInWindow, TheFooterSitsBelowTheRowsAndTheBottomHasOnePixelOfSlack) {
    for (int i = 0; i < 40; i++) transcript->addRow(ChatRow::ASSISTANT, str("line " + std::to_string(i)));
    auto footer = make<Vx::Uix::View>();
    transcript->setFooter(footer);
    transcript->showFooter(true);
    window->layout();
    transcript->scrollToBottom();
    window->layout();
    EXPECT_TRUE(transcript->isAtBottom());
    double end = transcript->minHeight() - scroll->height;
    scroll->adjustScrollY(-1);
    EXPECT_TRUE(transcript->isAtBottom());
    scroll->adjustScrollY(-1);
    EXPECT_FALSE(transcript->isAtBottom());
    EXPECT_EQ(footer->y, transcript->totalHeight + ChatTranscriptView::rowGap);
    EXPECT_GT(end, 0);
}

}  // namespace TranscriptTest
