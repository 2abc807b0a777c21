#include <gtest/gtest.h>

#include "tests/support/toolkit/RecordingGraphics.h"
#include "tests/toolkit/text/TextTestSupport.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ViewGroup.h"

namespace {

using namespace VxTest::Text;
using Vx::make;
using Vx::Uix::Bitmap;
using Vx::Uix::Label;
using Vx::Uix::MouseButton;
using Vx::Uix::MouseEventType;
using Vx::Uix::Testing::RecordingGraphics;

Ref<Label> label(const std::string& s) { return make<Label>(str(s)); }

Ref<RecordingGraphics> graphics() {
    auto g = make<RecordingGraphics>();
    g->fontSizeWithoutFont = true;
    g->fontSize = 10;
    return g;
}

// A label counting its repaint requests.
class CountingLabel : public Label {
public:
    using Label::Label;
    using View::requestRepaint;
    void requestRepaint() override {
        repaints++;
        Label::requestRepaint();
    }
    int repaints = 0;
};

// A label at (0, 0, 200, 20) in a group that fills a window, so the pointer can leave it.
struct Attached {
    explicit Attached(Ref<Label> l) : subject(std::move(l)) {
        root->addChild(subject);
        window->setRootView(root);
        window->layout();
        subject->layout(0, 0, 200, 20);
    }
    void move(double x, double y) { window->onMouseEvent(MouseEventType::Move, MouseButton::None, x, y); }
    void press(double x, double y) {
        window->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, x, y);
    }
    // Presses through the window and answers what the label says to the release there.
    // The release is not dispatched, so the window's held mark is dropped by hand.
    bool clickAnswer(double x, double y) {
        press(x, y);
        bool answer = subject->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, x, y);
        window->buttonHeld = false;
        return answer;
    }
    double w(const std::string& s) { return widthOf(*window, s); }

    Ref<Label> subject;
    OpenWindow window{300, 100};
    Ref<Vx::Uix::ViewGroup> root = make<Vx::Uix::ViewGroup>();
};

TEST(LabelTruncation, CutsWholeCharactersAndAppendsThreeFullStops) {
    // Ten pixels per unit: "..." is 30 wide.
    struct Case {
        std::string text;
        double maxWidth;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 50, "hello"},                  // exactly as wide fits
        {"hello", 0, "hello"},                   // not laid out yet
        {"hello", -5, "hello"},
        {"hello", 30, "..."},                    // no more room than "..."
        {"hello", 35, "..."},                    // not even "h" beside "..."
        {"hello", 49, "h..."},
        {"", 10, ""},
        {"ab" + emoji + "cdef", 55, "ab..."},    // the cut would fall inside the pair
        {"ab" + emoji + "cdef", 75, "ab" + emoji + "..."},
        {emoji + "xyz", 45, "..."},              // the pair alone is too wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @ " + std::to_string(c.maxWidth));
        EXPECT_EQ(text(Label::truncateWith(str(c.text), c.maxWidth, tenPerUnit)), c.expected);
    }
}

TEST(LabelPaint, TruncatingLabelWithEmojiDrawsItCutAtACharacter) {
    auto l = label("ab" + emoji + "cd");
    l->truncate = true;
    l->width = 40;
    l->height = 20;
    auto g = graphics();
    // Eight pixels per unit: the text is 48 wide, "..." 24, so 16 remain: "ab".
    EXPECT_NO_THROW(l->paint(*g));
    EXPECT_EQ(g->drawnTexts(), std::vector<std::string>{"ab..."});
}

TEST(LabelPaint, LeadingBitmapIsCentredOnlyWithoutAnyText) {
    auto bitmap = Bitmap::empty(nullptr, 10, 10);
    struct Case {
        std::string leadingText;
        double expectedLeft;
    };
    for (const Case& c : {Case{"", 20.0}, Case{"x", 2.0}}) {
        auto l = label("");
        l->leadingBitmap = bitmap;
        if (!c.leadingText.empty()) l->leadingText = str(c.leadingText);
        l->setPadding(2, 0);
        l->width = 50;
        l->height = 20;
        auto g = graphics();
        l->paint(*g);
        auto drawn = g->callsOf("drawBitmap");
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].args, (std::vector<double>{c.expectedLeft, 5, 10, 10}));
    }
    // Never left of the inner edge, even when the label is narrower than the bitmap.
    auto narrow = label("");
    narrow->leadingBitmap = bitmap;
    narrow->setPadding(2, 0);
    narrow->width = 8;
    narrow->height = 10;
    auto g = graphics();
    narrow->paint(*g);
    EXPECT_EQ(g->callsOf("drawBitmap")[0].args[0], 2.0);
}

