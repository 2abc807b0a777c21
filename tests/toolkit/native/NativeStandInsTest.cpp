// The stand-ins for the Amiga-family services: the screen-mode requester answers null, the
// gadget views behave as plain views, and the library manager is one shared object.
#include <gtest/gtest.h>

#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/native/GadToolsButton.h"
#include "toolkit/native/NativeLibraryManager.h"
#include "toolkit/native/ScreenModeRequester.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ViewContextImpl.h"

using namespace Vx;
using namespace Vx::Uix;

TEST(NativeStandIns, ScreenModeRequesterAcceptsItsBoundsAndChoosesNothing) {
    auto min = ScreenModeRequester::createScreenMode(640, 480, 8, 3);
    EXPECT_EQ(min->width, 640.0);
    EXPECT_EQ(min->height, 480.0);
    EXPECT_EQ(min->depth, 8);
    EXPECT_EQ(min->modeId, 3);
    auto desired = ScreenModeRequester::createScreenMode(1280, 720, 32, 0);
    EXPECT_FALSE(ScreenModeRequester::requestDisplay(Lang::String::fromUtf8("Mode"), min, desired,
                                                     desired));
    EXPECT_FALSE(ScreenModeRequester::requestDisplay(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(make<ScreenModeRequester>()->title);
}

TEST(NativeStandIns, AGadgetButtonIsAPlainView) {
    auto button = make<GadToolsButton>();
    int clicks = 0;
    button->onClick = [&](const Ref<View>&) {
        clicks++;
        return true;
    };
    auto context = make<ViewContextImpl>();
    button->onAttach(context);
    EXPECT_EQ(button->getViewContext(), context);
    button->layout(5, 6, 40, 20);
    EXPECT_EQ(button->x, 5.0);
    EXPECT_EQ(button->width, 40.0);
    EXPECT_EQ(button->minWidth(), 0.0);

    Testing::RecordingGraphics g;
    g.requestRepaintAll();
    button->paintAll(g);
    for (const auto& call : g.calls) EXPECT_TRUE(call.op != "fillRect" && call.op != "drawString") << call.op;

    // No window: every release inside counts as the end of a press on it.
    EXPECT_TRUE(button->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 10, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 50, 10));

    button->onDetach();
    EXPECT_FALSE(button->getViewContext());
    button->onAttach(context);  // and it can be attached again
    EXPECT_TRUE(button->getViewContext());
}

TEST(NativeStandIns, OneSharedLibraryManager) {
    EXPECT_TRUE(NativeLibraryManager::instance());
    EXPECT_EQ(NativeLibraryManager::instance(), NativeLibraryManager::instance());
}
