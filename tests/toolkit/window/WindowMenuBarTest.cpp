// How a menu bar drawn inside the window plugs in: reserved height, first look at input,
// rebuilds on strip changes, painting, and running picked items.
#include <gtest/gtest.h>

#include "foundation/lang/Exception.h"
#include "tests/support/toolkit/Headless.h"
#include "tests/toolkit/window/Probes.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/WindowMenuBar.h"

namespace {

using namespace WindowTests;
namespace H = VxTest::Headless;
using Vx::make;
using Vx::Ref;
using Vx::Uix::MenuItem;
using Vx::Uix::MenuStrip;
using Vx::Uix::Window;

class FakeBar : public Vx::Lang::Object, public Vx::Uix::WindowMenuBar {
    VX_OBJECT(FakeBar, "WindowTests.FakeBar", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    void attachToWindow(Window* w) override { window = w; }
    double getReservedHeight() override { return reserved; }
    void rebuild(const Ref<MenuStrip>& strip) override {
        rebuilds++;
        built = strip;
    }
    bool onKeyboardEvent(int32_t, int32_t code, int32_t character) override {
        keys.push_back(std::to_string(code) + "/" + std::to_string(character));
        return character == takeCharacter;
    }
    bool onMouseEvent(int32_t type, int32_t, double, double y) override {
        if (y >= reserved) return false;
        if (type == Vx::Uix::MouseEventType::ButtonDown) presses++;
        return true;
    }
    void paintBar(Vx::Uix::Graphics& g, double bx, double by, double bw, double bh) override {
        if (!g.shouldRepaintAll()) return;
        g.setForegroundColor(0xFF00AA00);
        g.fillRect(bx, by, bx + bw - 1, by + bh - 1);
        window->expandDirtyBounds(bx, by, bw, bh);
    }

    Window* window = nullptr;
    double reserved = 20;
    int rebuilds = 0;
    Ref<MenuStrip> built;
    std::vector<std::string> keys;
    int32_t takeCharacter = 19;  // Ctrl+S
    int presses = 0;
};

class WindowMenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = H::openWindow(100, 80);
        root = make<ProbeGroup>("root", log);
        field = make<ProbeView>("field", log);
        field->focusable = true;
        place(*field, 0, 0, 100, 30);
        root->addChild(field);
        window->setRootView(root);
        bar = make<FakeBar>();
        window->setMenuBar(bar);
        window->dirtyTracking = true;
        window->setKeyboardFocus(field.get());
        H::drain(*window);
        log.clear();
    }
    void TearDown() override {
        window->setMenuBar(nullptr);
        window->close();
    }

    Log log;
    Ref<Window> window;
    Ref<ProbeGroup> root;
    Ref<ProbeView> field;
    Ref<FakeBar> bar;
};

TEST_F(WindowMenuBarTest, TheContentMovesBelowTheReservedHeight) {
    EXPECT_EQ(bar->window, window.get());
    EXPECT_EQ(root->y, 0);
    EXPECT_EQ(root->height, 60);
    EXPECT_EQ(window->contentTop(), 20);
    // The bar paints its strip, the root view below it.
    EXPECT_EQ(H::pixel(*window, 50, 10), 0xFF00AA00u);
    EXPECT_EQ(H::pixel(*window, 50, 30), 0xFF606060u);

    H::pushButton(*window, true, 10, 50);
    H::pushButton(*window, false, 10, 50);
    H::drain(*window);
    EXPECT_EQ(only(log, "root mouse"), (Log{"root mouse 3/1 10,30", "root mouse 2/1 10,30"}));

    log.clear();
    H::pushButton(*window, true, 10, 5);  // on the bar: the views never see it
    H::pushButton(*window, false, 10, 5);
    H::drain(*window);
    EXPECT_TRUE(only(log, "mouse").empty());
    EXPECT_EQ(bar->presses, 1);
}

TEST_F(WindowMenuBarTest, AFocusedViewGetsTheCtrlLettersItClaimsBeforeTheBar) {
    field->claimedCharacter = 1;  // Ctrl+A, as a text widget selects all
    field->consumeKeys = true;
    H::pushKey(*window, true, SDLK_a, KMOD_LCTRL);
    H::pushKey(*window, true, SDLK_s, KMOD_LCTRL);
    H::drain(*window);
    EXPECT_EQ(bar->keys, (std::vector<std::string>{"0/19"}));
    EXPECT_EQ(only(log, "key 1/"), (Log{"field key 1/0/1"}));

    // A claimed key the view then declines still reaches the bar, and the view is asked once.
    field->consumeKeys = false;
    bar->keys.clear();
    log.clear();
    H::pushKey(*window, true, SDLK_a, KMOD_LCTRL);
    H::drain(*window);
    EXPECT_EQ(bar->keys, (std::vector<std::string>{"0/1"}));
    EXPECT_EQ(only(log, "field key"), (Log{"field key 1/0/1"}));

    // Only Ctrl letters are claimed: typed text of the same character code is not.
    bar->keys.clear();
    window->onKeyboardEvent(Vx::Uix::KeyboardEventType::KeyDown, 0x4C, 1);  // Shift+Up
    EXPECT_EQ(bar->keys, (std::vector<std::string>{"76/1"}));
}

