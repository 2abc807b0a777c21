// The tab bar: opening, activating and closing by id with their callbacks, overflow with
// whole-tab scrolling and reveal, the tab's own hit areas, and a seeded model-based run.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

using namespace Vx;
using namespace Vx::Uix;
using Lang::String;

namespace {

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// A bar recording its callbacks as "+id" (activated) and "-id" (closed).
struct Strip {
    // The callbacks set below capture this strip's address, so a Strip has to stay where it was
    // built: a copy would share the bar while its callbacks went on writing to the first strip's
    // log.
    Ref<TabBar> bar = make<TabBar>();
    std::vector<std::string> log;
    Strip() {
        bar->onTabActivated = [this](const Ref<String>& id) { log.push_back("+" + id->toStdString()); };
        bar->onTabClosed = [this](const Ref<String>& id) { log.push_back("-" + id->toStdString()); };
    }
    // Opens the tabs left to right. Each open also activates its tab, so the last id ends up
    // active and the log holds one "+id" per tab; tests that want only later callbacks clear the
    // log afterwards.
    void open(std::initializer_list<const char*> ids) {
        for (const char* id : ids) bar->openTab(s(id), s(std::string("title ") + id));
    }
    // Read from the bar's own list, so it shows strip order whatever the callbacks reported.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const Ref<TabView>& t : *bar->tabs) out.push_back(t->id->toStdString());
        return out;
    }
};

}  // namespace

TEST(TabBar, OpenActivateAndCloseReportInOrder) {
    Strip strip;
    strip.open({"a", "b", "c"});
    EXPECT_EQ(strip.log, (std::vector<std::string>{"+a", "+b", "+c"}));
    strip.log.clear();
    // An id that is already open is only activated: its title, its place and the number of tabs
    // stay as they were.
    strip.bar->openTab(s("a"), s("renamed"));
    EXPECT_EQ(strip.bar->findTab(s("a"))->title->toStdString(), "title a");
    EXPECT_EQ(strip.ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(strip.log, (std::vector<std::string>{"+a"}));

    struct Case {
        const char* name;
        const char* active;
        const char* closing;
        std::vector<std::string> log;
        const char* activeAfter;
    };
    // Closing the active tab reports its successor's activation before the close itself, so the
    // log has "+c" ahead of "-b".
    const std::vector<Case> cases = {
        {"active middle: right neighbour", "b", "b", {"+c", "-b"}, "c"},
        {"active last: new last", "c", "c", {"+b", "-c"}, "b"},
        {"inactive: only closed", "a", "c", {"-c"}, "a"},
        {"unknown id: nothing", "a", "zz", {}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new strip for each case, since closing changes the tabs. Opening leaves c active, so
        // the case's own tab is activated next and the log cleared of the setup.
        Strip t;
        t.open({"a", "b", "c"});
        t.bar->setActive(s(c.active));
        t.log.clear();
        t.bar->closeTab(s(c.closing));
        EXPECT_EQ(t.log, c.log);
        EXPECT_EQ(t.bar->getActiveId()->toStdString(), c.activeAfter);
        // The active flag is stored in each view as well as in the bar's active id; counting the
        // flags catches an old tab that was not switched off.
        int actives = 0;
        for (const Ref<TabView>& tab : *t.bar->tabs) actives += tab->active;
        EXPECT_EQ(actives, 1);
    }
    Strip only;
    only.open({"x"});
    only.log.clear();
    // With no neighbour left nothing is activated, and the active id becomes an empty string.
    only.bar->closeTab(s("x"));
    EXPECT_EQ(only.log, (std::vector<std::string>{"-x"}));
    EXPECT_TRUE(only.bar->getActiveId()->isEmpty());
}

TEST(TabBar, PressesOnTabsSelectAndClose) {
    Strip strip;
    strip.open({"a", "b"});
    // Two 104-wide tabs take 208 of the 400, so there are no arrows and a press at x 5 lands on
    // tab a.
    strip.bar->layout(0, 0, 400, 24);
    Ref<TabView> a = strip.bar->findTab(s("a"));
    strip.log.clear();
    EXPECT_TRUE(strip.bar->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 5, 5));
    EXPECT_EQ(strip.log, (std::vector<std::string>{"+a"}));
    // The close box runs from width - 22 (inclusive) to width - 8 (exclusive).
    EXPECT_TRUE(a->closeRectContains(a->width - 22));
    // For a 104-wide tab, 82 is the first position inside the box, while 81 and 96 are just
    // outside it.
    EXPECT_FALSE(a->closeRectContains(a->width - 23));
    EXPECT_FALSE(a->closeRectContains(a->width - 8));
    strip.log.clear();
    // Another button is the base view's: consumed over the tab, but no selection.
    strip.bar->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Right, 5, 5);
    EXPECT_TRUE(strip.log.empty());
    // At width 104 this is x 89, within the close box. The press closes without selecting first:
    // there is no "+a" in the log, only the neighbour's activation and the close.
    EXPECT_TRUE(strip.bar->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, a->width - 15, 5));
    EXPECT_EQ(strip.log, (std::vector<std::string>{"+b", "-a"}));
    EXPECT_EQ(strip.ids(), (std::vector<std::string>{"b"}));
}

