// The dialog layer on its own: where the panel is placed, which events it takes and which it
// leaves to the layers below, how the drag strip is found, and dragging through the window's
// listener, also in a window whose content starts below a reserved top row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ide/dialogs/ModalDialog.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

using namespace Vx;
using namespace Vx::Uix;
using RiDir::ModalDialog;

namespace {

constexpr int32_t Move = MouseEventType::Move;
constexpr int32_t Down = MouseEventType::ButtonDown;
constexpr int32_t Up = MouseEventType::ButtonUp;
constexpr int32_t Left = MouseButton::Left;
constexpr int32_t Right = MouseButton::Right;

// A view of a fixed natural size that counts the button events it gets.
class Sized : public View {
public:
    Sized(double w, double h) : w_(w), h_(h) {}
    double minWidth() override { return w_; }
    double minHeight() override { return h_; }
    bool onMouseEvent(int32_t type, int32_t, double, double) override {
        if (type != Move) presses.push_back(type);
        return answer;
    }
    std::vector<int32_t> presses;
    bool answer = false;

private:
    double w_, h_;
};

// A panel whose content is a column: a header row of height 20 over a body.
struct Framed {
    Ref<ModalDialog> dialog = make<ModalDialog>();
    Ref<Panel> panel = make<Panel>();
    Ref<VStack> column = make<VStack>(0.0);
    Ref<Sized> header;
    Ref<Sized> body;
    Framed(double w, double h) : header(make<Sized>(w, 20)), body(make<Sized>(w, h - 20)) {
        panel->drawBorder = false;
        column->addChild(header);
        column->addChild(body);
        body->growY = 1;
        panel->setChild(column);
        dialog->setPanel(panel);
    }
    std::vector<double> placed() const { return {panel->x, panel->y, panel->width, panel->height}; }
};

}  // namespace

TEST(ModalDialog, PlacementCentresCapsClampsAndDocks) {
    struct Case {
        const char* name;
        double paneW, paneH, natW, natH, prefW, prefH, offX, offY;
        bool dockLeft, dockRight;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"requested size centred", 1000, 700, 100, 50, 600, 400, 0, 0, false, false, {200, 150, 600, 400}},
        {"no request: natural size", 1000, 700, 300, 120, 0, 0, 0, 0, false, false, {350, 290, 300, 120}},
        {"too big: capped by 40", 1000, 700, 100, 50, 900, 900, 0, 0, false, false, {50, 20, 900, 660}},
        {"narrow pane keeps full width", 90, 300, 200, 50, 0, 0, 0, 0, false, false, {0, 125, 90, 50}},
        {"height cap of exactly 40", 300, 80, 100, 200, 0, 0, 0, 0, false, false, {100, 20, 100, 40}},
        {"offset moves from centre", 1000, 700, 200, 100, 0, 0, 50, -30, false, false, {450, 270, 200, 100}},
        {"offset past the left edge clamps", 1000, 700, 200, 100, 0, 0, -5000, 0, false, false, {0, 300, 200, 100}},
        {"offset past the bottom clamps", 1000, 700, 200, 100, 0, 0, 0, 5000, false, false, {400, 600, 200, 100}},
        {"dock left: full height, no offset", 1000, 700, 250, 100, 0, 0, 80, 80, true, false, {0, 0, 250, 700}},
        {"dock right", 1000, 700, 250, 100, 0, 0, 80, 80, false, true, {750, 0, 250, 700}},
        {"both docks: left wins", 1000, 700, 250, 100, 0, 0, 0, 0, true, true, {0, 0, 250, 700}},
        {"dock width capped by the pane", 200, 300, 250, 100, 0, 0, 0, 0, false, true, {0, 0, 200, 300}},
    };
    for (const Case& c : cases) {
        Framed f(c.natW, c.natH);
        f.dialog->preferredWidth = c.prefW;
        f.dialog->preferredHeight = c.prefH;
        f.dialog->offsetX = c.offX;
        f.dialog->offsetY = c.offY;
        f.dialog->dockLeft = c.dockLeft;
        f.dialog->dockRight = c.dockRight;
        f.dialog->layout(0, 0, c.paneW, c.paneH);
        EXPECT_EQ(f.placed(), c.expected) << c.name;
        // The offsets are kept as set; only the placement is clamped.
        EXPECT_EQ(f.dialog->offsetX, c.offX) << c.name;
    }
}

