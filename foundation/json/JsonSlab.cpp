#include "foundation/json/JsonSlab.h"

#include <sys/mman.h>

#include <cstdlib>

#include "foundation/lang/Failures.h"

namespace Vx::Json {

JsonSlab* JsonSlab::open(size_t size) {
    void* memory = nullptr;
    if (size >= hugePage) {
        // A slab of whole huge pages, so that filling it faults the memory in once per huge
        // page rather than once per page; free gives it back as it gives any other block.
        size = (size + hugePage - 1) & ~(hugePage - 1);
        memory = std::aligned_alloc(hugePage, size);
        if (memory) madvise(memory, size, MADV_HUGEPAGE);
    } else {
        memory = std::malloc(size);
    }
    if (!memory) Lang::Failures::outOfMemory();
    auto* slab = new (memory) JsonSlab();
    slab->block_.release = &releaseBlock;
    slab->next_ = static_cast<char*>(memory) + round(sizeof(JsonSlab));
    slab->end_ = static_cast<char*>(memory) + size;
    return slab;
}

void JsonSlab::close() noexcept {
    int64_t settle = fillingHold - placed_;
    if (live_.fetch_sub(settle, std::memory_order_acq_rel) == settle) {
        this->~JsonSlab();
        std::free(this);
    }
}

void JsonSlab::releaseBlock(Lang::String::Block* block) noexcept {
    auto* slab = reinterpret_cast<JsonSlab*>(block);
    if (slab->live_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        slab->~JsonSlab();
        std::free(slab);
    }
}

}  // namespace Vx::Json
