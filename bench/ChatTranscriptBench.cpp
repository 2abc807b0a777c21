// The chat panel with a session of 5,000 messages, in an offscreen window as the IDE shows it:
// opening the session (every row of the transcript made from the messages, the window laid
// out, painted and presented), scrolling by a page and appending a row, each measured to the
// presented frame. The anchor is one frame at 60 Hz (16.7 ms, waited out on the clock), so a
// ratio below 1 is a step that fits in one frame. MemoryPerRow reports the heap bytes that a
// transcript row costs (the rows' model alone; widgets exist only for the screenful shown).
//
// One huge reply (30 MB of prose, under the reply cap; and a listing of 100,000 lines) at the
// end of a short session: its first layout (the reply appended and the frame presented), a
// layout at the same width (what every appended row, the busy row and a file tree refresh
// cost), a resize (the panel narrower or wider, laid out until the new width is adopted) and
// a row appended after it, each to the presented frame.
//
// A short reply in a workspace's chat that already holds a 30 MB reply: the reply applied as
// its hand-over applies it (the answer's row, the context line, the sessions stored) and the
// frame presented, which is what the main thread spends on it. The session files are written
// out between iterations, so that each one starts from what is on disk.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/RatioReporter.h"
#include "foundation/lang/String.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/ai/ChatGptResponse.h"
#include "ide/ai/ChatMessage.h"
#include "ide/chat/ChatGptView.h"
#include "ide/chat/ChatSessionStore.h"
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

// 30 MB of prose in paragraphs of a few lines, or 100,000 short lines of a listing.
const Ref<String>& hugeReply(int kind) {
    static Ref<String> texts[2];
    if (!texts[kind]) {
        std::string text;
        if (kind == 0) {
            const std::string sentence = "The quick brown fox jumps over the lazy dog while the agent writes on. ";
            for (int i = 0; text.size() < 30u * 1000 * 1000; i++) {
                text += sentence;
                if (i % 6 == 5) text += "\n\n";
            }
        } else {
            for (int i = 0; i < 100000; i++) text += "    value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
        }
        texts[kind] = String::fromUtf8(text);
    }
    return texts[kind];
}

struct HugeReplyWindow : ChatWindow {
    bool openWith(int kind) {
        if (!open()) return false;
        panel->currentSession()->messages->clear();
        for (int i = 0; i < 20; i++)
            panel->currentSession()->messages->add(make<RiDir::Modules::ChatGpt::ChatMessage>(
                String::fromUtf8(i % 2 ? "assistant" : "user"), String::fromUtf8(messageText(i))));
        panel->switchToSession(0);
        present();
        hugeReply(kind);
        return true;
    }
    void showReply(int kind) {
        panel->appendAssistant(hugeReply(kind));
        panel->transcript->scrollToBottom();
        present();
    }
};

const char* hugeLabel(int kind) { return kind == 0 ? "30MB" : "100000lines"; }

void BM_HugeReplyFirstLayout(benchmark::State& state) {
    int kind = int(state.range(0));
    HugeReplyWindow chat;
    if (!chat.openWith(kind)) {
        state.SkipWithError("no offscreen window");
        return;
    }
    state.SetLabel(hugeLabel(kind));
    for (auto _ : state) {
        chat.showReply(kind);
        state.PauseTiming();
        chat.panel->switchToSession(0);
        chat.present();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HugeReplyFirstLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HugeReplySameWidth(benchmark::State& state) {
    int kind = int(state.range(0));
    HugeReplyWindow chat;
    if (!chat.openWith(kind)) {
        state.SkipWithError("no offscreen window");
        return;
    }
    state.SetLabel(hugeLabel(kind));
    chat.showReply(kind);
    for (auto _ : state) chat.present();
}
BENCHMARK(BM_HugeReplySameWidth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HugeReplyResize(benchmark::State& state) {
    int kind = int(state.range(0));
    HugeReplyWindow chat;
    if (!chat.openWith(kind)) {
        state.SkipWithError("no offscreen window");
        return;
    }
    state.SetLabel(hugeLabel(kind));
    chat.showReply(kind);
    double widths[2] = {360, 420};
    int i = 0;
    for (auto _ : state) {
        Vx::Uix::Window& window = *chat.window;
        window.onResize(window.x, window.y, widths[i++ % 2], window.height);
        // The transcript adopts a new width on the third layout that sees it.
        for (int k = 0; k < 3; k++) chat.present();
    }
}
BENCHMARK(BM_HugeReplyResize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HugeReplyAppendRow(benchmark::State& state) {
    int kind = int(state.range(0));
    HugeReplyWindow chat;
    if (!chat.openWith(kind)) {
        state.SkipWithError("no offscreen window");
        return;
    }
    state.SetLabel(hugeLabel(kind));
    chat.showReply(kind);
    int i = 0;
    for (auto _ : state) {
        chat.panel->appendSystem(String::fromUtf8("  -> ok, " + std::to_string(i++) + " bytes"));
        chat.panel->transcript->scrollToBottom();
        chat.present();
    }
}
BENCHMARK(BM_HugeReplyAppendRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplyAfterHugeReply(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "chat-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Ref<RiDir::Settings> before = RiDir::Settings::current;
    auto settings = make<RiDir::Settings>(String::fromUtf8(folder));
    settings->openaiBaseUrl = before->openaiBaseUrl;
    RiDir::Settings::current = settings;
    {
        HugeReplyWindow chat;
        if (!chat.openWith(0)) {
            state.SkipWithError("no offscreen window");
        } else {
            using RiDir::Modules::ChatGpt::ChatMessage;
            Ref<RiDir::ChatSession> session = chat.panel->currentSession();
            session->messages->add(make<ChatMessage>(VX_STR("assistant"), hugeReply(0)));
            session->messages->add(make<ChatMessage>(VX_STR("user"), VX_STR("and now?")));
            chat.panel->switchToSession(0);
            chat.panel->persistSessions();
            chat.present();
            int i = 0;
            for (auto _ : state) {
                auto reply = RiDir::Modules::ChatGpt::ChatGptResponse::ok(String::fromUtf8("Short answer " + std::to_string(i++)));
                chat.panel->applyChatReply(VX_STR("and now?"), reply, session);
                chat.present();
                state.PauseTiming();
                RiDir::ChatSessionStore::waitForWrites(60000);
                session->messages->removeAt(session->messages->getSize() - 1);
                state.ResumeTiming();
            }
        }
    }
    RiDir::ChatSessionStore::waitForWrites(60000);
    RiDir::Settings::current = before;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ReplyAfterHugeReply)->Unit(benchmark::kMillisecond)->UseRealTime();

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
                                                 {"BM_AppendRow/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_HugeReplyFirstLayout/0/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_HugeReplyFirstLayout/1/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_HugeReplySameWidth/0/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_HugeReplySameWidth/1/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_HugeReplyResize/0/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_HugeReplyResize/1/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_HugeReplyAppendRow/0/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_HugeReplyAppendRow/1/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_ReplyAfterHugeReply/real_time", "BM_Frame60Hz/real_time"}});
    RiDir::Settings::current = nullptr;
    Vx::Threading::TaskScheduler::stopAll();
    return rc;
}
