// Keyboard dispatch and focus: the focused view first, then Tab traversal, then the root.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/toolkit/Headless.h"
#include "tests/toolkit/window/Probes.h"

namespace {

using namespace WindowTests;
namespace H = VxTest::Headless;
using Vx::make;
using Vx::Ref;
using Vx::Uix::View;
using Vx::Uix::Window;

// A root group with three focusable views f1, f2, f3 and one view that is not focusable.
class WindowFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = H::openWindow(120, 40);
        root = make<ProbeGroup>("root", log);
        for (int i = 0; i < 3; i++) {
            f[i] = make<ProbeView>(("f" + std::to_string(i + 1)).c_str(), log);
            f[i]->focusable = true;
            place(*f[i], i * 30, 0, 30, 40);
        }
        auto plain = make<ProbeView>("plain", log);
        place(*plain, 90, 0, 30, 40);
        root->addChild(f[0]);
        root->addChild(plain);
        root->addChild(f[1]);
        root->addChild(f[2]);
        window->setRootView(root);
        window->layout();
        window->addFocusChangedListener([this](const Ref<View>& lost, const Ref<View>& gained) {
            changes.push_back(name(lost) + ">" + name(gained));
        });
        H::drain(*window);
        log.clear();
    }
    void TearDown() override { window->close(); }

    static std::string name(const Ref<View>& v) {
        auto* probe = dynamic_cast<ProbeView*>(v.get());
        return probe ? probe->name_ : "null";
    }
    std::string focused() const { return name(window->getKeyboardFocus()); }

    Log log;
    Log changes;
    Ref<Window> window;
    Ref<ProbeGroup> root;
    Ref<ProbeView> f[3];
};

TEST_F(WindowFocusTest, TabAndShiftTabWalkTheFocusableViewsWithWrapAround) {
    H::key(*window, SDLK_TAB, KMOD_LSHIFT);  // no focus yet: the last one
    EXPECT_EQ(focused(), "f3");
    window->setKeyboardFocus(nullptr);
    H::key(*window, SDLK_TAB);  // no focus yet: the first one
    EXPECT_EQ(focused(), "f1");
    H::key(*window, SDLK_TAB);
    H::key(*window, SDLK_TAB);
    EXPECT_EQ(focused(), "f3");
    H::key(*window, SDLK_TAB);
    EXPECT_EQ(focused(), "f1");
    H::key(*window, SDLK_TAB, KMOD_RSHIFT);
    EXPECT_EQ(focused(), "f3");
    EXPECT_EQ(changes, (Log{"null>f3", "f3>null", "null>f1", "f1>f2", "f2>f3", "f3>f1", "f1>f3"}));
}

