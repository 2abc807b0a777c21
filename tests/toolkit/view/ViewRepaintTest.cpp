// The view side of incremental repainting: request marks, overlap queries, the paint pass of
// leaves and groups, painted-bounds reports, and the old footprint after a move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "tests/toolkit/view/ViewProbes.h"
#include "toolkit/graphics/BorderPens.h"

using namespace Vx;
using namespace Vx::Uix;
using Vx::Uix::Testing::RecordingGraphics;
using VxTest::Journal;
using VxTest::ProbeGroup;
using VxTest::ProbeView;
using VxTest::placed;

namespace {

// A plain value copy of a rectangle, so that whole lists can be compared in one expectation. The
// comparison is exact, which suits the whole-number coordinates used in these tests.
struct R {
    double x, y, w, h;
    bool operator==(const R& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// gtest picks this up to print rectangles in its failure messages.
std::ostream& operator<<(std::ostream& os, const R& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
R of(const Ref<Rectangle>& r) { return {r->x, r->y, r->width, r->height}; }
// A null list and an empty one both come out as an empty vector. A test that cares about the
// difference has to look at the list itself.
std::vector<R> all(const Ref<View::RectList>& list) {
    std::vector<R> out;
    if (list)
        for (const Ref<Rectangle>& r : list) out.push_back(of(r));
    return out;
}
Ref<Rectangle> rect(double x, double y, double w, double h) { return make<Rectangle>(x, y, w, h); }

// A window whose root group fills it, with dirty tracking on and the dirty list empty.
struct Attached {
    VxTest::UnopenedWindow window;
    Ref<ProbeGroup> root = make<ProbeGroup>("root");

    // The dirty list is emptied last, after the root is attached and tracking is on, so nothing
    // marked during the setup can show up in a test's expectations.
    Attached() {
        root->x = 0;
        root->y = 0;
        root->width = 400;
        root->height = 300;
        window->setRootView(root);
        window->dirtyTracking = true;
        window->resetDirtyBounds();
    }
    std::vector<R> windowDirty() const { return all(window->getDirtyBounds()); }
};

// Starts a pass the way the window does: a root clip over the content area, then the root.
void paintPass(RecordingGraphics& g, View& root, bool repaintAll) {
    // Has to come before the root is painted, because it makes the pass paint views that carry no
    // mark.
    if (repaintAll) g.requestRepaintAll();
    // The clip starts at the origin with the root's size, so anything beginning at or past the
    // root's right or bottom edge is outside the pass.
    ClipRect clip;
    clip.width = clip.viewWidth = root.width;
    clip.height = clip.viewHeight = root.height;
    g.pushClipRect(clip);
    root.paintAll(g);
    g.popClipRect();
    // Closes the cycle, so that a later pass on the same graphics can again paint just what is
    // marked.
    g.finalizeRepaintCycle();
}

}  // namespace

TEST(ViewRepaint, DetachedRequestsOnlyMarkTheViewAndItsAncestors) {
    auto top = make<ViewGroup>(), mid = make<ViewGroup>();
    auto leaf = make<View>();
    top->addChild(mid);
    mid->addChild(leaf);
    // Gives the leaf a queued rectangle, so that the empty list expected below is a result of the
    // request and not merely the initial state.
    leaf->queueDirtyRect(1, 1, 2, 2);
    // Clears whatever building the tree and queueing may have set, so that the pending marks
    // checked below can come only from the request.
    mid->repaintPending = false;
    top->repaintPending = false;

    leaf->requestRepaint();
    EXPECT_TRUE(leaf->repaintRequested);
    EXPECT_FALSE(leaf->hasDirtyRects()) << "a whole-view request empties the dirty list";
    EXPECT_TRUE(mid->repaintPending);
    EXPECT_TRUE(top->repaintPending);
    // The two flags differ: repaintRequested marks the view itself, while repaintPending on an
    // ancestor tells the paint pass that something below it needs a visit.
    EXPECT_FALSE(leaf->repaintPending);
    EXPECT_FALSE(top->repaintRequested);
}

TEST(ViewRepaint, DirtyRectanglesNeedAPositiveSize) {
    auto parent = make<ViewGroup>();
    auto v = make<View>();
    parent->addChild(v);

    // One rectangle has a negative width and the other a zero height, so one bad side is enough to
    // have it ignored.
    v->queueDirtyRect(1, 1, -3, 4);
    v->queueDirtyRect(1, 1, 3, 0);
    EXPECT_FALSE(v->repaintRequested) << "an empty rectangle changes nothing at all";
    EXPECT_FALSE(parent->repaintPending);
    // The list itself is still null here, not just empty.
    EXPECT_FALSE(v->getDirtyRects());

    // An empty part in requestRepaint still repaints the whole view, queueing nothing.
    v->requestRepaint(5, 5, 0, 10);
    EXPECT_TRUE(v->repaintRequested);
    EXPECT_TRUE(parent->repaintPending);
    EXPECT_FALSE(v->hasDirtyRects());

    // A part asked while the whole view waits keeps it whole.
    v->requestRepaint(5, 5, 10, 10);
    EXPECT_FALSE(v->hasDirtyRects());
    EXPECT_TRUE(v->repaintRequested);

    // The flag with no rectangles stands for the whole view, and parts are absorbed by it.
    // Clearing it, as a paint would, lets the next part be queued as a part.
    v->repaintRequested = false;
    v->requestRepaint(5, 5, 10, 10);
    v->queueDirtyRect(0, 20, 2, 2);
    // The rectangles stay separate and in the order they were queued; they are not merged at this
    // point.
    EXPECT_EQ(all(v->getDirtyRects()), (std::vector<R>{{5, 5, 10, 10}, {0, 20, 2, 2}}));
}

TEST(ViewRepaint, RectsOverlapNeedsACommonAreaOfPositiveSize) {
    // The third row shares just the square from (9, 9) to (10, 10), which already counts. In the
    // fourth, the second rectangle lies inside the first but has no area to share.
    struct Case {
        R a, b;
        bool overlap;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, false},   // shared edge
        {{0, 0, 10, 10}, {10, 10, 5, 5}, false},  // shared corner
        {{0, 0, 10, 10}, {9, 9, 5, 5}, true},
        {{0, 0, 10, 10}, {2, 2, 0, 5}, false},    // zero width
        {{0, 0, 10, 10}, {-5, -5, 30, 30}, true},  // containing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(View::rectsOverlap(rect(c.a.x, c.a.y, c.a.w, c.a.h), rect(c.b.x, c.b.y, c.b.w, c.b.h)),
                  c.overlap)
            << c.a << " " << c.b;
        // The same pair with its arguments swapped, since the answer must not depend on their
        // order.
        EXPECT_EQ(View::rectsOverlap(rect(c.b.x, c.b.y, c.b.w, c.b.h), rect(c.a.x, c.a.y, c.a.w, c.a.h)),
                  c.overlap);
    }
}

TEST(ViewRepaint, InvalidateOverlappingQueuesTheCoveredPartInOwnCoordinates) {
    auto parent = make<ViewGroup>();
    parent->x = 60;
    parent->y = 30;
    auto v = placed(40, 20, 40, 20);  // window position (100, 50)
    parent->addChild(v);

    // In the first row the area spans x 120 to 220 and y 40 to 60, and the view x 100 to 140 and y
    // 50 to 70. They share x 120 to 140 and y 50 to 60, which less the view's window position
    // (100, 50) gives (20, 0, 20, 10).
    struct Case {
        R window;
        std::vector<R> queued;
    } cases[] = {
        {{120, 40, 100, 20}, {{20, 0, 20, 10}}},
        {{140, 50, 10, 10}, {}},  // touches the right edge only
        {{0, 0, 1000, 1000}, {{0, 0, 40, 20}}},
    };
    int calls = 0;
    for (const Case& c : cases) {
        // Both marks are cleared so that each row starts from a quiet view. The call counter is
        // left to run on, which is why it is compared with a running total.
        v->dirtyRects = nullptr;
        v->repaintRequested = false;
        v->invalidateOverlapping(rect(c.window.x, c.window.y, c.window.w, c.window.h));
        EXPECT_EQ(v->invalidateCount, ++calls) << "every call counts, overlapping or not";
        EXPECT_EQ(all(v->getDirtyRects()), c.queued) << c.window;
        EXPECT_EQ(v->repaintRequested, !c.queued.empty());
    }
}

TEST(ViewRepaint, GroupInvalidationStopsAtItsOwnEdgeAndReachesOverlappedChildren) {
    auto g = make<ViewGroup>();
    g->width = 100;
    g->height = 100;
    auto left = placed(0, 0, 50, 100), right = placed(50, 0, 50, 100);
    g->addChild(left);
    g->addChild(right);

    // A group, unlike the single view above, does not count a call that misses it, and it does not
    // pass the call on to its children.
    g->invalidateOverlapping(rect(100, 0, 10, 10));
    EXPECT_EQ(g->invalidateCount, 0) << "touching the group's edge leaves the subtree alone";
    EXPECT_EQ(left->invalidateCount + right->invalidateCount, 0);

    // The area spans x 40 to 60 and crosses the border between the children at 50. left gets its
    // last 10 units, and right gets its first 10, which start at 0 in its own coordinates.
    g->invalidateOverlapping(rect(40, 10, 20, 5));
    EXPECT_EQ(all(g->getDirtyRects()), (std::vector<R>{{40, 10, 20, 5}}));
    EXPECT_EQ(all(left->getDirtyRects()), (std::vector<R>{{40, 10, 10, 5}}));
    EXPECT_EQ(all(right->getDirtyRects()), (std::vector<R>{{0, 10, 10, 5}}));
}

TEST(ViewRepaint, DirtyUnionAndOverlapQueries) {
    auto v = placed(100, 50, 40, 20);
    v->queueDirtyRect(10, 10, 5, 5);
    v->queueDirtyRect(0, 20, 2, 2);
    // The union runs from the smallest to the largest edges: x from 0 to 15 and y from 10 to 22,
    // hence a height of 12.
    EXPECT_EQ(of(v->dirtyRectUnion()), (R{0, 10, 15, 12}));

    // The flag stands for the whole view, wherever its rectangles lie.
    EXPECT_TRUE(v->hasDirtyOverlapping(rect(135, 45, 10, 10)));
    EXPECT_FALSE(v->hasDirtyOverlapping(rect(140, 50, 10, 10)));
    // Without the flag the answer is false even for the view's exact box, although the rectangles
    // are still queued.
    v->repaintRequested = false;
    EXPECT_FALSE(v->hasDirtyOverlapping(rect(100, 50, 40, 20)));

    auto empty = make<View>();
    // There is no neutral union of nothing, so callers have to make sure that a rectangle is
    // queued before asking.
    EXPECT_THROW(empty->dirtyRectUnion(), Raised<Lang::Exception>);

    // A group answers for its own flag, or asks its children while something below is pending.
    auto g = make<ViewGroup>();
    g->width = 200;
    g->height = 200;
    auto child = placed(10, 10, 20, 20);
    g->addChild(child);
    EXPECT_FALSE(g->hasDirtyOverlapping(rect(0, 0, 200, 200)));
    // The child's request leaves the group's own flag alone but marks it as pending, so the group
    // now asks the child, whose box from 10 to 30 meets the first area and not the second.
    child->requestRepaint();
    EXPECT_TRUE(g->hasDirtyOverlapping(rect(15, 15, 5, 5)));
    EXPECT_FALSE(g->hasDirtyOverlapping(rect(100, 100, 5, 5)));
    // With its own flag set, the group answers for its full box, even where no child lies.
    g->requestRepaint();
    EXPECT_TRUE(g->hasDirtyOverlapping(rect(100, 100, 5, 5)));
}

TEST(ViewRepaint, RepaintTreeMarksTheWholeSubtree) {
    auto top = make<ViewGroup>(), g = make<ViewGroup>();
    auto a = make<View>(), b = make<View>();
    top->addChild(g);
    g->addChild(a);
    g->addChild(b);
    // Queued so that the loop below can tell that marking the subtree also empties dirty lists.
    a->queueDirtyRect(0, 0, 1, 1);
    top->repaintPending = false;

    g->requestRepaintTree();
    EXPECT_EQ(g->repaintTreeCount, 1);
    // The first element is converted explicitly because a braced list in a range loop needs one
    // common element type.
    for (const Ref<View>& v : {Ref<View>(g), a, b}) {
        EXPECT_TRUE(v->repaintRequested);
        // Here the leaves carry the pending mark as well, unlike after a request on a single view.
        // The ancestor above the subtree gets only the pending mark.
        EXPECT_TRUE(v->repaintPending);
        EXPECT_FALSE(v->hasDirtyRects());
    }
    EXPECT_TRUE(top->repaintPending);
    EXPECT_FALSE(top->repaintRequested);
}

TEST(ViewRepaint, AttachedRequestsMarkTheWindowAreaAtTheViewsPlace) {
    Attached t;
    auto g = make<ViewGroup>();
    g->x = 100;
    g->y = 50;
    g->width = 100;
    g->height = 100;
    // Positions add up along the tree: 100 + 10 and 50 + 20 put the view at (110, 70) in the
    // window.
    auto v = placed(10, 20, 30, 30);
    t.root->addChild(g);
    g->addChild(v);

    v->requestRepaint(5, 5, 0, 10);
    EXPECT_TRUE(t.windowDirty().empty()) << "an empty part marks no window area";
    v->repaintRequested = false;  // painted meanwhile
    // The part is queued in the view's own coordinates but marked in the window's, so (5, 5)
    // becomes (115, 75) there.
    v->requestRepaint(5, 5, 10, 10);
    EXPECT_EQ(t.windowDirty(), (std::vector<R>{{115, 75, 10, 10}}));
    EXPECT_EQ(all(v->getDirtyRects()), (std::vector<R>{{5, 5, 10, 10}}));

    t.window->resetDirtyBounds();
    // The part queued above is still waiting, yet a request for the whole view marks its entire
    // box in the window.
    v->requestRepaint();
    EXPECT_EQ(t.windowDirty(), (std::vector<R>{{110, 70, 30, 30}}));

    // With tracking off the window keeps no area, but the view's own marks are made.
    t.window->dirtyTracking = false;
    t.window->resetDirtyBounds();
    v->repaintRequested = false;
    v->requestRepaint();
    EXPECT_TRUE(t.windowDirty().empty());
    EXPECT_TRUE(v->repaintRequested);
}

TEST(ViewRepaint, ATranslucentViewMakesWhatIsBehindItRepaint) {
    Attached t;
    // stack and back both start at the window's origin, so the same numbers hold in the window,
    // the root, the stack and the view behind.
    auto stack = make<ProbeGroup>("stack");
    stack->opaque = false;
    stack->width = 200;
    stack->height = 100;
    auto back = placed(0, 0, 200, 100), front = placed(50, 20, 40, 40);
    front->opaque = false;
    t.root->addChild(stack);
    stack->addChild(back);
    stack->addChild(front);

    front->requestRepaint();
    // The climb queues the area on every translucent ancestor's subtree, the sibling behind
    // included, and stops after the first opaque ancestor (the root).
    ASSERT_TRUE(back->hasDirtyRects());
    EXPECT_EQ(of(back->dirtyRectUnion()), (R{50, 20, 40, 40}));
    EXPECT_EQ(of(stack->dirtyRectUnion()), (R{50, 20, 40, 40}));
    EXPECT_EQ(all(t.root->getDirtyRects()), (std::vector<R>{{50, 20, 40, 40}}));

    // An opaque view changes nothing beneath it.
    back->dirtyRects = nullptr;
    auto solid = placed(100, 0, 10, 10);
    stack->addChild(solid);
    solid->requestRepaint();
    EXPECT_FALSE(back->hasDirtyRects());
}

TEST(ViewRepaint, LayoutRepaintsTheOldFootprintOnlyWhileTracking) {
    Attached t;
    auto parent = make<ProbeGroup>("parent");
    parent->width = 300;
    parent->height = 200;
    auto under = placed(0, 0, 300, 200), mover = placed(10, 10, 20, 20);
    t.root->addChild(parent);
    parent->addChild(under);
    parent->addChild(mover);
    // Set by hand in place of a real paint. Layout reads the old footprint from this rectangle.
    mover->lastPaintedRect = rect(10, 10, 20, 20);

    t.window->dirtyTracking = false;
    mover->repaintRequested = false;
    // The new position is taken over although no repaint is requested.
    mover->layout(50, 10, 20, 20);
    EXPECT_FALSE(mover->repaintRequested);
    EXPECT_EQ(mover->x, 50);

    t.window->dirtyTracking = true;
    mover->layout(50, 10, 20, 20);
    EXPECT_FALSE(mover->repaintRequested) << "the same geometry requests nothing";

    // The view moved to x = 50 while tracking was off and has not been painted since. The area to
    // restore is therefore still the one last painted, at x = 10, and not the place given by the
    // previous layout.
    mover->layout(50, 10, 20, 25);  // only the height changes
    EXPECT_TRUE(mover->repaintRequested);
    EXPECT_EQ(all(parent->getDirtyRects()), (std::vector<R>{{10, 10, 20, 20}}));
    EXPECT_EQ(all(under->getDirtyRects()), (std::vector<R>{{10, 10, 20, 20}}));
    std::vector<R> marked = t.windowDirty();
    // Asks only that the old footprint is among the marked areas, since the request for the new
    // place may mark others.
    EXPECT_NE(std::find(marked.begin(), marked.end(), R{10, 10, 20, 20}), marked.end());
}

TEST(ViewPaint, ALeafPaintsInItsPaintedBoxAndReportsWhatItChanged) {
    Attached t;
    Journal journal;
    auto v = placed(20, 30, 40, 20, &journal, "leaf");
    v->setMargin(2, 3);
    t.root->addChild(v);

    RecordingGraphics g;
    paintPass(g, *t.root, true);
    ASSERT_EQ(journal.entries, (std::vector<std::string>{"leaf:paint"}));
    EXPECT_FALSE(v->repaintRequested);
    // The margin of 2 across and 3 down comes off both sides: x is 20 + 2 and y is 30 + 3, the
    // width 40 - 4 and the height 20 - 6.
    EXPECT_EQ(of(v->lastPaintedRect), (R{22, 33, 36, 14}));
    // Translation and clip have to be back where they were before the pass, or whatever is painted
    // next would land in the wrong place.
    EXPECT_EQ(g.getTranslateX(), 0.0);
    EXPECT_FALSE(g.hasCurrentClipRect());

    // Outside repaint-all, only a queued rectangle is reported, shifted to the window.
    t.window->resetDirtyBounds();
    v->requestRepaint(4, 5, 6, 7);
    // The request itself has already marked the window. That mark is dropped so that the area
    // checked below is the one reported by painting.
    t.window->resetDirtyBounds();
    journal.entries.clear();
    paintPass(g, *t.root, false);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"leaf:paint"}));
    // The queued part counts from the painted box, inside the margin: 22 + 4 = 26 and 33 + 5 = 38.
    EXPECT_EQ(t.windowDirty(), (std::vector<R>{{26, 38, 6, 7}}));
    EXPECT_FALSE(v->hasDirtyRects());
    EXPECT_FALSE(v->repaintRequested);

    // Nothing marked: the next pass paints nothing.
    journal.entries.clear();
    paintPass(g, *t.root, false);
    EXPECT_TRUE(journal.entries.empty());
}

