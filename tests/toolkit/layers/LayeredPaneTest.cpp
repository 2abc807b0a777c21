// The layered pane: z order, renumbering, layout of floating layers, input offered across
// layers, and repaints carried from one layer to another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ViewContextImpl.h"

using namespace Vx;
using namespace Vx::Uix;

namespace {

constexpr int32_t Move = MouseEventType::Move;
constexpr int32_t Down = MouseEventType::ButtonDown;
constexpr int32_t Up = MouseEventType::ButtonUp;
constexpr int32_t Left = MouseButton::Left;

// A layer that logs the events it is offered and answers as told.
class Probe : public View {
public:
    // The log is held by reference, so the Fixture that owns it has to outlive every call into the
    // probe. Probes of one fixture share that log, which is how a test sees the order in which
    // layers were asked.
    Probe(std::string name_, std::vector<std::string>& log_) : name(std::move(name_)), log(log_) {}
    // The entry is written before onEvent runs, so a handler that throws or removes its own layer
    // still leaves a trace. The answer is read after onEvent returns: a probe whose handler takes
    // it out of the pane must be kept alive by someone else until then. Coordinates are cut to
    // whole numbers and are relative to the layer, so a press at 30,40 on a layer placed at 20,30
    // logs "@10,10".
    bool onMouseEvent(int32_t type, int32_t, double px, double py) override {
        log.push_back(name + ":" + std::to_string(type) + "@" + std::to_string(int(px)) + "," +
                      std::to_string(int(py)));
        if (onEvent) onEvent(type);
        return answer;
    }
    bool onMouseWheel(double, double, double) override {
        log.push_back(name + ":wheel");
        return answer;
    }
    // The natural size stays 0 unless a test sets it. It matters for floating layers, which take
    // their size from it, while other layers are stretched to the pane.
    double minWidth() override { return naturalWidth; }
    double minHeight() override { return naturalHeight; }

    std::string name;
    std::vector<std::string>& log;
    bool answer = false;
    // Optional hook that runs in the middle of an event, used to change the pane or throw while
    // the pane is still dispatching.
    Lang::Function<void(int32_t)> onEvent;
    double naturalWidth = 0;
    double naturalHeight = 0;
};

// A pane laid out by hand, without a window or a view context. Tests that need a context attach
// one themselves, and do so before adding the layers they check.
struct Fixture {
    Ref<LayeredPane> pane = make<LayeredPane>();
    std::vector<std::string> log;
    Fixture(double w = 100, double h = 100) { pane->layout(0, 0, w, h); }
    // The frame is set after the layer is added, and it holds until the pane is laid out again,
    // because that layout stretches layers that don't float to the whole pane. A test that needs
    // both a pane layout and special frames must therefore lay out the pane first.
    Ref<Probe> add(const std::string& name, int32_t z, double x, double y, double w, double h) {
        auto probe = make<Probe>(name, log);
        pane->addLayer(probe, z);
        probe->layout(x, y, w, h);
        return probe;
    }
    // layerZ runs parallel to children: entry i is the z of child i, bottom layer first. Comparing
    // the whole list checks the order and the numbers together.
    std::vector<int32_t> zs() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < pane->layerZ->getSize(); i++) out.push_back(pane->layerZ->get(i));
        return out;
    }
    // Adding a layer already marks it for painting, so tests about repaints call this after their
    // last add. Without it the flags they look for would be set from the start.
    void clearMarks() {
        for (const Ref<View>& layer : *pane->children) {
            layer->repaintRequested = false;
            layer->repaintPending = false;
            layer->markAsPainted();
        }
    }
};

// Writes each dirty rectangle as "x,y WxH" in the view's own coordinates. A view without a list
// gives an empty result, so callers need not tell a missing list from an empty one.
std::vector<std::string> rects(const Ref<View>& view) {
    std::vector<std::string> out;
    if (!view->getDirtyRects()) return out;
    for (const Ref<Rectangle>& r : *view->getDirtyRects())
        out.push_back(std::to_string(int(r->x)) + "," + std::to_string(int(r->y)) + " " +
                      std::to_string(int(r->width)) + "x" + std::to_string(int(r->height)));
    return out;
}

}  // namespace

