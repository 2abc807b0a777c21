// Tokenizing speed of the built-in tokenizers over real text: one benchmark per input file
// that tools/make-tokenizer-bench-inputs wrote (C headers of /usr/include, a large minified
// JavaScript file, one 1 MB line of each, and the other languages' sources the machine has).
// Each file is read and cut into lines as the editor does it, before the timing; an
// iteration tokenizes every line from the end state of the line before, as the editor's
// repaint after an edit does. "rate" is in bytes per second of the file's UTF-8 text (M is
// 10^6); for the 1 MB lines the time per iteration is that of the single line.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ide/editing/FileLanguage.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/program/Program.h"
#include "ide/syntax/SyntaxTokenizer.h"
#include "toolkit/editor/LineBuffer.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;

struct Input {
    std::string name;
    Ref<RiDir::Syntax::SyntaxTokenizer> tokenizer;
    Ref<Vx::Uix::LineBuffer> lines;
    int64_t bytes = 0;
};

void tokenizeAll(benchmark::State& state, const Input& input) {
    for (auto _ : state) {
        Ref<RiDir::Syntax::TokenizerState> line = input.tokenizer->defaultState();
        for (int32_t i = 0; i < input.lines->getSize(); i++)
            line = input.tokenizer->tokenizeLine(input.lines->get(i), line)->endState;
        benchmark::DoNotOptimize(line.get());
    }
    state.counters["rate"] = benchmark::Counter(static_cast<double>(input.bytes),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

std::vector<Input>& inputs() {
    static std::vector<Input> all;
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(VX_TOKENIZER_BENCH_INPUTS)) {
        while (dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.' && !std::string(entry->d_name).ends_with(".tmp")) names.push_back(entry->d_name);
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Ref<String> path = String::fromUtf8(std::string(VX_TOKENIZER_BENCH_INPUTS) + "/" + name);
        Ref<RiDir::Syntax::SyntaxTokenizer> tokenizer =
            RiDir::Program::tokenizerFor(RiDir::FileLanguage::pickFor(path));
        if (!tokenizer) continue;
        Ref<String> text;
        RiDir::TextFileFormat::read(path, text);
        inputs().push_back({name, tokenizer, Vx::Uix::LineBuffer::fromText(text), text->byteLength()});
    }
    if (inputs().empty()) {
        std::fprintf(stderr, "no inputs in %s (tools/make-tokenizer-bench-inputs writes them)\n",
                     VX_TOKENIZER_BENCH_INPUTS);
        return 1;
    }
    for (const Input& input : inputs())
        benchmark::RegisterBenchmark(("Tokenize/" + input.name).c_str(), tokenizeAll, input)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    inputs().clear();
    return 0;
}
