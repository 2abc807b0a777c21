// Opening a file of text followed by NUL bytes (a log cut short by a crash, a sparse file) as
// the file tree's click opens a tab: the binary check, the read and decode in the tab's text
// format, and the editor taking the text. Each file is 64 MB, written out whole (no holes).
//
// OpenNulTailed64MB: 4 KB of text, then NUL bytes to 64 MB; only a NUL among the first 4 KB
// makes a file binary, so it opens, every NUL byte read as its symbol (three bytes of UTF-8).
// ReloadNulTailed64MB: the same file read again for a tab it replaced, as the IDE's look at the
// disk does. OpenStrayNuls64MB: text with a NUL byte in every 64, which opens the same way.
// OpenPlainText64MB: 64 MB of plain text, the anchor; each ratio line compares a case with it.
//
// Each run reports "growthMB": the process's peak resident set during the open above what it
// held before (the peak is reset through /proc/self/clear_refs before each open).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/program/Program.h"
#include "toolkit/editor/TextEditor.h"

namespace {

using RiDir::Program;
using RiDir::TextFileFormat;
using Vx::Ref;
using Vx::Lang::String;

constexpr size_t fileBytes = size_t(64) << 20;

std::string scratchFolder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nul-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

// Writes the file once per run of the program; its path.
std::string fileOf(const char* name, char (*byteAt)(size_t)) {
    std::string path = scratchFolder() + "/" + name;
    if (access(path.c_str(), F_OK) == 0) return path;
    std::string bytes(fileBytes, '\0');
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = byteAt(i);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A line of 63 letters and its line feed.
char textAt(size_t i) { return i % 64 == 63 ? '\n' : static_cast<char>('a' + i % 26); }

int64_t statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atoll(line.c_str() + length) * 1024;
    return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The click's road: the binary check, then the read and the editor; whether the file opened.
bool open(const std::string& path) {
    Ref<String> file = String::fromUtf8(path);
    if (Program::isBinaryFile(file)) return false;
    Ref<String> text;
    TextFileFormat::read(file, text);
    auto editor = Vx::make<Vx::Uix::TextEditor>();
    editor->setText(text);
    return editor->getLineCount() > 0;
}

// The disk look's road for a tab whose file this replaced.
bool reload(const std::string& path) {
    Ref<String> text;
    try {
        TextFileFormat::read(String::fromUtf8(path), text, TextFileFormat::Binary::Refuse);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
    auto editor = Vx::make<Vx::Uix::TextEditor>();
    editor->setText(text);
    return true;
}

void measure(benchmark::State& state, const std::string& path, bool (*road)(const std::string&), bool opens) {
    int64_t growth = 0;
    for (auto _ : state) {
        resetPeak();
        int64_t before = statusField("VmRSS:");
        bool opened = road(path);
        growth = std::max(growth, statusField("VmHWM:") - before);
        if (opened != opens) state.SkipWithError(opens ? "the file did not open" : "the file opened");
    }
    state.counters["growthMB"] = static_cast<double>(growth) / (1 << 20);
}

void OpenNulTailed64MB(benchmark::State& state) {
    std::string path = fileOf("cut.log", [](size_t i) { return i < 4096 ? textAt(i) : '\0'; });
    measure(state, path, open, true);
}

void ReloadNulTailed64MB(benchmark::State& state) {
    std::string path = fileOf("cut.log", [](size_t i) { return i < 4096 ? textAt(i) : '\0'; });
    measure(state, path, reload, true);
}

void OpenStrayNuls64MB(benchmark::State& state) {
    std::string path = fileOf("strays.txt", [](size_t i) { return i >= 4096 && i % 64 == 31 ? '\0' : textAt(i); });
    measure(state, path, open, true);
}

void OpenPlainText64MB(benchmark::State& state) {
    std::string path = fileOf("plain.txt", textAt);
    measure(state, path, open, true);
}

BENCHMARK(OpenNulTailed64MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReloadNulTailed64MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenStrayNuls64MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenPlainText64MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    int result = VxBench::runWithRatios(argc, argv,
                                        {{"OpenNulTailed64MB/iterations:3", "OpenPlainText64MB/iterations:3"},
                                         {"ReloadNulTailed64MB/iterations:3", "OpenPlainText64MB/iterations:3"},
                                         {"OpenStrayNuls64MB/iterations:3", "OpenPlainText64MB/iterations:3"}});
    std::string folder = scratchFolder();
    for (const char* name : {"cut.log", "strays.txt", "plain.txt"}) unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
    return result;
}
