// Step runs as the user meets them: real shell steps on the step worker behind the progress
// dialog in an offscreen main window, the dialog's buttons clicked through the window, and the
// outcome the callback gets on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/threading/TaskScheduler.h"
#include "ide/apps/IdeTasks.h"
#include "ide/steps/StepProgressView.h"
#include "ide/steps/StepRunner.h"
#include "tests/ide/dialogs/DialogFixture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "toolkit/controls/ProgressBar.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/text/WrappedTextView.h"

namespace StepsTest {
namespace {

using DialogTest::MainWindow;
using RiDir::StepOutcome;
using RiDir::StepProgressView;
using RiDir::StepRunner;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }
std::string text(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

struct Step {
    const char* label;
    std::string command;
    std::string folder = "";
};

Ref<StepRunner::StepList> list(const std::vector<Step>& steps) {
    auto out = make<StepRunner::StepList>();
    for (const Step& s : steps) out->add(make<RiDir::StepTask>(str(s.label), str(s.command), str(s.folder)));
    return out;
}

// Cancels a run that never ends by itself when the test leaves, passed or not, so the next
// test's run does not wait for it.
struct EndsWithTheTest {
    Ref<RiDir::StepRunControl> control;
    ~EndsWithTheTest() {
        if (!control) return;
        control->cancel();
        VxTest::waitUntil([] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            return false;
        }, 300);
    }
};

class StepRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        Vx::Threading::TaskScheduler::handleMainTasks();
    }

    // The progress view of the dialog on top.
    StepProgressView* shown() {
        RiDir::ModalDialog* dialog = main.top();
        if (!dialog) return nullptr;
        auto views = DialogTest::findAll<StepProgressView>(dialog);
        return views.empty() ? nullptr : views.front();
    }

    // Runs the steps and serves the main thread until the outcome arrives; `each` sees the
    // dialog after every pass of the main-thread queue. The wait is only a safety net: the
    // hundred-megabyte flood takes 10 s alone under the sanitizers and far longer on a loaded
    // machine.
    Ref<StepOutcome> runToEnd(const std::vector<Step>& steps, const std::function<void(StepProgressView*)>& each = {},
                              int64_t limitMillis = 0) {
        Ref<StepOutcome> outcome;
        StepRunner::runWithCallback(str("Build things"), list(steps), str(scratch.path()),
                                    [&](const Ref<StepOutcome>& o) { outcome = o; }, limitMillis);
        view = shown();
        EXPECT_TRUE(view);
        EXPECT_TRUE(VxTest::waitUntil([&] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            if (each && view) each(view);
            return static_cast<bool>(outcome);
        }, 180000));
        main.window->layout();
        return outcome;
    }

    // Serves the main thread, laying the window out after each pass, until `done`.
    bool serveUntil(const std::function<bool()>& done) {
        return VxTest::waitUntil([&] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            main.window->layout();
            return done();
        }, 60000);
    }
    // The mouse wheel turned over the shown dialog's output box.
    void wheel(int notches) {
        Ref<Vx::Uix::Rectangle> r = view->detailScroll->computeWindowRect();
        VxTest::Headless::pushMove(*main.window, int(r->x + 40), int(r->y + r->height / 2));
        VxTest::Headless::pushWheel(*main.window, notches);
        VxTest::Headless::drain(*main.window);
    }

    std::string read(const std::string& name) {
        std::ifstream in(scratch.path() + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    VxTest::ScratchFolder scratch;
    MainWindow main;
    StepProgressView* view = nullptr;
};

TEST_F(StepRunnerTest, TheRunStopsAtTheFirstFailingStepAndReportsItInTheDialogAndTheOutcome) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool ok;
        int32_t failedStep;
        std::string label;
        int32_t exitCode;
        std::string output;
        std::string status;
        std::string detail;
        int32_t percent;
    };
    const std::vector<Case> cases = {
        {"second of three fails",
         {{"first", "true"}, {"second", "printf 'broke\\n'; exit 2"}, {"third", "touch never"}},
         false, 1, "second", 2, "broke\r\n", "Failed at step 2/3: second",
         "printf 'broke\\n'; exit 2\nexit code 2\nbroke\n", 33},
        {"silent failure", {{"quiet", "exit 3"}}, false, 0, "quiet", 3, "", "Failed at step 1/1: quiet",
         "exit 3\nexit code 3\n(no output)", 0},
        {"one step passes", {{"hello", "printf hi"}}, true, -1, "", 0, "", "Finished 1 steps.", "hi", 100},
        // A step is its terminal's foreground job: setting the terminal up does not stop it.
        {"sets up its terminal", {{"quiet input", "stty -echo && printf set"}}, true, -1, "", 0, "", "Finished 1 steps.",
         "set", 100},
        {"killed by a signal", {{"doomed", "kill -9 $$"}}, false, 0, "doomed", -1, "", "Failed at step 1/1: doomed",
         "kill -9 $$\nexit code -1\n(no output)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<StepOutcome> o = runToEnd(c.steps);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->ok, c.ok);
        EXPECT_EQ(o->failedStep, c.failedStep);
        EXPECT_EQ(text(o->label), c.label);
        EXPECT_EQ(o->exitCode, c.exitCode);
        EXPECT_EQ(text(o->output), c.output);
        ASSERT_TRUE(view);
        EXPECT_EQ(text(view->statusLabel->text), c.status);
        EXPECT_EQ(text(view->detailView->text), c.detail);
        EXPECT_EQ(view->progressBar->getPercentage(), c.percent);
        uint8_t red = RiDir::Pens::resolvePen(RiDir::AppPen::errorRed);
        EXPECT_EQ(view->statusLabel->textPen == red, !c.ok);
        EXPECT_TRUE(view->closeButton->enabled);
        EXPECT_FALSE(view->cancelButton->enabled);
        main.clickView(view->closeButton.get());
        EXPECT_FALSE(main.top());
    }
    EXPECT_FALSE(std::ifstream(scratch.path() + "/never").good());
}

