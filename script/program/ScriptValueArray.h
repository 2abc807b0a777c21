// Vx::Script::ScriptValueArray: a growable array of values, what operand stacks and lists keep
// their values in.
//
// Its push and pop compile to a compare and a store, since the executors run every
// instruction through one. It grows in place where the allocator can: a value is a number and
// a counted pointer with nothing that points into the value itself, so its bytes may move as
// they are, and growing neither copies every element nor, for a large array, touches fresh
// pages for a second copy of it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "script/program/ScriptValue.h"

namespace Vx::Script {

class ScriptValueArray {
public:
    ScriptValueArray() = default;
    ~ScriptValueArray() {
        clear();
        std::free(base_);
    }
    ScriptValueArray(const ScriptValueArray&) = delete;
    ScriptValueArray& operator=(const ScriptValueArray&) = delete;

    size_t size() const noexcept { return static_cast<size_t>(top_ - base_); }
    bool empty() const noexcept { return top_ == base_; }
    ScriptValue* data() noexcept { return base_; }
    const ScriptValue* data() const noexcept { return base_; }
    ScriptValue* begin() noexcept { return base_; }
    ScriptValue* end() noexcept { return top_; }
    const ScriptValue* begin() const noexcept { return base_; }
    const ScriptValue* end() const noexcept { return top_; }
    [[gnu::always_inline]] ScriptValue& back() noexcept { return top_[-1]; }
    ScriptValue& operator[](size_t index) noexcept { return base_[index]; }
    const ScriptValue& operator[](size_t index) const noexcept { return base_[index]; }

    [[gnu::always_inline]] void push_back(ScriptValue&& value) {
        if (top_ == limit_) [[unlikely]] {
            // The value may be one of this array's own.
            ScriptValue kept(std::move(value));
            grow();
            new (top_) ScriptValue(std::move(kept));
        } else {
            new (top_) ScriptValue(std::move(value));
        }
        ++top_;
    }
    [[gnu::always_inline]] void push_back(const ScriptValue& value) {
        if (top_ == limit_) [[unlikely]] {
            ScriptValue kept(value);
            grow();
            new (top_) ScriptValue(std::move(kept));
        } else {
            new (top_) ScriptValue(value);
        }
        ++top_;
    }
    [[gnu::always_inline]] void pop_back() noexcept { (--top_)->~ScriptValue(); }
    // Removes the element at `index`; the ones after it move down by one.
    void erase(size_t index) noexcept {
        base_[index].~ScriptValue();
        std::memmove(static_cast<void*>(base_ + index), static_cast<const void*>(base_ + index + 1),
                     (size() - index - 1) * sizeof(ScriptValue));
        --top_;
    }
    // Only ever shrinks: drops the values above `count`.
    void resize(size_t count) noexcept {
        while (size() > count) pop_back();
    }
    void clear() noexcept {
        while (top_ != base_) (--top_)->~ScriptValue();
    }
    void swap(ScriptValueArray& other) noexcept {
        std::swap(base_, other.base_);
        std::swap(top_, other.top_);
        std::swap(limit_, other.limit_);
    }

    // For an executor that keeps the top in a register while it runs its own instructions:
    // it hands the top back with setTop before anything else touches the array.
    ScriptValue* top() const noexcept { return top_; }
    ScriptValue* limit() const noexcept { return limit_; }
    void setTop(ScriptValue* top) noexcept { top_ = top; }
    [[gnu::noinline]] void grow() {
        size_t used = size();
        size_t capacity = static_cast<size_t>(limit_ - base_);
        size_t next = capacity ? capacity * 2 : 16;
        auto* memory = static_cast<ScriptValue*>(std::realloc(static_cast<void*>(base_), next * sizeof(ScriptValue)));
        if (!memory) throw std::bad_alloc();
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
