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
    if (index - size > maxGap) {
        std::string message = "RangeError: array index " + std::to_string(index) + " is too far past the end (length " +
                              std::to_string(size) + ")";
        VX_FAIL(Lang::String::fromUtf8(message));
    }
    elements.resize(static_cast<size_t>(index));
    elements.push_back(value);
}

bool JsArray::pop(JsValue& out) {
    if (elements.empty()) return false;
    out = std::move(elements.back());
    elements.pop_back();
    return true;
}

bool JsArray::shift(JsValue& out) {
    if (elements.empty()) return false;
    out = std::move(elements.front());
    elements.erase(elements.begin());
    return true;
}

void JsArray::trace(JsTracer& tracer) const {
    for (const JsValue& element : elements) tracer.mark(element);
}

void JsArray::reverse() { std::reverse(elements.begin(), elements.end()); }

}  // namespace Vx::Js
