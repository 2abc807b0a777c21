// JSON parse and write of one 20 MB document (tools/make-json-bench-doc: records with
// nested objects and arrays, strings with escapes and non-ASCII text, integers and doubles),
// ours against RapidJSON's DOM and nlohmann::json. Each side parses from text already in
// memory in its own input form (a String for ours, the bytes for the others) into its DOM.
// Parse* frees the DOM inside the timing, ParseOnly* frees it untimed; Write* turns the
// parsed DOM into compact text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "foundation/json/JsonParser.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;

const std::string& documentText() {
    static const std::string text = [] {
        std::ifstream in(VX_JSON_BENCH_DOCUMENT, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", VX_JSON_BENCH_DOCUMENT);
            std::exit(1);
        }
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }();
    return text;
}

const Ref<String>& documentString() {
    static const Ref<String> text = String::fromUtf8(documentText());
    return text;
}

Ref<Vx::Json::JsonValue> parseOurs() {
    auto scanner = Vx::make<Vx::Util::Parsers::Text::TextParser>(documentString());
    return Vx::Json::JsonParser(scanner).parse();
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(documentText().size()));
}

void ParseOurs(benchmark::State& state) {
    documentString();
    for (auto _ : state) {
        Ref<Vx::Json::JsonValue> value = parseOurs();
        benchmark::DoNotOptimize(value.get());
    }
    setBytes(state);
}

void ParseNlohmann(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(&value);
    }
    setBytes(state);
}

void ParseRapidJson(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) {
        rapidjson::Document value;
        value.Parse(text.data(), text.size());
        if (value.HasParseError()) std::abort();
        benchmark::DoNotOptimize(&value);
    }
    setBytes(state);
}

void ParseOnlyOurs(benchmark::State& state) {
    documentString();
    for (auto _ : state) {
        Ref<Vx::Json::JsonValue> value = parseOurs();
        benchmark::DoNotOptimize(value.get());
        state.PauseTiming();
        value = nullptr;
        state.ResumeTiming();
    }
    setBytes(state);
}

void ParseOnlyNlohmann(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) {
        auto value = std::make_unique<nlohmann::json>(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(value.get());
        state.PauseTiming();
        value.reset();
        state.ResumeTiming();
    }
    setBytes(state);
}

void ParseOnlyRapidJson(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) {
        auto value = std::make_unique<rapidjson::Document>();
        value->Parse(text.data(), text.size());
        if (value->HasParseError()) std::abort();
        benchmark::DoNotOptimize(value.get());
        state.PauseTiming();
        value.reset();
        state.ResumeTiming();
    }
    setBytes(state);
}

void WriteOurs(benchmark::State& state) {
    Ref<Vx::Json::JsonValue> value = parseOurs();
    for (auto _ : state) {
        Ref<String> text = value->toJsonString();
        benchmark::DoNotOptimize(text.get());
    }
    setBytes(state);
}

void WriteNlohmann(benchmark::State& state) {
    nlohmann::json value = nlohmann::json::parse(documentText());
    for (auto _ : state) {
        std::string text = value.dump();
        benchmark::DoNotOptimize(text.data());
    }
    setBytes(state);
}

void WriteRapidJson(benchmark::State& state) {
    rapidjson::Document value;
    value.Parse(documentText().data(), documentText().size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    setBytes(state);
}

}  // namespace

// Each side warms up first, so that every library is timed with a heap that has already
// grown to its working size rather than whoever runs first paying for fresh pages.
#define VX_JSON_BENCHMARK(NAME) BENCHMARK(NAME)->Unit(benchmark::kMillisecond)->MinWarmUpTime(2)->MinTime(4)
VX_JSON_BENCHMARK(ParseOurs);
VX_JSON_BENCHMARK(ParseNlohmann);
VX_JSON_BENCHMARK(ParseRapidJson);
VX_JSON_BENCHMARK(ParseOnlyOurs);
VX_JSON_BENCHMARK(ParseOnlyNlohmann);
VX_JSON_BENCHMARK(ParseOnlyRapidJson);
VX_JSON_BENCHMARK(WriteOurs);
VX_JSON_BENCHMARK(WriteNlohmann);
VX_JSON_BENCHMARK(WriteRapidJson);

BENCHMARK_MAIN();