// Layers are added out of order with z 0, 200, 100, 100. Sorted they stand as a, c, d, b: d has
// the same z as c but came later, so it goes above c and is asked before it.
TEST(LayeredPane, EqualZGoesAboveAndIsOfferedPressesFirst) {
    Fixture f;
    auto a = f.add("a", 0, 0, 0, 100, 100);
    auto b = f.add("b", 200, 0, 0, 100, 100);
    auto c = f.add("c", 100, 0, 0, 100, 100);
    auto d = f.add("d", 100, 0, 0, 100, 100);
    EXPECT_EQ(f.zs(), (std::vector<int32_t>{0, 100, 100, 200}));
    ASSERT_EQ(f.pane->children->getSize(), 4);
    EXPECT_EQ(f.pane->children->get(1), c);
    EXPECT_EQ(f.pane->children->get(2), d);
    EXPECT_EQ(f.pane->topLayer(), b);
    EXPECT_EQ(f.pane->findLayerZ(d.get()), 100);
    EXPECT_TRUE(f.pane->containsLayer(a.get()));
    EXPECT_EQ(a->parentView, f.pane.get());
    EXPECT_TRUE(a->repaintRequested);  // a new layer is marked for painting

    // No probe takes the press, so it travels from the top layer down to the bottom one and the
    // pane reports false. The number after the colon in the log is the event type as passed in,
    // here Down.
    EXPECT_FALSE(f.pane->onMouseEvent(Down, Left, 5, 5));
    EXPECT_EQ(f.log, (std::vector<std::string>{"b:3@5,5", "d:3@5,5", "c:3@5,5", "a:3@5,5"}));
}

TEST(LayeredPane, NoLayersAndStrangers) {
    Fixture f;
    EXPECT_FALSE(f.pane->topLayer());
    auto stranger = make<View>();
    // A view that is not a layer gives 0, the same as a layer that really sits at z 0. Code that
    // must tell the two apart has to ask containsLayer.
    EXPECT_EQ(f.pane->findLayerZ(stranger.get()), 0);
    EXPECT_FALSE(f.pane->containsLayer(stranger.get()));
    f.add("a", 5, 0, 0, 10, 10);
    f.pane->removeLayer(stranger);  // ignored
    EXPECT_EQ(f.pane->children->getSize(), 1);
    // The layer was laid out 10 by 10, but its natural size is 0, so the laid out size does not
    // feed back into the pane's minimum.
    EXPECT_EQ(f.pane->minWidth(), 0.0);
    EXPECT_EQ(f.pane->minHeight(), 0.0);
}

// Both ends of the band are inclusive, and its layers get consecutive numbers from start in their
// present order. With 151 to 199 starting at 151, the layers 151, 160 and 199 become 151, 152 and
// 153, while 100 and 200 keep theirs. An empty band changes nothing and returns 0.
TEST(LayeredPane, ReindexRangeRenumbersOnlyTheBand) {
    struct Case {
        int32_t low, high, start, renumbered;
        std::vector<int32_t> after;
    };
    for (const Case& c : {Case{151, 199, 151, 3, {100, 151, 152, 153, 200}},
                          Case{300, 400, 0, 0, {100, 151, 160, 199, 200}},
                          Case{100, 200, 10, 5, {10, 11, 12, 13, 14}}}) {
        Fixture f;
        for (int32_t z : {100, 151, 160, 199, 200}) f.add(std::to_string(z), z, 0, 0, 1, 1);
        EXPECT_EQ(f.pane->reindexRange(c.low, c.high, c.start), c.renumbered);
        EXPECT_EQ(f.zs(), c.after);
    }
}

TEST(LayeredPane, RemovingALayerQueuesItsAreaOnTheRemainingLayersOnly) {
    Fixture f;
    // The context is there to show that layers added later are attached through the pane, and that
    // removal detaches them again.
    auto context = make<ViewContextImpl>();
    f.pane->onAttach(context);
    f.pane->layout(20, 10, 100, 100);  // the pane's own offset counts
    auto base = f.add("base", 0, 0, 0, 100, 100);
    auto side = f.add("side", 10, 60, 60, 40, 40);
    auto popup = f.add("popup", 20, 10, 20, 30, 40);
    EXPECT_EQ(popup->getViewContext(), context);
    f.clearMarks();

    f.pane->removeLayer(popup);
    EXPECT_FALSE(f.pane->containsLayer(popup.get()));
    EXPECT_EQ(f.pane->layerZ->getSize(), 2);
    EXPECT_EQ(popup->parentView, nullptr);
    EXPECT_FALSE(popup->getViewContext());
    // The popup covers x 10 to 40 and y 20 to 60 of the pane. The base starts at the pane's
    // origin, so it gets the same numbers, without the pane's offset of 20,10. The side layer
    // begins at 60,60, shares no area with the popup and stays unmarked.
    EXPECT_EQ(rects(base), (std::vector<std::string>{"10,20 30x40"}));
    EXPECT_TRUE(rects(side).empty());
    EXPECT_FALSE(side->repaintRequested);
}

