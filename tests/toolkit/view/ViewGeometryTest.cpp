// Geometry of views and groups: insets, point tests, window rectangles, layout.
#include <gtest/gtest.h>

#include "foundation/lang/Exception.h"
#include "tests/toolkit/view/ViewProbes.h"
#include "toolkit/view/TooltipPresenter.h"
#include "toolkit/view/ViewContextImpl.h"

using namespace Vx;
using namespace Vx::Uix;
using VxTest::ProbeGroup;
using VxTest::ProbeView;

namespace {

// ASSERT_TRUE returns from this helper alone, so a null rectangle is reported without its fields
// being read, and the calling test goes on.
void expectRect(const Ref<Rectangle>& r, double x, double y, double w, double h) {
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->x, x);
    EXPECT_DOUBLE_EQ(r->y, y);
    EXPECT_DOUBLE_EQ(r->width, w);
    EXPECT_DOUBLE_EQ(r->height, h);
}

}  // namespace

TEST(ViewGeometry, InsetsAddUpInMinimumAndInnerSizes) {
    auto v = make<View>();
    EXPECT_EQ(v->minWidth(), 0.0);
    EXPECT_EQ(v->minHeight(), 0.0);

    // The first argument goes to left and right and the second to top and bottom, so the minimum
    // size is 2 * 4 by 2 * 2.
    v->setPadding(4, 2);
    EXPECT_EQ(v->minWidth(), 8.0);
    EXPECT_EQ(v->minHeight(), 4.0);
    v->setBorderWidths(1);
    v->setMargin(3, 5);
    // Padding, border and margin count on both sides: 2 * (4 + 1 + 3) across and 2 * (2 + 1 + 5)
    // down, 16 each way although the parts differ.
    EXPECT_EQ(v->minWidth(), 16.0);
    EXPECT_EQ(v->minHeight(), 16.0);

    v->layout(10, 20, 100, 50);
    // The content origin moves by the left and top insets alone, 8 each, while the content size
    // loses both sides, 16.
    EXPECT_EQ(v->innerX(), 10 + 3 + 4 + 1);
    EXPECT_EQ(v->innerY(), 20 + 5 + 2 + 1);
    EXPECT_EQ(v->innerWidth(), 100 - 16);
    EXPECT_EQ(v->innerHeight(), 50 - 16);

    // No clamping: a view narrower than its insets has a negative content width.
    auto narrow = make<View>();
    // The width is set directly, without a layout; 10 less 8 on each side gives -6.
    narrow->width = 10;
    narrow->setPadding(8);
    EXPECT_EQ(narrow->innerWidth(), -6.0);

    // Each view owns its insets.
    auto other = make<View>();
    // Insets shared between views would let the setPadding call on one view change the others.
    EXPECT_NE(other->padding.get(), v->padding.get());
    EXPECT_EQ(other->padding->left, 0.0);
}

TEST(ViewGeometry, ContainsIsHalfOpenAndIgnoresFlags) {
    auto v = make<View>();
    v->width = 40;
    v->height = 20;
    struct Case {
        double x, y;
        bool inside;
    } cases[] = {
        {0, 0, true}, {39.9, 19.9, true}, {40, 0, false}, {0, 20, false}, {-0.5, 1, false},
    };
    // The left and top edges belong to the view and the right and bottom edges do not, so a point
    // on the border between two adjoining views lies in just one of them.
    for (const Case& c : cases) EXPECT_EQ(v->contains(c.x, c.y), c.inside) << c.x << "," << c.y;

    // contains looks at the geometry alone; hitTest also refuses a view that is invisible or
    // mouse-transparent. Visibility is restored before the second flag is set, so each refusal has
    // a single cause.
    v->visible = false;
    EXPECT_TRUE(v->contains(1, 1));
    EXPECT_FALSE(v->hitTest(1, 1));
    v->visible = true;
    v->mouseTransparent = true;
    EXPECT_TRUE(v->contains(1, 1));
    EXPECT_FALSE(v->hitTest(1, 1));

    // The width is still 0, so the half-open range across holds no point, not even the view's own
    // corner.
    auto empty = make<View>();
    empty->height = 10;
    EXPECT_FALSE(empty->contains(0, 0));
}