TEST_F(StepRunnerTest, UpdatesArriveInOrderAndTheOutcomeComesAfterTheLast) {
    std::vector<std::string> seen;
    Ref<StepOutcome> outcome;
    StepRunner::runWithCallback(str("Three"), list({{"a", "printf one"}, {"b", "sleep 0.2; printf two"}, {"c", "printf three"}}),
                                str(scratch.path()), [&](const Ref<StepOutcome>& o) {
                                    outcome = o;
                                    seen.push_back("done after " + text(shown()->statusLabel->text));
                                });
    view = shown();
    ASSERT_TRUE(view);
    EXPECT_EQ(text(view->statusLabel->text), "Starting...");
    EXPECT_EQ(view->progressBar->getPercentage(), 0);
    EXPECT_FALSE(view->closeButton->enabled);
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        std::string now = text(view->statusLabel->text);
        if (!outcome && (seen.empty() || seen.back() != now)) seen.push_back(now);
        return static_cast<bool>(outcome);
    }));
    // Passes of the queue may take several updates at once; what they show never goes back.
    std::vector<std::string> order = {"Starting...", "1/3  a", "2/3  b", "3/3  c", "Finished 3 steps.",
                                      "done after Finished 3 steps."};
    size_t at = 0;
    for (const std::string& s : seen) {
        while (at < order.size() && order[at] != s) at++;
        EXPECT_LT(at, order.size()) << s << " out of order";
    }
    EXPECT_EQ(seen.back(), "done after Finished 3 steps.");
    EXPECT_TRUE(outcome->ok);
}