TEST(ViewPaint, GroupsSkipQuietSubtreesAndChildrenOutsideTheClip) {
    Journal journal;
    auto root = make<ProbeGroup>("root", &journal);
    root->width = 100;
    root->height = 100;
    auto inside = placed(10, 10, 20, 20, &journal, "inside");
    auto outside = placed(100, 0, 20, 20, &journal, "outside");  // touches the right edge
    auto nested = make<ProbeGroup>("nested", &journal);
    nested->x = 50;
    nested->y = 50;
    nested->width = 40;
    nested->height = 40;
    auto deep = placed(0, 0, 10, 10, &journal, "deep");
    root->addChild(inside);
    root->addChild(outside);
    root->addChild(nested);
    nested->addChild(deep);

    RecordingGraphics g;
    // Even when everything is to be repainted, the child at x = 100 is skipped, because it shares
    // no area with the clip from 0 to 100.
    paintPass(g, *root, true);
    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{"root:paint", "inside:paint", "nested:paint", "deep:paint"}));

    // A request deep down paints only that view; the rest of the tree is walked, not painted.
    journal.entries.clear();
    deep->requestRepaint();
    paintPass(g, *root, false);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"deep:paint"}));
    // The walk clears the pending marks of the groups it passed through, so a further pass would
    // not descend here again without a new request.
    EXPECT_FALSE(root->repaintPending);
    EXPECT_FALSE(nested->repaintPending);

    // The child outside the clip keeps its mark for a later pass.
    outside->requestRepaint();
    journal.entries.clear();
    paintPass(g, *root, false);
    EXPECT_TRUE(journal.entries.empty());
    EXPECT_TRUE(outside->repaintRequested);

    // An invisible group paints nothing of its subtree.
    nested->visible = false;
    journal.entries.clear();
    // Repainting everything does not override visibility: neither the hidden group nor deep inside
    // it is painted.
    paintPass(g, *root, true);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"root:paint", "inside:paint"}));
}