TEST(ViewGeometry, WindowRectAddsAncestorsLessTheirScroll) {
    auto outer = make<ProbeGroup>();
    outer->layout(100, 200, 300, 300);
    outer->scrollY = 30;
    auto inner = make<ProbeGroup>();
    inner->x = 10;
    inner->y = 40;
    auto leaf = make<View>();
    leaf->x = 5;
    leaf->y = 7;
    leaf->width = 12;
    leaf->height = 9;
    outer->addChild(inner);
    inner->addChild(leaf);

    // The view's own scroll does not count, only its ancestors'.
    expectRect(inner->computeWindowRect(), 110, 210, 0, 0);
    // Built up from the outside: x is 100 + 10 + 5, and y is 200 - 30 + 40 + 7, where 30 is the
    // outer group's scroll. Once the inner group scrolls by 5, y drops to 212. The painted bounds
    // stay in the view's own coordinates, so no ancestor affects them.
    expectRect(leaf->computeWindowRect(), 115, 217, 12, 9);
    inner->scrollY = 5;
    expectRect(leaf->computeWindowRect(), 115, 212, 12, 9);
    expectRect(leaf->getPaintedBounds(), 0, 0, 12, 9);
}

TEST(ViewGeometry, WindowRectWalksAtMost256Ancestors) {
    // A chain of 300 groups, each at (1, 1) in its parent: only the nearest 256 count.
    std::vector<Ref<ViewGroup>> chain;
    for (int i = 0; i < 300; ++i) {
        auto g = make<ViewGroup>();
        g->x = 1;
        g->y = 1;
        if (!chain.empty()) chain.back()->addChild(g);
        chain.push_back(g);
    }
    auto leaf = make<View>();
    chain.back()->addChild(leaf);
    // The leaf itself sits at (0, 0), so the sum is 256 counted ancestors at 1 each; an unlimited
    // walk would give 300.
    expectRect(leaf->computeWindowRect(), 256, 256, 0, 0);
}

TEST(ViewGeometry, GroupLayoutStoresGeometryThenPlacesChildren) {
    auto group = make<ProbeGroup>();
    auto a = make<View>();
    // With no content, padding alone gives the children their minimum heights, 10 for this one and
    // 14 for the next.
    a->setPadding(0, 5);
    auto b = make<View>();
    b->setPadding(0, 7);
    group->addChild(a);
    group->addChild(b);
    EXPECT_EQ(group->layouts, 0) << "adding children lays nothing out";

    group->layout(3, 4, 80, 60);
    EXPECT_EQ(group->layouts, 1);
    EXPECT_EQ(group->x, 3);
    EXPECT_EQ(group->width, 80);
    // Child positions are relative to the group, so the first child starts at 0 although the group
    // lies at y 4. The second starts where the first one's 10 pixels end, and takes the group's
    // full width.
    EXPECT_EQ(a->y, 0);
    EXPECT_EQ(a->height, 10);
    EXPECT_EQ(b->y, 10);
    EXPECT_EQ(b->width, 80);

    // applyScrollOffset moves the children and nothing else.
    group->applyScrollOffset(-4);
    // The offset is added to the current positions, 0 - 4 and 10 - 4. The layout count staying at
    // 1 shows that no new layout ran.
    EXPECT_EQ(a->y, -4);
    EXPECT_EQ(b->y, 6);
    EXPECT_EQ(group->layouts, 1);
}

TEST(ViewGeometry, SetupGroupRunsTheSetupAndAnswersTheGroup) {
    auto group = make<ViewGroup>();
    Ref<ViewGroup> seen;
    // The callback has run by the time setupGroup returns, so the local it captures by reference
    // can be checked right after the call.
    Ref<ViewGroup> answered = group->setupGroup([&](const Ref<ViewGroup>& g) {
        seen = g;
        g->addChild(make<View>());
    });
    EXPECT_EQ(answered.get(), group.get());
    EXPECT_EQ(seen.get(), group.get());
    EXPECT_EQ(group->getChildren()->getSize(), 1);
}

