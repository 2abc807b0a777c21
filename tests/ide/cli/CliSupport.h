// Helpers of the command-line tests: a view sized like a small panel, the main-thread queue
// pumped until the view's child has ended, and the output lines as plain strings.
#pragma once

#include <string>
#include <vector>

#include "foundation/threading/TaskScheduler.h"
#include "ide/cli/CliView.h"
#include "tests/support/WaitUntil.h"

namespace CliTest {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

inline Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

// A detached view of 400 x 200 pixels: with no font its cells are 8 x 9, so 22 rows of 46
// columns.
inline Ref<RiDir::CliView> makeView() {
    auto view = make<RiDir::CliView>();
    view->width = 400;
    view->height = 200;
    return view;
}

inline std::vector<std::string> lines(const RiDir::CliView& view) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < view.history->getSize(); i++) out.push_back(view.history->get(i)->toStdString());
    return out;
}

// Runs the main-thread queue (the drain task) until the view has no child, at most 10 s.
inline bool pumpUntilIdle(RiDir::CliView& view, int ms = 10000) {
    return VxTest::waitUntil(
        [&] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            return !view.running;
        },
        ms);
}

inline bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
    return VxTest::waitUntil(
        [&] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            return done();
        },
        ms);
}

}  // namespace CliTest
