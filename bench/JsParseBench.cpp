// The JavaScript front end over a generated 1 MB script of the engine's dialect (functions
// with default, pattern and rest parameters, classes, labelled loops, templates, optional
// chains, regular expressions, switch and try): tokenizing alone, and tokenizing plus
// parsing as every script run does. The same text checked by `node --check` in the same run
// is the reference; node's time includes starting the process, so an empty file is timed
// too and the ratio is also given for node's time less its start.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "javascript/lexer/JsLexer.h"
#include "javascript/parser/JsParser.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;

// Every @N becomes the copy's number, so copy 7 declares handler_7 and Widget_7. The class names
// must differ because a script that declares the same class twice at its top level is a syntax
// error.
const char* chunk = R"JS(function handler_@N(items, {limit = 10, name: label} = {}, ...rest) {
  const out = [];
  let total = 0x1F + @N;
  outer_@N: for (let i = 0; i < items.length && i < limit; i++) {
    const item = items[i];
    if (item?.skip) continue outer_@N;
    else if (!item) break;
    for (const key in item) {
      total += item[key] * 2 - (total % 7) / 3;
    }
    out.push(`${label ?? "item"} #${i}: ${item.name} of ${rest.length}`);
  }
  switch (total & 3) {
    case 0: total = total > 100 ? total - 1 : -total; break;
    case 1:
    default: total = total << 1;
  }
  try {
    dovra.menu?.add({title: 'Item ' + @N, run: () => emit("item", {n: @N, total: total})});
  } catch (e) {
    console.log(typeof e, e.message);
  } finally {
    total = total | 0;
  }
  const [first, , ...others] = out;
  const re = /item\s+#\d+/gi;
  return out.filter(x => re.test(x)).map((x, k) => ({x: x, k: k, first: first, more: others}));
}
class Widget_@N extends Base {
  constructor(a, b = 2) { super(a); this.a = a; this.b = b; }
  render(ctx) {
    do { ctx.step(this.a); this.a = this.a - 1; } while (this.a > 0 && !ctx.done);
    return new Widget_@N(this.b, [this.a, ...ctx.extra]);
  }
  static make(args) { return new Widget_@N(args[0], args[1]); }
}
)JS";

const std::string& scriptText() {
    static const std::string text = [] {
        std::string out;
        const std::string piece = chunk;
        // The size is tested before a whole piece is added, so the text ends at or just past
        // 1,048,576 bytes and is never cut inside a construct.
        for (int n = 0; out.size() < 1024 * 1024; n++) {
            std::string numbered = piece;
            const std::string id = std::to_string(n);
            // The search goes on behind the digits just put in: with n = 12, "handler_@N(" becomes
            // "handler_12(" and the next find starts at the bracket.
            for (size_t at = numbered.find("@N"); at != std::string::npos; at = numbered.find("@N", at + id.size()))
                numbered.replace(at, 2, id);
            out += numbered;
        }
        return out;
    }();
    return text;
}

const Ref<String>& script() {
    static const Ref<String> text = String::fromUtf8(scriptText());
    return text;
}