// In a pane of 600 by 400, a tip 200 wide at x 500 would end at 700, so it moves to 600 - 200 =
// 400. One that is 700 wide would land at -100, and the limit at 0 wins: it keeps its width and
// runs over the right edge.
TEST(LayeredPane, FloatingLayersArePushedBackInsideButNeverNegative) {
    struct Case {
        double x, y, w, h;
        double wantX, wantY, wantW;
    };
    for (const Case& c : {Case{500, 10, 200, 50, 400, 10, 200}, Case{-10, -5, 200, 50, 0, 0, 200},
                          Case{50, 10, 700, 50, 0, 10, 700}, Case{10, 380, 50, 50, 10, 350, 50}}) {
        Fixture f(600, 400);
        auto content = f.add("content", 0, 3, 3, 1, 1);
        // Made by hand instead of through add, since its flag, position and natural size must be
        // in place before the pane lays it out.
        auto tip = make<Probe>("tip", f.log);
        tip->floating = true;
        tip->x = c.x;
        tip->y = c.y;
        tip->naturalWidth = c.w;
        tip->naturalHeight = c.h;
        f.pane->addLayer(tip, 900);
        f.pane->layout(0, 0, 600, 400);
        EXPECT_EQ(content->x, 0.0);
        EXPECT_EQ(content->width, 600.0);
        EXPECT_EQ(content->height, 400.0);
        EXPECT_EQ(tip->x, c.wantX) << c.x;
        EXPECT_EQ(tip->y, c.wantY) << c.y;
        EXPECT_EQ(tip->width, c.wantW);
        EXPECT_EQ(tip->height, c.h);
    }
}

TEST(LayeredPane, ButtonsFallThroughDeclinedLayersMovesDoNot) {
    Fixture f;
    auto low = f.add("low", 0, 0, 0, 100, 100);
    auto mid = f.add("mid", 10, 0, 0, 100, 100);
    mid->mouseTransparent = true;
    auto top = f.add("top", 20, 20, 30, 50, 50);
    // The bottom layer would accept anything, so a false result further down can come only from a
    // layer above that kept the event to itself.
    low->answer = true;

    EXPECT_TRUE(f.pane->onMouseEvent(Down, Left, 30, 40));
    EXPECT_EQ(f.log, (std::vector<std::string>{"top:3@10,10", "low:3@30,40"}));
    f.log.clear();
    // The top layer is under the pointer: the move is its alone, answered false.
    EXPECT_FALSE(f.pane->onMouseEvent(Move, 0, 30, 40));
    EXPECT_EQ(f.log, (std::vector<std::string>{"top:1@10,10"}));
    f.log.clear();
    // Outside the top layer the transparent one is skipped by the hit test.
    EXPECT_TRUE(f.pane->onMouseEvent(Move, 0, 5, 5));
    EXPECT_EQ(f.log, (std::vector<std::string>{"low:1@5,5"}));
}

TEST(LayeredPane, WheelGoesToTheTopmostHitLayerInsideThePaneOnly) {
    Fixture f(100, 100);
    auto low = f.add("low", 0, 0, 0, 100, 100);
    auto wide = f.add("wide", 10, 50, 0, 200, 50);
    wide->answer = false;
    low->answer = true;
    // The layer named wide spans x 50 to 250 in a pane 100 wide. At x 150 the pane's own bounds
    // decide first, so no layer is asked.
    EXPECT_FALSE(f.pane->onMouseWheel(1, 150, 10));  // outside the pane, though `wide` is there
    EXPECT_TRUE(f.log.empty());
    // At x 60 both layers are under the pointer and the lower one would say true. It is not asked,
    // so a wheel turn does not fall through a layer that declines it.
    EXPECT_FALSE(f.pane->onMouseWheel(1, 60, 10));  // the hit layer's answer stands
    EXPECT_EQ(f.log, (std::vector<std::string>{"wide:wheel"}));
    EXPECT_TRUE(f.pane->onMouseWheel(1, 10, 10));
}

