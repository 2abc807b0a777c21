// The per-thread block cache: blocks come back to the thread that freed them, the list never
// holds more than its limit, a block freed on another thread stays with that thread, and an
// object type that opts in is made and freed through it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/lang/Object.h"
#include "foundation/lang/SmallBlockCache.h"

namespace {

using Vx::Lang::SmallBlockCache;

TEST(SmallBlockCache, ReusesFreedBlocksUpToItsLimit) {
    using Cache = SmallBlockCache<24, 4>;
    std::vector<void*> blocks;
    for (int i = 0; i < 6; i++) blocks.push_back(Cache::allocate());
    for (void* block : blocks) Cache::release(block);
    EXPECT_EQ(Cache::cachedOnThisThread(), 4u) << "the last two go back to malloc";
    void* again = Cache::allocate();
    EXPECT_EQ(again, blocks[3]) << "the newest cached block comes first";
    EXPECT_EQ(Cache::cachedOnThisThread(), 3u);
    Cache::release(again);
}

TEST(SmallBlockCache, ABlockFreedOnAnotherThreadJoinsThatThreadsList) {
    using Cache = SmallBlockCache<40, 8>;
    void* block = Cache::allocate();
    size_t before = Cache::cachedOnThisThread();
    size_t onWorker = 0;
    std::thread worker([&] {
        Cache::release(block);
        onWorker = Cache::cachedOnThisThread();
    });
    worker.join();
    EXPECT_EQ(onWorker, 1u);
    EXPECT_EQ(Cache::cachedOnThisThread(), before) << "the worker's list was freed when it ended";
}

struct Small : Vx::Lang::Object, Vx::Lang::SmallBlockAllocated<32> {
    int64_t value = 7;
};
struct Larger : Small {
    char padding[64] = {};
};

TEST(SmallBlockCache, ObjectsThatOptInAreMadeFromTheCacheAndLargerOnesAreNot) {
    const Small* first;
    {
        Vx::Ref<Small> object = Vx::make<Small>();
        first = object.get();
    }
    size_t cached = SmallBlockCache<32>::cachedOnThisThread();
    EXPECT_GE(cached, 1u);
    {
        Vx::Ref<Small> object = Vx::make<Small>();
        EXPECT_EQ(object.get(), first);
        EXPECT_EQ(object->value, 7);
        Vx::Ref<Larger> larger = Vx::make<Larger>();
        EXPECT_EQ(SmallBlockCache<32>::cachedOnThisThread(), cached - 1);
    }
    EXPECT_EQ(SmallBlockCache<32>::cachedOnThisThread(), cached) << "the larger object went to the heap";
}

}  // namespace