TEST(LabelPaint, BackgroundIsFilledOnlyWhenNeeded) {
    auto l = label("abc");
    l->width = 60;
    l->height = 20;
    l->backgroundPen = 5;
    auto g = graphics();
    l->paint(*g);
    EXPECT_EQ(g->count("fillRect"), 0u) << "first paint of a plain label";
    g->clear();
    l->text = str("abc");
    l->paint(*g);
    EXPECT_EQ(g->count("fillRect"), 0u) << "an equal text";
    g->clear();
    l->text = str("abd");
    l->paint(*g);
    ASSERT_EQ(g->count("fillRect"), 1u) << "a changed text";
    EXPECT_EQ(g->callsOf("fillRect")[0].foregroundPen, 5);
    EXPECT_EQ(g->callsOf("fillRect")[0].args, (std::vector<double>{0, 0, 59, 19}));

    g->clear();
    l->backgroundColor = 0x123456u;
    l->paint(*g);
    ASSERT_EQ(g->count("fillRect"), 1u) << "a colour";
    EXPECT_EQ(g->callsOf("fillRect")[0].foregroundPen, RecordingGraphics::foregroundColorPen);

    // Hovered: the hover choice replaces the colour whole, also without a hover colour.
    g->clear();
    l->hoverEnabled = true;
    l->hovered = true;
    l->hoverBackgroundPen = 9;
    l->paint(*g);
    ASSERT_EQ(g->count("fillRect"), 1u);
    EXPECT_EQ(g->callsOf("fillRect")[0].foregroundPen, 9);
    EXPECT_EQ(g->callsOf("applyBackgroundPen")[0].pen, 9);
}

TEST(LabelPaint, OnlyALabelThatFillsItsBoxAtEveryPaintIsOpaque) {
    // A plain label draws its glyphs alone, so what lies beneath it must repaint with it.
    auto l = label("abc");
    EXPECT_FALSE(l->isOpaque());
    l->backgroundColor = 0x123456u;
    EXPECT_TRUE(l->isOpaque());
    l->backgroundColor.reset();
    l->hoverEnabled = true;
    EXPECT_TRUE(l->isOpaque());
}

TEST(LabelText, AChangedTextLaysTheLabelOutAgainWithItsNeighbours) {
    OpenWindow w(400, 60);
    auto column = make<Vx::Uix::VStack>(0.0);
    auto row = make<Vx::Uix::HStack>(0.0);
    auto message = make<CountingLabel>(str(""));
    auto after = make<Vx::Uix::View>();
    row->addChild(message);
    row->addChild(after);
    column->addChild(row);
    w->setRootView(column);
    w->layout();
    w->dirtyTracking = true;
    EXPECT_DOUBLE_EQ(message->width, 0.0);

    message->setText(str("Not found"));
    EXPECT_EQ(text(message->text), "Not found");
    EXPECT_DOUBLE_EQ(message->width, widthOf(*w, "Not found"));
    EXPECT_DOUBLE_EQ(after->x, message->width);
    EXPECT_TRUE(message->getRepaintRequested());

    // An equal text changes nothing; a null one counts as "".
    int repaints = message->repaints;
    message->setText(str("Not found"));
    EXPECT_EQ(message->repaints, repaints);
    message->setText(nullptr);
    EXPECT_EQ(text(message->text), "");
    EXPECT_DOUBLE_EQ(message->width, 0.0);
    EXPECT_DOUBLE_EQ(after->x, 0.0);
}

TEST(LabelPaint, BadgeAndHoverButtonsSitAtTheRightEdge) {
    auto l = label("name");
    l->width = 100;
    l->height = 20;
    l->badgeText = str("U");
    l->trailingText = str("+");
    l->secondaryTrailingText = str("-");
    l->primaryButtonPen = 4;
    l->secondaryButtonPen = 0;  // pen 0 without colour: no box
    l->hoverEnabled = true;
    l->hovered = true;
    l->primaryButtonHovered = true;
    l->secondaryButtonHovered = true;
    auto g = graphics();
    l->paint(*g);
    auto strings = g->callsOf("drawString");
    ASSERT_EQ(strings.size(), 4u);
    // Eight pixels per unit: badge at 92, primary 92 - 4 - 8, secondary 4 further left.
    EXPECT_EQ(strings[1].text, "U");
    EXPECT_EQ(strings[1].args[0], 92);
    EXPECT_EQ(strings[2].text, "+");
    EXPECT_EQ(strings[2].args[0], 80);
    EXPECT_EQ(strings[3].text, "-");
    EXPECT_EQ(strings[3].args[0], 68);
    // Only the primary box is filled, around its glyph with the padding of 2.
    auto fills = g->callsOf("fillRect");
    ASSERT_EQ(fills.size(), 2u);  // the hover background, then the primary box
    EXPECT_EQ(fills[1].args, (std::vector<double>{78, 0, 89, 19}));
    EXPECT_EQ(fills[1].foregroundPen, 4);
}

