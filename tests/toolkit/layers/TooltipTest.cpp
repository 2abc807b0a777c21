// The shared tooltip: one label for the process, layered into the host pane of a window.
#include <gtest/gtest.h>

#include "foundation/lang/Array.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/layers/SharedTooltip.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/ViewGroup.h"

using namespace Vx;
using namespace Vx::Uix;
using Vx::Lang::String;

namespace {

Ref<String> str(const char* text) { return String::fromUtf8(text); }

// Pens 0, 5 and 6 get colours that differ from one another, so a pixel tells whether content,
// tooltip text or tooltip background was drawn there.
Ref<Screen> screenWithColours() {
    auto palette = make<Palette>(8);
    palette->setRGB(0, 0x10, 0x20, 0x30);
    palette->setRGB(5, 0xEE, 0xDD, 0x11);
    palette->setRGB(6, 0x22, 0x33, 0x44);
    auto pens = Lang::Array<uint8_t>::create(12);
    Screen::fillHostDrawInfoPens(pens, 12);
    return Screen::openScreen(32, 0, str("test"), pens, palette, 320, 200);
}

// Content that covers its box, as an opaque view must.
class Backdrop : public ViewGroup {
public:
    // The second corner is included in the fill, hence the minus one.
    void paint(Graphics& g) override {
        g.setForegroundPen(0);
        g.fillRect(0, 0, width - 1, height - 1);
    }
};

// Two plain views inside the content serve as possible owners of the tooltip. The tooltip itself
// becomes a layer of the pane, a sibling of the content. The host, the pens, the active label and
// the owner are static and outlast a test, so the destructor has to undo what would disturb the
// next one.
struct TooltipFixture {
    Ref<Screen> screen = screenWithColours();
    Ref<Window> window = VxTest::Headless::openWindow(300, 200, screen);
    Ref<LayeredPane> pane = make<LayeredPane>();
    Ref<ViewGroup> content = make<Backdrop>();
    Ref<View> a = make<View>();
    Ref<View> b = make<View>();

    TooltipFixture() {
        window->font = Font::loadFont(String::empty(), 13);
        window->setRootView(pane);
        pane->addLayer(content, 0);
        content->addChild(a);
        content->addChild(b);
        window->layout();
        window->dirtyTracking = true;
        SharedTooltip::setHost(pane);
        SharedTooltip::tooltipTextPen = 5;
        SharedTooltip::tooltipBackgroundPen = 6;
        a->tooltip = str("Alpha");
    }
    // The tooltip is hidden while its host is still set. After that the host is dropped, so that
    // the static state no longer refers to a pane whose test is over.
    ~TooltipFixture() {
        View::hideTooltip();
        SharedTooltip::setHost(nullptr);
    }
    // The content is a Backdrop and not a Label, so this counts tooltips alone, including one that
    // was left behind by mistake.
    int32_t tooltipLayers() const {
        int32_t n = 0;
        for (const Ref<View>& layer : *pane->children)
            if (refCast<Label>(layer)) n++;
        return n;
    }
};

}  // namespace

TEST(Tooltip, ShowsOneFloatingLabelAndKeepsItForItsOwner) {
    TooltipFixture f;
    f.a->showTooltip(10, 20);
    Ref<Label> label = SharedTooltip::activeTooltip;
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text->toStdString(), "Alpha");
    EXPECT_EQ(View::tooltipOwner, f.a.get());
    EXPECT_EQ(f.pane->findLayerZ(label.get()), 900);
    EXPECT_EQ(f.pane->topLayer(), label);
    EXPECT_TRUE(label->floating);
    EXPECT_TRUE(label->mouseTransparent);
    EXPECT_EQ(label->textPen, 5);
    EXPECT_EQ(label->backgroundPen, 6);
    EXPECT_EQ(label->padding->left, 4.0);
    EXPECT_EQ(label->padding->top, 2.0);
    EXPECT_EQ(label->x, 10.0);
    EXPECT_EQ(label->y, 20.0);
    // The left padding is 4, so a width above 8 means there is room for text beyond the padding of
    // both sides.
    EXPECT_GT(label->width, 8.0);
    EXPECT_EQ(label->width, label->minWidth());
    EXPECT_EQ(label->height, label->minHeight());

    f.a->showTooltip(60, 70);  // already up: not moved, not remade
    EXPECT_EQ(SharedTooltip::activeTooltip, label);
    EXPECT_EQ(label->x, 10.0);

    // A different owner does not reuse the label: the old layer is taken out and a new label made,
    // so the count stays at one.
    f.b->showTooltipText(str("Beta"), 30, 40);
    ASSERT_TRUE(SharedTooltip::activeTooltip);
    EXPECT_NE(SharedTooltip::activeTooltip, label);
    EXPECT_FALSE(f.pane->containsLayer(label.get()));
    EXPECT_EQ(View::tooltipOwner, f.b.get());
    EXPECT_EQ(f.tooltipLayers(), 1);
}

