#include "javascript/builtins/JsArrayMethods.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/lang/Double.h"
#include "foundation/lang/StringBuilder.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/interpreter/JsStringMethods.h"
#include "javascript/runtime/JsRootedValues.h"

namespace Vx::Js {

using Lang::String;

namespace {

// Positions and counts from arguments: the number truncated and saturated to 32 bits.
int32_t intArgument(const JsValue& value) noexcept { return Lang::Double::toInt(value.toNumber()); }

// Calls a callback once per element, re-reading the length before every step, with the
// element, its index and the array; `step` sees each result and says whether to go on.
template <class Step>
void walk(JsInterpreter& interpreter, JsHeap& heap, JsArray& array, const JsValue& callback, Step step) {
    JsRootedValues callArguments(heap);
    JsValue self = JsValue::fromArray(&array);
    JsValue thisValue = JsValue::fromUndefined();
    for (int32_t i = 0; i < array.length(); i++) {
        JsValue element = array.elements[static_cast<size_t>(i)];
        callArguments.values.assign({element, JsValue::fromInt(i), self});
        JsValue result = interpreter.invokeCallable(callback, thisValue, callArguments.values);
        if (!step(result, element, i)) return;
    }
}

// Appends the values [first, last) of another vector to `out` in blocks, with a check of the
// run's deadline before each: a copy of millions of values takes as long as a loop.
void appendChecked(JsRunDeadline& deadline, std::vector<JsValue>& out, std::vector<JsValue>::const_iterator first,
                   std::vector<JsValue>::const_iterator last) {
    constexpr std::ptrdiff_t block = 1 << 16;
    while (first != last) {
        deadline.check();
        auto end = last - first > block ? first + block : last;
        out.insert(out.end(), first, end);
        first = end;
    }
}

}  // namespace

Ref<String> JsArrayMethods::join(JsInterpreter& interpreter, JsArray& array, const Ref<String>& separator) {
    // An array that holds itself contributes nothing where it appears inside itself, as in
    // its text form.
    if (array.rendering) return String::empty();
    // Texts alone (and holes) are joined in one buffer of the final size.
    size_t bytes = 0;
    int64_t units = 0;
    bool texts = true;
    for (const JsValue& element : array.elements) {
        interpreter.checkInterrupt();
        if (element.isString()) {
            bytes += static_cast<size_t>(element.stringValue->byteLength());
            units += element.stringValue->length();
        } else if (!element.isNullish()) {
            texts = false;
        }
    }
    if (texts) {
        size_t n = array.elements.size();
        if (n > 1) units += static_cast<int64_t>(n - 1) * separator->length();
        JsStringMethods::checkResultLength(interpreter, "join", units);
        if (n > 1) bytes += (n - 1) * static_cast<size_t>(separator->byteLength());
        std::string joined;
        joined.reserve(bytes);
        for (size_t i = 0; i < n; i++) {
            interpreter.checkInterrupt();
            if (i > 0) joined.append(separator->bytes(), static_cast<size_t>(separator->byteLength()));
            const JsValue& element = array.elements[i];
            if (element.isString()) joined.append(element.stringValue->bytes(), static_cast<size_t>(element.stringValue->byteLength()));
        }
        return String::fromUtf8(joined);
    }
    Lang::StringBuilder out;
    array.rendering = true;
    try {
        units = 0;
        for (int32_t i = 0; i < array.length(); i++) {
            interpreter.checkInterrupt();
            if (i > 0) {
                units += separator->length();
                out.add(separator);
            }
            const JsValue& element = array.elements[static_cast<size_t>(i)];
            if (element.isNullish()) continue;
            Ref<String> text = element.toJsString();
            units += text->length();
            JsStringMethods::checkResultLength(interpreter, "join", units);
            out.add(text);
        }
    } catch (...) {
        array.rendering = false;
        throw;
    }
    array.rendering = false;
    return out.toString();
}

std::optional<JsValue> JsArrayMethods::invoke(JsInterpreter& interpreter, JsHeap& heap, JsArray& array,
                                              const Ref<String>& name, const Arguments& arguments) {
    std::string_view method = name->view();
    size_t count = arguments.size();
    if (method == "push") {
        interpreter.checkArrayLength("push", static_cast<int64_t>(array.length()) + static_cast<int64_t>(count));
        array.elements.insert(array.elements.end(), arguments.begin(), arguments.end());
        return JsValue::fromInt(array.length());
    }
    if (method == "pop" || method == "shift") {
        JsValue removed;
        bool any = method == "pop" ? array.pop(removed) : array.shift(removed);
        return any ? removed : JsValue::fromUndefined();
    }
    if (method == "unshift") {
        interpreter.checkArrayLength("unshift", static_cast<int64_t>(array.length()) + static_cast<int64_t>(count));
        array.elements.insert(array.elements.begin(), arguments.begin(), arguments.end());
        return JsValue::fromInt(array.length());
    }
    if (method == "join") {
        return JsValue::fromString(join(interpreter, array, count == 0 ? VX_STR(",") : arguments[0].toJsString()));
    }
    if (method == "reverse") {
        array.reverse();
        return JsValue::fromArray(&array);
    }
    if (method == "slice") return JsValue::fromArray(slice(heap, array, arguments));
    if (method == "concat") {
        int64_t length = array.length();
        for (const JsValue& argument : arguments) length += argument.isArray() ? argument.arrayValue->length() : 1;
        interpreter.checkArrayLength("concat", length);
        return JsValue::fromArray(concat(heap, array, arguments));
    }
    if (method == "splice") return JsValue::fromArray(splice(heap, array, arguments));
    if (method == "indexOf" || method == "lastIndexOf" || method == "includes") {
        int32_t found = -1;
        if (count > 0) {
            int32_t n = array.length();
            // Each comparison may be one of two long texts.
            if (method == "lastIndexOf") {
                for (int32_t i = n - 1; i >= 0 && found < 0; i--) {
                    interpreter.checkInterrupt();
                    if (JsInterpreter::strictEquals(array.elements[static_cast<size_t>(i)], arguments[0])) found = i;
                }
            } else {
                for (int32_t i = 0; i < n && found < 0; i++) {
                    interpreter.checkInterrupt();
                    if (JsInterpreter::strictEquals(array.elements[static_cast<size_t>(i)], arguments[0])) found = i;
                }
            }
        }
        return method == "includes" ? JsValue::fromBool(found >= 0) : JsValue::fromInt(found);
    }
    if (method == "forEach") {
        auto goOn = [](const JsValue&, const JsValue&, int32_t) { return true; };
        if (count > 0) walk(interpreter, heap, array, arguments[0], goOn);
        return JsValue::fromUndefined();
    }
    if (method == "map") {
        if (count == 0) return JsValue::fromArray(&array);
        JsArray* mapped = heap.make<JsArray>();
        walk(interpreter, heap, array, arguments[0], [mapped](const JsValue& result, const JsValue&, int32_t) {
            mapped->push(result);
            return true;
        });
        return JsValue::fromArray(mapped);
    }
    if (method == "filter") {
        if (count == 0) return JsValue::fromArray(&array);
        JsArray* kept = heap.make<JsArray>();
        walk(interpreter, heap, array, arguments[0], [kept](const JsValue& result, const JsValue& element, int32_t) {
            if (result.toBoolean()) kept->push(element);
            return true;
        });
        return JsValue::fromArray(kept);
    }
    if (method == "reduce") {
        if (count == 0 || (count == 1 && array.length() == 0)) {
            VX_RAISE(interpreter.runtimeError(VX_STR("TypeError: Reduce of empty array with no initial value")));
        }
        JsRootedValues callArguments(heap);
        JsValue accumulator = count >= 2 ? arguments[1] : array.elements[0];
        JsValue self = JsValue::fromArray(&array);
        JsValue thisValue = JsValue::fromUndefined();
        for (int32_t i = count >= 2 ? 0 : 1; i < array.length(); i++) {
            callArguments.values.assign({accumulator, array.elements[static_cast<size_t>(i)], JsValue::fromInt(i), self});
            accumulator = interpreter.invokeCallable(arguments[0], thisValue, callArguments.values);
        }
        return accumulator;
    }
    if (method == "find" || method == "findIndex") {
        bool index = method == "findIndex";
        if (count == 0) return index ? JsValue::fromInt(-1) : JsValue::fromUndefined();
        JsValue found = index ? JsValue::fromInt(-1) : JsValue::fromUndefined();
        walk(interpreter, heap, array, arguments[0], [&](const JsValue& result, const JsValue& element, int32_t i) {
            if (!result.toBoolean()) return true;
            found = index ? JsValue::fromInt(i) : element;
            return false;
        });
        return found;
    }
    if (method == "some" || method == "every") {
        // some looks for a truthy result, every for a falsy one; either ends the walk.
        bool some = method == "some";
        bool answer = !some;
        if (count == 0) return JsValue::fromBool(answer);
        walk(interpreter, heap, array, arguments[0], [&](const JsValue& result, const JsValue&, int32_t) {
            if (result.toBoolean() != some) return true;
            answer = some;
            return false;
        });
        return JsValue::fromBool(answer);
    }
    if (method == "sort") {
        sort(interpreter, heap, array, count > 0 ? &arguments[0] : nullptr);
        return JsValue::fromArray(&array);
    }
    if (method == "toString") return JsValue::fromString(join(interpreter, array, VX_STR(",")));
    return std::nullopt;
}

JsArray* JsArrayMethods::slice(JsHeap& heap, const JsArray& array, const Arguments& arguments) {
    int64_t n = array.length();
    int64_t start = arguments.empty() ? 0 : intArgument(arguments[0]);
    int64_t end = arguments.size() < 2 ? n : intArgument(arguments[1]);
    int64_t s = start >= 0 ? start : std::max<int64_t>(0, n + start);
    int64_t e = std::min(end >= 0 ? end : std::max<int64_t>(0, n + end), n);
    JsArray* result = heap.make<JsArray>();
    if (s < e) {
        result->elements.reserve(static_cast<size_t>(e - s));
        appendChecked(heap.runDeadline(), result->elements, array.elements.begin() + s, array.elements.begin() + e);
    }
    return result;
}

JsArray* JsArrayMethods::concat(JsHeap& heap, const JsArray& array, const Arguments& arguments) {
    JsArray* result = heap.make<JsArray>();
    JsRunDeadline& deadline = heap.runDeadline();
    size_t length = array.elements.size();
    for (const JsValue& argument : arguments) length += argument.isArray() ? argument.arrayValue->elements.size() : 1;
    // Made once at its size: the sources are other arrays, never the result being filled.
    result->elements.reserve(length);
    appendChecked(deadline, result->elements, array.elements.begin(), array.elements.end());
    for (const JsValue& argument : arguments) {
        if (argument.isArray()) {
            const auto& more = argument.arrayValue->elements;
            appendChecked(deadline, result->elements, more.begin(), more.end());
        } else {
            result->push(argument);
        }
    }
    return result;
}

JsArray* JsArrayMethods::splice(JsHeap& heap, JsArray& array, const Arguments& arguments) {
    int64_t n = array.length();
    int64_t start = arguments.empty() ? 0 : intArgument(arguments[0]);
    int64_t s = std::min(start >= 0 ? start : std::max<int64_t>(0, n + start), n);
    int64_t count = n - s;
    if (arguments.size() >= 2) count = std::min(count, std::max<int64_t>(0, intArgument(arguments[1])));
    if (arguments.size() > 2) JsArray::checkLength("splice", n - count + static_cast<int64_t>(arguments.size() - 2));
    JsArray* removed = heap.make<JsArray>();
    auto first = array.elements.begin() + s;
    removed->elements.reserve(static_cast<size_t>(count));
    appendChecked(heap.runDeadline(), removed->elements, first, first + count);
    array.elements.erase(first, first + count);
    if (arguments.size() > 2) {
        array.elements.insert(array.elements.begin() + s, arguments.begin() + 2, arguments.end());
    }
    return removed;
}

int32_t JsArrayMethods::compareStrings(const Ref<String>& a, const Ref<String>& b, JsRunDeadline* deadline) {
    const String& x = a ? *a : *String::empty();
    const String& y = b ? *b : *String::empty();
    if (x.isBytePath() && y.isBytePath()) {
        // ASCII only: bytes and code units are the same thing.
        size_t n = std::min(x.unitCount(), y.unitCount());
        int order = n ? std::memcmp(x.bytes(), y.bytes(), n) : 0;
        if (order != 0) return order < 0 ? -1 : 1;
    } else {
        // Unit by unit, which takes long over two long texts with a long common start: the
        // deadline is checked between blocks of units.
        constexpr uint32_t block = 1 << 16;
        uint32_t n = std::min(x.unitCount(), y.unitCount());
        for (uint32_t i = 0; i < n; i++) {
            if (deadline && i % block == block - 1) deadline->check();
            uint16_t p = x.unitAt(i), q = y.unitAt(i);
            if (p != q) return p < q ? -1 : 1;
        }
    }
    return x.unitCount() < y.unitCount() ? -1 : x.unitCount() > y.unitCount() ? 1 : 0;
}

namespace {

// A stable merge sort of the items in place, `after(a, b)` telling whether the earlier item a
// must come after the later item b: short runs by insertion, as the plain stable insertion
// sort would order them, then merges of neighbouring runs, where a tie keeps the earlier run's
// item first. The comparisons it makes depend only on the answers it gets, whatever the items.
template <class Item, class After>
void mergeSort(std::vector<Item>& items, std::vector<Item>& spare, After after) {
    size_t n = items.size();
    spare.resize(n);
    constexpr size_t run = 8;
    for (size_t lo = 0; lo < n; lo += run) {
        size_t hi = std::min(lo + run, n);
        for (size_t i = lo + 1; i < hi; i++) {
            size_t j = i;
            while (j > lo && after(items[j - 1], items[j])) {
                std::swap(items[j - 1], items[j]);
                j--;
            }
        }
    }
    for (size_t width = run; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            if (mid >= hi || !after(items[mid - 1], items[mid])) {
                std::copy(items.begin() + lo, items.begin() + hi, spare.begin() + lo);
                continue;
            }
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) spare[k++] = after(items[i], items[j]) ? items[j++] : items[i++];
            while (i < mid) spare[k++] = items[i++];
            while (j < hi) spare[k++] = items[j++];
        }
        items.swap(spare);
    }
}

}  // namespace