TEST_F(StepRunnerTest, StepsRunInTheirOwnFolderOrTheDefaultOne) {
    ASSERT_EQ(::mkdir((scratch.path() + "/sub").c_str(), 0755), 0);
    Ref<StepOutcome> o = runToEnd({{"own", "pwd > ../own", scratch.path() + "/sub"}, {"default", "pwd > default"}});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->ok);
    EXPECT_EQ(read("own"), scratch.path() + "/sub\n");
    EXPECT_EQ(read("default"), scratch.path() + "\n");
}

TEST_F(StepRunnerTest, AStepThatWritesFastKeepsAllItsOutputWhileTheDialogShowsItsTail) {
    Ref<StepOutcome> o = runToEnd({{"count", "seq 1 20000; exit 1"}});
    ASSERT_TRUE(o);
    std::string expected;
    for (int i = 1; i <= 20000; i++) expected += std::to_string(i) + "\r\n";
    EXPECT_EQ(text(o->output), expected);
    // The box shows the command, why it failed and the end of the output the box holds, the
    // terminal's line ends as plain line breaks.
    std::string shownText = text(view->detailView->text);
    EXPECT_EQ(shownText.rfind("seq 1 20000; exit 1\nexit code 1\n", 0), 0u) << shownText.substr(0, 80);
    EXPECT_EQ(shownText.find('\r'), std::string::npos);
    EXPECT_GT(shownText.size(), StepProgressView::boxBytes * 8 / 10);
    EXPECT_LT(shownText.size(), expected.size() / 2);
    EXPECT_EQ(shownText.substr(shownText.size() - 12), "19999\n20000\n");
}

TEST_F(StepRunnerTest, CancelEndsTheRunningStepAndEverythingItStarted) {
    Ref<StepOutcome> outcome;
    StepRunner::runWithCallback(
        str("Long"), list({{"wait", "sleep 1000 & echo $! > child.pid; echo started; sleep 1000"}, {"after", "touch after"}}),
        str(scratch.path()), [&](const Ref<StepOutcome>& o) { outcome = o; });
    view = shown();
    ASSERT_TRUE(view);
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return text(view->detailView->text).find("started") != std::string::npos;
    }));
    pid_t child = std::stoi(read("child.pid"));
    main.window->layout();
    // Close does nothing while the step runs; Cancel ends it.
    main.clickView(view->closeButton.get());
    EXPECT_EQ(main.top() ? shown() : nullptr, view);
    main.clickView(view->cancelButton.get());
    EXPECT_EQ(text(view->statusLabel->text), "Cancelling...");
    EXPECT_FALSE(view->cancelButton->enabled);
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return static_cast<bool>(outcome);
    }));
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->failedStep, 0);
    EXPECT_EQ(outcome->exitCode, -1);
    EXPECT_EQ(text(outcome->output), "started\r\n");
    EXPECT_EQ(text(view->statusLabel->text), "Failed at step 1/2: wait  (cancelled)");
    EXPECT_NE(text(view->detailView->text).find("\ncancelled\nstarted"), std::string::npos);
    EXPECT_TRUE(VxTest::waitUntil([&] { return ::kill(child, 0) != 0; }));
    EXPECT_FALSE(std::ifstream(scratch.path() + "/after").good());
    main.clickView(view->closeButton.get());
    EXPECT_FALSE(main.top());
}

