// The idle main loop's sleep: until the earliest deadline it knows of (the focused view's idle
// tick, a script HTTP time-out), never past maxIdleWaitMs, and not at all once one is due.
#include <gtest/gtest.h>

#include "foundation/lang/Date.h"
#include "ide/js/JsHttpRegistry.h"
#include "ide/program/MainLoop.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/editor/TextEditor.h"

namespace {

using RiDir::MainLoop;
using RiDir::Js::JsHttpRegistry;
using Vx::make;
using Vx::Ref;

TEST(MainLoop, AnIdleLoopSleepsUntilTheEarliestDeadline) {
    Ref<Vx::Uix::Window> window = VxTest::Headless::openWindow(200, 100);
    auto editor = make<Vx::Uix::TextEditor>();
    window->setRootView(editor);
    window->layout();
    JsHttpRegistry::clear();
    const int64_t now = static_cast<int64_t>(Vx::Lang::Date::getMillis());

    EXPECT_EQ(MainLoop::idleWaitMs(*window, now), MainLoop::maxIdleWaitMs);
    JsHttpRegistry::registerForTest(60);
    // One second ahead: the sleep ends when the clock has passed it.
    JsHttpRegistry::registerForTest(1);
    const int32_t half = MainLoop::idleWaitMs(*window, now + 500);
    EXPECT_GE(half, 501);
    EXPECT_LT(half, MainLoop::maxIdleWaitMs);
    EXPECT_EQ(MainLoop::idleWaitMs(*window, now + 5000), 0);
    JsHttpRegistry::registerExpiredForTest();
    EXPECT_EQ(MainLoop::idleWaitMs(*window, now), 0);
    JsHttpRegistry::clear();
    JsHttpRegistry::registerForTest(60);
    EXPECT_EQ(MainLoop::idleWaitMs(*window, now), MainLoop::maxIdleWaitMs);
    JsHttpRegistry::clear();

    // A focused editor: the next caret blink, half a blink period at most.
    window->setKeyboardFocus(editor.get());
    const int64_t real = static_cast<int64_t>(Vx::Lang::Date::getMillis());
    const int32_t wait = MainLoop::idleWaitMs(*window, real);
    EXPECT_GE(wait, 0);
    EXPECT_LE(wait, Vx::Uix::TextEditor::caretBlinkMs / 2);
    window->close();
}

}  // namespace
