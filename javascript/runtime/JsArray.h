// Vx::Js::JsArray: a script array, a growable list of values in the runtime's heap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "javascript/runtime/JsCell.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsArray : public JsCell {
public:
    // The most undefined elements one write past the end may add: a far write (a[2000000000])
    // must fail clearly instead of asking for billions of values.
    static constexpr int32_t maxGap = 1 << 20;
    // The most elements an array may hold: every way of growing one (a write, push, concat,
    // spread) fails with a RangeError before it would pass this, instead of exhausting memory.
    static constexpr int64_t maxLength = int64_t{1} << 24;
    // Raises "RangeError: Invalid array length: OPERATION would make an array of N elements
    // (at most M)" when `length` is above maxLength; the interpreter raises the same text at
    // its position (JsInterpreter::checkArrayLength).
    static void checkLength(const char* operation, int64_t length);
    static std::string tooLongMessage(const char* operation, int64_t length);

    JsArray() = default;

    // The element, or nullptr when the index is negative or not below the length.
    const JsValue* get(int64_t index) const noexcept {
        return index < 0 || index >= static_cast<int64_t>(elements.size()) ? nullptr : &elements[static_cast<size_t>(index)];
    }
    // Stores after filling any gap with undefined values. A negative index raises the index
    // exception; a gap wider than maxGap, or a length above maxLength, raises a RangeError.
    void set(int64_t index, const JsValue& value);
    void push(const JsValue& value) { elements.push_back(value); }
    bool pop(JsValue& out);
    bool shift(JsValue& out);
    void unshift(const JsValue& value) { elements.insert(elements.begin(), value); }
    int32_t length() const noexcept { return static_cast<int32_t>(elements.size()); }
    void reverse();
    // Moves `count` elements from `start` on to the end of `removed`, then inserts the items
    // (when given) at `start`, in order. The caller keeps 0 <= start <= length and
    // 0 <= count <= length - start; outside those bounds it raises the index exception.
    void splice(int32_t start, int32_t count, const std::vector<JsValue>* items, JsArray& removed);
    void trace(JsTracer& tracer) const override;

    std::vector<JsValue> elements;
    // Set while the array's text form is being made, so that an array holding itself ends.
    bool rendering = false;
};

}  // namespace Vx::Js