TEST(ModalDialog, WithoutPanelItTakesNothingAndPaintsNothing) {
    auto dialog = make<ModalDialog>();
    dialog->layout(0, 0, 400, 300);
    EXPECT_FALSE(dialog->hitTest(10, 10));
    EXPECT_FALSE(dialog->onMouseEvent(Down, Left, 10, 10));
    Ref<Rectangle> r = dialog->getPaintedBounds();
    EXPECT_EQ(std::vector<double>({r->x, r->y, r->width, r->height}), std::vector<double>({0, 0, 0, 0}));
    EXPECT_FALSE(dialog->paintsSelf());
}

TEST(ModalDialog, TakesEveryButtonEventInsideThePanelAndNoneOutside) {
    Framed f(200, 100);
    f.dialog->layout(0, 0, 1000, 700);  // panel at (400, 300)
    Ref<Rectangle> painted = f.dialog->getPaintedBounds();
    EXPECT_EQ(std::vector<double>({painted->x, painted->y, painted->width, painted->height}), f.placed());
    EXPECT_TRUE(f.dialog->hitTest(400, 300));
    EXPECT_FALSE(f.dialog->hitTest(600, 300));
    EXPECT_FALSE(f.dialog->hitTest(399, 350));

    // The body does not handle the press, yet nothing underneath may see it.
    EXPECT_TRUE(f.dialog->onMouseEvent(Down, Left, 450, 350));
    EXPECT_EQ(f.body->presses, std::vector<int32_t>({Down}));
    EXPECT_FALSE(f.dialog->onMouseEvent(Down, Left, 10, 10));
    EXPECT_FALSE(f.dialog->onMouseEvent(Up, Left, 10, 10));
    EXPECT_EQ(f.body->presses.size(), 1u);

    f.dialog->visible = false;
    EXPECT_FALSE(f.dialog->hitTest(450, 350));
}

TEST(ModalDialog, OnlyAPrimaryPressInTheStripStartsADrag) {
    struct Case {
        const char* name;
        int32_t button;
        double y;  // in the panel
        bool drags;
    };
    const Case cases[] = {
        {"primary in the strip", Left, 5, true},
        {"primary in the body", Left, 40, false},
        {"secondary in the strip", Right, 5, false},
    };
    for (const Case& c : cases) {
        Framed f(200, 100);
        f.dialog->layout(0, 0, 1000, 700);
        f.dialog->onMouseEvent(Down, c.button, 410, 300 + c.y);
        EXPECT_EQ(f.dialog->dragging, c.drags) << c.name;
        if (c.drags) {
            EXPECT_EQ(f.dialog->dragGrabX, 10);
            EXPECT_EQ(f.dialog->dragGrabY, c.y);
        }
    }
}

TEST(ModalDialog, DragStripHeightComesFromHandleThenFirstRowThenFallback) {
    Framed f(200, 100);
    f.dialog->layout(0, 0, 1000, 700);
    EXPECT_EQ(f.dialog->derivedHeaderHeight(), 20);
    EXPECT_EQ(f.dialog->effectiveDragHandleHeight(), 20);

    auto handle = make<Sized>(10, 10);
    handle->layout(0, 0, 10, 33);
    f.dialog->dragHandle = handle;
    EXPECT_EQ(f.dialog->effectiveDragHandleHeight(), 33);
    handle->layout(0, 0, 10, 0);
    EXPECT_EQ(f.dialog->effectiveDragHandleHeight(), 20);

    // A panel whose child is no group has no derived header.
    auto plain = make<Panel>();
    plain->setChild(make<Sized>(50, 50));
    f.dialog->setPanel(plain);
    EXPECT_EQ(f.dialog->getChildren()->getSize(), 1);
    EXPECT_EQ(f.dialog->derivedHeaderHeight(), 0);
    EXPECT_EQ(f.dialog->effectiveDragHandleHeight(), 48);
    f.dialog->setPanel(nullptr);
    EXPECT_TRUE(f.dialog->getChildren()->isEmpty());
    EXPECT_EQ(f.dialog->derivedHeaderHeight(), 0);
}

