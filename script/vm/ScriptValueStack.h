// Vx::Script::ScriptValueStack: the operand stack of one activation.
//
// A growable array whose push and pop compile to a compare and a store; the executors run
// every instruction through it, so it keeps no more than that on the way.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#include "script/program/ScriptValue.h"

namespace Vx::Script {

class ScriptValueStack {
public:
    ScriptValueStack() = default;
    ~ScriptValueStack() {
        clear();
        std::free(base_);
    }
    ScriptValueStack(const ScriptValueStack&) = delete;
    ScriptValueStack& operator=(const ScriptValueStack&) = delete;

    size_t size() const noexcept { return static_cast<size_t>(top_ - base_); }
    bool empty() const noexcept { return top_ == base_; }
    ScriptValue* data() noexcept { return base_; }
    ScriptValue* begin() noexcept { return base_; }
    ScriptValue* end() noexcept { return top_; }
    [[gnu::always_inline]] ScriptValue& back() noexcept { return top_[-1]; }
    ScriptValue& operator[](size_t index) noexcept { return base_[index]; }

    [[gnu::always_inline]] void push_back(ScriptValue&& value) {
        if (top_ == limit_) [[unlikely]]
            grow();
        new (top_) ScriptValue(std::move(value));
        ++top_;
    }
    [[gnu::always_inline]] void push_back(const ScriptValue& value) {
        if (top_ == limit_) [[unlikely]]
            grow();
        new (top_) ScriptValue(value);
        ++top_;
    }
    [[gnu::always_inline]] void pop_back() noexcept { (--top_)->~ScriptValue(); }
    // Only ever shrinks: drops the values above `count`.
    void resize(size_t count) noexcept {
        while (size() > count) pop_back();
    }
    void clear() noexcept {
        while (top_ != base_) (--top_)->~ScriptValue();
    }

    // For an executor that keeps the top in a register while it runs its own instructions:
    // it hands the top back with setTop before anything else touches the stack.
    ScriptValue* top() const noexcept { return top_; }
    ScriptValue* limit() const noexcept { return limit_; }
    void setTop(ScriptValue* top) noexcept { top_ = top; }
    [[gnu::noinline]] void grow() {
        size_t used = size();
        size_t capacity = static_cast<size_t>(limit_ - base_);
        size_t next = capacity ? capacity * 2 : 16;
        auto* memory = static_cast<ScriptValue*>(std::malloc(next * sizeof(ScriptValue)));
        if (!memory) throw std::bad_alloc();
        for (size_t i = 0; i < used; i++) {
            new (memory + i) ScriptValue(std::move(base_[i]));
            base_[i].~ScriptValue();
        }
        std::free(base_);
        base_ = memory;
        top_ = memory + used;
        limit_ = memory + next;
    }

private:
    ScriptValue* base_ = nullptr;
    ScriptValue* top_ = nullptr;
    ScriptValue* limit_ = nullptr;
};

}  // namespace Vx::Script
