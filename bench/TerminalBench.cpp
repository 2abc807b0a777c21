// The command line's terminal: the emulator, the path from a child through a real
// pseudo-terminal into the view, and the painting of a full grid.
//
// Emulator/80x24 and Emulator/200x60 feed a mixed stream (ls -la --color=always output,
// seq, a compiler log with colours, CR progress lines and UTF-8 text, about 8 MB, as a cooked
// terminal delivers it with CR LF line ends) to RiDir::TerminalEmulator; Libvterm/... feeds the
// same bytes to libvterm's screen, the reference. Both report bytes per second; the rate must
// not fall with the screen size, since a scrolled line costs one row.
//
// FullScreenEmulator and FullScreenLibvterm feed the recorded sessions of less, vim and top
// to both, in the reads' pieces.
//
// ChildToView/... runs `seq 1 1000000` and `cat` of a 20 MB log on a pseudo-terminal into a
// RiDir::CliView, in line mode and (after `stty raw -echo`) in raw mode, the way the main loop
// does it: the drain task per pass, then one paint of the view. PtyRead/... reads the same
// children with a bare loop that drops the bytes (line) or hands them to libvterm (raw): the
// ceiling of the pseudo-terminal itself. log:2 is `cat` of one line of 4 MB without a line
// feed, in line mode; its PtyRead hands the bytes to libvterm, which shows such a line as a
// terminal does. The view's cost must grow with the bytes, not with the line's length times
// the reads.
//
// Flood/gb:N/ends:0 runs N GB of one line without a line feed (`yes` of 199 letters with its line
// feeds taken out) on a pseudo-terminal into the view, the drain task and a paint per pass, and
// types a key into the child every 100 ms meanwhile; Flood/gb:N/ends:1, the anchor, runs the
// same bytes with their line feeds. Each reports the growth of the process's resident memory
// while the child ran (rss_growth_MB), the longest time from a key to the pass that drew its
// echo (key_ms) and the longest pass (pass_ms).
//
// PaintGrid paints a full 200 x 60 raw-mode grid (text with inverse runs) with SDL's software
// renderer; GlyphCacheGrid draws the same 60 rows with the reference glyph-cache renderer.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/GlyphCacheRenderer.h"
#include "bench/RatioReporter.h"
#include "foundation/process/Process.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/cli/CliView.h"
#include "ide/cli/TerminalEmulator.h"
#include "ide/cli/Utf8Carry.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/host/HostRenderer.h"

using namespace Vx;
using Vx::Lang::String;