TEST(TabBar, OverflowScrollsByWholeTabsAndReveals) {
    Strip strip;
    strip.open({"a", "b", "c"});
    // Opening left c active; going back to a lets the scrolling start from offset 0.
    strip.bar->setActive(s("a"));
    strip.bar->layout(0, 0, 300, 24);
    // Three tabs of 104 make 312, more than the 300 available. The two 18-wide arrows leave 264,
    // so 48 is hidden; the limit rounds that up to the next tab start, 104.
    EXPECT_DOUBLE_EQ(strip.bar->totalTabWidth(), 312);
    EXPECT_TRUE(strip.bar->isOverflowing());
    EXPECT_DOUBLE_EQ(strip.bar->scrollableAreaWidth(), 264);
    EXPECT_DOUBLE_EQ(strip.bar->maxScrollOffset(), 48);
    EXPECT_DOUBLE_EQ(strip.bar->maxSnappedOffset(), 104);
    EXPECT_DOUBLE_EQ(strip.bar->scrollOffset, 0);
    // Right arrow: one tab.
    EXPECT_TRUE(strip.bar->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 295, 5));
    // The step goes past the plain limit of 48 because offsets stop at tab starts. Tab a then sits
    // at 18 - 104 = -86.
    EXPECT_DOUBLE_EQ(strip.bar->scrollOffset, 104);
    EXPECT_DOUBLE_EQ(strip.bar->findTab(s("a"))->x, -86);
    Testing::RecordingGraphics g;
    strip.bar->paintArrows(g);
    // The right glyph is the last block of fills; at the limit it is drawn disabled.
    EXPECT_EQ(g.calls.back().foregroundPen, strip.bar->arrowDisabledPen);
    EXPECT_TRUE(strip.bar->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 3, 5));
    EXPECT_DOUBLE_EQ(strip.bar->scrollOffset, 0);
    // Activating the third tab reveals it: 312 - 264 = 48 snaps up to 104.
    strip.bar->setActive(s("c"));
    EXPECT_DOUBLE_EQ(strip.bar->scrollOffset, 104);
    strip.bar->setActive(s("a"));
    EXPECT_DOUBLE_EQ(strip.bar->scrollOffset, 0);
    // Widened until the tabs fit: no arrows, offset 0, presses at the left edge hit tab a.
    strip.bar->setActive(s("c"));
    // Exactly 312 still fits, so overflow begins only when the tabs are wider than the bar; the
    // 311 below is the first width that brings the arrows back.
    strip.bar->layout(0, 0, 312, 24);
    EXPECT_FALSE(strip.bar->isOverflowing());
    EXPECT_DOUBLE_EQ(strip.bar->scrollOffset, 0);
    strip.log.clear();
    strip.bar->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 3, 5);
    EXPECT_EQ(strip.log, (std::vector<std::string>{"+a"}));
    strip.bar->layout(0, 0, 311, 24);
    EXPECT_TRUE(strip.bar->isOverflowing());
    EXPECT_DOUBLE_EQ(strip.bar->scrollableAreaWidth(), 311 - 36);
}

TEST(TabBar, ADirtyMarkWidensItsTabAndMovesTheOnesAfterIt) {
    Strip strip;
    // Set before the tabs are opened, so that their widths come from measured titles.
    strip.bar->font = Font::loadFont(String::empty(), 13);
    ASSERT_TRUE(strip.bar->font);
    strip.bar->openTab(s("a"), s("main.c"));
    strip.bar->openTab(s("b"), s("other.c"));
    // Gives both tabs real positions before the mark is set. No layout call follows, so the checks
    // below see what setDirty did by itself.
    strip.bar->layout(0, 0, 600, 24);
    Ref<TabView> a = strip.bar->findTab(s("a"));
    Ref<TabView> b = strip.bar->findTab(s("b"));
    double clean = a->width;
    strip.bar->setDirty(s("a"), true);
    // Laid out for the "* " at once, not only at the strip's next layout.
    EXPECT_GT(a->width, clean);
    EXPECT_DOUBLE_EQ(a->width, a->minWidth());
    EXPECT_DOUBLE_EQ(b->x, a->x + a->width);
    strip.bar->setDirty(s("a"), false);
    EXPECT_DOUBLE_EQ(a->width, clean);
    EXPECT_DOUBLE_EQ(b->x, a->x + clean);
}