TEST(ViewPaint, AGroupsDirtyRectanglesNarrowOnlyItsOwnPainting) {
    // Both fill their box, so the recorded fills show the clip each painted in.
    struct FillingGroup : ViewGroup {
        void paint(Graphics& g) override { g.fillRect(0, 0, width - 1, height - 1); }
    };
    struct FillingView : View {
        void paint(Graphics& g) override { g.fillRect(0, 0, width - 1, height - 1); }
    };
    auto root = make<FillingGroup>();
    root->width = 100;
    root->height = 100;
    auto child = make<FillingView>();
    child->width = 100;
    child->height = 100;
    root->addChild(child);
    // The two rectangles become one clip, their union from (10, 20) to (35, 30), so the gap
    // between x = 15 and x = 30 is painted as well.
    root->queueDirtyRect(10, 20, 5, 5);
    root->queueDirtyRect(30, 20, 5, 10);
    child->requestRepaint();

    RecordingGraphics g;
    paintPass(g, *root, false);
    auto fills = g.callsOf("fillRect");
    ASSERT_EQ(fills.size(), 2u);
    // The group paints before its children, so the first fill is its own and the second the
    // child's.
    const ClipRect& own = fills[0].clip;
    EXPECT_EQ((R{own.x, own.y, own.width, own.height}), (R{10, 20, 25, 10}));
    EXPECT_EQ(own.originX, 0.0) << "narrowing keeps the painted box as the clip's origin";
    const ClipRect& childClip = fills[1].clip;
    // The narrowed clip must be gone before the children paint; otherwise this child, which asked
    // for its whole box, would be cut to 25 by 10.
    EXPECT_EQ((R{childClip.x, childClip.y, childClip.width, childClip.height}), (R{0, 0, 100, 100}));
    EXPECT_FALSE(root->hasDirtyRects());
    EXPECT_FALSE(root->repaintRequested);

    // A group that does not paint itself has only its children to show: asked to repaint,
    // it repaints them in its area and its mark goes.
    auto quiet = make<ProbeGroup>("quiet");
    quiet->selfPainting = false;
    quiet->width = quiet->height = 10;
    auto inside = make<FillingView>();
    inside->width = inside->height = 10;
    quiet->addChild(inside);
    quiet->requestRepaint();
    // Drops the fills recorded above, so that the count below belongs to this pass alone.
    g.clear();
    paintPass(g, *quiet, false);
    EXPECT_FALSE(quiet->repaintRequested);
    EXPECT_EQ(g.callsOf("fillRect").size(), 1u) << "the child, which asked for nothing";
}