TEST(LayeredPane, AThrowingMoveHandlerIsReportedAndDeclines) {
    Fixture f;
    auto low = f.add("low", 0, 0, 0, 100, 100);
    low->onEvent = [](int32_t) { VX_FAIL("boom"); };
    // The report goes to standard output, so it must be captured before the event is sent.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(f.pane->onMouseEvent(Move, 0, 5, 5));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "LayeredPane: layer mouse-move handler threw: boom\n");
    // Presses differ from moves here: the same exception leaves onMouseEvent and the caller has to
    // deal with it.
    EXPECT_THROW(f.pane->onMouseEvent(Down, Left, 5, 5), Raised<Lang::Exception>);
}

TEST(LayeredPane, AReleaseFinishesThePressOfTheLayerBelowAPopupOpenedMeanwhile) {
    Fixture f;
    auto content = f.add("content", 0, 0, 0, 100, 100);
    content->answer = true;
    // Declared outside the handler, which captures it by reference. It keeps the popup reachable
    // after the press and tells the handler that one has been opened already.
    Ref<Probe> popup;
    content->onEvent = [&](int32_t type) {
        // The handler also runs for the release, and must not open a second popup then.
        if (type != Down || popup) return;
        popup = make<Probe>("popup", f.log);
        popup->answer = true;  // a popup takes every event while it is open
        f.pane->addLayer(popup, 500);
        popup->layout(0, 0, 100, 100);
    };
    // The popup covers the whole pane and accepts everything by the time the release arrives, yet
    // the release goes to the content, because the content took the press.
    EXPECT_TRUE(f.pane->onMouseEvent(Down, Left, 5, 5));
    EXPECT_TRUE(f.pane->onMouseEvent(Up, Left, 5, 5));
    EXPECT_EQ(f.log, (std::vector<std::string>{"content:3@5,5", "content:2@5,5"}));
    f.log.clear();
    // The next click is the popup's.
    EXPECT_TRUE(f.pane->onMouseEvent(Down, Left, 5, 5));
    EXPECT_TRUE(f.pane->onMouseEvent(Up, Left, 5, 5));
    EXPECT_EQ(f.log, (std::vector<std::string>{"popup:3@5,5", "popup:2@5,5"}));
}

// The press at 80,80 lies outside the popup, which covers 10 to 30 both ways, but buttons are
// offered to it all the same, as 80 - 10 = 70. Whether the popup goes during the press or just
// after it, the release is reported as handled and the content never sees half a click.
TEST(LayeredPane, APopupClosedByAPressTakesItsReleaseWithIt) {
    for (bool closesDuringPress : {true, false}) {
        Fixture f;
        auto content = f.add("content", 0, 0, 0, 100, 100);
        content->answer = true;
        auto popup = f.add("popup", 500, 10, 10, 20, 20);
        popup->answer = true;
        Ref<LayeredPane> pane = f.pane;
        // A plain pointer, because a Ref to the popup stored in the popup's own handler would keep
        // it alive in a circle. The local popup variable holds it while the handler runs.
        Probe* raw = popup.get();
        popup->onEvent = [pane, raw, closesDuringPress](int32_t type) {
            if (type == Down && closesDuringPress) pane->removeLayer(Ref<View>(raw));
        };
        EXPECT_TRUE(f.pane->onMouseEvent(Down, Left, 80, 80));
        if (!closesDuringPress) f.pane->removeLayer(popup);  // closed before the release comes
        EXPECT_TRUE(f.pane->onMouseEvent(Up, Left, 80, 80));
        EXPECT_EQ(f.log, (std::vector<std::string>{"popup:3@70,70"})) << closesDuringPress;
        // The release was the popup's; the next click reaches the content again.
        f.log.clear();
        f.pane->onMouseEvent(Down, Left, 80, 80);
        f.pane->onMouseEvent(Up, Left, 80, 80);
        EXPECT_EQ(f.log, (std::vector<std::string>{"content:3@80,80", "content:2@80,80"}));
    }
}