namespace {

std::string capture(const char* command) {
    std::string out;
    if (FILE* p = popen(command, "r")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string compilerLog(size_t bytes) {
    std::string out;
    for (int i = 0; out.size() < bytes; i++) {
        out += "\x1b[01m\x1b[Ksrc/module" + std::to_string(i % 97) + ".cpp:" + std::to_string(i % 400 + 1) +
               ":12:\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[Kunused variable \xe2\x80\x98\x1b[01m\x1b[K"
               "r\xc3\xa9sultat\x1b[m\x1b[K\xe2\x80\x99 [\x1b[01;35m\x1b[K-Wunused-variable\x1b[m\x1b[K]\n";
        out += "  " + std::to_string(i) + " | \x1b[01;35m\x1b[K    int r\xc3\xa9sultat = compute(\xce\xb1, \xce\xb2);\x1b[m\x1b[K\n";
        if (i % 50 == 0) {
            for (int p = 0; p <= 100; p += 10)
                out += "\r[" + std::string(p / 10, '#') + std::string(10 - p / 10, ' ') + "] " + std::to_string(p) + "% \xe2\x96\x88";
            out += "\n";
        }
    }
    return out;
}

// What a cooked terminal delivers: every line feed as CR LF.
std::string cooked(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const std::string& mixedStream() {
    static const std::string stream = [] {
        std::string s = capture("ls -la --color=always /usr/bin /usr/lib 2>/dev/null");
        s += capture("seq 1 300000");
        s += compilerLog(4 << 20);
        return cooked(s);
    }();
    return stream;
}

void Emulator(benchmark::State& state) {
    const std::string& stream = mixedStream();
    auto t = make<RiDir::TerminalEmulator>(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    std::string carry;
    for (auto _ : state) {
        // In the reads' pieces, with a character split between two of them carried over, as
        // the view feeds it.
        for (size_t at = 0; at < stream.size(); at += 4096)
            RiDir::Utf8Carry::feed(carry, stream.data() + at, std::min<size_t>(4096, stream.size() - at),
                                   [&](const char* whole, size_t n) { t->feedUtf8(whole, n); });
        benchmark::DoNotOptimize(t->cellChar(0, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(Emulator)->Args({24, 80})->Args({60, 200})->Unit(benchmark::kMillisecond);

// libvterm fed the stream in the reads' pieces, as a terminal gets it.
void feedLibvterm(benchmark::State& state, const std::string& stream, int rows, int columns, bool altScreen) {
    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    if (altScreen) vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += 4096)
            vterm_input_write(vt, stream.data() + at, std::min<size_t>(4096, stream.size() - at));
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
        benchmark::DoNotOptimize(cell.chars[0]);
    }
    vterm_free(vt);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

void Libvterm(benchmark::State& state) {
    feedLibvterm(state, mixedStream(), static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
}
BENCHMARK(Libvterm)->Args({24, 80})->Args({60, 200})->Unit(benchmark::kMillisecond);

// The recorded sessions of less, vim and top (24 x 80: scrolling regions, reverse index, line
// insert and delete, the alternate screen, colours), one after the other, 300 times.
const std::string& fullScreenStream() {
    static const std::string stream = [] {
        std::string one;
        for (const char* name : {"less", "vim", "top"}) {
            std::string path = std::string(VX_TERMINAL_FIXTURES) + "/" + name + "-24x80.bin";
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                char buffer[65536];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) one.append(buffer, n);
                std::fclose(f);
            }
        }
        std::string all;
        for (int i = 0; i < 300; i++) all += one;
        return all;
    }();
    return stream;
}

void FullScreenEmulator(benchmark::State& state) {
    const std::string& stream = fullScreenStream();
    auto t = make<RiDir::TerminalEmulator>(24, 80);
    std::string carry;
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += 4096)
            RiDir::Utf8Carry::feed(carry, stream.data() + at, std::min<size_t>(4096, stream.size() - at),
                                   [&](const char* whole, size_t n) { t->feedUtf8(whole, n); });
        benchmark::DoNotOptimize(t->cellChar(0, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(FullScreenEmulator)->Unit(benchmark::kMillisecond);

void FullScreenLibvterm(benchmark::State& state) {
    feedLibvterm(state, fullScreenStream(), 24, 80, true);
}
BENCHMARK(FullScreenLibvterm)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------------------
// Painting: an offscreen page with SDL's software renderer.

struct Page {
    int width, height;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Ref<Uix::RenderableBitmap> offscreen;
    Ref<Uix::LayerGraphics> g;
    Ref<Uix::Font> font;

    Page(int w, int h) : width(w), height(h) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_HIDDEN);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        Uix::HostRenderer::opened(renderer, this);
        offscreen = Uix::RenderableBitmap::empty(nullptr, width, height);
        g = offscreen->createGraphics();
        font = Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        g->setFont(font);
    }
    ~Page() {
        g = nullptr;
        offscreen = nullptr;
        Uix::HostRenderer::closing(renderer);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
    }
    bool ready() const { return renderer && offscreen->host.texture && font->getHandle(); }
};

// A view over a 200 x 60 grid in the page's font.
Ref<RiDir::CliView> gridView(Page& page) {
    auto view = make<RiDir::CliView>();
    view->font = page.font;
    view->width = RiDir::CliView::padX * 2 + view->charWidth() * 200;
    view->height = RiDir::CliView::padY * 2 + view->lineHeight() * 60 + 1;
    return view;
}

std::string gridText() {
    std::string text = "\x1b[H";
    for (int r = 0; r < 60; r++) {
        if (r % 7 == 0) text += "\x1b[7m";
        text += "  PID USER      PR  NI    VIRT    RES  S  %CPU %MEM     TIME+ COMMAND \xe2\x94\x82 r\xc3\xa9sum\xc3\xa9 ";
        text += std::to_string(r * 7919);
        if (r % 7 == 0) text += "\x1b[27m";
        text += " \x1b[7m" + std::to_string(r) + "\x1b[27m tail of the row with more words";
        text += "\x1b[K";
        if (r < 59) text += "\r\n";
    }
    return text;
}

void PaintGrid(benchmark::State& state) {
    Page page(1800, 1000);
    if (!page.ready()) {
        state.SkipWithError("no software renderer or font");
        return;
    }
    Ref<RiDir::CliView> view = gridView(page);
    view->terminal = make<RiDir::TerminalEmulator>(60, 200);
    view->terminal->feed(String::fromUtf8(gridText()));
    for (auto _ : state) {
        page.g->setForegroundPen(view->backgroundPen);
        page.g->fillRect(0, 0, view->width - 1, view->height - 1);
        view->paintTerminal(*page.g);
        SDL_RenderFlush(page.renderer);
    }
}
BENCHMARK(PaintGrid)->Unit(benchmark::kMillisecond);

void GlyphCacheGrid(benchmark::State& state) {
    Page page(1800, 1000);
    if (!page.ready()) {
        state.SkipWithError("no software renderer or font");
        return;
    }
    Ref<RiDir::CliView> view = gridView(page);
    auto t = make<RiDir::TerminalEmulator>(60, 200);
    t->feed(String::fromUtf8(gridText()));
    std::vector<std::string> rows;
    for (int r = 0; r < 60; r++) {
        std::u32string units;
        for (int c = 0; c < 200; c++) units.push_back(t->cellChar(r, c));
        std::string utf8;
        for (char32_t u : units) {
            if (u < 0x80) utf8 += static_cast<char>(u);
            else if (u < 0x800) utf8 += {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
            else utf8 += {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)), static_cast<char>(0x80 | (u & 0x3F))};
        }
        rows.push_back(utf8);
    }
    VxBench::GlyphCacheRenderer glyphs(page.renderer, page.font->getHandle());
    const int lh = static_cast<int>(view->lineHeight());
    for (auto _ : state) {
        SDL_SetRenderTarget(page.renderer, page.offscreen->host.texture);
        vx_ui_linux_lg_target_changed(page.renderer, page.offscreen->host.texture);
        SDL_RenderSetClipRect(page.renderer, nullptr);
        SDL_SetRenderDrawColor(page.renderer, 0x1E, 0x1E, 0x1E, 0xFF);
        SDL_RenderFillRect(page.renderer, nullptr);
        for (int r = 0; r < 60; r++) glyphs.draw(rows[r].data(), rows[r].size(), 0xFFD4D4D4u, 4, 4 + r * lh);
        SDL_RenderFlush(page.renderer);
    }
}
BENCHMARK(GlyphCacheGrid)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------------------
// Child to screen through a real pseudo-terminal.

const std::string& logFile() {
    static const std::string path = [] {
        std::string p = "/tmp/vx-terminal-bench-" + std::to_string(getpid()) + ".log";
        std::string log = compilerLog(20 << 20);
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fwrite(log.data(), 1, log.size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

const std::string& longLineFile() {
    static const std::string path = [] {
        std::string p = "/tmp/vx-terminal-bench-line-" + std::to_string(getpid()) + ".txt";
        std::string line;
        for (int i = 0; line.size() < (4u << 20); i++) line += "token" + std::to_string(i % 1000) + "=r\xc3\xa9sultat; ";
        line.resize(4u << 20);
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

std::string childCommand(int64_t which, bool raw) {
    std::string body = which == 0 ? "seq 1 1000000" : "cat '" + (which == 1 ? logFile() : longLineFile()) + "'";
    return raw ? "stty raw -echo; " + body : body;
}

int64_t childBytes(int64_t which) { return which == 0 ? 6888897 : which == 1 ? int64_t(20) << 20 : int64_t(4) << 20; }

void ChildToView(benchmark::State& state) {
    Page page(1800, 1000);
    if (!page.ready()) {
        state.SkipWithError("no software renderer or font");
        return;
    }
    const bool raw = state.range(1) != 0;
    const std::string command = childCommand(state.range(0), raw);
    int64_t bytes = 0;
    for (auto _ : state) {
        Ref<RiDir::CliView> view = gridView(page);
        view->execute(String::fromUtf8(command));
        while (view->running) {
            Threading::TaskScheduler::handleMainTasks();
            view->paint(*page.g);
        }
        SDL_RenderFlush(page.renderer);
        bytes += childBytes(state.range(0));
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(ChildToView)->ArgNames({"log", "raw"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Args({2, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void PtyRead(benchmark::State& state) {
    const bool raw = state.range(1) != 0;
    const std::string command = childCommand(state.range(0), raw);
    int64_t bytes = 0;
    for (auto _ : state) {
        VTerm* vt = vterm_new(60, 200);
        vterm_set_utf8(vt, 1);
        vterm_screen_reset(vterm_obtain_screen(vt), 1);
        Ref<Lang::RunningProcess> child = Lang::Process::startWithReportedSize(String::fromUtf8(command), nullptr, 60, 200);
        while (child->isAlive()) {
            Ref<Lang::Array<uint8_t>> chunk = child->tryReadOutputBytes();
            if ((raw || state.range(0) == 2) && chunk->length() > 0)
                vterm_input_write(vt, reinterpret_cast<const char*>(chunk->data()), chunk->length());
        }
        child->close();
        vterm_free(vt);
        bytes += childBytes(state.range(0));
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(PtyRead)->ArgNames({"log", "raw"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Args({2, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ------------------------------------------------------------------------------------------
// A flood of output with a key typed meanwhile.

double residentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Whether the newest output the view holds (at least the last 512 KiB of it, more than a pass
// moves) has the character in it.
bool newestOutputHas(RiDir::CliView& view, char c) {
    view.syncOpenLine();
    size_t looked = 0;
    for (int32_t i = view.history->getSize() - 1; i >= 0 && looked < (512u << 10); i--) {
        std::string_view text = view.history->get(i)->view();
        if (text.find(c) != std::string_view::npos) return true;
        looked += text.size() + 1;
    }
    return false;
}

void Flood(benchmark::State& state) {
    Page page(1800, 1000);
    if (!page.ready()) {
        state.SkipWithError("no software renderer or font");
        return;
    }
    const int64_t bytes = state.range(0) << 30;
    // Lines of 200 bytes: the 2000 lines the view keeps hold more than a pass moves, so the
    // echo of a key is still there to be found after the pass that drew it.
    const std::string letters(199, 'y');
    const std::string command = "yes " + letters + (state.range(1) ? "" : " | tr -d '\\n'") + " | head -c " +
                                std::to_string(bytes);
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double growth = 0.0, keyMs = 0.0, passMs = 0.0;
    for (auto _ : state) {
        Ref<RiDir::CliView> view = gridView(page);
        const double before = residentMegabytes();
        view->execute(String::fromUtf8(command));
        Clock::time_point lastKey = Clock::now(), sent{};
        char pending = 0;
        int keys = 0;
        while (view->running) {
            const Clock::time_point start = Clock::now();
            Threading::TaskScheduler::handleMainTasks();
            view->paint(*page.g);
            SDL_RenderFlush(page.renderer);
            const Clock::time_point end = Clock::now();
            passMs = std::max(passMs, ms(end - start));
            growth = std::max(growth, residentMegabytes() - before);
            // The child never reads its input: the terminal echoes what is typed into the output.
            if (pending && newestOutputHas(*view, pending)) {
                keyMs = std::max(keyMs, ms(end - sent));
                pending = 0;
            }
            if (!pending && end - lastKey > std::chrono::milliseconds(100) && view->running) {
                pending = static_cast<char>('a' + keys++ % 24);
                sent = lastKey = Clock::now();
                view->rawModeKey(0, pending);
            }
        }
        if (pending) keyMs = std::max(keyMs, ms(Clock::now() - sent));
    }
    state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
    state.counters["rss_growth_MB"] = growth;
    state.counters["key_ms"] = keyMs;
    state.counters["pass_ms"] = passMs;
}
BENCHMARK(Flood)->ArgNames({"gb", "ends"})->Args({1, 0})->Args({1, 1})->Args({3, 0})->Args({3, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    int rc = VxBench::runWithRatios(argc, argv,
                                    {{"Emulator/24/80", "Libvterm/24/80"},
                                     {"Emulator/60/200", "Libvterm/60/200"},
                                     {"PaintGrid", "GlyphCacheGrid"},
                                     {"ChildToView/log:0/raw:0/iterations:3/real_time", "PtyRead/log:0/raw:0/iterations:3/real_time"},
                                     {"ChildToView/log:1/raw:0/iterations:3/real_time", "PtyRead/log:1/raw:0/iterations:3/real_time"},
                                     {"ChildToView/log:0/raw:1/iterations:3/real_time", "PtyRead/log:0/raw:1/iterations:3/real_time"},
                                     {"ChildToView/log:1/raw:1/iterations:3/real_time", "PtyRead/log:1/raw:1/iterations:3/real_time"},
                                     {"ChildToView/log:2/raw:0/iterations:3/real_time", "PtyRead/log:2/raw:0/iterations:3/real_time"},
                                     {"Flood/gb:1/ends:0/iterations:1/real_time", "Flood/gb:1/ends:1/iterations:1/real_time"},
                                     {"Flood/gb:3/ends:0/iterations:1/real_time", "Flood/gb:3/ends:1/iterations:1/real_time"}});
    std::remove(logFile().c_str());
    std::remove(longLineFile().c_str());
    return rc;
}