void JsArrayMethods::sort(JsInterpreter& interpreter, JsHeap& heap, JsArray& array, const JsValue* comparator) {
    size_t n = array.elements.size();
    if (n < 2) return;
    // The sort orders a working copy of the elements, so a comparator that changes the array
    // or fails part way cannot tear the sort apart; the order is written back at the end, over
    // the first n positions. Both buffers of the merges are roots: a comparator may allocate.
    JsRootedValues items(heap), spare(heap);
    items.values = array.elements;
    if (comparator && comparator->isFunction()) {
        JsInterpreter::RepeatedCall compare(interpreter, *comparator, JsValue::fromUndefined());
        mergeSort(items.values, spare.values, [&compare](const JsValue& a, const JsValue& b) {
            const JsValue* pair[2] = {&a, &b};
            return compare.call(pair, 2).toNumber() > 0;
        });
    } else {
        // By the text forms, each made once: the positions are sorted, with their texts. No
        // script runs in between, so the deadline is checked at every text and comparison.
        JsRunDeadline& deadline = heap.runDeadline();
        std::vector<Ref<String>> texts;
        texts.reserve(n);
        for (const JsValue& item : items.values) {
            deadline.check();
            texts.push_back(item.toJsString());
        }
        std::vector<uint32_t> order(n), positions;
        for (size_t i = 0; i < n; i++) order[i] = static_cast<uint32_t>(i);
        mergeSort(order, positions, [&texts, &deadline](uint32_t a, uint32_t b) {
            deadline.check();
            return compareStrings(texts[a], texts[b], &deadline) > 0;
        });
        for (size_t i = 0; i < n; i++) spare.values.push_back(items.values[order[i]]);
        items.values.swap(spare.values);
    }
    for (size_t i = 0; i < n; i++) array.set(static_cast<int64_t>(i), items.values[i]);
}

}  // namespace Vx::Js
