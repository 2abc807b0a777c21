// The list family at size: a recycling list of 100,000 items scrolled row by row and by
// fractions of a row (binding stays proportional to the visible rows), and a tree of 20,000
// items built in bulk (depth first, and breadth first: all folders, then their files),
// expanded and collapsed, and scrolled. The build is measured at several sizes with
// Google Benchmark's complexity fit, which must come out linear, not quadratic.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/lang/String.h"
#include "toolkit/controls/RecyclingListView.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/view/View.h"

namespace {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using namespace Vx::Uix;

// A list whose rows are bare views; bindings are counted.
class PlainList : public RecyclingListView {
public:
    int64_t bindings = 0;
    Ref<View> createRow() override { return make<View>(); }
    void bindRow(const Ref<View>&, int32_t) override { bindings++; }
};

std::vector<Ref<String>> names(const char* prefix, int count) {
    std::vector<Ref<String>> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) out.push_back(String::fromUtf8(prefix + std::to_string(i)));
    return out;
}

void BM_RecyclingListScroll(benchmark::State& state) {
    auto list = make<PlainList>();
    list->measureRowHeight = false;
    list->rowHeight = 20;
    list->itemCount = 100000;
    list->layout(0, 0, 400, 800);
    double step = static_cast<double>(state.range(0));
    double y = 0, end = list->maxScrollY();
    int64_t scrolls = 0;
    list->bindings = 0;
    for (auto _ : state) {
        y += step;
        if (y > end) y = 0;
        list->scrollTo(y);
        scrolls++;
    }
    state.counters["bindsPerScroll"] = static_cast<double>(list->bindings) / static_cast<double>(scrolls);
    state.counters["pooledRows"] = list->children->getSize();
}
BENCHMARK(BM_RecyclingListScroll)->Arg(7)->Arg(20)->Arg(800);

// 200 folders of (n / 200 - 1) files, children added right after their folder.
Ref<TreeView> buildDepthFirst(int total, const std::vector<Ref<String>>& folders,
                              const std::vector<Ref<String>>& files) {
    auto tree = make<TreeView>();
    int perFolder = total / 200 - 1;
    for (int f = 0; f < 200; f++) {
        tree->addItem(nullptr, folders[f], folders[f], true);
        for (int i = 0; i < perFolder; i++)
            tree->addItem(folders[f], files[f * perFolder + i], files[f * perFolder + i], false);
    }
    return tree;
}

void BM_TreeBulkBuildDepthFirst(benchmark::State& state) {
    int total = static_cast<int>(state.range(0));
    auto folders = names("dir", 200);
    auto files = names("file", total);
    for (auto _ : state) {
        Ref<TreeView> tree = buildDepthFirst(total, folders, files);
        tree->reloadTree();
        benchmark::DoNotOptimize(tree->itemTotal());
    }
    state.SetComplexityN(total);
}
BENCHMARK(BM_TreeBulkBuildDepthFirst)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_TreeBulkBuildBreadthFirst(benchmark::State& state) {
    int total = static_cast<int>(state.range(0));
    auto folders = names("dir", 200);
    auto files = names("file", total);
    int perFolder = total / 200 - 1;
    for (auto _ : state) {
        auto tree = make<TreeView>();
        for (int f = 0; f < 200; f++) tree->addItem(nullptr, folders[f], folders[f], true);
        for (int f = 0; f < 200; f++)
            for (int i = 0; i < perFolder; i++)
                tree->addItem(folders[f], files[f * perFolder + i], files[f * perFolder + i], false);
        tree->reloadTree();
        benchmark::DoNotOptimize(tree->itemTotal());
    }
    state.SetComplexityN(total);
}
BENCHMARK(BM_TreeBulkBuildBreadthFirst)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_TreeExpandCollapse(benchmark::State& state) {
    auto folders = names("dir", 200);
    auto files = names("file", 20000);
    Ref<TreeView> tree = buildDepthFirst(20000, folders, files);
    for (int f = 0; f < 200; f += 2) tree->findItem(folders[f])->expanded = true;
    tree->reloadTree();
    tree->layout(0, 0, 400, 800);
    int f = 1;
    for (auto _ : state) {
        tree->setExpanded(folders[f], true);
        tree->layout(0, 0, 400, 801);
        tree->setExpanded(folders[f], false);
        tree->layout(0, 0, 400, 800);
        f = (f + 2) % 200;
    }
}
BENCHMARK(BM_TreeExpandCollapse)->Unit(benchmark::kMicrosecond);

void BM_TreeScroll(benchmark::State& state) {
    auto folders = names("dir", 200);
    auto files = names("file", 20000);
    Ref<TreeView> tree = buildDepthFirst(20000, folders, files);
    for (int f = 0; f < 200; f++) tree->findItem(folders[f])->expanded = true;
    tree->reloadTree();
    tree->measureRowHeight = false;
    tree->rowHeight = 18;
    tree->layout(0, 0, 400, 800);
    double y = 0, end = tree->maxScrollY();
    for (auto _ : state) {
        y += 18;
        if (y > end) y = 0;
        tree->scrollTo(y);
    }
}
BENCHMARK(BM_TreeScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