// The script in a file for node, made once.
const std::string& scriptFile(bool empty) {
    // Slot 0 is the full script, slot 1 the empty one; an empty path means that the file has not
    // been made yet.
    static std::string paths[2];
    std::string& path = paths[empty ? 1 : 0];
    if (path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-jsbench-XXXXXX.js";
        // The 3 is the length of ".js", which follows the X's. mkstemps writes the chosen name
        // into pattern, so pattern is the real path from here on.
        int fd = mkstemps(pattern.data(), 3);
        if (fd < 0) std::abort();
        const std::string& content = empty ? std::string() : scriptText();
        // A short write ends the run, as node would otherwise check a truncated script.
        if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
        close(fd);
        path = pattern;
    }
    return path;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Seconds per pass of each side, for the ratio printed at the end.
double oursTokenize = 0, oursParse = 0, nodeFull = 0, nodeEmpty = 0;

// Runs body once per iteration and returns the mean wall time in seconds. The library may call a
// benchmark several times with growing iteration counts, and the callers assign the result, so the
// last run's figure is what main prints.
template <class Body>
double timed(benchmark::State& state, Body body) {
    auto start = std::chrono::steady_clock::now();
    int64_t passes = 0;
    for (auto _ : state) {
        body();
        passes++;
    }
    // With no passes the result is 0, which main takes as not measured.
    double perPass = passes ? seconds(std::chrono::steady_clock::now() - start) / static_cast<double>(passes) : 0;
    state.SetBytesProcessed(passes * static_cast<int64_t>(scriptText().size()));
    return perPass;
}

void BM_JsTokenize(benchmark::State& state) {
    auto lexer = Vx::make<Vx::Js::JsLexer>();
    oursTokenize = timed(state, [&] { benchmark::DoNotOptimize(lexer->tokenize(script())); });
}
BENCHMARK(BM_JsTokenize)->Unit(benchmark::kMillisecond)->UseRealTime();

// One untimed parse comes first: if the front end raises on the script, the benchmark is skipped
// with the message and oursParse is not set by this run.
void BM_JsTokenizeAndParse(benchmark::State& state) {
    auto lexer = Vx::make<Vx::Js::JsLexer>();
    try {
        Vx::make<Vx::Js::JsParser>(lexer->tokenize(script()))->parseProgram();
    } catch (Vx::RaisedBase& raised) {
        state.SkipWithError(raised.message()->cString());
        return;
    }
    oursParse = timed(state, [&] {
        // Tokenizing is repeated in each pass, so oursParse covers both steps.
        auto program = Vx::make<Vx::Js::JsParser>(lexer->tokenize(script()))->parseProgram();
        benchmark::DoNotOptimize(program);
    });
}
BENCHMARK(BM_JsTokenizeAndParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// The untimed first run makes the script file and shows that node starts and accepts it.
// std::system returns a wait status, so an exit code of 1 arrives here as 256.
void nodeCheck(benchmark::State& state, bool empty, double& result) {
    const std::string command = "node --check " + scriptFile(empty);
    int status = std::system(command.c_str());
    if (status != 0) {
        state.SkipWithError(("node --check failed: " + command).c_str());
        return;
    }
    result = timed(state, [&] { benchmark::DoNotOptimize(std::system(command.c_str())); });
}

void BM_NodeCheck(benchmark::State& state) { nodeCheck(state, false, nodeFull); }
// Wall time: node runs in a child process.
BENCHMARK(BM_NodeCheck)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_NodeCheckEmptyFile(benchmark::State& state) { nodeCheck(state, true, nodeEmpty); }
BENCHMARK(BM_NodeCheckEmptyFile)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Megabytes of 10^6 bytes, so the 1024 * 1024 byte script shows as 1.05 MB.
    const double mb = static_cast<double>(scriptText().size()) / 1e6;
    // A filter that leaves out either benchmark keeps its figure at 0, and no ratio is printed.
    if (oursParse > 0 && nodeFull > 0) {
        std::printf("JS front end, %.2f MB: tokenize %.1f MB/s, tokenize+parse %.1f MB/s; node --check %.1f MB/s "
                    "(%.1f MB/s without its %.0f ms start)\n",
                    mb, mb / oursTokenize, mb / oursParse, mb / nodeFull,
                    nodeFull > nodeEmpty ? mb / (nodeFull - nodeEmpty) : 0.0, nodeEmpty * 1e3);
        // Below 1 means ours is faster. With 30 ms for ours, 60 ms for node and 40 ms for its
        // start, this prints 0.50 and 1.50.
        std::printf("ratio parse time ours/node: %.2f (node's start excluded: %.2f)\n", oursParse / nodeFull,
                    nodeFull > nodeEmpty ? oursParse / (nodeFull - nodeEmpty) : 0.0);
    }
    // scriptFile returns the remembered paths, so these are the files node read.
    std::remove(scriptFile(false).c_str());
    std::remove(scriptFile(true).c_str());
    return 0;
}