TEST(ViewPaint, AThrowingPaintLeavesTheGraphicsAsItWas) {
    struct Failing : View {
        // Throws from the innermost paint call, when the translation and clip for the child at (5,
        // 5) would otherwise be left behind.
        void paint(Graphics&) override { VX_FAIL("broken paint"); }
    };
    auto root = make<ViewGroup>();
    root->width = root->height = 50;
    auto bad = make<Failing>();
    bad->x = 5;
    bad->y = 5;
    bad->width = bad->height = 10;
    root->addChild(bad);

    RecordingGraphics g;
    // Makes the child paint, and so throw, without a mark of its own.
    g.requestRepaintAll();
    ClipRect clip;
    clip.width = clip.height = clip.viewWidth = clip.viewHeight = 50;
    // The clip is pushed here rather than through paintPass, so that the stack can be inspected
    // after the exception with this one entry expected on it.
    g.pushClipRect(clip);
    EXPECT_THROW(root->paintAll(g), Raised<Lang::Exception>);
    EXPECT_EQ(g.getTranslateX(), 0.0);
    EXPECT_EQ(g.getTranslateY(), 0.0);
    // The entry pushed by the test is the sole one left, so each clip added during painting was
    // taken off again as the exception passed through.
    EXPECT_EQ(g.clipStack->getSize(), 1);
    EXPECT_TRUE(g.getCurrentClipRect() == clip);
}

TEST(ViewPaint, NativeBorderIsABevelAlongThePaintedBox) {
    auto v = make<View>();
    v->width = 10;
    v->height = 6;
    RecordingGraphics g;
    v->paintNativeBorder(g, make<BorderPens>(1, 2, 3, 4));
    // The rectangle type is borrowed for a line here: its last two values hold the end point, not
    // a size.
    std::vector<std::pair<uint8_t, R>> lines;
    for (const auto& c : g.callsOf("drawLine"))
        lines.push_back({c.foregroundPen, {c.args[0], c.args[1], c.args[2], c.args[3]}});
    // Order matters in this comparison, so it also fixes which side is drawn over which at the
    // corners. With a box of 10 by 6 the last column is 9 and the last row 5, and the pens 1 to 4
    // serve left, top, right and bottom.
    std::vector<std::pair<uint8_t, R>> expected = {
        {2, {0, 0, 8, 0}},                    // top
        {1, {0, 0, 0, 5}}, {1, {1, 0, 1, 4}},  // left, two wide
        {3, {9, 0, 9, 5}}, {3, {8, 1, 8, 5}},  // right, two wide
        {4, {1, 5, 9, 5}},                    // bottom
    };
    EXPECT_EQ(lines, expected);
}
