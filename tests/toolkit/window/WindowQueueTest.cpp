// The main-thread queue and the clipboard.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Runnable.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/host/HostWindow.h"
#include "toolkit/host/HostWindowClipboard.h"
#include "toolkit/graphics/PixelMetrics.h"

namespace {

namespace H = VxTest::Headless;
using Vx::make;
using Vx::Ref;
using Vx::Uix::Window;

class Task : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(Task, "WindowTests.Task", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit Task(Vx::Lang::Function<void()> body) : body_(std::move(body)) {}
    void run() override { body_(); }

private:
    Vx::Lang::Function<void()> body_;
};

Ref<Vx::Lang::Runnable> task(Vx::Lang::Function<void()> body) { return make<Task>(std::move(body)); }

class WindowQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = H::openWindow(40, 40);
        H::drain(*window);  // clears the opening's own repaint request
    }
    void TearDown() override { window->close(); }
    Ref<Window> window;
};

TEST_F(WindowQueueTest, NullIsIgnoredAndAPostWakesThePaintCycle) {
    window->postToMainThread(nullptr);
    EXPECT_FALSE(window->repaintPending);
    EXPECT_FALSE(window->getHost()->redrawRequested);
    int runs = 0;
    window->postToMainThread(task([&] { runs++; }));
    EXPECT_TRUE(window->repaintPending);
    EXPECT_TRUE(window->getHost()->redrawRequested);
    EXPECT_EQ(runs, 0);  // nothing runs before the pump
    window->pumpMainThreadTasks();
    EXPECT_EQ(runs, 1);
    window->pumpMainThreadTasks();
    EXPECT_EQ(runs, 1);
}

TEST_F(WindowQueueTest, RunnablesPostedWhileRunningRunInTheSamePumpAfterTheQueuedOnes) {
    std::vector<std::string> order;
    window->postToMainThread(task([&] {
        order.push_back("first");
        window->postToMainThread(task([&] { order.push_back("posted by first"); }));
    }));
    window->postToMainThread(task([&] { order.push_back("second"); }));
    window->pumpMainThreadTasks();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "posted by first"}));
}

TEST_F(WindowQueueTest, AThrowingRunnableStopsThePumpAndTheRestRunNextTime) {
    std::vector<int> order;
    window->postToMainThread(task([&] { order.push_back(1); }));
    window->postToMainThread(task([] { VX_FAIL("task failed"); }));
    window->postToMainThread(task([&] { order.push_back(3); }));
    EXPECT_THROW(window->pumpMainThreadTasks(), Vx::RaisedBase);
    EXPECT_EQ(order, (std::vector<int>{1}));
    window->pumpMainThreadTasks();
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST_F(WindowQueueTest, EveryPostingThreadKeepsItsOrderUnderLoad) {
    constexpr int threads = 6;
    constexpr int perThread = 3000;
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; t++) {
        posters.emplace_back([&, t] {
            ready++;
            while (!go) std::this_thread::yield();
            for (int i = 0; i < perThread; i++)
                window->postToMainThread(task([&seen, t, i] { seen[t].push_back(i); }));
        });
    }
    while (ready < threads) std::this_thread::yield();
    go = true;
    // The main thread pumps while the others post, as the main loop does.
    bool posting = true;
    while (posting) {
        window->pumpMainThreadTasks();
        size_t done = 0;
        for (const auto& s : seen) done += s.size();
        posting = done < static_cast<size_t>(threads) * perThread;
        std::this_thread::yield();
    }
    for (std::thread& poster : posters) poster.join();
    for (int t = 0; t < threads; t++) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(perThread)) << "thread " << t;
        for (int i = 0; i < perThread; i++) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

// A clipboard in memory: the offscreen video driver has no clipboard of its own.
class MemoryClipboard : public Vx::Uix::HostWindowClipboard::Backend {
public:
    void setText(const std::string& text) override {
        sets++;
        content = text;
    }
    std::optional<std::string> getText() override { return content; }
    std::optional<std::string> content;
    int sets = 0;
};

TEST_F(WindowQueueTest, ClipboardRoundTripAndItsNulls) {
    MemoryClipboard clipboard;
    Vx::Uix::HostWindowClipboard::setBackend(&clipboard);
    EXPECT_FALSE(window->pasteFromClipboard());  // an empty clipboard reads as null, not ""

    window->copyToClipboard(Vx::Lang::String::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"));
    EXPECT_EQ(clipboard.content, std::optional<std::string>("caf\xC3\xA9 \xE2\x82\xAC"));
    Ref<Vx::Lang::String> back = window->pasteFromClipboard();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->view(), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(back->length(), 6);

    window->copyToClipboard(nullptr);  // leaves the clipboard as it was
    EXPECT_EQ(clipboard.sets, 1);
    EXPECT_EQ(window->pasteFromClipboard()->view(), "caf\xC3\xA9 \xE2\x82\xAC");
    Vx::Uix::HostWindowClipboard::setBackend(nullptr);
}

TEST_F(WindowQueueTest, HostQueries) {
    EXPECT_EQ(window->getUserPortTaskPtr(), 0);
    EXPECT_EQ(window->getUserPortSigBit(), 0);
    EXPECT_GT(Window::getHostScreenWidth(), 0);
    EXPECT_GT(Window::getHostScreenHeight(), 0);
    EXPECT_EQ(window->getScaledX(2.9), 2.0);
    EXPECT_EQ(window->getPixelMetrics()->scaleX, 1);
    EXPECT_EQ(window->getPixelMetrics(), window->getPixelMetrics());
}

}  // namespace

namespace {

// Whether any event waits on SDL's queue, the condition on which an idle loop's wait returns.
bool eventQueued() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

// A main loop asleep in waitForEvent must wake for work posted from another thread, every
// time: a post queues a wake-up event (also while a repaint is already pending, when the
// repaint request itself wakes nothing), the window's drain takes it, and the next post queues
// a new one.
TEST_F(WindowQueueTest, PostsFromOtherThreadsWakeAWaitingLoopEachTime) {
    H::drain(*window);
    ASSERT_FALSE(eventQueued());
    window->repaintPending = true;
    for (int round = 0; round < 3; round++) {
        std::thread poster([&] { window->postToMainThread(task([] {})); });
        poster.join();
        EXPECT_TRUE(eventQueued()) << round;
        H::drain(*window);
        EXPECT_FALSE(eventQueued()) << round;
        EXPECT_TRUE(window->repaintPending) << round;
        window->pumpMainThreadTasks();
    }
    // With a wake-up queued, the wait returns at once instead of sleeping its time-out.
    Vx::Uix::HostWindow::wakeMainLoop();
    Vx::Uix::HostWindow::waitForEvent(600000);
    H::drain(*window);
    EXPECT_FALSE(eventQueued());
}

}  // namespace