TEST_F(StepRunnerTest, CancelAndTheCloseBoxLeaveNothingTheStepStartedAlive) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const std::vector<Case> cases = {
        {"Cancel", [&] { main.clickView(view->cancelButton.get()); }},
        {"close box", [&] { main.clickView(MainWindow::label(main.top(), "X")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink((scratch.path() + "/child.pid").c_str());
        Ref<StepOutcome> outcome;
        // One child leaves the step's session and group, so no signal to them reaches it; the
        // other ignores the terminal's hang-up.
        StepRunner::runWithCallback(
            str("Escaping"),
            list({{"escape", "setsid sh -c 'echo $$ > child.pid.new; mv child.pid.new child.pid; exec sleep 1000' & "
                             "nohup sleep 1000 >/dev/null 2>&1 & echo $! > nohup.pid; echo started; wait"}}),
            str(scratch.path()), [&](const Ref<StepOutcome>& o) { outcome = o; });
        view = shown();
        ASSERT_TRUE(view);
        EndsWithTheTest ends{view->control};
        ASSERT_TRUE(VxTest::waitUntil([&] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            return text(view->detailView->text).find("started") != std::string::npos &&
                   std::ifstream(scratch.path() + "/child.pid").good();
        }));
        const pid_t children[] = {std::stoi(read("child.pid")), std::stoi(read("nohup.pid"))};
        for (pid_t child : children) ASSERT_EQ(::kill(child, 0), 0);
        main.window->layout();
        c.end();
        ASSERT_TRUE(VxTest::waitUntil([&] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            return static_cast<bool>(outcome);
        }));
        EXPECT_TRUE(outcome->cancelled);
        // Gone by the time the outcome arrives: ended and reaped, not left to be found later.
        for (pid_t child : children) {
            bool survived = ::kill(child, 0) == 0;
            EXPECT_FALSE(survived) << "process " << child << " outlived the run";
            if (survived) ::kill(child, SIGKILL);
        }
        if (main.top()) main.clickView(view->closeButton.get());
        EXPECT_FALSE(main.top());
    }
}

// "Build, then start the emulator": a step that ends by itself, passed or failed, leaves what it
// detached running, as a terminal would, and is over although a detached program holds its
// terminal and goes on writing to it.
TEST_F(StepRunnerTest, AStepThatEndsByItselfLeavesWhatItDetachedRunning) {
    const std::string detach =
        "nohup sleep 999 >/dev/null 2>&1 & echo $! > nohup.pid; setsid sleep 998 & echo $! > setsid.pid; "
        "setsid yes & echo $! > yes.pid; ";
    struct Case {
        const char* name;
        std::string end;
        bool ok;
    };
    for (const Case& c : {Case{"passed", "echo built", true}, Case{"failed", "echo broken; exit 4", false}}) {
        SCOPED_TRACE(c.name);
        Ref<StepOutcome> o = runToEnd({{"emulator", detach + c.end}});
        ASSERT_TRUE(o);
        EXPECT_EQ(o->ok, c.ok);
        EXPECT_FALSE(o->cancelled);
        EXPECT_EQ(o->exitCode, c.ok ? 0 : 4);
        for (const char* name : {"nohup.pid", "setsid.pid", "yes.pid"}) {
            const pid_t detached = std::stoi(read(name));
            // The writer may end as the terminal goes; the step did not wait for it.
            const bool mayEnd = std::string(name) == "yes.pid";
            EXPECT_TRUE(mayEnd || ::kill(detached, 0) == 0) << name << ": process " << detached << " ended with the step";
            ::kill(detached, SIGKILL);
        }
        if (main.top()) main.clickView(view->closeButton.get());
    }
}

TEST_F(StepRunnerTest, TheCallersTimeLimitEndsARunThatWouldNeverEnd) {
    Ref<StepOutcome> o = runToEnd({{"forever", "sleep 1000"}}, {}, 300);
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->ok);
    EXPECT_EQ(o->exitCode, -1);
    EXPECT_EQ(text(view->detailView->text), "sleep 1000\nstopped: the run's time limit passed\n(no output)");
}

TEST_F(StepRunnerTest, AnEmptyListFinishesAtOnceAndTheCallbackRunsBeforeTheCallReturns) {
    Ref<StepOutcome> outcome;
    StepRunner::runWithCallback(str("Nothing"), make<StepRunner::StepList>(), str(scratch.path()),
                                [&](const Ref<StepOutcome>& o) { outcome = o; });
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ok);
    EXPECT_EQ(outcome->failedStep, -1);
    view = shown();
    ASSERT_TRUE(view);
    EXPECT_EQ(text(view->statusLabel->text), "Nothing to do.");
    EXPECT_EQ(view->progressBar->getPercentage(), 0);
    EXPECT_TRUE(view->closeButton->enabled);
}

