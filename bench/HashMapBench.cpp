// HashMap against std::unordered_map with string keys: puts into a fresh map (growth
// included) and gets of every key, separately, at 10^5 and 10^6 keys. Keys are made before
// timing: Ref<String> for ours, std::string for the standard map. Lookups use other string
// objects with the same text, in a shuffled order, so neither side gets identity or
// locality for free. Two key shapes: random text, and numbered names ("field123456").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/collections/HashMap.h"
#include "foundation/lang/String.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;
using VxMap = Vx::Collections::HashMap<Ref<String>, int32_t>;
using StdMap = std::unordered_map<std::string, int32_t>;

struct Keys {
    std::vector<std::string> text;         // insertion order
    std::vector<std::string> lookupText;   // shuffled copies
    std::vector<Ref<String>> refs;
    std::vector<Ref<String>> lookupRefs;
};

const Keys& keysFor(int64_t count, bool numbered) {
    static std::unordered_map<int64_t, Keys> cache[2];
    Keys& keys = cache[numbered][count];
    if (!keys.text.empty()) return keys;
    std::mt19937 rng(static_cast<uint32_t>(count));
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    std::unordered_map<std::string, bool> seen;
    while (static_cast<int64_t>(keys.text.size()) < count) {
        std::string k;
        if (numbered) {
            k = "field" + std::to_string(keys.text.size());
        } else {
            int length = 6 + static_cast<int>(rng() % 15);
            for (int i = 0; i < length; i++) k += alphabet[rng() % (sizeof(alphabet) - 1)];
        }
        if (seen.emplace(k, true).second) keys.text.push_back(k);
    }
    keys.lookupText = keys.text;
    std::shuffle(keys.lookupText.begin(), keys.lookupText.end(), rng);
    for (auto& k : keys.text) keys.refs.push_back(String::fromUtf8(k));
    for (auto& k : keys.lookupText) keys.lookupRefs.push_back(String::fromUtf8(k));
    return keys;
}

void vxPut(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        VxMap map;
        int32_t v = 0;
        for (const auto& k : keys.refs) map.set(k, v++);
        benchmark::DoNotOptimize(map.getSize());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void stdPut(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        StdMap map;
        int32_t v = 0;
        for (const auto& k : keys.text) map[k] = v++;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void vxGet(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0), state.range(1) != 0);
    VxMap map;
    int32_t v = 0;
    for (const auto& k : keys.refs) map.set(k, v++);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& k : keys.lookupRefs) sum += map.get(k);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void stdGet(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0), state.range(1) != 0);
    StdMap map;
    int32_t v = 0;
    for (const auto& k : keys.text) map[k] = v++;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& k : keys.lookupText) sum += map.at(k);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// {key count, numbered}
void shapes(benchmark::internal::Benchmark* b) {
    for (int64_t numbered : {0, 1})
        for (int64_t count : {100000, 1000000}) b->Args({count, numbered});
    b->ArgNames({"keys", "numbered"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(vxPut)->Apply(shapes);
BENCHMARK(stdPut)->Apply(shapes);
BENCHMARK(vxGet)->Apply(shapes);
BENCHMARK(stdGet)->Apply(shapes);

BENCHMARK_MAIN();
