// Vx::Js::Jit::JitHelpers: the routines generated code calls back into the engine through, and
// the interpreter they act on (set by the bytecode machine before it enters native code).
//
// Generated code holds numbers as signed 64-bit integers and engine objects as references: a
// value (`const JsValue*`), a string, or an argument list. Between the two sides numbers become
// script numbers by value and come back truncated toward zero (NaN 0, saturating at the 64-bit
// limits) without a look at the value's kind, and array indexes keep their low 32 bits. Nothing
// from generated code is trusted: a null reference, a value of the wrong kind, an absent element
// or property, or no interpreter gives 0, no object or no effect, never a crash. Exceptions of
// the engine's services (a negative array index, a throwing method) pass through unchanged.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {
class JsInterpreter;
}

namespace Vx::Js::Jit {

// The argument list of a member call that generated code builds one argument at a time.
using JitArgumentList = Collections::List<JsValue>;

class JitHelpers {
public:
    // The interpreter is borrowed: it is the one of the latest entry into native code and is
    // used only while that code (or a later entry's) runs.
    static void setInterp(JsInterpreter* interpreter) noexcept;
    static JsInterpreter* interp() noexcept;

    // New objects and arrays live in the interpreter's heap: without one there is none, and the
    // answer is the undefined value. Names pair with numbers; a later pair overwrites an
    // earlier one of the same name; a null name is skipped.
    static JsValue newObjectEmpty();
    static JsValue newObject1Num(const Ref<Lang::String>& name1, int64_t number1);
    static JsValue newObject2Num(const Ref<Lang::String>& name1, int64_t number1, const Ref<Lang::String>& name2, int64_t number2);
    static JsValue newObject3Num(const Ref<Lang::String>& name1, int64_t number1, const Ref<Lang::String>& name2, int64_t number2,
                                 const Ref<Lang::String>& name3, int64_t number3);
    static JsValue newObject4Num(const Ref<Lang::String>& name1, int64_t number1, const Ref<Lang::String>& name2, int64_t number2,
                                 const Ref<Lang::String>& name3, int64_t number3, const Ref<Lang::String>& name4, int64_t number4);
    static JsValue newObject5Num(const Ref<Lang::String>& name1, int64_t number1, const Ref<Lang::String>& name2, int64_t number2,
                                 const Ref<Lang::String>& name3, int64_t number3, const Ref<Lang::String>& name4, int64_t number4,
                                 const Ref<Lang::String>& name5, int64_t number5);
    static JsValue newArrayEmpty();

    // Arrays: anything but an array value does nothing or gives 0.
    static void arrayPushNum(const JsValue* array, int64_t number);
    // A null element is pushed as the undefined value.
    static void arrayPushObj(const JsValue* array, const JsValue* element);
    static int64_t arrayGetLong(const JsValue* array, int64_t index);
    // Past the end the array grows with undefined values; a negative index raises the array's
    // index exception and changes nothing.
    static void arraySetLong(const JsValue* array, int64_t index, int64_t number);
    static int64_t arrayLengthLong(const JsValue* array);
    // The removed element's number; an empty array gives 0.
    static int64_t arrayPopLong(const JsValue* array);
    // The number property `name` of the plain object at `index` of the array.
    static int64_t arrayGetObjPropLong(const JsValue* array, int64_t index, const Ref<Lang::String>& name);

    // Property stores into plain objects; any other target does nothing. A null string or value
    // is stored as the undefined value.
    static void setPropNum(const JsValue* target, const Ref<Lang::String>& name, int64_t number);
    static void setPropStr(const JsValue* target, const Ref<Lang::String>& name, const Ref<Lang::String>& string);
    static void setPropObj(const JsValue* target, const Ref<Lang::String>& name, const JsValue* value);

    // The check a translated loop calls when its budget runs out, as the bytecode machine checks
    // at a back-edge: 0 when the run goes on; 1 when it is past its time limit (or a stop is
    // already pending). The time-limit error is then kept for this thread instead of raised
    // through the code, which leaves by its stop exit and so releases the references it owns;
    // raisePendingStop raises it once the code has returned.
    static int64_t loopCheck();
    // Raises the error a loop check kept, if any (the native entry calls it when code returns).
    static void raisePendingStop();
    // Forgets a kept error (for an entry that leaves by an exception of its own).
    static void dropPendingStop() noexcept;

    // Wall-clock milliseconds since 1970.
    static int64_t dateNowMs();

    // Member calls through the interpreter's method-call entry. Without an interpreter, a
    // receiver or a name nothing is called; a number result is then 0, as it is for a call that
    // gives no value. A null string argument skips the call.
    static void invokeMember0Void(const JsValue* receiver, const Ref<Lang::String>& name);
    static void invokeMember1NumVoid(const JsValue* receiver, const Ref<Lang::String>& name, int64_t number1);
    static void invokeMember2NumVoid(const JsValue* receiver, const Ref<Lang::String>& name, int64_t number1, int64_t number2);
    static void invokeMember3NumVoid(const JsValue* receiver, const Ref<Lang::String>& name, int64_t number1, int64_t number2,
                                     int64_t number3);
    static void invokeMember4NumVoid(const JsValue* receiver, const Ref<Lang::String>& name, int64_t number1, int64_t number2,
                                     int64_t number3, int64_t number4);
    // A null value is passed as one undefined argument.
    static void invokeMember1ObjVoid(const JsValue* receiver, const Ref<Lang::String>& name, const JsValue* value);
    static void invokeMember1StrVoid(const JsValue* receiver, const Ref<Lang::String>& name, const Ref<Lang::String>& string);
    static int64_t invokeMember0NumReturn(const JsValue* receiver, const Ref<Lang::String>& name);
    static int64_t invokeMember1NumNumReturn(const JsValue* receiver, const Ref<Lang::String>& name, int64_t number1);
    static int64_t invokeMember2NumNumReturn(const JsValue* receiver, const Ref<Lang::String>& name, int64_t number1,
                                             int64_t number2);
    static int64_t invokeMember1StrNumReturn(const JsValue* receiver, const Ref<Lang::String>& name, const Ref<Lang::String>& string);

    // Argument lists: a null list takes nothing; a null string or value goes in as undefined.
    static Ref<JitArgumentList> argsAlloc();
    static void argsAddNum(JitArgumentList* list, int64_t number);
    static void argsAddStr(JitArgumentList* list, const Ref<Lang::String>& string);
    static void argsAddObj(JitArgumentList* list, const JsValue* value);
    // A null list calls with no arguments; the list keeps its entries.
    static void invokeGenericVoid(const JsValue* receiver, const Ref<Lang::String>& name, const JitArgumentList* list);
    static int64_t invokeGenericNumReturn(const JsValue* receiver, const Ref<Lang::String>& name, const JitArgumentList* list);

    JitHelpers() = delete;
};

}  // namespace Vx::Js::Jit