TEST_F(StepRunnerTest, TheCloseBoxOfARunningRunCancelsItAndNothingElseWaitsForTheStep) {
    Ref<StepOutcome> outcome;
    StepRunner::runWithCallback(str("Endless"), list({{"forever", "echo $$ > step.pid; echo waiting; sleep 1000"}}),
                                str(scratch.path()), [&](const Ref<StepOutcome>& o) { outcome = o; });
    view = shown();
    ASSERT_TRUE(view);
    EndsWithTheTest ends{view->control};
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return text(view->detailView->text).find("waiting") != std::string::npos;
    }));
    // What installs and registry fetches run on goes on while the step runs.
    for (int32_t worker : {RiDir::IdeTasks::EXTENSIONS, RiDir::IdeTasks::REGISTRY}) {
        std::atomic<bool> ran{false};
        Vx::Threading::TaskScheduler::schedule(worker, [&ran] { ran = true; });
        EXPECT_TRUE(VxTest::waitUntil([&] { return ran.load(); }, 5000)) << "worker " << worker;
    }
    pid_t step = std::stoi(read("step.pid"));
    main.window->layout();
    main.clickView(MainWindow::label(main.top(), "X"));
    EXPECT_FALSE(main.top());
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return static_cast<bool>(outcome);
    }));
    EXPECT_FALSE(outcome->ok);
    EXPECT_TRUE(outcome->cancelled);
    EXPECT_EQ(outcome->exitCode, -1);
    EXPECT_TRUE(VxTest::waitUntil([&] { return ::kill(step, 0) != 0; }));
}

TEST_F(StepRunnerTest, TheOutputBoxKeepsTheButtonsInTheDialogAndFollowsTheNewestLines) {
    Ref<StepOutcome> outcome;
    StepRunner::runWithCallback(
        str("Chatty"),
        list({{"talk", "for i in $(seq 1 150); do echo line $i; done; while [ ! -e go ]; do sleep 0.02; done; "
                       "echo line 151; sleep 1000"}}),
        str(scratch.path()), [&](const Ref<StepOutcome>& o) { outcome = o; });
    view = shown();
    ASSERT_TRUE(view);
    EndsWithTheTest ends{view->control};
    // The last line with text (the output ends in a line break, so an empty line follows it).
    int32_t last = -1;
    auto lastShownLine = [&] {
        main.window->layout();
        last = view->detailView->lineCount() - 1;
        while (last > 0 && view->detailView->lineTextAt(last)->isEmpty()) last--;
        return text(view->detailView->lineTextAt(last));
    };
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return lastShownLine() == "line 150";
    }));
    Ref<Vx::Uix::Rectangle> panel = main.top()->panel->computeWindowRect();
    for (Vx::Uix::View* button : {static_cast<Vx::Uix::View*>(view->cancelButton.get()), static_cast<Vx::Uix::View*>(view->closeButton.get())}) {
        Ref<Vx::Uix::Rectangle> r = button->computeWindowRect();
        EXPECT_GE(r->y, panel->y);
        EXPECT_LE(r->y + r->height, panel->y + panel->height);
        EXPECT_LE(r->x + r->width, panel->x + panel->width);
    }
    // The last line lies inside the box, which holds no more than the height left to it.
    Ref<Vx::Uix::Rectangle> box = view->detailScroll->computeWindowRect();
    Ref<Vx::Uix::Rectangle> text = view->detailView->computeWindowRect();
    double pitch = view->detailView->fontHeight() + view->detailView->lineSpacing;
    double lastTop = text->y + view->detailView->padding->top + last * pitch;
    EXPECT_GE(lastTop, box->y);
    EXPECT_LE(lastTop + pitch, box->y + box->height + 1);
    EXPECT_LE(box->y + box->height, view->cancelButton->computeWindowRect()->y);

    // Scrolled up by the user, the box stays where the user put it as more lines come.
    Ref<Vx::Uix::Rectangle> shownBox = view->detailScroll->computeWindowRect();
    VxTest::Headless::pushMove(*main.window, int(shownBox->x + 40), int(shownBox->y + 20));
    VxTest::Headless::pushWheel(*main.window, 3);
    VxTest::Headless::drain(*main.window);
    double scrolled = view->detailScroll->getScrollY();
    EXPECT_LT(scrolled, view->detailScroll->maxScrollY());
    std::ofstream(scratch.path() + "/go") << "";
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return lastShownLine() == "line 151";
    }));
    EXPECT_EQ(view->detailScroll->getScrollY(), scrolled);
    main.clickView(view->cancelButton.get());
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return static_cast<bool>(outcome);
    }));
    EXPECT_TRUE(outcome->cancelled);
}

