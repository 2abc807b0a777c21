// Vx::Js::JsFrameStack: the value frames of the compiled calls in progress on one interpreter.
//
// A frame is a run of values taken from the top of the stack and given back in the reverse
// order: a compiled call keeps its locals and its operand stack there, so that a call costs no
// allocation. Values live in chunks that never move, so a frame's address stays valid while
// later frames come and go. Every value in a frame in use is traced, whatever the code did with
// it; values above the top are undefined and hold nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "javascript/runtime/JsTracer.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsFrameStack {
public:
    // A frame of `count` undefined values, given back when the Frame ends.
    class Frame {
    public:
        Frame(JsFrameStack& stack, size_t count) : stack_(stack), values_(stack.take(count)), count_(count) {}
        ~Frame() { stack_.give(values_, count_); }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
        JsValue* values() const noexcept { return values_; }

    private:
        JsFrameStack& stack_;
        JsValue* values_;
        size_t count_;
    };

    JsFrameStack() = default;
    JsFrameStack(const JsFrameStack&) = delete;
    JsFrameStack& operator=(const JsFrameStack&) = delete;

    void trace(JsTracer& tracer) const;

    // Leaves the values undefined and holding nothing, as they are when a frame is given back:
    // for a frame that serves several calls in turn.
    static void clear(JsValue* values, size_t count) noexcept {
        for (size_t i = 0; i < count; i++) {
            JsValue& value = values[i];
            if (value.stringValue) value.stringValue = nullptr;
            value.kind = JsValueType::UNDEFINED;
        }
    }

private:
    static constexpr size_t chunkValues = 8192;
    struct Chunk {
        std::unique_ptr<JsValue[]> values;
        size_t capacity;
        size_t used;
    };

    JsValue* take(size_t count) {
        if (!chunks_.empty()) {
            Chunk& chunk = chunks_[current_];
            if (chunk.capacity - chunk.used >= count) {
                JsValue* values = chunk.values.get() + chunk.used;
                chunk.used += count;
                return values;
            }
        }
        return takeFromNextChunk(count);
    }
    void give(JsValue* values, size_t count) noexcept {
        // What the frame held goes now, so that no string or cell outlives the call in a slot.
        clear(values, count);
        Chunk& chunk = chunks_[current_];
        chunk.used = static_cast<size_t>(values - chunk.values.get());
        if (chunk.used == 0 && current_ > 0) current_--;
    }
    JsValue* takeFromNextChunk(size_t count);

    std::vector<Chunk> chunks_;
    size_t current_ = 0;
};

}  // namespace Vx::Js
