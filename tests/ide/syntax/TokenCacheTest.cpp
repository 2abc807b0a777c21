// The compact token cache: runs of any shape stored so that a forward colour walk paints them
// as the raw ones, line views that stay right while the cache grows past its chunks, shared
// end states and scope names, truncation, and lines replaced in the middle.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ide/syntax/TokenCache.h"

using namespace RiDir::Syntax;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// The scope each position of the line is painted in ("" for none) by the editor's walk: skip
// the runs that end at or before the position, then take the next run when the position lies
// at or after its start.
template <class Count, class Start, class End, class Scope>
std::vector<std::string> walk(int32_t length, Count count, Start start, End end, Scope scope) {
    std::vector<std::string> out;
    int32_t run = 0;
    for (int32_t c = 0; c < length; c++) {
        while (run < count() && end(run) <= c) run++;
        out.push_back(run < count() && c >= start(run) ? scope(run) : "");
    }
    return out;
}

std::vector<std::string> walkRaw(int32_t length, const TokenCache::Runs& runs) {
    auto at = [&](int32_t k) { return runs.get(k).get(); };
    return walk(
        length, [&] { return runs.getSize(); }, [&](int32_t k) { return at(k) ? int64_t(at(k)->start) : INT64_MIN; },
        [&](int32_t k) { return at(k) ? int64_t(at(k)->start) + at(k)->length : INT64_MIN; },
        [&](int32_t k) { return at(k)->scopeName ? at(k)->scopeName->toStdString() : std::string("<null>"); });
}

std::vector<std::string> walkStored(int32_t length, const TokenCache::LineView& view) {
    return walk(
        length, [&] { return view.runCount(); }, [&](int32_t k) { return view.runStart(k); },
        [&](int32_t k) { return view.runEnd(k); },
        [&](int32_t k) { return view.scopeName(k) ? view.scopeName(k)->toStdString() : std::string("<null>"); });
}

TEST(TokenCache, RunsOfAnyShapePaintAsTheRawRuns) {
    std::mt19937 random(62);
    const int32_t edges[] = {INT32_MIN, -7, -1, 0, 1, 3, 5, 6, 7, 40, INT32_MAX};
    auto pick = [&] {
        return random() % 2 ? edges[random() % std::size(edges)] : static_cast<int32_t>(random() % 12) - 3;
    };
    const char* scopes[] = {"keyword", "string", "comment", nullptr};
    auto cache = make<TokenCache>();
    auto state = TokenizerState::initial();
    for (int line = 0; line < 3000; line++) {
        const int32_t length = static_cast<int32_t>(random() % 8);
        auto runs = make<TokenCache::Runs>();
        for (int n = static_cast<int>(random() % 6); n > 0; n--) {
            if (random() % 10 == 0) {
                runs->add(nullptr);
                continue;
            }
            const char* scope = scopes[random() % std::size(scopes)];
            runs->add(make<TokenRun>(pick(), pick(), scope ? s(scope) : nullptr));
        }
        cache->add(runs.get(), state, s(std::string(static_cast<size_t>(length), 'x')));
        ASSERT_EQ(walkStored(length, cache->line(line)), walkRaw(length, *runs)) << "line " << line;
        // Every stored run lies within its line.
        TokenCache::LineView view = cache->line(line);
        for (int32_t k = 0; k < view.runCount(); k++) {
            EXPECT_LE(0, view.runStart(k));
            EXPECT_LE(view.runStart(k), view.runEnd(k));
            EXPECT_LE(view.runEnd(k), length);
        }
    }
}

// Line i holds i % 5 runs "k<i>" and ends in a block comment when i % 3 == 0.
Ref<TokenCache::Runs> runsOf(int line) {
    auto runs = make<TokenCache::Runs>();
    for (int k = 0; k < line % 5; k++) runs->add(make<TokenRun>(k, 1, s(k % 2 ? "odd" : "even")));
    return runs;
}
Ref<TokenizerState> stateOf(int line) {
    auto state = TokenizerState::initial();
    state->inBlockComment = line % 3 == 0;
    return state;
}

TEST(TokenCache, ViewsStayRightWhileTheCacheGrowsAndStatesAndNamesAreShared) {
    auto cache = make<TokenCache>();
    const int lines = 3 * TokenCache::chunkSize + 17;
    std::vector<Ref<String>> sources;
    std::vector<TokenCache::LineView> views;
    for (int i = 0; i < lines; i++) {
        sources.push_back(s("0123456789"));
        cache->add(runsOf(i).get(), stateOf(i), sources.back());
        if (i % 97 == 0) views.push_back(cache->line(i));
    }
    ASSERT_EQ(cache->getSize(), lines);
    for (size_t v = 0; v < views.size(); v++) {
        const int i = static_cast<int>(v) * 97;
        ASSERT_EQ(views[v].runCount(), i % 5) << i;
        for (int32_t k = 0; k < views[v].runCount(); k++) {
            EXPECT_EQ(views[v].runStart(k), k);
            EXPECT_EQ(views[v].runEnd(k), k + 1);
            EXPECT_EQ(views[v].scopeName(k)->toStdString(), k % 2 ? "odd" : "even");
        }
        EXPECT_EQ(views[v].endState()->inBlockComment, i % 3 == 0);
    }
    // Equal states are one object, and equal names one name, whatever objects came in.
    EXPECT_EQ(cache->line(3).endState().get(), cache->line(lines - 1 - (lines - 1) % 3).endState().get());
    EXPECT_EQ(cache->line(1).endState().get(), cache->line(2).endState().get());
    EXPECT_EQ(cache->line(4).scopeName(1).get(), cache->line(lines - 2).scopeName(1).get());

    // The tokenizer's form of a line, rebuilt.
    Ref<TokenizedLine> copy = cache->get(9);
    ASSERT_EQ(copy->runs->getSize(), 4);
    EXPECT_EQ(copy->runs->get(3)->start, 3);
    EXPECT_EQ(copy->runs->get(3)->scopeName->toStdString(), "odd");
    EXPECT_TRUE(copy->endState->inBlockComment);

    // Every run and line record is counted, and at most a chunk of each more.
    int64_t runs = 0;
    for (int i = 0; i < lines; i++) runs += i % 5;
    const int64_t least = runs * 12 + int64_t(lines) * (4 + 1);
    EXPECT_GE(cache->byteSize(), least);
    EXPECT_LE(cache->byteSize(), least + int64_t(TokenCache::chunkSize) * (12 + 4 + 1) + 4096);
}

