// Input on the view tree: click synthesis, hit paths, the routing of mouse, wheel and key
// events through groups, focus order, and the wheel settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/view/ViewProbes.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ScrollConfig.h"

using namespace Vx;
using namespace Vx::Uix;
using VxTest::Journal;
using VxTest::ProbeGroup;
using VxTest::ProbeView;
using VxTest::placed;

namespace {

// Reduces a hit or focus list to comparable strings in list order. A view that is neither kind of
// probe becomes "?" instead of being dropped, so an unexpected view still shows up as an extra
// entry when a path is compared.
std::vector<std::string> names(const Ref<View::ViewList>& list) {
    std::vector<std::string> out;
    for (const Ref<View>& v : list) {
        if (auto* p = dynamic_cast<ProbeView*>(v.get())) out.push_back(p->name);
        else if (auto* g = dynamic_cast<ProbeGroup*>(v.get())) out.push_back(g->name);
        else out.push_back("?");
    }
    return out;
}

}  // namespace

TEST(ViewInput, ClickIsAReleaseInsideAfterAPressThatBeganThere) {
    // The target at (10, 10) 50 by 30; a sibling at (100, 10) takes presses that begin
    // elsewhere. Points are window coordinates.
    struct Case {
        // Each row sends one press and one release. The target spans x 10 to 60 and the sibling x
        // 100 to 150, so a press at 110 begins on the sibling and a release at 80 lies over
        // neither.
        const char* what;
        double pressX, pressY, releaseX, releaseY;
        int32_t button;
        int callbackAnswer;  // -1: no callback set
        const char* ran;     // "click", "secondary" or ""
        bool answer;         // the target's answer to the release
    } cases[] = {
        {"left inside", 20, 20, 30, 25, MouseButton::Left, 1, "click", true},
        {"middle inside", 20, 20, 30, 25, MouseButton::Middle, 1, "click", true},
        {"right inside", 20, 20, 30, 25, MouseButton::Right, 1, "secondary", true},
        {"callback declines", 20, 20, 30, 25, MouseButton::Left, 0, "click", false},
        {"no callback", 20, 20, 30, 25, MouseButton::Left, -1, "", true},
        {"pressed elsewhere", 110, 20, 30, 25, MouseButton::Left, 1, "", true},
        {"released outside", 20, 20, 80, 25, MouseButton::Left, 1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Window and views are built anew for each row, so no remembered press or callback reaches
        // the next one.
        VxTest::UnopenedWindow window;
        auto root = make<ViewGroup>();
        root->width = 200;
        root->height = 100;
        auto target = placed(10, 10, 50, 30);
        auto sibling = placed(100, 10, 50, 30);
        root->addChild(target);
        root->addChild(sibling);
        window->setRootView(root);

        std::string ran;
        // Both callbacks are set together and write different words, so ran shows which one the
        // button selected. With -1 neither is set, and the release inside is still expected to be
        // answered with true.
        if (c.callbackAnswer >= 0) {
            bool answer = c.callbackAnswer == 1;
            target->onClick = [&ran, answer](const Ref<View>&) {
                ran = "click";
                return answer;
            };
            target->onSecondaryClick = [&ran, answer](const Ref<View>&) {
                ran = "secondary";
                return answer;
            };
        }
        // The press goes through the window, which is what lets the target learn where it began.
        window->onMouseEvent(MouseEventType::ButtonDown, c.button, c.pressX, c.pressY);
        EXPECT_EQ(ran, "") << "a press alone is no click";
        // The release is handed straight to the target, so that answer is the target's own and not
        // the window's. That call takes the target's coordinates, hence the subtraction: window
        // point (30, 25) becomes (20, 15), and (80, 25) becomes (70, 15), past the width of 50.
        bool answer = target->onMouseEvent(MouseEventType::ButtonUp, c.button,
                                           c.releaseX - target->x, c.releaseY - target->y);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(ViewInput, ClicksThroughTheWindowReachTheViewReleasedOver) {
    VxTest::UnopenedWindow window;
    auto root = make<ViewGroup>();
    root->width = 200;
    root->height = 100;
    // The two views split the root at x = 100 with no gap, so each point used below lies over
    // exactly one of them.
    auto a = placed(0, 0, 100, 100), b = placed(100, 0, 100, 100);
    root->addChild(a);
    root->addChild(b);
    window->setRootView(root);
    // One list for all three callbacks, so the final comparison checks the order of the clicks as
    // well as which ones ran.
    std::vector<std::string> clicks;
    a->onClick = [&](const Ref<View>&) { clicks.push_back("a"); return true; };
    b->onClick = [&](const Ref<View>&) { clicks.push_back("b"); return true; };
    b->onSecondaryClick = [&](const Ref<View>&) { clicks.push_back("b2"); return true; };

    // Unlike the test above, both events pass through the window here, so the window has to find
    // the view under the release itself.
    auto click = [&](int32_t button, double pressX, double releaseX) {
        window->onMouseEvent(MouseEventType::ButtonDown, button, pressX, 50);
        window->onMouseEvent(MouseEventType::ButtonUp, button, releaseX, 50);
    };
    click(MouseButton::Left, 150, 150);
    click(MouseButton::Right, 150, 150);
    // Dragged from a to b: b was not pressed, so no click anywhere.
    click(MouseButton::Left, 50, 150);
    EXPECT_EQ(clicks, (std::vector<std::string>{"b", "b2"}));
}

TEST(ViewInput, DetachedOrHiddenViews) {
    auto v = placed(0, 0, 10, 10);
    int clicks = 0;
    // Counts the run and answers true in one expression, so a true answer from the view goes
    // together with a raised count.
    v->onClick = [&](const Ref<View>&) { return ++clicks > 0; };
    // Detached, every release inside is a click.
    EXPECT_TRUE(v->pressedHere());
    EXPECT_TRUE(v->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 5, 5));
    EXPECT_EQ(clicks, 1);
    // Outside or hidden: false, and nothing runs.
    EXPECT_FALSE(v->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 10, 5));
    // A move inside a visible view is answered with true although no callback runs. That makes the
    // false for the same move further down the effect of hiding alone.
    EXPECT_TRUE(v->onMouseEvent(MouseEventType::Move, MouseButton::None, 5, 5));
    v->visible = false;
    EXPECT_FALSE(v->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 5, 5));
    EXPECT_FALSE(v->onMouseEvent(MouseEventType::Move, MouseButton::None, 5, 5));
    EXPECT_EQ(clicks, 1);
}