namespace {

// A dialog layer over a content layer in a real offscreen window.
struct DragWindow {
    Ref<Window> window;
    Ref<LayeredPane> pane = make<LayeredPane>();
    Ref<Sized> content = make<Sized>(0, 0);
    Framed f{200, 100};
    explicit DragWindow(double topRow = 0) {
        window = VxTest::Headless::openWindow(800, 600);
        if (topRow > 0) window->setBorder(0, topRow, 0, 0);
        content->answer = true;
        pane->addLayer(content, 0);
        pane->addLayer(f.dialog, 151);
        window->setRootView(pane);
        window->layout();
    }
    ~DragWindow() { window->close(); }
    // Window coordinates of a point given in content coordinates.
    int wy(double contentY) const { return int(contentY + window->contentTop()); }
};

}  // namespace

TEST(ModalDialog, DragFollowsThePointerClampsAtTheEdgeAndEndsOnAnyRelease) {
    for (double topRow : {0.0, 24.0}) {
        DragWindow w(topRow);
        auto& win = *w.window;
        using VxTest::Headless::drain;
        double paneW = w.pane->width, paneH = w.pane->height;
        double x0 = w.f.panel->x, y0 = w.f.panel->y;
        ASSERT_EQ(w.f.placed(), std::vector<double>({(paneW - 200) / 2, (paneH - 100) / 2, 200, 100}));
        // Grab the strip 10 pixels in and 5 down, move by (+50, +40).
        VxTest::Headless::pushMove(win, int(x0 + 10), w.wy(y0 + 5));
        VxTest::Headless::pushButton(win, true, int(x0 + 10), w.wy(y0 + 5));
        VxTest::Headless::pushMove(win, int(x0 + 60), w.wy(y0 + 45));
        drain(win);
        EXPECT_EQ(w.f.placed(), std::vector<double>({x0 + 50, y0 + 40, 200, 100})) << "top row " << topRow;
        // Far past the left edge: the panel stays at x 0.
        VxTest::Headless::pushMove(win, -500, w.wy(y0 + 45));
        drain(win);
        EXPECT_EQ(w.f.panel->x, 0);
        // A release over the content below ends the drag; later moves change nothing.
        VxTest::Headless::pushMove(win, 700, w.wy(500));
        VxTest::Headless::pushButton(win, false, 700, w.wy(500));
        VxTest::Headless::pushMove(win, 100, w.wy(100));
        drain(win);
        EXPECT_FALSE(w.f.dialog->dragging);
        EXPECT_EQ(w.f.placed(), std::vector<double>({std::min(690.0, paneW - 200), std::min(495.0, paneH - 100), 200, 100}));
        // A click outside the panel reaches the content layer underneath.
        w.content->presses.clear();
        VxTest::Headless::click(win, 20, w.wy(20));
        EXPECT_EQ(w.content->presses, std::vector<int32_t>({Down, Up}));
    }
}

TEST(ModalDialog, ListensToTheWindowOnlyWhileAttached) {
    DragWindow w;
    ASSERT_TRUE(w.f.dialog->windowMouseListener);
    Ref<MouseEventListener> listener = w.f.dialog->windowMouseListener;
    EXPECT_TRUE(w.window->mouseListeners->contains(listener));
    w.pane->removeLayer(w.f.dialog);
    EXPECT_FALSE(w.f.dialog->windowMouseListener);
    EXPECT_FALSE(w.window->mouseListeners->contains(listener));
}