TEST(TokenCache, TruncatingKeepsTheLeadingLinesAndGrowsOnFromThere) {
    auto cache = make<TokenCache>();
    for (int i = 0; i < TokenCache::chunkSize + 5; i++) cache->add(runsOf(i).get(), stateOf(i), s("abcdef"));
    const int64_t full = cache->byteSize();
    cache->truncate(4);
    EXPECT_EQ(cache->getSize(), 4);
    EXPECT_LT(cache->byteSize(), full);
    // Line 4 again, now with one run of its own: the runs of the dropped lines are gone.
    auto one = make<TokenCache::Runs>();
    one->add(make<TokenRun>(2, 3, s("fresh")));
    cache->add(one.get(), stateOf(1), s("abcdef"));
    ASSERT_EQ(cache->line(4).runCount(), 1);
    EXPECT_EQ(cache->line(4).runStart(0), 2);
    EXPECT_EQ(cache->line(4).scopeName(0)->toStdString(), "fresh");
    EXPECT_EQ(cache->line(3).runCount(), 3);
    EXPECT_THROW(cache->line(5), Vx::Raised<Vx::Lang::Exception>);
    cache->truncate(0);
    EXPECT_EQ(cache->getSize(), 0);
}

// Lines replaced anywhere, by fewer, as many or more, across the chunks' edges: the cache then
// holds what a cache made from scratch of the lines in their new order holds, runs, scope names
// and end states alike, and grows on from there.
TEST(TokenCache, ReplacedLinesLeaveTheLinesAfterThemAsTheyWere) {
    const int32_t size = 3 * TokenCache::chunkSize + 17;
    // A line of the old cache by its index, or new line k as -1 - k: a scope and a state of
    // its own, which the old cache does not hold.
    auto addLine = [](TokenCache& cache, int32_t line) {
        if (line >= 0) {
            cache.add(runsOf(line).get(), stateOf(line), s("abcdef"));
            return;
        }
        auto runs = make<TokenCache::Runs>();
        for (int32_t k = 0; k < -line % 7; k++) runs->add(make<TokenRun>(k, 2, s("fresh" + std::to_string(-line))));
        auto state = TokenizerState::initial();
        state->inSecondBlock = true;
        cache.add(runs.get(), state, s("abcdef"));
    };
    struct Case {
        int32_t from, count, added;
    };
    const int32_t chunk = TokenCache::chunkSize;
    for (const Case& c : {Case{0, 1, 1}, Case{5, 1, 3}, Case{5, 3, 1}, Case{chunk - 1, 2, 0}, Case{chunk - 3, 0, 9},
                          Case{2 * chunk, chunk + 2, 1}, Case{size, 0, 2}, Case{size - 4, 4, 0}, Case{0, size, 6}}) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.count) + " " + std::to_string(c.added));
        auto cache = make<TokenCache>();
        for (int32_t i = 0; i < size; i++) addLine(*cache, i);
        auto with = make<TokenCache>();
        std::vector<int32_t> order;
        for (int32_t i = 0; i < c.from; i++) order.push_back(i);
        for (int32_t k = 0; k < c.added; k++) {
            addLine(*with, -1 - k);
            order.push_back(-1 - k);
        }
        for (int32_t i = c.from + c.count; i < size; i++) order.push_back(i);
        cache->replace(c.from, c.count, *with);
        // And one more line after, as a paint that goes on tokenizing adds it.
        addLine(*cache, 1);
        order.push_back(1);
        auto expected = make<TokenCache>();
        for (int32_t line : order) addLine(*expected, line);
        ASSERT_EQ(cache->getSize(), expected->getSize());
        for (int32_t i = 0; i < cache->getSize(); i++) {
            Ref<TokenizedLine> got = cache->get(i), want = expected->get(i);
            ASSERT_EQ(got->runs->getSize(), want->runs->getSize()) << i;
            for (int32_t k = 0; k < got->runs->getSize(); k++) {
                EXPECT_EQ(got->runs->get(k)->start, want->runs->get(k)->start) << i;
                EXPECT_EQ(got->runs->get(k)->length, want->runs->get(k)->length) << i;
                EXPECT_EQ(got->runs->get(k)->scopeName->toStdString(), want->runs->get(k)->scopeName->toStdString()) << i;
            }
            EXPECT_TRUE(got->endState->equalsState(want->endState)) << i;
        }
    }
    auto cache = make<TokenCache>();
    addLine(*cache, 0);
    EXPECT_THROW(cache->replace(1, 1, *make<TokenCache>()), Vx::Raised<Vx::Lang::Exception>);
    EXPECT_THROW(cache->replace(-1, 0, *make<TokenCache>()), Vx::Raised<Vx::Lang::Exception>);
}

}  // namespace
