#include "foundation/json/JsonSlab.h"

#include <cstdlib>

#include "foundation/lang/Failures.h"

namespace Vx::Json {

JsonSlab* JsonSlab::open(size_t size) {
    void* memory = std::malloc(size);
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
