/*
 * Converts script values to booleans, numbers and two kinds of text. toJsString gives the text
 * scripts see; for arrays it goes through arrayToString into one shared builder, where a mark on
 * each array stops cycles and a depth limit bounds the recursion. debugStringWithDepth gives the
 * diagnostic text and recurses through arrayDebug and objectDebug, where a shrinking budget ends
 * cycles instead. Only the array text checks the run's deadline, which it takes from the current
 * thread.
 */
#include "javascript/runtime/JsValue.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsCell.h"
#include "javascript/runtime/JsHostCallableObject.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRunDeadline.h"

namespace Vx::Js {

using Lang::String;

namespace {

// Casting a double outside the range of int64_t is undefined, so such values are clamped first.
// The upper literal rounds to 2^63, the first double that no longer fits, and NaN needs its own
// test because it fails both comparisons.
int64_t saturatingLong(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

void appendArray(Lang::StringBuilder& out, const JsArray& array, int32_t depth, JsRunDeadline* deadline);

void appendValue(Lang::StringBuilder& out, const JsValue& value, int32_t depth, JsRunDeadline* deadline) {
    // Nested arrays go on in the same builder with the depth carried along; toJsString would start
    // again at depth 0 and the limit would never be reached.
    if (value.isArray()) appendArray(out, *value.arrayValue, depth + 1, deadline);
    else out.add(value.toJsString());
}

// The text of millions of elements takes as long as any loop: the run's deadline is checked
// at every element.
void appendArray(Lang::StringBuilder& out, const JsArray& array, int32_t depth, JsRunDeadline* deadline) {
    // An array met again inside itself adds nothing: for a = [1, a] the text is "1,".
    if (array.rendering) return;
    // The outermost array has depth 0. The test comes before the mark is set, so a failure here
    // leaves this array unmarked.
    if (depth > JsValue::maxTextDepth) VX_FAIL("RangeError: arrays nested too deeply to convert to text");
    auto& self = const_cast<JsArray&>(array);
    self.rendering = true;
    try {
        for (size_t i = 0; i < array.elements.size(); i++) {
            // The check can throw, so it stands inside the try block that clears the mark.
            if (deadline) deadline->check();
            if (i > 0) out.add(",");
            const JsValue& element = array.elements[i];
            // A nullish element adds no text but keeps its comma: 1, null, 2 gives "1,,2".
            if (!element.isNullish()) appendValue(out, element, depth, deadline);
        }
    } catch (...) {
        // A mark left set would make every later conversion of this array come out empty.
        self.rendering = false;
        throw;
    }
    self.rendering = false;
}

// The pointer must be the address of the cell's JsCell part, since a cast back from void adjusts
// nothing. A null cell and an empty name both give the placeholder.
Ref<String> nameOrAnonymous(const void* cell) {
    Ref<String> name = cell ? static_cast<const JsCell*>(cell)->debugName() : nullptr;
    return String::isNullOrEmpty(name) ? VX_STR("(anonymous)") : name;
}

}  // namespace

bool JsValue::isFunction() const noexcept {
    if (kind == JsValueType::FUNCTION || kind == JsValueType::HOST_FUNCTION) return true;
    // A host object counts as a function only if its class derives from JsHostCallableObject;
    // implementing JsHostObject and JsHostCallable separately is not enough.
    return kind == JsValueType::HOST_OBJECT && hostObjectValue && dynamic_cast<JsHostCallableObject*>(hostObjectValue);
}

bool JsValue::toBoolean() const noexcept {
    switch (kind) {
        case JsValueType::UNDEFINED:
        case JsValueType::NULL_: return false;
        case JsValueType::BOOL: return boolValue;
        case JsValueType::NUMBER: return numberValue != 0.0;
        // A null string pointer counts as the empty string, here as in toNumber and toJsString.
        case JsValueType::STRING: return !String::isNullOrEmpty(stringValue);
        default: return true;
    }
}

double JsValue::toNumber() const noexcept {
    switch (kind) {
        case JsValueType::BOOL: return boolValue ? 1.0 : 0.0;
        case JsValueType::NUMBER: return numberValue;
        case JsValueType::STRING: return String::isNullOrEmpty(stringValue) ? 0.0 : Lang::Double::parse(stringValue);
        default: return 0.0;
    }
}

Ref<String> JsValue::formatNumber(double x) {
    // The sign of a NaN is an accident of how it was made; every NaN prints alike.
    if (std::isnan(x)) return VX_STR("nan");
    int64_t whole = saturatingLong(x);
    char text[40];
    // Whole numbers in range print without a fraction or exponent: 3.0 gives "3". For 2.5 the cast
    // gives 2, which differs, so %g prints it, with at most six significant digits.
    if (static_cast<double>(whole) == x) std::snprintf(text, sizeof text, "%" PRId64, whole);
    else std::snprintf(text, sizeof text, "%g", x);
    return String::fromUtf8(text);
}

Ref<String> JsValue::arrayToString(const JsArray& array) {
    Lang::StringBuilder out;
    // Outside every run the deadline is null and the conversion has no time limit.
    appendArray(out, array, 0, JsRunDeadline::running());
    return out.toString();
}

Ref<String> JsValue::toJsString() const {
    switch (kind) {
        case JsValueType::UNDEFINED: return VX_STR("undefined");
        case JsValueType::NULL_: return VX_STR("null");
        case JsValueType::BOOL: return boolValue ? VX_STR("true") : VX_STR("false");
        case JsValueType::NUMBER: return formatNumber(numberValue);
        case JsValueType::STRING: return stringValue ? stringValue : String::empty();
        case JsValueType::ARRAY: return arrayToString(*arrayValue);
        case JsValueType::OBJECT: return VX_STR("[object Object]");
        case JsValueType::FUNCTION:
        case JsValueType::HOST_FUNCTION: return VX_STR("[function]");
        case JsValueType::HOST_OBJECT: return VX_STR("[host object]");
        default: return String::empty();
    }
}

Ref<String> JsValue::jsTypeof() const {
    switch (kind) {
        case JsValueType::UNDEFINED: return VX_STR("undefined");
        case JsValueType::BOOL: return VX_STR("boolean");
        case JsValueType::NUMBER: return VX_STR("number");
        case JsValueType::STRING: return VX_STR("string");
        case JsValueType::FUNCTION:
        case JsValueType::HOST_FUNCTION: return VX_STR("function");
        // Null answers "object" too, as ECMAScript defines it.
        default: return VX_STR("object");
    }
}

// Each array or object level spends one unit of the budget, which also ends cycles: with a budget
// of 1, [[1]] gives "[ […] ]". Quotes inside a string are not escaped.
Ref<String> JsValue::debugStringWithDepth(int32_t budget) const {
    switch (kind) {
        case JsValueType::STRING: return String::concat({VX_STR("\"").get(), toJsString().get(), VX_STR("\"").get()});
        case JsValueType::ARRAY: return budget > 0 ? arrayDebug(*arrayValue, budget - 1) : VX_STR("[\u2026]");
        case JsValueType::OBJECT: return budget > 0 ? objectDebug(*objectValue, budget - 1) : VX_STR("{\u2026}");
        case JsValueType::FUNCTION:
            return String::concat({VX_STR("[function ").get(), nameOrAnonymous(functionValue).get(), VX_STR("]").get()});
        case JsValueType::HOST_FUNCTION: return VX_STR("[host function]");
        case JsValueType::HOST_OBJECT: return VX_STR("[host object]");
        case JsValueType::CLASS:
            return String::concat({VX_STR("[class ").get(), nameOrAnonymous(classValue).get(), VX_STR("]").get()});
        default: return toJsString();
    }
}

Ref<String> JsValue::arrayDebug(const JsArray& array, int32_t budget) {
    if (array.elements.empty()) return VX_STR("[]");
    Lang::StringBuilder out;
    out.add("[ ");
    for (size_t i = 0; i < array.elements.size(); i++) {
        if (i > 0) out.add(", ");
        out.add(array.elements[i].debugStringWithDepth(budget));
    }
    out.add(" ]");
    return out.toString();
}

Ref<String> JsValue::objectDebug(const JsObject& object, int32_t budget) {
    // A spilled object answers its own live order list here, so nothing in this loop may add or
    // remove keys of the object.
    auto keys = object.keys();
    if (keys->isEmpty()) return VX_STR("{}");
    Lang::StringBuilder out;
    out.add("{ ");
    for (int32_t i = 0; i < keys->getSize(); i++) {
        if (i > 0) out.add(", ");
        out.add(keys->get(i));
        out.add(": ");
        const JsValue* value = object.get(keys->get(i));
        out.add(value ? value->debugStringWithDepth(budget) : VX_STR("undefined"));
    }
    out.add(" }");
    return out.toString();
}

}  // namespace Vx::Js