TEST_F(WindowFocusTest, TheFocusedViewSeesKeysFirstAndCanKeepTab) {
    window->setKeyboardFocus(f[1].get());
    f[1]->consumeKeys = true;
    H::key(*window, SDLK_TAB);
    EXPECT_EQ(focused(), "f2");
    EXPECT_EQ(only(log, "key"), (Log{"f2 key 1/66/9", "f2 key 2/66/9"}));

    // Declined keys that are no Tab go on to the root view.
    f[1]->consumeKeys = false;
    log.clear();
    H::key(*window, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
    EXPECT_EQ(only(log, "key"),
              (Log{"f2 key 1/1/26", "root key 1/1/26", "f2 key 2/1/26", "root key 2/1/26"}));
}

TEST_F(WindowFocusTest, TypedTextArrivesAsKeyDownWithCodeZero) {
    window->setKeyboardFocus(f[0].get());
    f[0]->consumeKeys = true;
    H::type(*window, "~");
    H::type(*window, "\xC3\xA9");  // an accented letter: no event
    H::pushText(*window, "ab");   // two characters in one event: both arrive
    H::drain(*window);
    EXPECT_EQ(only(log, "key"), (Log{"f1 key 1/0/126", "f1 key 1/0/97", "f1 key 1/0/98"}));
}

TEST_F(WindowFocusTest, FocusChangesNotifyAndRepaintOnlyOnRealChanges) {
    window->setKeyboardFocus(f[0].get());
    f[0]->repaintRequested = false;
    changes.clear();
    window->setKeyboardFocus(f[0].get());
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(f[0]->repaintRequested);

    window->clearKeyboardFocus(f[1].get());  // not the focused view: nothing
    EXPECT_EQ(focused(), "f1");
    window->clearKeyboardFocus(f[0].get());
    EXPECT_EQ(focused(), "null");
    EXPECT_TRUE(f[0]->repaintRequested);
    EXPECT_EQ(changes, (Log{"f1>null"}));

    EXPECT_TRUE(window->focusFirstIn(root.get()));
    EXPECT_EQ(focused(), "f1");
    EXPECT_FALSE(window->focusFirstIn(nullptr));
    auto lone = make<ProbeView>("lone", log);
    EXPECT_FALSE(window->focusFirstIn(lone.get()));
}

TEST_F(WindowFocusTest, AListenerAddedDuringANotificationIsCalledToo) {
    int late = 0;
    bool added = false;
    window->addFocusChangedListener([&](const Ref<View>&, const Ref<View>&) {
        if (!added) {
            added = true;
            window->addFocusChangedListener([&](const Ref<View>&, const Ref<View>&) { late++; });
        }
    });
    window->setKeyboardFocus(f[2].get());
    EXPECT_EQ(late, 1);
}

// The idle ticks of a pass go to the focused view first, then to the views that asked for
// them (an editor still filling in its colours while another view holds the keys) for as long
// as they are in sight and have work; the window sleeps until the earliest of them is due.
TEST_F(WindowFocusTest, IdleTicksReachTheFocusedViewThenTheViewsInSightThatAskedForThem) {
    struct Ticker : ProbeView {
        using ProbeView::ProbeView;
        void onIdleTick() override { log_.push_back(name_ + " tick"); }
        int64_t nextIdleTickMillis() const override { return due; }
        int64_t due = -1;
    };
    auto ticks = [this] {
        log.clear();
        window->tickFocusedView();
        return only(log, " tick");
    };
    auto a = make<Ticker>("a", log), b = make<Ticker>("b", log), focus = make<Ticker>("focus", log);
    for (auto* t : {a.get(), b.get(), focus.get()}) {
        place(*t, 0, 0, 10, 10);
        root->addChild(Ref<View>(t));
    }
    EXPECT_EQ(ticks(), (Log{}));  // no focus, nobody asked
    EXPECT_EQ(window->nextIdleTickMillis(), -1);
    window->setKeyboardFocus(focus.get());
    focus->due = 500;
    a->due = 300;
    b->due = 400;
    window->wantIdleTicks(b.get());
    window->wantIdleTicks(a.get());
    window->wantIdleTicks(a.get());
    // Asking again changes nothing; the focused view asking is ticked once, as the focus.
    window->wantIdleTicks(focus.get());
    EXPECT_EQ(ticks(), (Log{"focus tick", "b tick", "a tick"}));
    EXPECT_EQ(window->nextIdleTickMillis(), 300);

    // A view out of sight (hidden itself or below a hidden one) neither ticks nor wakes the
    // window, and is dropped; one without work is dropped after its tick.
    auto group = make<ProbeGroup>("group", log);
    auto c = make<Ticker>("c", log);
    c->due = 100;
    group->addChild(c);
    root->addChild(group);
    window->wantIdleTicks(c.get());
    EXPECT_EQ(window->nextIdleTickMillis(), 100);
    group->visible = false;
    a->visible = false;
    EXPECT_EQ(window->nextIdleTickMillis(), 400);
    b->due = -1;
    EXPECT_EQ(ticks(), (Log{"focus tick", "b tick"}));
    group->visible = true;
    a->visible = true;
    b->due = 400;
    EXPECT_EQ(ticks(), (Log{"focus tick"}));
    EXPECT_EQ(window->nextIdleTickMillis(), 500);

    // Detached, a view is forgotten.
    window->wantIdleTicks(a.get());
    root->removeChild(a);
    EXPECT_EQ(ticks(), (Log{"focus tick"}));
    root->addChild(a);
    EXPECT_EQ(ticks(), (Log{"focus tick"}));
}

// A group that keeps the keys inside it, as a dialog does: Tab goes round its own focusable
// views only, and what they decline reaches the group and nothing outside it.
TEST_F(WindowFocusTest, AGroupThatKeepsTheKeysHoldsTabAndDeclinedKeys) {
    auto dialog = make<ProbeGroup>("dialog", log);
    dialog->keepsKeys = true;
    Ref<ProbeView> d[2];
    for (int i = 0; i < 2; i++) {
        d[i] = make<ProbeView>(("d" + std::to_string(i + 1)).c_str(), log);
        d[i]->focusable = true;
        place(*d[i], i * 10, 0, 10, 10);
        dialog->addChild(d[i]);
    }
    place(*dialog, 0, 20, 20, 10);
    root->addChild(dialog);
    window->setKeyboardFocus(d[0].get());
    for (const char* expected : {"d2", "d1", "d2"}) {
        H::key(*window, SDLK_TAB);
        EXPECT_EQ(focused(), expected);
    }
    H::key(*window, SDLK_TAB, KMOD_LSHIFT);
    EXPECT_EQ(focused(), "d1");
    log.clear();
    H::key(*window, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
    Log keys = only(log, "key 1/");
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), "d1 key 1/1/26");
    EXPECT_TRUE(std::find(keys.begin(), keys.end(), "dialog key 1/1/26") != keys.end());
    for (const std::string& line : keys) EXPECT_EQ(line.rfind("root", 0), std::string::npos) << line;
}

}  // namespace