TEST_F(StepRunnerTest, ScrolledUpTheBoxKeepsItsLinesAsOutputComesAndBackAtTheBottomFollowsTheNewest) {
    Ref<StepOutcome> outcome;
    StepRunner::runWithCallback(
        str("Chatty"), list({{"talk", "i=0; while :; do i=$((i+1)); echo line $i; case $i in *0) sleep 0.01;; esac; done"}}),
        str(scratch.path()), [&](const Ref<StepOutcome>& o) { outcome = o; });
    view = shown();
    ASSERT_TRUE(view);
    EndsWithTheTest ends{view->control};
    Vx::Uix::WrappedTextView& box = *view->detailView;
    Vx::Uix::ScrollView& scroll = *view->detailScroll;
    // The number a line of the box ends in ("line 17" gives 17), -1 for a line without one.
    auto numberAt = [&](int32_t line) {
        std::string t = text(box.lineTextAt(line));
        size_t digits = t.find_last_not_of("0123456789") + 1;
        return digits < t.size() ? std::stoi(t.substr(digits)) : -1;
    };
    auto lastNumber = [&] {
        int32_t last = box.lineCount() - 1;
        while (last > 0 && box.lineTextAt(last)->isEmpty()) last--;
        return numberAt(last);
    };
    auto firstShown = [&] { return text(box.lineTextAt(box.yToLine(scroll.getScrollY()))); };
    // Far more than the box holds.
    ASSERT_TRUE(serveUntil([&] { return lastNumber() >= 3000; }));

    wheel(3);
    ASSERT_LT(scroll.getScrollY(), scroll.maxScrollY());
    std::string first = firstShown();
    int32_t last = lastNumber();
    ASSERT_TRUE(serveUntil([&] { return lastNumber() >= last + 300; })) << "no output came below the lines shown";
    EXPECT_EQ(firstShown(), first);

    // What the box holds reaches far further back than a screen of lines.
    wheel(100000);
    EXPECT_EQ(scroll.getScrollY(), 0.0);
    // Its first whole line.
    int32_t top = box.yToLine(0.0);
    while (top + 1 < box.lineCount() && text(box.lineTextAt(top)).rfind("line ", 0) != 0) top++;
    EXPECT_GT(numberAt(top), 0);
    EXPECT_LT(numberAt(top), last - 400) << firstShown();

    // Back at the bottom, the box follows the newest lines again.
    wheel(-1000000);
    int32_t back = lastNumber();
    ASSERT_TRUE(serveUntil([&] { return lastNumber() >= back + 300; }));
    EXPECT_EQ(scroll.getScrollY(), scroll.maxScrollY());
    int32_t lastShown = box.yToLine(scroll.getScrollY() + scroll.height - 1);
    EXPECT_GE(numberAt(lastShown) > 0 ? numberAt(lastShown) : numberAt(lastShown - 1), back + 300);
    main.clickView(view->cancelButton.get());
    ASSERT_TRUE(serveUntil([&] { return static_cast<bool>(outcome); }));
    EXPECT_TRUE(outcome->cancelled);
}

