#include "javascript/runtime/JsFrameStack.h"

#include <algorithm>

namespace Vx::Js {

JsValue* JsFrameStack::takeFromNextChunk(size_t count) {
    // The rest of the current chunk stays unused until the frames after it are given back; a
    // spare chunk too small for the frame is replaced.
    size_t next = chunks_.empty() ? 0 : current_ + 1;
    if (next == chunks_.size() || chunks_[next].capacity < count) {
        size_t capacity = std::max(count, chunkValues);
        Chunk fresh{std::make_unique<JsValue[]>(capacity), capacity, 0};
        if (next == chunks_.size()) chunks_.push_back(std::move(fresh));
        else chunks_[next] = std::move(fresh);
    }
    current_ = next;
    chunks_[next].used = count;
    return chunks_[next].values.get();
}

void JsFrameStack::trace(JsTracer& tracer) const {
    if (chunks_.empty()) return;
    for (size_t c = 0; c <= current_; c++) {
        const Chunk& chunk = chunks_[c];
        for (size_t i = 0; i < chunk.used; i++) tracer.mark(chunk.values[i]);
    }
}

}  // namespace Vx::Js