TEST(Tooltip, EmptyTextOrNoHostShowsNothingAndHidesNothing) {
    TooltipFixture f;
    f.a->showTooltip(10, 10);
    Ref<Label> label = SharedTooltip::activeTooltip;
    // Empty and null text are turned down before anything else happens. The tooltip of the other
    // view stays up and keeps its owner.
    f.b->showTooltipText(str(""), 5, 5);
    f.b->showTooltipText(nullptr, 5, 5);
    EXPECT_EQ(SharedTooltip::activeTooltip, label);
    EXPECT_EQ(View::tooltipOwner, f.a.get());

    // The first tooltip has to go before the host does. A null label after the next call then
    // shows that nothing was made without a host.
    View::hideTooltip();
    SharedTooltip::setHost(nullptr);
    f.a->showTooltip(10, 10);
    EXPECT_FALSE(SharedTooltip::activeTooltip);
    EXPECT_EQ(View::tooltipOwner, nullptr);
    EXPECT_EQ(f.tooltipLayers(), 0);
}

TEST(Tooltip, HoverLeavingHidesOnlyTheOwnersTooltip) {
    TooltipFixture f;
    // The second view has a text of its own, so the tooltip survives its leaving because of
    // ownership and not because there was nothing to show.
    f.b->tooltip = str("Beta");
    f.a->updateTooltipHover(true, 10, 10);
    Ref<Label> label = SharedTooltip::activeTooltip;
    ASSERT_TRUE(label);
    f.b->updateTooltipHover(false, 10, 10);  // b owns nothing
    f.b->hideOwnTooltip();
    EXPECT_EQ(SharedTooltip::activeTooltip, label);
    f.a->updateTooltipHover(false, 10, 10);
    EXPECT_FALSE(SharedTooltip::activeTooltip);
    EXPECT_EQ(View::tooltipOwner, nullptr);
    EXPECT_EQ(f.tooltipLayers(), 0);
}

TEST(Tooltip, DetachingTheOwnerRemovesTheTooltipLayer) {
    TooltipFixture f;
    f.a->showTooltip(10, 10);
    ASSERT_EQ(f.tooltipLayers(), 1);
    // The label is a layer of the pane and not a child of the view, so removing the view from the
    // content does not take it along by itself. Detaching the owner has to hide it.
    f.content->removeChild(f.a);
    EXPECT_FALSE(SharedTooltip::activeTooltip);
    EXPECT_EQ(f.tooltipLayers(), 0);
}

// The label is more than 8 wide, so at x 295 it would pass 300 and is moved to 300 minus its
// width. At -30 it is moved to 0. Both axes are treated alike and apart from each other: the first
// case shifts x and leaves y at 5.
TEST(Tooltip, NearAnEdgeItIsPushedBackInsideTheHost) {
    struct Case {
        double x, y;
        bool right, bottom;
    };
    for (const Case& c : {Case{295, 5, true, false}, Case{5, 198, false, true},
                          Case{299, 199, true, true}, Case{-30, -30, false, false}}) {
        TooltipFixture f;
        f.a->showTooltip(c.x, c.y);
        Ref<Label> label = SharedTooltip::activeTooltip;
        ASSERT_TRUE(label);
        EXPECT_EQ(label->x, c.right ? 300 - label->width : std::max(c.x, 0.0)) << c.x;
        EXPECT_EQ(label->y, c.bottom ? 200 - label->height : std::max(c.y, 0.0)) << c.y;
        f.window->layout();  // the pane's own layout keeps it there
        EXPECT_EQ(label->x + label->width <= 300, true);
        EXPECT_EQ(label->y + label->height <= 200, true);
    }
}

TEST(Tooltip, IsPaintedAboveTheContentAndItsAreaRepaintedWhenItGoes) {
    TooltipFixture f;
    f.window->paint();
    // The point 141,96 lies one pixel inside a label placed at 140,95, within its padding of 4 and
    // 2. Before the tooltip shows, it has the colour of pen 0, painted by the content.
    uint32_t before = VxTest::Headless::pixel(*f.window, 141, 96);
    EXPECT_EQ(before, 0xFF102030u);
    f.a->showTooltip(140, 95);
    f.window->paint();
    Ref<Label> label = SharedTooltip::activeTooltip;
    ASSERT_TRUE(label);
    // The corner of the box is background: the text starts inside the padding.
    EXPECT_EQ(VxTest::Headless::pixel(*f.window, 141, 96), 0xFF223344u);
    View::hideTooltip();
    // No full repaint is asked for here. With dirty tracking on, the old colour comes back only if
    // hiding the tooltip requested its area.
    f.window->paint();
    EXPECT_EQ(VxTest::Headless::pixel(*f.window, 141, 96), before);
}
