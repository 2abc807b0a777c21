/*
 * Implements the operations that resize, reorder or trace a script array, all working directly on
 * one vector of values. Writes check their limits before touching the vector, so a refused write
 * leaves the array unchanged. Removed values are handed to the caller through output parameters.
 */
#include "javascript/runtime/JsArray.h"

#include <algorithm>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/IndexOutOfBoundsException.h"
#include "javascript/runtime/JsTracer.h"

namespace Vx::Js {

void JsArray::set(int64_t index, const JsValue& value) {
    int64_t size = static_cast<int64_t>(elements.size());
    if (index < 0) VX_RAISE(make<Lang::IndexOutOfBoundsException>(static_cast<int32_t>(index), static_cast<uint32_t>(size)));
    if (index < size) {
        elements[static_cast<size_t>(index)] = value;
        return;
    }
    // index - size is the number of undefined values needed. With length 3, a write at 5 adds two
    // of them and then the value, giving length 6.
    if (index - size > maxGap) {
        std::string message = "RangeError: array index " + std::to_string(index) + " is too far past the end (length " +
                              std::to_string(size) + ")";
        VX_FAIL(Lang::String::fromUtf8(message));
    }
    checkLength("a write", index + 1);
    elements.resize(static_cast<size_t>(index));
    elements.push_back(value);
}

std::string JsArray::tooLongMessage(const char* operation, int64_t length) {
    return std::string("RangeError: Invalid array length: ") + operation + " would make an array of " + std::to_string(length) +
           " elements (at most " + std::to_string(maxLength) + ")";
}

void JsArray::checkLength(const char* operation, int64_t length) {
    if (length > maxLength) VX_FAIL(Lang::String::fromUtf8(tooLongMessage(operation, length)));
}

// On an empty array this returns false and leaves out untouched, so the caller must supply its own
// result.
bool JsArray::pop(JsValue& out) {
    if (elements.empty()) return false;
    out = std::move(elements.back());
    elements.pop_back();
    return true;
}

bool JsArray::shift(JsValue& out) {
    if (elements.empty()) return false;
    out = std::move(elements.front());
    // Every remaining element moves down one place, so the cost grows with the length.
    elements.erase(elements.begin());
    return true;
}

// Elements are plain pointers to the collector, so a cell held only by this array survives only if
// it is marked here.
void JsArray::trace(JsTracer& tracer) const {
    for (const JsValue& element : elements) tracer.mark(element);
}

void JsArray::reverse() { std::reverse(elements.begin(), elements.end()); }

void JsArray::splice(int32_t start, int32_t count, const std::vector<JsValue>* items, JsArray& removed) {
    int32_t size = length();
    if (start < 0 || start > size) VX_RAISE(make<Lang::IndexOutOfBoundsException>(start, static_cast<uint32_t>(size)));
    if (count < 0 || count > size - start) {
        VX_RAISE(make<Lang::IndexOutOfBoundsException>(start + count, static_cast<uint32_t>(size)));
    }
    auto first = elements.begin() + start;
    // Must come before the erase, which destroys these elements.
    removed.elements.insert(removed.elements.end(), first, first + count);
    elements.erase(first, first + count);
    // The start is computed afresh because the erase invalidated first.
    if (items) elements.insert(elements.begin() + start, items->begin(), items->end());
}

}  // namespace Vx::Js
