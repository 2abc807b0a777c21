// The transcript on its own in a scroll view: estimated heights, the width that settles only
// after three layouts, rows measured above the viewport that keep what is read in place, a
// long transcript that keeps only a screenful of widgets, and a reply of megabytes that is
// wrapped only where it is in sight and copies back as it was sent.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <utility>

#include "ide/chat/ChatTranscriptView.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/text/TextSelectionGroup.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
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

// A width that stands without three layouts is taken by the idle tick, also one too narrow to
// wrap; after it nothing is due, so the main loop can sleep.
TEST(ChatTranscriptView, AWidthThatStandsIsTakenByTheIdleTickAndNothingStaysDue) {
    for (double narrow : {120.0, 4.0}) {
        SCOPED_TRACE(narrow);
        auto t = make<ChatTranscriptView>();
        t->noteWidth(300);
        t->addRow(ChatRow::SYSTEM, str(std::string(60, 'a')));
        EXPECT_EQ(t->nextIdleTickMillis(), -1);
        t->noteWidth(narrow);
        ASSERT_GE(t->nextIdleTickMillis(), 0);
        t->onIdleTick();
        EXPECT_EQ(t->layoutWidth, 300) << "not before the width has stood";
        std::this_thread::sleep_for(std::chrono::milliseconds(ChatTranscriptView::widthSettleMillis + 20));
        t->onIdleTick();
        EXPECT_EQ(t->layoutWidth, narrow);
        EXPECT_EQ(t->nextIdleTickMillis(), -1);
    }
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
    // The text views of the mounted widgets.
    std::vector<Vx::Uix::WrappedTextView*> shown() const {
        std::vector<Vx::Uix::WrappedTextView*> out;
        for (int32_t i = 0; i < transcript->mountedViews->getSize(); i++)
            out.push_back(ChatTranscriptView::textOf(transcript->mountedViews->get(i).get()));
        return out;
    }
    // The UTF-16 units that the mounted widgets hold, every one of them wrapped.
    int64_t unitsShown() const {
        int64_t units = 0;
        for (Vx::Uix::WrappedTextView* text : shown()) units += text->text->length();
        return units;
    }
    // The wrapped lines of each mounted piece, by widget and piece.
    std::map<std::pair<void*, int32_t>, void*> wrapsShown() const {
        std::map<std::pair<void*, int32_t>, void*> out;
        for (int32_t i = 0; i < transcript->mountedViews->getSize(); i++)
            out[{transcript->mountedViews->get(i).get(), transcript->mountedPieces->get(i)}] =
                ChatTranscriptView::textOf(transcript->mountedViews->get(i).get())->cachedLines.get();
        return out;
    }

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

// 30 MB of prose in paragraphs, or a listing of 100,000 lines.
std::string hugeText(bool prose) {
    std::string text;
    if (prose) {
        for (int i = 0; text.size() < 30u * 1000 * 1000; i++) {
            text += "The quick brown fox jumps over the lazy dog while the agent writes on.";
            text += i % 6 == 5 ? "\n\n" : " ";
        }
    } else {
        for (int i = 0; i < 100000; i++) text += "    value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
    }
    return text;
}

TEST_F(TranscriptInWindow, AHugeReplyIsWrappedOnlyWhereItIsInSight) {
    auto footer = make<Vx::Uix::View>();
    transcript->setFooter(footer);
    for (bool prose : {true, false}) {
        SCOPED_TRACE(prose ? "30 MB of prose" : "100,000 lines");
        std::string reply = hugeText(prose);
        transcript->clearRows();
        for (int i = 0; i < 3; i++) transcript->addRow(i % 2 ? ChatRow::ASSISTANT : ChatRow::USER, str("turn " + std::to_string(i)));
        transcript->addRow(ChatRow::ASSISTANT, str(reply));
        // As the panel's scroll view sticks to the bottom: the pieces measured there move it.
        window->layout();
        for (int i = 0; i < 2; i++) {
            transcript->scrollToBottom();
            window->layout();
        }

        // The first layout wrapped a few screens of the reply, and its end is on screen.
        EXPECT_LE(unitsShown(), 256 * 1024) << "a few screens of text";
        Ref<ChatRow> row = transcript->rows->get(3);
        EXPECT_EQ(row->text->toStdString(), reply);
        ASSERT_GT(row->pieceCount, 1);
        std::string tail = transcript->pieces->get(row->firstPiece + row->pieceCount - 1)->text->toStdString();
        EXPECT_EQ(reply.substr(reply.size() - tail.size()), tail);
        EXPECT_TRUE(transcript->isBound(row->firstPiece + row->pieceCount - 1));
        EXPECT_TRUE(transcript->isAtBottom());
        EXPECT_GT(transcript->totalHeight, 100000.0) << "the whole reply takes its height";

        // Layouts at the same width (the busy row shown, a row appended, the window laid out
        // again) wrap no mounted piece again.
        auto before = wrapsShown();
        transcript->showFooter(true);
        window->layout();
        transcript->addRow(ChatRow::SYSTEM, str("tool: refresh_file_tree"));
        window->layout();
        transcript->scrollToBottom();
        window->layout();
        transcript->showFooter(false);
        window->layout();
        int kept = 0;
        for (const auto& [key, lines] : wrapsShown()) {
            auto was = before.find(key);
            if (was == before.end()) continue;
            kept++;
            EXPECT_EQ(lines, was->second) << "piece " << key.second << " was wrapped again";
        }
        EXPECT_GT(kept, 0);

        // Half way up, pieces measured above the viewport keep what is read in place.
        scroll->adjustScrollY(transcript->rows->get(3)->top + row->height / 2 - scroll->getScrollY());
        window->layout();
        EXPECT_LE(unitsShown(), 256 * 1024) << "a few screens of text";
        int32_t anchor = transcript->mountedPieces->get(0);
        for (int32_t i = 0; i < transcript->mountedPieces->getSize(); i++) anchor = std::min(anchor, transcript->mountedPieces->get(i));
        double read = transcript->pieces->get(anchor)->top - scroll->getScrollY();
        for (int i = 0; i < 5; i++) {
            scroll->scrollByPixels(-20);
            window->layout();
        }
        EXPECT_NEAR(transcript->pieces->get(anchor)->top - scroll->getScrollY(), read + 100, 0.5);

        // A narrower window: the new width measures the pieces in sight, not the reply.
        double width = transcript->layoutWidth;
        window->onResize(0, 0, 300, 300);
        for (int i = 0; i < 3; i++) window->layout();
        EXPECT_LT(transcript->layoutWidth, width);
        EXPECT_LE(unitsShown(), 256 * 1024) << "a few screens of text";
        for (Vx::Uix::WrappedTextView* text : shown()) EXPECT_EQ(text->wrapWidth, transcript->layoutWidth);
        window->onResize(0, 0, 400, 300);
        for (int i = 0; i < 3; i++) window->layout();
    }
}

// Copying across the pieces of a long message gives back its text: a line feed where it was
// cut at one, a space at a space, nothing inside a word; select all takes every piece, also
// those that were never mounted.
TEST_F(TranscriptInWindow, ACopyAcrossThePiecesOfAMessageGivesBackItsText) {
    auto group = make<Vx::Uix::TextSelectionGroup>();
    transcript->selectionGroup = group.get();
    std::string lines, words, letters;
    for (int i = 0; lines.size() < 60000; i++) lines += "    line " + std::to_string(i) + "  of the listing\n";
    for (int i = 0; words.size() < 60000; i++) words += (i ? " word" : "word") + std::to_string(i);
    for (int i = 0; letters.size() < 60000; i++) letters += char('a' + i % 26);
    for (const std::string& text : {lines, words, letters}) {
        SCOPED_TRACE(text.substr(0, 12));
        transcript->clearRows();
        scroll->adjustScrollY(-scroll->getScrollY());
        transcript->addRow(ChatRow::USER, str("show me"));
        transcript->addRow(ChatRow::ASSISTANT, str(text));
        window->layout();
        // Where the reply's first piece ends and the second begins.
        Ref<ChatRow> reply = transcript->rows->get(1);
        ASSERT_GT(reply->pieceCount, 3);
        scroll->adjustScrollY(transcript->pieces->get(reply->firstPiece + 1)->top - 100);
        window->layout();
        ASSERT_GT(mounted(), 1) << "the message shows in several pieces";
        ASSERT_LT(mounted(), reply->pieceCount + 1) << "not every piece is mounted";
        window->copyToClipboard(str("before"));
        Vx::Uix::WrappedTextView* first = shown()[0];
        EXPECT_TRUE(first->onKeyboardEvent(Vx::Uix::KeyboardEventType::KeyDown, 0, 1));
        EXPECT_TRUE(first->onKeyboardEvent(Vx::Uix::KeyboardEventType::KeyDown, 0, 3));
        std::string copied = window->pasteFromClipboard()->toStdString();
        EXPECT_EQ(copied.size(), text.size() + 8);
        EXPECT_TRUE(copied == "show me\n" + text) << "the copy differs";
    }
    transcript->clearRows();
    transcript->selectionGroup = nullptr;
}

// A listing of several pieces with indented lines: a selection by the mouse, from the start
// of one line to the start of another, copies exactly those lines, whatever pieces mount and
// unmount meanwhile.
class DraggedSelection : public TranscriptInWindow {
protected:
    void SetUp() override {
        TranscriptInWindow::SetUp();
        for (int i = 0; i < 5000; i++) listing += "    item " + std::to_string(i) + " =  value(" + std::to_string(i) + ");\n";
        group->scrollView = scroll;
        transcript->selectionGroup = group.get();
        transcript->addRow(ChatRow::ASSISTANT, str(listing));
        window->layout();
        ASSERT_GT(transcript->rows->get(0)->pieceCount, 5);
    }
    void TearDown() override {
        transcript->clearRows();
        transcript->selectionGroup = nullptr;
        TranscriptInWindow::TearDown();
    }
    // The mounted text view that holds the window's y, and the listing's line shown there.
    std::pair<Vx::Uix::WrappedTextView*, std::string> lineAt(double y) {
        for (Vx::Uix::WrappedTextView* text : shown()) {
            Ref<Vx::Uix::Rectangle> r = text->computeWindowRect();
            if (y >= r->y && y < r->y + r->height) return {text, text->lineTextAt(text->yToLine(y - r->y))->toStdString()};
        }
        return {nullptr, ""};
    }
    // Where the listing's line that shows as `shownLine` starts (the line shows its item
    // without the indentation and with one space for each run).
    size_t startOf(const std::string& shownLine) {
        size_t item = shownLine.find(" =");
        if (shownLine.rfind("item ", 0) != 0 || item == std::string::npos) return std::string::npos;
        return listing.find("    " + shownLine.substr(0, item) + " =");
    }
    std::string copy() {
        window->copyToClipboard(str("nothing"));
        group->copySelectionToClipboard(window.get());
        return window->pasteFromClipboard()->toStdString();
    }
    void press(double x, double y) {
        window->onMouseEvent(Vx::Uix::MouseEventType::Move, 0, x, y);
        window->onMouseEvent(Vx::Uix::MouseEventType::ButtonDown, Vx::Uix::MouseButton::Left, x, y);
    }
    void moveTo(double x, double y) {
        window->onMouseEvent(Vx::Uix::MouseEventType::Move, 0, x, y);
        window->layout();
    }
    void release(double x, double y) {
        window->onMouseEvent(Vx::Uix::MouseEventType::ButtonUp, Vx::Uix::MouseButton::Left, x, y);
    }

    std::string listing;
    Ref<Vx::Uix::TextSelectionGroup> group = make<Vx::Uix::TextSelectionGroup>();
};

TEST_F(DraggedSelection, ADragAcrossACutCopiesTheLinesBetweenItsEnds) {
    // The cut between the first two pieces lies in sight.
    scroll->adjustScrollY(transcript->pieces->get(1)->top - 120);
    window->layout();
    ASSERT_TRUE(transcript->isBound(0) && transcript->isBound(1));
    Ref<Vx::Uix::Rectangle> box = scroll->computeWindowRect();
    double top = box->y + 40, bottom = box->y + box->height - 40;
    auto [above, from] = lineAt(top);
    auto [below, to] = lineAt(bottom);
    ASSERT_TRUE(above && below);
    ASSERT_NE(above, below) << "the drag goes from one piece into the next";
    press(box->x + 1, top);
    moveTo(box->x + 1, (top + bottom) / 2);
    moveTo(box->x + 1, bottom);
    release(box->x + 1, bottom);
    size_t start = startOf(from), end = startOf(to);
    ASSERT_NE(start, std::string::npos) << from;
    ASSERT_NE(end, std::string::npos) << to;
    EXPECT_EQ(copy(), listing.substr(start, end - start));
}

TEST_F(DraggedSelection, ADragThatScrollsPastAPieceKeepsItsStart) {
    Ref<Vx::Uix::Rectangle> box = scroll->computeWindowRect();
    auto [view, first] = lineAt(box->y + 10);
    ASSERT_TRUE(view);
    press(box->x + 1, box->y + 10);
    // Held in the band along the bottom edge, every move scrolls the view on, until the first
    // two pieces are out of sight and unmounted.
    double band = box->y + box->height - 5;
    for (int moves = 0; moves < 2000 && (transcript->isBound(0) || transcript->isBound(1)); moves++) moveTo(box->x + 1, band);
    ASSERT_FALSE(transcript->isBound(0)) << "the drag's first piece is no longer mounted";
    ASSERT_TRUE(group->dragging);
    auto [last, to] = lineAt(band - 40);
    ASSERT_TRUE(last);
    moveTo(box->x + 1, band - 40);
    release(box->x + 1, band - 40);
    size_t start = startOf(first), end = startOf(to);
    ASSERT_EQ(start, 0u) << first;
    ASSERT_NE(end, std::string::npos) << to;
    std::string copied = copy();
    EXPECT_GT(copied.size(), size_t(2 * ChatTranscriptView::pieceBytes));
    EXPECT_TRUE(copied == listing.substr(start, end - start)) << copied.size() << " bytes copied";

    // Scrolled away and back, by the wheel's way, the selection is still the same text.
    scroll->scrollByPixels(-scroll->getScrollY());
    window->layout();
    scroll->scrollByPixels(transcript->totalHeight);
    window->layout();
    EXPECT_TRUE(copy() == listing.substr(start, end - start));
}

}  // namespace TranscriptTest