TEST(LabelSize, MinHeightOfADetachedLabel) {
    struct Case {
        std::string text;
        double leadingHeight, trailingHeight, expected;
    };
    const Case cases[] = {
        {"abc", 0, 0, 8 + 4}, {"", 0, 0, 4}, {"abc", 20, 0, 24}, {"", 0, 30, 34},
    };
    for (const Case& c : cases) {
        auto l = label(c.text);
        l->setPadding(3, 2);
        if (c.leadingHeight > 0) l->leadingBitmap = Bitmap::empty(nullptr, 5, c.leadingHeight);
        if (c.trailingHeight > 0) l->trailingBitmap = Bitmap::empty(nullptr, 5, c.trailingHeight);
        EXPECT_EQ(l->minHeight(), c.expected) << c.text;
    }
}

TEST(LabelSize, MinWidthMeasuresOnceAndTruncatingLabelsOnlyTheEllipsis) {
    Attached a(label("abc"));
    Ref<Label> l = a.subject;
    l->setPadding(3, 0);
    double textWidth = a.w("abc");
    ASSERT_GT(textWidth, 0);
    EXPECT_EQ(l->minWidth(), textWidth + 6);
    // An equal text of another object and the same font object take the cached width.
    l->measuredWidth = 999;
    l->text = str("abc");
    EXPECT_EQ(l->minWidth(), 999 + 6);
    // Another font object is measured again.
    l->font = Vx::Uix::Font::loadFont(str("DejaVu Sans Mono"), 20);
    EXPECT_NE(l->minWidth(), 999 + 6);
    l->font = nullptr;

    l->truncate = true;
    l->minTextWidth = 500;
    l->text = str("a much longer text");
    EXPECT_EQ(l->minWidth(), a.w("...") + 6);
    l->truncate = false;
    l->minTextWidth = 0;

    // The leading gap counts only when the label has text.
    l->leadingText = str("ab");
    l->text = str("");
    EXPECT_EQ(l->minWidth(), a.w("ab") + 6);
    l->text = str("x");
    EXPECT_EQ(l->minWidth(), a.w("x") + a.w("ab") + 4 + 6);
}

TEST(LabelHoverButtons, GlyphPositionsAndHitAreas) {
    Attached a(label("row"));
    Ref<Label> l = a.subject;
    double cw = a.w("+");
    ASSERT_GT(cw, 0);
    EXPECT_EQ(l->trailingGlyphXFromWindow(), -1) << "no primary glyph";
    l->trailingText = str("+");
    EXPECT_EQ(l->trailingGlyphXFromWindow(), 200 - cw);
    l->badgeText = str("U");
    double px = 200 - cw - 4 - cw;
    EXPECT_EQ(l->badgeGlyphXFromWindow(), 200 - cw);
    EXPECT_EQ(l->trailingGlyphXFromWindow(), px);
    l->secondaryTrailingText = str("-");
    EXPECT_EQ(l->secondaryTrailingGlyphXFromWindow(), px - 4 - cw);
    EXPECT_EQ(l->secondaryHitLeft(), px - 4 - cw);
    EXPECT_EQ(l->secondaryHitRight(), px) << "up to the primary glyph";

    // Uniform boxes: as wide as the primary box, ending one free pixel left of it.
    l->uniformButtons = true;
    double box = cw + 4;
    EXPECT_EQ(l->primaryButtonWFromWindow(), box);
    double left = l->secondaryButtonLeftFromWindow();
    EXPECT_EQ(left + box - 1, (px - 2) - 2);
    EXPECT_EQ(l->secondaryHitLeft(), left);
    EXPECT_EQ(l->secondaryHitRight(), left + box);

    // Without a primary glyph the secondary one takes its place and reaches to the badge;
    // uniform boxes then have no effect.
    l->trailingText = nullptr;
    EXPECT_EQ(l->secondaryButtonLeftFromWindow(), -1);
    EXPECT_EQ(l->secondaryTrailingGlyphXFromWindow(), px);
    EXPECT_EQ(l->secondaryHitRight(), 200 - cw);

    // A detached label reports no text glyph; a bitmap glyph needs no window.
    auto detached = label("row");
    detached->width = 200;
    detached->trailingText = str("+");
    EXPECT_EQ(detached->trailingGlyphXFromWindow(), -1);
    detached->trailingBitmap = Bitmap::empty(nullptr, 10, 10);
    EXPECT_EQ(detached->trailingGlyphXFromWindow(), 190);
}

