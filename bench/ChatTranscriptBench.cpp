// The chat panel with a session of 5,000 messages, in an offscreen window as the IDE shows it:
// opening the session (every row of the transcript made from the messages, the window laid
// out, painted and presented), scrolling by a page and appending a row, each measured to the
// presented frame. The anchor is one frame at 60 Hz (16.7 ms, waited out on the clock), so a
// ratio below 1 is a step that fits in one frame. MemoryPerRow reports the heap bytes that a
// transcript row costs (the rows' model alone; widgets exist only for the screenful shown).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/RatioReporter.h"
#include "foundation/lang/String.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/ai/ChatMessage.h"
#include "ide/chat/ChatGptView.h"
#include "ide/settings/Settings.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/window/Window.h"

namespace {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using RiDir::ChatGptView;

constexpr int rowsInSession = 5000;

std::string messageText(int i) {
    // Mostly short replies, every fifth a paragraph, every tenth a few lines of code.
    if (i % 10 == 0) return "int main(void)\n{\n    return " + std::to_string(i) + ";\n}\n";
    if (i % 5 == 0) return std::string("A longer answer that wraps over several lines of the side panel, ") +
                           "with enough words to need the estimate and the wrap: message " + std::to_string(i) + ".";
    return "message " + std::to_string(i);
}

struct ChatWindow {
    Ref<Vx::Uix::Window> window;
    Ref<ChatGptView> panel;

    bool open() {
        window = Vx::Uix::Window::openWindow(nullptr, nullptr, 0, 0, 420, 900);
        if (!window || !window->isOpen()) return false;
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        panel = make<ChatGptView>();
        window->setRootView(panel);
        Ref<RiDir::ChatSession> session = panel->currentSession();
        for (int i = 0; i < rowsInSession; i++)
            session->messages->add(make<RiDir::Modules::ChatGpt::ChatMessage>(
                String::fromUtf8(i % 2 ? "assistant" : "user"), String::fromUtf8(messageText(i))));
        window->layout();
        return true;
    }
    void present() {
        window->layout();
        window->repaint();
    }
    ~ChatWindow() {
        if (window) window->close();
    }
};

void BM_OpenSession(benchmark::State& state) {
    ChatWindow chat;
    if (!chat.open()) {
        state.SkipWithError("no offscreen window");
        return;
    }
    for (auto _ : state) {
        chat.panel->switchToSession(0);
        chat.present();
    }
    state.counters["rows"] = chat.panel->transcript->rowCount();
    state.counters["widgets"] = chat.panel->transcript->getChildren()->getSize();
}
BENCHMARK(BM_OpenSession)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageScroll(benchmark::State& state) {
    ChatWindow chat;
    if (!chat.open()) {
        state.SkipWithError("no offscreen window");
        return;
    }
    chat.panel->switchToSession(0);
    chat.present();
    double direction = -1;
    for (auto _ : state) {
        if (!chat.panel->scroll->scrollByPixels(direction * chat.panel->scroll->height)) {
            direction = -direction;
            chat.panel->scroll->scrollByPixels(direction * chat.panel->scroll->height);
        }
        chat.present();
    }
}
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppendRow(benchmark::State& state) {
    ChatWindow chat;
    if (!chat.open()) {
        state.SkipWithError("no offscreen window");
        return;
    }
    chat.panel->switchToSession(0);
    chat.present();
    int i = 0;
    for (auto _ : state) {
        chat.panel->appendAssistant(String::fromUtf8(messageText(i++)));
        chat.panel->transcript->scrollToBottom();
        chat.present();
    }
}
BENCHMARK(BM_AppendRow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryPerRow(benchmark::State& state) {
    double perRow = 0;
    for (auto _ : state) {
        auto transcript = make<RiDir::ChatTranscriptView>();
        transcript->layout(0, 0, 400, 800);
        struct mallinfo2 before = mallinfo2();
        for (int i = 0; i < rowsInSession; i++)
            transcript->addRow(i % 2 ? RiDir::ChatRow::ASSISTANT : RiDir::ChatRow::USER, String::fromUtf8(messageText(i)));
        struct mallinfo2 after = mallinfo2();
        perRow = double(after.uordblks - before.uordblks) / rowsInSession;
    }
    state.counters["bytesPerRow"] = perRow;
}
BENCHMARK(BM_MemoryPerRow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Frame60Hz(benchmark::State& state) {
    for (auto _ : state) {
        auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
        while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
BENCHMARK(BM_Frame60Hz)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    // A key in force (so the transcript shows, not the key entry), and no service reachable:
    // nothing is sent, and the one model-list fetch the panel queues is never run.
    setenv("OSTREL_OPENAI_API_KEY", "bench-key", 1);
    auto settings = make<RiDir::Settings>(String::empty());
    settings->openaiBaseUrl = VX_STR("http://127.0.0.1:9");
    RiDir::Settings::current = settings;
    int rc = VxBench::runWithRatios(argc, argv, {{"BM_OpenSession/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_PageScroll/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_AppendRow/real_time", "BM_Frame60Hz/real_time"}});
    RiDir::Settings::current = nullptr;
    Vx::Threading::TaskScheduler::stopAll();
    return rc;
}