TEST_F(StepRunnerTest, OutputThatWaitedWhileTheUserWasScrolledUpShowsOnceTheUserIsBackAtTheBottom) {
    Ref<StepOutcome> outcome;
    // The second step prints once and then goes quiet: nothing the worker sends later shows it.
    StepRunner::runWithCallback(
        str("Two"),
        list({{"first", "for i in $(seq 1 150); do echo line $i; done; while [ ! -e go ]; do sleep 0.02; done"},
              {"second", "echo second step; sleep 1000"}}),
        str(scratch.path()), [&](const Ref<StepOutcome>& o) { outcome = o; });
    view = shown();
    ASSERT_TRUE(view);
    EndsWithTheTest ends{view->control};
    Vx::Uix::WrappedTextView& box = *view->detailView;
    auto lastLine = [&] {
        int32_t last = box.lineCount() - 1;
        while (last > 0 && box.lineTextAt(last)->isEmpty()) last--;
        return text(box.lineTextAt(last));
    };
    ASSERT_TRUE(serveUntil([&] { return lastLine() == "line 150"; }));
    wheel(3);
    std::ofstream(scratch.path() + "/go") << "";
    ASSERT_TRUE(serveUntil([&] { return text(view->statusLabel->text) == "2/2  second"; }));
    // The second step's line has reached the dialog; scrolled up, the box stays on the first's.
    ASSERT_TRUE(serveUntil([&] { return view->outputWaits(); }));
    EXPECT_EQ(lastLine(), "line 150");
    wheel(-1000);
    EXPECT_TRUE(serveUntil([&] { return lastLine() == "second step"; })) << lastLine();
    main.clickView(view->cancelButton.get());
    ASSERT_TRUE(serveUntil([&] { return static_cast<bool>(outcome); }));
}

TEST_F(StepRunnerTest, AFloodEndsWithItsLastLineInTheBox) {
    Ref<StepOutcome> o = runToEnd({{"flood", "seq 1 200000"}});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->ok);
    std::string shownText = text(view->detailView->text);
    EXPECT_EQ(shownText.substr(shownText.size() - 14), "199999\n200000\n");
}

// The peak resident size of this process; reset to the present size first by resetPeak.
int64_t peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}
bool resetPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

TEST_F(StepRunnerTest, AStepPrintingMoreThanSixteenMebibytesKeepsOnlyItsEndAndTheDialogSaysSo) {
    struct Case {
        uint64_t printed;
        // Only the flood measures the peak: it is the run that would grow the IDE.
        bool measured;
    };
    // 18 MiB passes the bound but not the slack the worker trims at while the step runs, so only
    // the last trim (of the outcome's text) drops anything.
    for (const Case& c : std::vector<Case>{{18u << 20, false}, {100000000u, true}}) {
        SCOPED_TRACE(c.printed);
        ASSERT_TRUE(resetPeak());
        int64_t before = peakKilobytes();
        // 37-byte lines, then a last line to find.
        Ref<StepOutcome> o = runToEnd({{"flood", "yes 0123456789abcdefghijklmnopqrstuvwxyz | head -c " +
                                                     std::to_string(c.printed) + "; echo last line; exit 1"}});
        int64_t grown = peakKilobytes() - before;
        ASSERT_TRUE(o);
        EXPECT_EQ(o->exitCode, 1);
        std::string out = text(o->output);
        std::string note = "[earlier output dropped: ";
        ASSERT_EQ(out.rfind(note, 0), 0u) << out.substr(0, 80);
        size_t noteEnd = out.find('\n');
        uint64_t dropped = std::stoull(out.substr(note.size(), noteEnd - note.size()));
        size_t kept = out.size() - noteEnd - 1;
        EXPECT_EQ(kept, StepRunner::keptOutputBytes);
        // The terminal gives every line a carriage return; the cut line runs into the last one.
        EXPECT_EQ(dropped + kept, c.printed / 37 * 38 + c.printed % 37 + std::string("last line\r\n").size());
        EXPECT_EQ(out.substr(out.size() - 11), "last line\r\n");
        EXPECT_EQ(text(view->statusLabel->text), "Failed at step 1/1: flood  (earlier output dropped)");
        if (c.measured) {
            RecordProperty("peakGrowthKilobytes", std::to_string(grown));
            EXPECT_LT(grown, 64 * 1024) << "the peak grew by " << grown << " KB";
        }
    }
}

