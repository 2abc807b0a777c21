// A small main window for the app tests: a real offscreen window whose root layered pane holds
// one column of the top slot, a row of the left slot, an editor stand-in and the right slot,
// the bottom slot and the app bar, as the IDE's layout places them. The program's overlay and
// singleton state is reset around each test.
#pragma once

#include <gtest/gtest.h>

#include "ide/apps/AppPanel.h"
#include "ide/apps/OverlayHost.h"
#include "ide/program/Program.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace AppsTest {

using Vx::make;
using Vx::Ref;

// A view that takes keyboard focus, to see where openApp and the toggles put it.
class FocusProbe : public Vx::Uix::View {
public:
    bool isFocusable() override { return true; }
    double minHeight() override { return 10.0; }
    double minWidth() override { return 10.0; }
};

// A view with a size that does not take focus by itself.
class PlainView : public Vx::Uix::View {
public:
    double minHeight() override { return 10.0; }
    double minWidth() override { return 10.0; }
};

inline void resetProgramState() {
    RiDir::Program::rootLayerPane = nullptr;
    RiDir::Program::activeOverlayHost = nullptr;
    RiDir::Program::activeOverlayPanel = nullptr;
    RiDir::Program::singletonOverlays = nullptr;
    RiDir::Program::singletonSlotApps = nullptr;
    RiDir::AppPanel::activePanel = nullptr;
}

class AppsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        window = VxTest::Headless::openWindow(1000, 700);
        ASSERT_TRUE(window->isOpen());
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        pane = make<Vx::Uix::LayeredPane>();
        auto column = make<Vx::Uix::VStack>(0.0);
        topSlot = make<Vx::Uix::VStack>(0.0);
        topSlot->growX = 1;
        leftSlot = make<Vx::Uix::VStack>(0.0);
        leftSlot->growY = 1;
        rightSlot = make<Vx::Uix::VStack>(0.0);
        rightSlot->growY = 1;
        bottomSlot = make<Vx::Uix::VStack>(0.0);
        bottomSlot->growX = 1;
        appBar = make<Vx::Uix::HStack>(2.0);
        editor = make<FocusProbe>();
        editor->growX = 1;
        editor->growY = 1;
        auto row = make<Vx::Uix::HStack>(0.0);
        row->growY = 1;
        row->addChild(leftSlot);
        row->addChild(editor);
        row->addChild(rightSlot);
        column->addChild(topSlot);
        column->addChild(row);
        column->addChild(bottomSlot);
        column->addChild(appBar);
        pane->addLayer(column, 0);
        RiDir::Program::rootLayerPane = pane;
        window->setRootView(pane);
        window->dirtyTracking = true;
        window->layout();
    }

    void TearDown() override {
        resetProgramState();
        if (window) window->close();
    }

    bool open(const Ref<RiDir::App>& app) {
        return RiDir::Program::openApp(app, window, leftSlot, rightSlot, topSlot, bottomSlot,
                                       appBar);
    }
    int32_t buttons() const { return appBar->getChildren()->getSize(); }
    Ref<Vx::Uix::Button> button(int32_t i) const {
        return Ref<Vx::Uix::Button>(static_cast<Vx::Uix::Button*>(appBar->getChildren()->get(i).get()));
    }
    // Clicks the app-bar button through the window, as the user does.
    void clickButton(int32_t i) {
        window->layout();
        Ref<Vx::Uix::Rectangle> r = button(i)->computeWindowRect();
        VxTest::Headless::click(*window, int(r->x + r->width / 2), int(r->y + r->height / 2));
    }

public:
    Ref<Vx::Uix::Window> window;
    Ref<Vx::Uix::LayeredPane> pane;
    Ref<Vx::Uix::VStack> topSlot, leftSlot, rightSlot, bottomSlot;
    Ref<Vx::Uix::HStack> appBar;
    Ref<FocusProbe> editor;
};

}  // namespace AppsTest
