// Vx::Js::JsArrayMethods: the built-in methods of array values (push, map, sort and the rest).
//
// They are not properties: the interpreter's member call hands every method call on an array
// here first, and a name outside the fixed list answers nothing, so the call goes on with an
// ordinary property read. Callbacks and comparators are called through the interpreter's call
// gate, so they count against its depth limit and script callbacks get call frames.
//
// Every method whose work grows with the array checks the run's deadline as it goes (at each
// element, or between blocks of a copy), so one call on millions of elements stops at the time
// limit like a loop of the script's own.
//
// Values that live across a callback (the argument lists handed to callbacks, the sort's
// working copy) are kept in JsRootedValues: a callback may allocate and so run the collector.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsInterpreter;

class JsArrayMethods {
public:
    using Arguments = std::vector<JsValue>;

    // The result of the method `name`, or nullopt when arrays have no method of that name.
    static std::optional<JsValue> invoke(JsInterpreter& interpreter, JsHeap& heap, JsArray& array,
                                         const Ref<Lang::String>& name, const Arguments& arguments);

    static JsArray* slice(JsHeap& heap, const JsArray& array, const Arguments& arguments);
    static JsArray* concat(JsHeap& heap, const JsArray& array, const Arguments& arguments);
    static JsArray* splice(JsHeap& heap, JsArray& array, const Arguments& arguments);
    // A stable merge sort in place: the order of the stable insertion sort that compares each
    // element with the ones before it, in O(n log n) comparisons. A comparator that is not
    // callable (or none) orders by the elements' text forms.
    static void sort(JsInterpreter& interpreter, JsHeap& heap, JsArray& array, const JsValue* comparator);
    // -1, 0 or 1 by UTF-16 code units, a proper prefix first; a null string counts as empty.
    // A long comparison checks the run's deadline (when given) as it goes.
    static int32_t compareStrings(const Ref<Lang::String>& a, const Ref<Lang::String>& b,
                                  JsRunDeadline* deadline = nullptr);
    // A text longer than a string may be fails with the interpreter's RangeError.
    static Ref<Lang::String> join(JsInterpreter& interpreter, JsArray& array, const Ref<Lang::String>& separator);

    JsArrayMethods() = delete;
};

}  // namespace Vx::Js