TEST_F(WindowMenuBarTest, WhatTheBarTakesReachesNoWindowListener) {
    int heard = 0;
    auto listener = make<Vx::Uix::MouseEventListener>();
    listener->handler = [&heard](const Ref<Vx::Uix::MouseEvent>&) {
        heard++;
        return false;
    };
    window->addMouseEventListener(listener);
    H::pushButton(*window, true, 10, 5);  // on the bar
    H::pushButton(*window, false, 10, 5);
    H::drain(*window);
    EXPECT_EQ(bar->presses, 1);
    EXPECT_EQ(heard, 0);
    H::pushButton(*window, true, 10, 50);  // below it, on the content
    H::pushButton(*window, false, 10, 50);
    H::drain(*window);
    EXPECT_EQ(heard, 2);
    window->removeMouseEventListener(listener);
}

TEST_F(WindowMenuBarTest, KeyEquivalentsComeBeforeTheFocusedViewUnlessItTakesKeysFirst) {
    H::pushKey(*window, true, SDLK_s, KMOD_LCTRL);
    H::pushKey(*window, true, SDLK_a, KMOD_LCTRL);
    H::drain(*window);
    EXPECT_EQ(bar->keys, (std::vector<std::string>{"0/19", "0/1"}));
    EXPECT_EQ(only(log, "key 1/"), (Log{"field key 1/0/1", "root key 1/0/1"}));

    // A view that runs a child program takes its Ctrl keys before the menu bar.
    bar->keys.clear();
    log.clear();
    field->consumeKeys = true;
    window->setKeyFirstView(field.get());
    H::pushKey(*window, true, SDLK_s, KMOD_LCTRL);
    H::drain(*window);
    EXPECT_TRUE(bar->keys.empty());
    EXPECT_EQ(only(log, "key"), (Log{"field key 1/0/19"}));

    // Declined, the key still reaches the bar, and the view is not asked twice.
    field->consumeKeys = false;
    log.clear();
    H::pushKey(*window, true, SDLK_s, KMOD_LCTRL);
    H::drain(*window);
    EXPECT_EQ(bar->keys, (std::vector<std::string>{"0/19"}));
    EXPECT_EQ(only(log, "key"), (Log{"field key 1/0/19"}));

    // Only while it has the focus; detaching it forgets it.
    window->setKeyboardFocus(nullptr);
    root->removeChild(field);
    EXPECT_FALSE(window->getKeyFirstView());
}

TEST_F(WindowMenuBarTest, TheBarIsRebuiltWhenTheStripOrItsGenerationChanges) {
    int before = bar->rebuilds;
    auto strip = make<MenuStrip>();
    window->setMenuStrip(strip);
    window->setMenuStrip(strip);  // the same strip twice: two generations
    EXPECT_EQ(window->getMenuStripGeneration(), 2);
    EXPECT_EQ(bar->rebuilds, before);  // only at the next drain
    H::drain(*window);
    EXPECT_EQ(bar->rebuilds, before + 1);
    EXPECT_EQ(bar->built, strip);
    H::drain(*window);
    EXPECT_EQ(bar->rebuilds, before + 1);
    window->setMenuStrip(strip);
    H::drain(*window);
    EXPECT_EQ(bar->rebuilds, before + 2);

    // A new reserved height lays the content out again.
    bar->reserved = 30;
    window->setMenuStrip(strip);
    H::drain(*window);
    EXPECT_EQ(root->height, 50);
}

TEST_F(WindowMenuBarTest, PickedItemsOfTheInstalledStripRunAndTheirFailuresAreReported) {
    std::vector<std::string> ran;
    auto save = make<MenuItem>(VX_STR("Save"), MenuItem::Action([&](const Ref<MenuItem>&) {
                                   ran.push_back("save");
                                   return true;
                               }));
    auto broken = make<MenuItem>(VX_STR("Broken"), MenuItem::Action([&](const Ref<MenuItem>&) -> bool {
                                     VX_FAIL("menu action failed");
                                 }));
    auto nested = make<MenuItem>(VX_STR("Nested"), MenuItem::Action([&](const Ref<MenuItem>&) {
                                     ran.push_back("nested");
                                     return true;
                                 }));
    auto sub = make<MenuItem>(VX_STR("More"), nullptr);
    sub->addSubItem(nested);
    auto file = make<Vx::Uix::Menu>(VX_STR("File"));
    file->addItem(save);
    file->addItem(MenuItem::separatorItem());
    file->addItem(broken);
    file->addItem(sub);
    auto strip = make<MenuStrip>();
    strip->addMenu(file);

    testing::internal::CaptureStderr();
    window->menuPicked(save);  // not installed yet: does not run
    window->setMenuStrip(strip);
    H::drain(*window);
    window->menuPicked(save);
    window->menuPicked(broken);
    window->menuPicked(nested);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, (std::vector<std::string>{"save", "nested"}));
    // The item that threw is reported; picking itself prints nothing.
    EXPECT_EQ(err, "[vx-ui/linux-x64] menu click handler threw\n");

    // After a new strip the old items no longer run.
    window->setMenuStrip(make<MenuStrip>());
    H::drain(*window);
    testing::internal::CaptureStderr();
    window->menuPicked(save);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran.size(), 2u);
}

}  // namespace