TEST(ViewInput, HitPathRunsOutermostToInnermostThroughTheTopmostChild) {
    // On both axes low covers 0 to 60 and high 20 to 80, and both leaves end up at 25 to 35 in the
    // root. The point (30, 30) therefore lies in both groups and both leaves, and only the
    // stacking order decides between them.
    auto root = make<ProbeGroup>("root");
    root->width = root->height = 100;
    auto low = make<ProbeGroup>("low");
    low->width = low->height = 60;
    auto high = make<ProbeGroup>("high");
    high->x = high->y = 20;
    high->width = high->height = 60;
    auto inLow = placed(25, 25, 10, 10, nullptr, "inLow");
    auto inHigh = placed(5, 5, 10, 10, nullptr, "inHigh");  // at (25, 25) in the root too
    low->addChild(inLow);
    high->addChild(inHigh);
    root->addChild(low);
    root->addChild(high);

    // The path lists the views from the root inward, and hit is the return value. At x = 100 the
    // root's own exclusive edge is reached, so the list stays empty.
    struct Case {
        double x, y;
        std::vector<std::string> path;
        bool hit;
    } cases[] = {
        {30, 30, {"root", "high", "inHigh"}, true},  // the later sibling wins
        {10, 10, {"root", "low"}, true},             // a group hit in no child
        {90, 5, {"root"}, true},
        {100, 5, {}, false},
    };
    for (const Case& c : cases) {
        auto list = make<View::ViewList>();
        EXPECT_EQ(root->buildHitTree(list, c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(names(list), c.path) << c.x << "," << c.y;
    }

    // Mouse-transparent and invisible views are no part of any path.
    inHigh->mouseTransparent = true;
    auto list = make<View::ViewList>();
    root->buildHitTree(list, 30, 30);
    EXPECT_EQ(names(list), (std::vector<std::string>{"root", "high"}));
    // Hiding the group removes its whole subtree from the search, so low is now the topmost group
    // at this point and its leaf is reached.
    high->visible = false;
    list = make<View::ViewList>();
    root->buildHitTree(list, 30, 30);
    EXPECT_EQ(names(list), (std::vector<std::string>{"root", "low", "inLow"}));

    // findViewAt prefers the first child and tests groups by their box alone.
    high->visible = true;
    inHigh->mouseTransparent = false;
    // Same point as in the first row above, opposite result: low was added first, so its leaf is
    // found here, while the hit path went through high.
    EXPECT_EQ(root->findViewAt(30, 30).get(), inLow.get());
    EXPECT_EQ(root->findViewAt(90, 5).get(), root.get());
    // Hiding the root changes nothing for this lookup, whereas a point on the exclusive right edge
    // finds no view at all.
    root->visible = false;
    EXPECT_EQ(root->findViewAt(90, 5).get(), root.get());
    EXPECT_FALSE(root->findViewAt(100, 5));
}

TEST(ViewInput, GroupsRouteMouseEventsByKind) {
    Journal journal;
    auto g = make<ProbeGroup>("g");
    g->width = g->height = 100;
    // first covers 10 to 60 and second 30 to 80 on both axes, so (40, 40) lies in both, with
    // second on top.
    auto first = placed(10, 10, 50, 50, &journal, "first");
    auto second = placed(30, 30, 50, 50, &journal, "second");
    g->addChild(first);
    g->addChild(second);

    // A move goes only to the topmost hit child.
    EXPECT_TRUE(g->onMouseEvent(MouseEventType::Move, MouseButton::None, 40, 40));
    // Each probe notes the point in its own coordinates: 40 - 30 = 10. The digit after "mouse" is
    // the event type, here 1 for a move.
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"second:mouse1@10,10"}));

    // A button goes to the children in order, until one takes it.
    journal.entries.clear();
    // Buttons run opposite to moves: first is asked before second although second covers it. It
    // takes the press, so second gets no entry.
    EXPECT_TRUE(g->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 40, 40));
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"first:mouse3@30,30"}));
    // The probe still records the event but declines it, which lets the group go on to second.
    first->answerMouse = false;
    journal.entries.clear();
    EXPECT_TRUE(g->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 40, 40));
    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{"first:mouse3@30,30", "second:mouse3@10,10"}));

    // Outside the group: a release still reaches the children, a press does not.
    journal.entries.clear();
    EXPECT_FALSE(g->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 150, 40));
    EXPECT_TRUE(journal.entries.empty());
    // Both children see the release at points outside their boxes, 150 - 10 = 140 and 150 - 30 =
    // 120, and decline, so the group answers false too.
    EXPECT_FALSE(g->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 150, 40));
    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{"first:mouse2@140,30", "second:mouse2@120,10"}));

    // A move over no child, and anything to a hidden group, answers false.
    journal.entries.clear();
    // The point (95, 5) is inside the group but right of and above both children.
    EXPECT_FALSE(g->onMouseEvent(MouseEventType::Move, MouseButton::None, 95, 5));
    g->visible = false;
    EXPECT_FALSE(g->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 40, 40));
    EXPECT_FALSE(g->onMouseEvent(MouseEventType::Move, MouseButton::None, 40, 40));
    EXPECT_TRUE(journal.entries.empty());
}