// The changed field sits at 10 + 5 = 15 in pane coordinates and covers 15 to 35. The popup at 20
// to 50 overlaps it and must be painted again over the change. The sibling at 80 and the far popup
// do not touch it. If the source is not opaque, the content beneath has to be repainted as well.
TEST(LayeredPane, OpaqueChangesRepaintOnlyHigherOverlappingLayers) {
    struct Case {
        bool opaque;
        bool content, dialogSibling, popup, farPopup;
    };
    for (const Case& c : {Case{true, false, false, true, false}, Case{false, true, false, true, false}}) {
        Fixture f;
        auto content = f.add("content", 0, 0, 0, 100, 100);
        auto dialog = make<LayeredPane>();  // a layer with a view inside it
        f.pane->addLayer(dialog, 100);
        dialog->layout(10, 10, 60, 60);
        auto field = make<View>();
        dialog->addChild(field);
        field->layout(5, 5, 20, 20);
        auto sibling = f.add("sibling", 100, 80, 80, 10, 10);
        auto popup = f.add("popup", 200, 20, 20, 30, 30);
        auto farPopup = f.add("far", 300, 90, 0, 10, 10);
        f.clearMarks();
        f.pane->propagateDirty(make<Rectangle>(15, 15, 20, 20), field.get(), c.opaque);
        EXPECT_EQ(content->repaintRequested, c.content) << c.opaque;
        EXPECT_EQ(sibling->repaintRequested, c.dialogSibling);
        EXPECT_EQ(popup->repaintRequested, c.popup);
        EXPECT_EQ(farPopup->repaintRequested, c.farPopup);
        EXPECT_FALSE(dialog->repaintRequested);  // the source's own layer is skipped
    }
}

TEST(LayeredPane, CrossLayerPassMarksLayersOverSomethingThatRepaints) {
    Fixture f;
    auto content = f.add("content", 0, 0, 0, 100, 100);
    auto over = f.add("over", 10, 10, 10, 20, 20);
    auto aside = f.add("aside", 20, 70, 70, 20, 20);
    auto onOver = f.add("onOver", 30, 15, 15, 5, 5);
    f.clearMarks();
    // The queued area, 50 to 55, touches neither the layer at 10 to 30 nor the one at 70 to 90.
    // Both are marked even so, since the pass looks at the flag and takes the content's full box.
    content->queueDirtyRect(50, 50, 5, 5);  // the flag covers the whole view
    f.pane->preparePaintCrossLayerDirty();
    EXPECT_TRUE(over->repaintRequested);
    EXPECT_TRUE(aside->repaintRequested);
    EXPECT_TRUE(onOver->repaintRequested);

    // A layer marked in the pass counts for the layers above it.
    Fixture g;
    auto below = g.add("below", 0, 0, 0, 100, 100);
    auto x = g.add("x", 10, 10, 10, 20, 20);
    auto y = g.add("y", 20, 25, 25, 20, 20);
    auto z = g.add("z", 30, 40, 40, 10, 10);  // overlaps y only
    g.clearMarks();
    // The pass has to go from the bottom up. The box at 10 to 30 marks the one at 25 to 45, and
    // that one marks the last, at 40 to 50, which the first does not reach. The lowest layer stays
    // unmarked, because marks travel upwards only.
    x->requestRepaint();
    g.pane->preparePaintCrossLayerDirty();
    EXPECT_FALSE(below->repaintRequested);
    EXPECT_TRUE(y->repaintRequested);
    EXPECT_TRUE(z->repaintRequested);
}

// Removal clears the layer's parent and context, so adding it again has to attach it like a new
// one. It starts below the other layer at z 10 and ends above it at z 30, and the press reaches it
// first.
TEST(LayeredPane, ALayerMovedToAnotherZIsAttachedAgainInItsNewPlace) {
    Fixture f;
    auto context = make<ViewContextImpl>();
    f.pane->onAttach(context);
    auto moved = f.add("moved", 10, 0, 0, 100, 100);
    auto other = f.add("other", 20, 0, 0, 100, 100);
    moved->answer = true;
    f.pane->removeLayer(moved);
    EXPECT_NO_THROW(f.pane->addLayer(moved, 30));
    EXPECT_EQ(moved->getViewContext(), context);
    EXPECT_EQ(f.pane->topLayer(), moved);
    EXPECT_EQ(f.zs(), (std::vector<int32_t>{20, 30}));
    EXPECT_TRUE(f.pane->onMouseEvent(Down, Left, 1, 1));
    EXPECT_EQ(f.log, (std::vector<std::string>{"moved:3@1,1"}));
}