TEST(StepProgressViewTest, TheOutputBoxShowsTheTailCutAtACharacterBoundary) {
    const size_t n = StepProgressView::tailUnits;
    std::string whole(n, 'x');
    std::string pair = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    struct Case {
        std::string in;
        std::string out;
    };
    for (const Case& c : std::vector<Case>{{"", ""},
                                           {whole, whole},
                                           {"y" + whole, "..." + whole},
                                           // The last unit kept from the end is a pair's second half.
                                           {pair + std::string(n - 1, 'z'), "..." + std::string(n - 1, 'z')},
                                           {"a" + pair + std::string(n - 2, 'z'), "..." + pair + std::string(n - 2, 'z')}}) {
        EXPECT_EQ(text(StepProgressView::tail(str(c.in))), c.out) << c.in.size();
    }
    EXPECT_EQ(text(StepProgressView::tail(nullptr)), "");
}

TEST(StepProgressViewTest, TheBoxJoinsEachTailToWhatItHoldsAndStartsAfreshAfterAGap) {
    auto view = make<StepProgressView>(str("One"), list({{"a", ""}}));
    struct Update {
        std::string tail;
        uint64_t end;
        std::string shown;
    };
    // Each tail ends at byte `end` of the step's output; the box shows the bytes in order, a
    // terminal's CR LF and a CR alone as line ends.
    for (const Update& u : std::vector<Update>{{"one\r\n", 5, "one\n"},
                                               {"one\r\ntwo\r", 9, "one\ntwo\n"},
                                               // The line end split across two reads.
                                               {"o\r\n", 10, "one\ntwo\n"},
                                               // Output the worker never sent lies between: the
                                               // tail alone, from its first whole character.
                                               {"\x98\x80tail\n", 100, "tail\n"}}) {
        view->showOutput(u.tail, u.end);
        EXPECT_EQ(text(view->detailView->text), u.shown) << u.end;
    }
}

TEST(StepProgressViewTest, StatusBarAndPensFollowTheRun) {
    auto steps = list({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}});
    auto view = make<StepProgressView>(str("Five"), steps);
    uint8_t red = RiDir::Pens::resolvePen(RiDir::AppPen::errorRed);
    uint8_t muted = RiDir::Pens::resolvePen(RiDir::AppPen::muted);
    view->showStep(4, str("Last"));
    EXPECT_EQ(text(view->statusLabel->text), "5/5  Last");
    EXPECT_EQ(view->progressBar->getPercentage(), 80);
    view->showStep(2, str("Install"));
    view->fail(2, str("Install"), str("why"));
    EXPECT_EQ(text(view->statusLabel->text), "Failed at step 3/5: Install");
    EXPECT_EQ(view->statusLabel->textPen, red);
    EXPECT_EQ(view->detailView->textPen, red);
    EXPECT_EQ(view->progressBar->getPercentage(), 40);
    view->showDetail(str("more\r\nlines\r"));
    EXPECT_EQ(view->detailView->textPen, muted);
    EXPECT_EQ(text(view->detailView->text), "more\nlines\n");
    EXPECT_EQ(StepProgressView::stepCount(nullptr), 1);
    EXPECT_EQ(StepProgressView::stepCount(make<StepRunner::StepList>()), 1);
}

}  // namespace
}  // namespace StepsTest