TEST(TabView, MeasuresWithoutAFontAndPaintsDirtyMark) {
    auto tab = make<TabView>(s("id"), s("A title"));
    EXPECT_DOUBLE_EQ(tab->minWidth(), 104);
    EXPECT_DOUBLE_EQ(tab->minHeight(), 20);
    auto bar = make<TabBar>();
    EXPECT_DOUBLE_EQ(bar->minHeight(), 18);
    // Set on the view directly, as no bar owns this tab; the test therefore lays it out by hand
    // before painting.
    tab->dirty = true;
    tab->layout(0, 0, 104, 20);
    Testing::RecordingGraphics g;
    tab->paint(g);
    // Mark and title are drawn as one string. The assertion also guards the index on the next
    // line.
    ASSERT_EQ(g.drawnTexts().size(), 1u);
    EXPECT_EQ(g.drawnTexts()[0], "* A title");
}

TEST(TabBar, SeededModelRun) {
    // The bar against a model of ids in order and the active id, over random opens, closes,
    // activations and widths; after each layout of an overflowing bar the offset is a tab
    // start within [0, snapped limit] and the active tab lies inside the viewport.
    std::mt19937 rng(20261217);
    Strip strip;
    std::vector<std::string> model;
    std::string active;
    for (int step = 0; step < 600; step++) {
        // Only twelve ids, so that opens often meet a tab already there and closes meet both
        // present and unknown ones.
        std::string id = "t" + std::to_string(rng() % 12);
        int op = static_cast<int>(rng() % 4);
        strip.log.clear();
        if (op == 0 || op == 1) {
            strip.bar->openTab(s(id), s(id));
            if (std::find(model.begin(), model.end(), id) == model.end()) model.push_back(id);
            active = id;
            // One activation is expected even when the id was already open or already active.
            ASSERT_EQ(strip.log, (std::vector<std::string>{"+" + id}));
        } else if (op == 2) {
            auto it = std::find(model.begin(), model.end(), id);
            std::vector<std::string> want;
            if (it != model.end()) {
                size_t i = static_cast<size_t>(it - model.begin());
                model.erase(it);
                if (active == id) {
                    // After the erase, index i is the right neighbour. Closing c of a, b, c gives
                    // i = 2 with two ids left, so min picks 1, which is b.
                    active = model.empty() ? "" : model[std::min(i, model.size() - 1)];
                    if (!active.empty()) want.push_back("+" + active);
                }
                want.push_back("-" + id);
            }
            strip.bar->closeTab(s(id));
            ASSERT_EQ(strip.log, want);
        } else {
            // Widths run from 100 to 999. At 100 the arrows leave only 64, less than a 104-wide
            // tab.
            strip.bar->layout(0, 0, 100 + rng() % 900, 24);
        }
        ASSERT_EQ(strip.ids(), model);
        ASSERT_EQ(strip.bar->getActiveId()->toStdString(), active);
        // The width is 0 until the first resize step. After that, opens and closes are laid out
        // here before positions are read.
        if (strip.bar->width > 0) strip.bar->layoutChildren();
        if (strip.bar->width > 0 && strip.bar->isOverflowing()) {
            // Adding up the tab widths gives each tab's start in the unscrolled strip; the offset
            // has to equal one of them exactly.
            double offset = strip.bar->scrollOffset, start = 0;
            bool isStart = false;
            for (const Ref<TabView>& t : *strip.bar->tabs) {
                isStart |= start == offset;
                start += t->minWidth();
            }
            ASSERT_TRUE(isStart) << "offset " << offset;
            ASSERT_LE(offset, strip.bar->maxSnappedOffset());
            // The viewport check below runs only after an open, the step that has just activated
            // this tab.
            Ref<TabView> tab = strip.bar->findTab(s(active));
            // A tab wider than the viewport cannot lie inside it.
            if (tab && op < 2 && tab->width <= strip.bar->scrollableAreaWidth()) {
                // Tab positions count from the bar's left edge, so the left arrow's width is taken
                // off to measure from the viewport.
                double left = tab->x - TabBar::arrowWidth;
                EXPECT_GE(left, 0) << "step " << step << " op " << op << " width " << strip.bar->width
                                   << " offset " << strip.bar->scrollOffset << " tabs " << model.size();
                EXPECT_LE(left + tab->width, strip.bar->scrollableAreaWidth());
            }
        }
    }
}