TEST(ViewAttach, AttachingTwiceRaisesAndDetachingAllowsItAgain) {
    auto context = make<ViewContextImpl>();
    EXPECT_EQ(context->getWindow(), nullptr);
    auto v = make<View>();
    EXPECT_EQ(v->getWindow(), nullptr);
    v->onAttach(context);
    try {
        v->onAttach(make<ViewContextImpl>());
        FAIL() << "attaching an attached view must raise";
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.exception()->getMessage()->toStdString(), "View already attached");
    }
    // The failed attach must leave the first context in place. The cast gives the pointer the
    // interface type, so both sides of the comparison have the same type.
    EXPECT_EQ(v->getViewContext().get(), static_cast<ViewContext*>(context.get()));
    v->onDetach();
    EXPECT_FALSE(v->getViewContext());
    v->onAttach(context);
    EXPECT_TRUE(v->getViewContext());
}

TEST(ViewAttach, GroupsPassTheirContextToEveryDescendant) {
    auto context = make<ViewContextImpl>();
    auto root = make<ViewGroup>();
    auto mid = make<ViewGroup>();
    auto leaf = make<View>();
    root->addChild(mid);
    mid->addChild(leaf);
    EXPECT_FALSE(leaf->getViewContext()) << "a detached group leaves its children detached";
    // The parent link is set when the child is added, whether or not there is a context; only the
    // context waits for the attach.
    EXPECT_EQ(leaf->parentView, mid.get());

    root->onAttach(context);
    EXPECT_EQ(mid->getViewContext().get(), root->getViewContext().get());
    EXPECT_EQ(leaf->getViewContext().get(), root->getViewContext().get());

    // A child added to an attached group is attached at once, with the same context.
    auto late = make<View>();
    mid->addChild(late);
    EXPECT_EQ(late->getViewContext().get(), root->getViewContext().get());

    root->onDetach();
    for (const Ref<View>& v : {Ref<View>(mid), Ref<View>(leaf), late})
        EXPECT_FALSE(v->getViewContext());
    EXPECT_EQ(leaf->parentView, mid.get()) << "detaching keeps the tree";
}

TEST(ViewAttach, AddingAnAttachedChildRaisesAndKeepsItListed) {
    auto group = make<ViewGroup>();
    group->onAttach(make<ViewContextImpl>());
    auto child = make<View>();
    // The child gets a context of its own first, so the group's attempt to attach it raises.
    child->onAttach(make<ViewContextImpl>());
    EXPECT_THROW(group->addChild(child), Raised<Lang::Exception>);
    // The child is listed and linked to the group before the attach raises, and nothing is rolled
    // back. A caller that catches the exception still has the child in the group.
    EXPECT_EQ(group->getChildren()->getSize(), 1);
    EXPECT_EQ(child->parentView, group.get());
}