TEST(ViewInput, WheelGoesTopmostFirstAndKeysInListOrder) {
    Journal journal;
    auto g = make<ProbeGroup>("g");
    g->width = g->height = 100;
    auto a = placed(0, 0, 10, 10, &journal, "a"), b = placed(50, 50, 10, 10, &journal, "b");
    g->addChild(a);
    g->addChild(b);

    // Children are not hit-tested for the wheel: each decides, from the last one back.
    EXPECT_FALSE(g->onMouseWheel(1, 5, 5));
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"b:wheel@-45,-45", "a:wheel@5,5"}));
    journal.entries.clear();
    // Once b accepts, a is not asked, even though the pointer is over a and not over b.
    b->answerWheel = true;
    EXPECT_TRUE(g->onMouseWheel(1, 5, 5));
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"b:wheel@-45,-45"}));
    journal.entries.clear();
    EXPECT_FALSE(g->onMouseWheel(1, 100, 5)) << "outside the group no child is asked";
    EXPECT_TRUE(journal.entries.empty());

    // Keys run from the first child to the last, the reverse of the wheel, and likewise stop at
    // the first child that accepts.
    EXPECT_FALSE(g->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 'x'));
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"a:key", "b:key"}));
    journal.entries.clear();
    a->answerKey = true;
    EXPECT_TRUE(g->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 'x'));
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"a:key"}));
}

TEST(ViewInput, FocusablesAreCollectedParentBeforeChildren) {
    auto root = make<ProbeGroup>("root");
    auto panel = make<ProbeGroup>("panel");
    panel->focusable = true;
    auto a = placed(0, 0, 1, 1, nullptr, "a"), b = placed(0, 0, 1, 1, nullptr, "b");
    auto c = placed(0, 0, 1, 1, nullptr, "c");
    // The root and plain stay unfocusable. All leaves share one position and size, so the expected
    // order can come from the tree structure alone.
    a->focusable = b->focusable = c->focusable = true;
    auto plain = placed(0, 0, 1, 1, nullptr, "plain");
    root->addChild(a);
    root->addChild(panel);
    panel->addChild(b);
    panel->addChild(plain);
    root->addChild(c);

    auto list = make<View::ViewList>();
    root->collectFocusable(list);
    // panel stands before its own child b, and its subtree is finished before c. The unfocusable
    // root is left out of the list but still searched.
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "panel", "b", "c"}));
}

TEST(ViewInput, ApplyWheelHoldsTheSpeedWithinItsBounds) {
    // The result is delta times the speed held within 1 to 10, negated when inverted. Speed 25
    // counts as 10, so 3 gives 30; speed -3 counts as 1, so an inverted 2 gives -2.
    struct Case {
        int32_t speed;
        bool invert;
        double delta, expected;
    } cases[] = {
        {1, false, 3, 3}, {0, false, 3, 3},  {25, false, 3, 30}, {2, true, -1, 2},
        {4, false, -1.5, -6}, {7, true, 0, 0}, {-3, true, 2, -2},
    };
    for (const Case& c : cases) {
        ScrollConfig::wheelSpeed = c.speed;
        ScrollConfig::invertWheel = c.invert;
        EXPECT_EQ(ScrollConfig::applyWheel(c.delta), c.expected)
            << "speed " << c.speed << " invert " << c.invert << " delta " << c.delta;
    }
    // The settings are static and outlive the test. Left at the last row's values, they would
    // change wheel results in whatever runs later in the same process.
    ScrollConfig::wheelSpeed = 1;
    ScrollConfig::invertWheel = false;
}
