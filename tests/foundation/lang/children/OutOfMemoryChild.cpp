// A child for the out-of-memory test: under a small address-space limit it uses up every byte
// malloc can give, then fails allocations through nested frames again and again, so that the
// shared out-of-memory instance meets more frames than it has room for while nothing can be
// allocated. It says whether the instance kept to its room and ends with status 0; a raise that tried
// to grow the instance's lists would fail under their lock and hang. Built without sanitizers,
// which reserve more address space than the limit allows.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/collections/List.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/OutOfMemoryException.h"

namespace {

VX_FILE_CLASS("Test.OutOfMemoryChild")

struct Block {
    Block* next;
};

// Takes every block of `size` bytes malloc still gives, chained through their first word.
Block* exhaust(size_t size, Block* chain) {
    for (;;) {
        auto* block = static_cast<Block*>(std::malloc(size));
        if (!block) return chain;
        block->next = chain;
        chain = block;
    }
}

void allocateDeep(int depth) {
    VX_FRAME();
    if (depth > 0) {
        allocateDeep(depth - 1);
        return;
    }
    Vx::make<Vx::Lang::Exception>("never made");
}

}  // namespace

int main() {
    const Vx::Lang::OutOfMemoryException& shared = Vx::Lang::OutOfMemoryException::instance();
    const int32_t room = shared.stackTraceSites->getCapacity();
    struct rlimit limit = {size_t{96} << 20, size_t{96} << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    Block* ballast = nullptr;
    for (size_t size : {size_t{1} << 20, size_t{4096}, size_t{64}, size_t{16}}) ballast = exhaust(size, ballast);
    int raised = 0;
    for (int i = 0; i < 2000; i++) {
        try {
            allocateDeep(6);
        } catch (Vx::Raised<Vx::Lang::OutOfMemoryException>&) {
            raised++;
        }
    }
    while (ballast) {
        Block* next = ballast->next;
        std::free(ballast);
        ballast = next;
    }
    // Full, and never grown.
    bool withinRoom = room >= 2 * Vx::Lang::OutOfMemoryException::maxFrames && shared.frameCount() == room / 2 &&
                      shared.stackTraceSites->getCapacity() == room;
    std::printf("raised %d, %s\n", raised, withinRoom ? "every frame within the reserved room" : "the room grew");
    return 0;
}