TEST(LabelHoverButtons, ClicksGoToTheButtonsThenTheLeadingPartsThenTheLabel) {
    Attached a(label("row"));
    Ref<Label> l = a.subject;
    int clicks = 0, primary = 0, leadingText = 0, leadingBitmap = 0;
    l->onClick = [&](const Ref<Vx::Uix::View>&) { return ++clicks, true; };
    l->trailingText = str("+");
    l->hoverEnabled = true;
    double right = 199;

    a.move(right, 5);
    EXPECT_TRUE(l->hovered);
    EXPECT_TRUE(l->primaryButtonHovered);
    EXPECT_TRUE(a.clickAnswer(right, 5)) << "consumed without a callback";
    EXPECT_EQ(clicks, 0);
    l->onPrimaryButtonClick = [&](const Ref<Label>&) { return ++primary, false; };
    EXPECT_FALSE(a.clickAnswer(right, 5)) << "the callback's answer";
    EXPECT_EQ(primary, 1);
    // The primary hit area includes the trailing inset right of the glyph.
    l->trailingInset = 20;
    a.move(right, 5);
    EXPECT_TRUE(l->primaryButtonHovered);
    a.clickAnswer(right, 5);
    EXPECT_EQ(primary, 2);
    l->trailingInset = 0;

    // Leading bitmap (0..10) then leading text (14..14 + its width); right edges included.
    l->leadingBitmap = Bitmap::empty(nullptr, 10, 10);
    l->leadingText = str("ab");
    l->onLeadingTextClick = [&](const Ref<Label>&) { return ++leadingText, true; };
    a.clickAnswer(5, 5);
    EXPECT_EQ(clicks, 1) << "no bitmap callback: on to the text test, then the label";
    a.clickAnswer(14, 5);
    EXPECT_EQ(leadingText, 1);
    l->onLeadingBitmapClick = [&](const Ref<Label>&) { return ++leadingBitmap, true; };
    a.clickAnswer(10, 5);
    EXPECT_EQ(leadingBitmap, 1);
    a.clickAnswer(100, 5);
    EXPECT_EQ(clicks, 2);

    // Without hover tracking the buttons do not exist.
    a.move(250, 50);
    l->hoverEnabled = false;
    EXPECT_FALSE(l->onMouseEvent(MouseEventType::Move, MouseButton::None, right, 5));
    EXPECT_FALSE(l->hovered);
    a.clickAnswer(right, 5);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(primary, 2);
}

TEST(LabelHoverButtons, LeavingClearsEveryStateWithOneRepaintAndHidesTooltips) {
    RecordingTooltips tooltips;
    auto counting = make<CountingLabel>(str("row"));
    Attached a(counting);
    counting->hoverEnabled = true;
    counting->trailingText = str("+");
    counting->secondaryTrailingText = str("I");
    counting->secondaryTooltip = str("Add to .gitignore");
    double sx = counting->secondaryTrailingGlyphXFromWindow();

    a.move(sx + 1, 5);
    EXPECT_TRUE(counting->hovered);
    EXPECT_TRUE(counting->secondaryButtonHovered);
    ASSERT_EQ(tooltips.shown.size(), 1u);
    EXPECT_EQ(tooltips.shown[0].text, "Add to .gitignore");
    EXPECT_EQ(tooltips.shown[0].x, sx + 1 + 12);
    EXPECT_EQ(tooltips.shown[0].y, 5 + 16);

    // Back onto the text: the shared tooltip goes and does not come back.
    a.move(20, 5);
    EXPECT_FALSE(counting->secondaryButtonHovered);
    EXPECT_EQ(tooltips.hides, 1);
    EXPECT_EQ(tooltips.shown.size(), 1u);

    counting->primaryButtonHovered = true;
    counting->secondaryButtonHovered = true;
    Vx::Uix::View::tooltipOwner = counting.get();
    counting->repaints = 0;
    counting->onMouseExit();
    EXPECT_FALSE(counting->hovered || counting->primaryButtonHovered ||
                 counting->secondaryButtonHovered);
    EXPECT_EQ(counting->repaints, 1);
    EXPECT_EQ(tooltips.hides, 2);
    counting->onMouseExit();
    EXPECT_EQ(counting->repaints, 1) << "nothing to clear";
}

TEST(LabelHoverButtons, OwnTooltipFollowsEnteringAndLeavingTheLabel) {
    RecordingTooltips tooltips;
    Attached a(label("row"));
    Ref<Label> l = a.subject;
    l->tooltip = str("tip");
    l->layout(30, 40, 100, 20);
    a.move(50, 45);
    EXPECT_FALSE(l->hovered) << "hover tracking is off";
    EXPECT_TRUE(tooltips.shown.empty());
    l->hoverEnabled = true;
    a.move(50, 45);
    ASSERT_EQ(tooltips.shown.size(), 1u);
    EXPECT_EQ(tooltips.shown[0].x, 20 + 30 + 12);
    EXPECT_EQ(tooltips.shown[0].y, 5 + 40 + 16);
    a.move(250, 90);  // leaves: the window sends the exit
    EXPECT_FALSE(l->hovered);
    EXPECT_EQ(tooltips.hides, 1);
}

}  // namespace
