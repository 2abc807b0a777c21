#include "javascript/runtime/JsFrameStack.h"

namespace Vx::Js {

JsValue* JsFrameStack::takeFromNextChunk(size_t count) {
    if (chunks_.empty()) {
        size_t capacity = count > chunkValues ? count : chunkValues;
        chunks_.push_back({std::make_unique<JsValue[]>(capacity), capacity, 0});
        chunks_[0].used = count;
        return chunks_[0].values.get();
    }
    // The rest of this chunk stays unused until the frames after it are given back.
    if (current_ + 1 == chunks_.size() || chunks_[current_ + 1].capacity < count) {
        size_t capacity = count > chunkValues ? count : chunkValues;
        Chunk fresh{std::make_unique<JsValue[]>(capacity), capacity, 0};
        if (current_ + 1 == chunks_.size()) chunks_.push_back(std::move(fresh));
        else chunks_[current_ + 1] = std::move(fresh);
    }
    current_++;
    Chunk& chunk = chunks_[current_];
    chunk.used = count;
    return chunk.values.get();
}

void JsFrameStack::trace(JsTracer& tracer) const {
    if (chunks_.empty()) return;
    for (size_t c = 0; c <= current_; c++) {
        const Chunk& chunk = chunks_[c];
        for (size_t i = 0; i < chunk.used; i++) tracer.mark(chunk.values[i]);
    }
}

}  // namespace Vx::Js