TEST(ViewAttach, RemovingDetachesAndClearsTheParent) {
    auto context = make<ViewContextImpl>();
    auto group = make<ViewGroup>();
    group->onAttach(context);
    auto a = make<View>(), b = make<View>(), c = make<View>();
    for (const Ref<View>& v : {a, b, c}) group->addChild(v);

    group->removeChild(b);
    EXPECT_EQ(group->getChildren()->getSize(), 2);
    EXPECT_EQ(b->parentView, nullptr);
    EXPECT_FALSE(b->getViewContext());

    // Removing a view that is not a child still clears its parent and detaches it.
    auto stranger = make<View>();
    auto elsewhere = make<ViewGroup>();
    elsewhere->addChild(stranger);
    stranger->onAttach(context);
    group->removeChild(stranger);
    EXPECT_EQ(group->getChildren()->getSize(), 2);
    EXPECT_EQ(stranger->parentView, nullptr);
    EXPECT_FALSE(stranger->getViewContext());

    // removeChildren detaches all and gives the group a new list.
    group->addChild(b);
    Ref<View::ViewList> old = group->getChildren();
    group->removeChildren();
    EXPECT_NE(group->getChildren().get(), old.get());
    EXPECT_EQ(group->getChildren()->getSize(), 0);
    // The old list keeps its three entries, a, c and b, because the group swaps in a new list
    // instead of emptying this one. Code still holding the old list sees it unchanged.
    EXPECT_EQ(old->getSize(), 3);
    for (const Ref<View>& v : {a, b, c}) {
        EXPECT_EQ(v->parentView, nullptr);
        EXPECT_FALSE(v->getViewContext());
    }

    // Removing a child through a reference into the list itself is safe.
    group->addChild(make<View>());
    // No reference to this child is kept outside the list, so taking it out of the list must not
    // end its life before its parent link and context are cleared.
    group->removeChild(group->getChildren()->get(0));
    EXPECT_EQ(group->getChildren()->getSize(), 0);
}

TEST(ViewAttach, DetachingTheTooltipOwnerHidesTheTooltip) {
    // Showing claims View::tooltipOwner, and a repeated request from the current owner is ignored.
    // Hiding only counts and leaves the owner alone, so when the owner is cleared further down,
    // the view has done it.
    struct Presenter : Lang::Object, TooltipPresenter {
        VX_IMPLEMENTS()
    public:
        int shown = 0, hidden = 0;
        void showTooltipText(View* owner, const Ref<Lang::String>& text, double, double) override {
            if (!text || text->isEmpty() || View::tooltipOwner == owner) return;
            shown++;
            View::tooltipOwner = owner;
        }
        void hideTooltip() override { hidden++; }
    };
    auto presenter = make<Presenter>();
    // This is a static raw pointer that keeps nothing alive, so it is reset at the end of the
    // test, before the local presenter is destroyed.
    View::tooltipPresenter = presenter.get();
    auto owner = make<View>(), other = make<View>();
    owner->tooltip = VX_STR("tip");
    other->tooltip = VX_STR("other");

    owner->updateTooltipHover(true, 1, 2);
    EXPECT_EQ(View::tooltipOwner, owner.get());
    other->updateTooltipHover(false, 0, 0);
    EXPECT_EQ(presenter->hidden, 0) << "leaving a view that does not own the tooltip keeps it";
    other->hideOwnTooltip();
    EXPECT_EQ(presenter->hidden, 0);

    owner->onAttach(make<ViewContextImpl>());
    // This view was never attached, and detaching it is accepted; as it does not own the tooltip,
    // the tooltip stays.
    other->onDetach();
    EXPECT_EQ(presenter->hidden, 0);
    owner->onDetach();
    EXPECT_EQ(presenter->hidden, 1);
    EXPECT_EQ(View::tooltipOwner, nullptr);

    // A view without a tooltip text never shows one; an owner that goes away clears the link.
    auto silent = make<View>();
    silent->updateTooltipHover(true, 0, 0);
    // The single count comes from the first hover; the view without a text added none.
    EXPECT_EQ(presenter->shown, 1);
    {
        auto shortLived = make<View>();
        shortLived->showTooltipText(VX_STR("x"), 0, 0);
        EXPECT_EQ(View::tooltipOwner, shortLived.get());
    }
    // Destroying the view clears the static owner, which would otherwise point at a dead object.
    EXPECT_EQ(View::tooltipOwner, nullptr);
    View::tooltipPresenter = nullptr;
}

TEST(ViewGeometry, AChildThatOutlivesItsContainerLosesTheLinkToIt) {
    auto child = make<View>();
    {
        auto group = make<ViewGroup>();
        group->addChild(child);
        EXPECT_EQ(child->parentView, group.get());
    }
    // The child's link did not keep the group alive, so the group has to clear it when it is
    // destroyed, or the child would be left with a dangling parent.
    EXPECT_EQ(child->parentView, nullptr);
}
