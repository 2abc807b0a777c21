/*
 * Does for generated code the work that needs the script heap or the interpreter: making objects
 * and arrays, reading and storing elements and properties, calling methods, and checking the time
 * limit. Values arrive as pointers that arrayOf and objectOf narrow to the expected kind; numbers
 * go in through numberValue and come out through numberOf. Member calls share one path, invoke,
 * which gathers the arguments and hands them to the interpreter. Two thread-local slots carry
 * state between calls, the current interpreter and a kept stop error. setInterp must come before a
 * call that needs the heap, and raisePendingStop or dropPendingStop must empty the second slot
 * after a stop.
 */
#include "javascript/jit/JitHelpers.h"

#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

#include "foundation/lang/Date.h"
#include "foundation/lang/Double.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRootedValues.h"

namespace Vx::Js::Jit {

namespace {

// Per thread: each runtime runs on one thread at a time and sets it before every native entry.
thread_local JsInterpreter* helperInterpreter = nullptr;
// The time-limit error a loop check met, until the code that called the check has returned.
thread_local std::exception_ptr pendingStop;

// A double holds integers exactly only up to 2^53 in size: 9007199254740993 becomes
// 9007199254740992.
JsValue numberValue(int64_t number) { return JsValue::fromNumber(static_cast<double>(number)); }

// Only number values hold a number: every other kind reads as 0.
int64_t numberOf(const JsValue& value) { return value.isNumber() ? Lang::Double::toLong(value.numberValue) : 0; }

// Folds a null pointer and a wrong kind into one null answer, so callers need a single test. The
// pointer is borrowed from the value.
JsArray* arrayOf(const JsValue* value) { return value && value->isArray() ? value->arrayValue : nullptr; }

JsObject* objectOf(const JsValue* value) { return value && value->isObject() ? value->objectValue : nullptr; }

// The low 32 bits are read as a signed number: 0x100000002 becomes 2 and 0xFFFFFFFF becomes -1,
// which then reaches the array as a negative index.
int64_t index32(int64_t index) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(index))); }

using NamedNumber = std::pair<const Ref<Lang::String>*, int64_t>;

// The pairs hold the address of the caller's reference, so building the list copies no Ref; the
// names need only outlive this call.
JsValue newObject(std::initializer_list<NamedNumber> pairs) {
    JsInterpreter* interp = helperInterpreter;
    if (!interp) return JsValue::fromUndefined();
    JsHeap& heap = interp->heap();
    JsObject* object = heap.make<JsObject>(heap.shapes());
    for (const auto& [name, number] : pairs) {
        // The pointer itself is always set; *name tests the string reference behind it for null.
        if (*name) object->set(*name, numberValue(number));
    }
    return JsValue::fromObject(object);
}

// One member call with its arguments in a list the collector sees; nullopt when nothing could be
// called.
std::optional<JsValue> invoke(const JsValue* receiver, const Ref<Lang::String>& name, std::initializer_list<JsValue> arguments,
                              const JitArgumentList* list = nullptr) {
    JsInterpreter* interp = helperInterpreter;
    // nullopt tells "not called" apart from a call that returned undefined; numberResult later
    // turns both into 0.
    if (!interp || !receiver || !name) return std::nullopt;
    JsRootedValues args(interp->heap());
    // Fixed arguments go in before the list's entries. The callers here use one or the other: the
    // generic calls pass an empty fixed part, the rest pass no list.
    args.values.assign(arguments.begin(), arguments.end());
    if (list) {
        for (int32_t i = 0; i < list->getSize(); i++) args.values.push_back(list->get(i));
    }
    // args must live until the method returns, since the method may allocate and start a
    // collection. If it throws, the exception leaves through here and args is released on the way.
    return interp->invokeMemberPublic(*receiver, name, args.values);
}

// A caller cannot tell a result of 0 from a call that was not made or a result that is no number;
// a result of 3.9 comes back as 3.
int64_t numberResult(const std::optional<JsValue>& result) { return result ? numberOf(*result) : 0; }

}  // namespace

// Replaces the pointer for the calling thread only. With null, the helpers that need an
// interpreter fall back to their empty answers.
void JitHelpers::setInterp(JsInterpreter* interpreter) noexcept { helperInterpreter = interpreter; }
JsInterpreter* JitHelpers::interp() noexcept { return helperInterpreter; }

JsValue JitHelpers::newObjectEmpty() { return newObject({}); }

JsValue JitHelpers::newObject1Num(const Ref<Lang::String>& n1, int64_t v1) { return newObject({{&n1, v1}}); }

// A null name drops only its own pair: a null n1 with n2 "b" and v2 2 still gives an object,
// holding just b = 2.
JsValue JitHelpers::newObject2Num(const Ref<Lang::String>& n1, int64_t v1, const Ref<Lang::String>& n2, int64_t v2) {
    return newObject({{&n1, v1}, {&n2, v2}});
}

JsValue JitHelpers::newObject3Num(const Ref<Lang::String>& n1, int64_t v1, const Ref<Lang::String>& n2, int64_t v2,
                                  const Ref<Lang::String>& n3, int64_t v3) {
    return newObject({{&n1, v1}, {&n2, v2}, {&n3, v3}});
}

JsValue JitHelpers::newObject4Num(const Ref<Lang::String>& n1, int64_t v1, const Ref<Lang::String>& n2, int64_t v2,
                                  const Ref<Lang::String>& n3, int64_t v3, const Ref<Lang::String>& n4, int64_t v4) {
    return newObject({{&n1, v1}, {&n2, v2}, {&n3, v3}, {&n4, v4}});
}

JsValue JitHelpers::newObject5Num(const Ref<Lang::String>& n1, int64_t v1, const Ref<Lang::String>& n2, int64_t v2,
                                  const Ref<Lang::String>& n3, int64_t v3, const Ref<Lang::String>& n4, int64_t v4,
                                  const Ref<Lang::String>& n5, int64_t v5) {
    return newObject({{&n1, v1}, {&n2, v2}, {&n3, v3}, {&n4, v4}, {&n5, v5}});
}

JsValue JitHelpers::newArrayEmpty() {
    JsInterpreter* interp = helperInterpreter;
    if (!interp) return JsValue::fromUndefined();
    return JsValue::fromArray(interp->heap().make<JsArray>());
}

void JitHelpers::arrayPushNum(const JsValue* array, int64_t number) {
    if (JsArray* a = arrayOf(array)) a->push(numberValue(number));
}

void JitHelpers::arrayPushObj(const JsValue* array, const JsValue* element) {
    // A null element still takes a slot, so the length grows by one and later indexes stay in step
    // with the pushes.
    if (JsArray* a = arrayOf(array)) a->push(element ? *element : JsValue::fromUndefined());
}

// An absent element, an element that is no number and a stored 0 all read as 0.
int64_t JitHelpers::arrayGetLong(const JsValue* array, int64_t index) {
    JsArray* a = arrayOf(array);
    const JsValue* element = a ? a->get(index32(index)) : nullptr;
    return element ? numberOf(*element) : 0;
}

void JitHelpers::arraySetLong(const JsValue* array, int64_t index, int64_t number) {
    // The index is narrowed first, so 0x100000003 writes slot 3, while 0xFFFFFFFF arrives as -1
    // and raises the index exception.
    if (JsArray* a = arrayOf(array)) a->set(index32(index), numberValue(number));
}

int64_t JitHelpers::arrayLengthLong(const JsValue* array) {
    JsArray* a = arrayOf(array);
    return a ? a->length() : 0;
}

int64_t JitHelpers::arrayPopLong(const JsValue* array) {
    JsArray* a = arrayOf(array);
    JsValue removed;
    // pop reports an empty array by returning false. Otherwise the element is gone even if it is
    // no number: popping a string answers 0 and still shortens the array.
    if (!a || !a->pop(removed)) return 0;
    return numberOf(removed);
}

int64_t JitHelpers::arrayGetObjPropLong(const JsValue* array, int64_t index, const Ref<Lang::String>& name) {
    JsArray* a = arrayOf(array);
    // objectOf accepts null, so an index without an element needs no test of its own before the
    // property lookup.
    JsObject* object = a ? objectOf(a->get(index32(index))) : nullptr;
    const JsValue* property = object && name ? object->get(name) : nullptr;
    return property ? numberOf(*property) : 0;
}

// The const covers only the value passed in; the object it refers to is changed in place, so every
// other holder of that object sees the store.
void JitHelpers::setPropNum(const JsValue* target, const Ref<Lang::String>& name, int64_t number) {
    JsObject* object = objectOf(target);
    if (object && name) object->set(name, numberValue(number));
}

void JitHelpers::setPropStr(const JsValue* target, const Ref<Lang::String>& name, const Ref<Lang::String>& string) {
    JsObject* object = objectOf(target);
    // A null string overwrites an earlier value of the property with undefined; it does not leave
    // the old value standing.
    if (object && name) object->set(name, string ? JsValue::fromString(string) : JsValue::fromUndefined());
}

void JitHelpers::setPropObj(const JsValue* target, const Ref<Lang::String>& name, const JsValue* value) {
    JsObject* object = objectOf(target);
    if (object && name) object->set(name, value ? *value : JsValue::fromUndefined());
}

int64_t JitHelpers::loopCheck() {
    // A kept error answers before the interpreter is asked again, so the first error is the one
    // raised later and a second check cannot replace it.
    if (pendingStop) return 1;
    JsInterpreter* interpreter = interp();
    // Without an interpreter there is no limit to ask about, and the loop goes on.
    if (!interpreter) return 0;
    try {
        interpreter->checkInterrupt();
    } catch (...) {
        // Whatever type checkInterrupt throws is kept. The exception_ptr shares ownership of the
        // error, which therefore outlives this handler.
        pendingStop = std::current_exception();
        return 1;
    }
    return 0;
}

void JitHelpers::raisePendingStop() {
    // The slot is emptied before the throw. If the error stayed there, the next run's first
    // loopCheck on this thread would answer 1 at once.
    if (pendingStop) std::rethrow_exception(std::exchange(pendingStop, nullptr));
}

void JitHelpers::dropPendingStop() noexcept { pendingStop = nullptr; }

int64_t JitHelpers::dateNowMs() { return static_cast<int64_t>(Lang::Date::now()->getValue()); }

void JitHelpers::invokeMember0Void(const JsValue* r, const Ref<Lang::String>& name) { invoke(r, name, {}); }

void JitHelpers::invokeMember1NumVoid(const JsValue* r, const Ref<Lang::String>& name, int64_t n1) {
    invoke(r, name, {numberValue(n1)});
}

void JitHelpers::invokeMember2NumVoid(const JsValue* r, const Ref<Lang::String>& name, int64_t n1, int64_t n2) {
    invoke(r, name, {numberValue(n1), numberValue(n2)});
}

void JitHelpers::invokeMember3NumVoid(const JsValue* r, const Ref<Lang::String>& name, int64_t n1, int64_t n2, int64_t n3) {
    invoke(r, name, {numberValue(n1), numberValue(n2), numberValue(n3)});
}

void JitHelpers::invokeMember4NumVoid(const JsValue* r, const Ref<Lang::String>& name, int64_t n1, int64_t n2, int64_t n3,
                                      int64_t n4) {
    invoke(r, name, {numberValue(n1), numberValue(n2), numberValue(n3), numberValue(n4)});
}

void JitHelpers::invokeMember1ObjVoid(const JsValue* r, const Ref<Lang::String>& name, const JsValue* value) {
    invoke(r, name, {value ? *value : JsValue::fromUndefined()});
}

void JitHelpers::invokeMember1StrVoid(const JsValue* r, const Ref<Lang::String>& name, const Ref<Lang::String>& string) {
    // Differs from argsAddStr, which turns a null string into an undefined argument and lets the
    // call go ahead.
    if (string) invoke(r, name, {JsValue::fromString(string)});
}

int64_t JitHelpers::invokeMember0NumReturn(const JsValue* r, const Ref<Lang::String>& name) { return numberResult(invoke(r, name, {})); }

int64_t JitHelpers::invokeMember1NumNumReturn(const JsValue* r, const Ref<Lang::String>& name, int64_t n1) {
    return numberResult(invoke(r, name, {numberValue(n1)}));
}

int64_t JitHelpers::invokeMember2NumNumReturn(const JsValue* r, const Ref<Lang::String>& name, int64_t n1, int64_t n2) {
    return numberResult(invoke(r, name, {numberValue(n1), numberValue(n2)}));
}

int64_t JitHelpers::invokeMember1StrNumReturn(const JsValue* r, const Ref<Lang::String>& name, const Ref<Lang::String>& string) {
    if (!string) return 0;
    return numberResult(invoke(r, name, {JsValue::fromString(string)}));
}

// Start of a generic call: allocate the list, add the arguments from left to right, then pass it
// to one of the invokeGeneric methods. The returned reference owns the list.
Ref<JitArgumentList> JitHelpers::argsAlloc() { return make<JitArgumentList>(); }

void JitHelpers::argsAddNum(JitArgumentList* list, int64_t number) {
    if (list) list->add(numberValue(number));
}

void JitHelpers::argsAddStr(JitArgumentList* list, const Ref<Lang::String>& string) {
    if (list) list->add(string ? JsValue::fromString(string) : JsValue::fromUndefined());
}

void JitHelpers::argsAddObj(JitArgumentList* list, const JsValue* value) {
    if (list) list->add(value ? *value : JsValue::fromUndefined());
}

void JitHelpers::invokeGenericVoid(const JsValue* r, const Ref<Lang::String>& name, const JitArgumentList* list) {
    // invoke copies the entries in order, so a list filled with 1 and then "a" calls the method
    // with (1, "a").
    invoke(r, name, {}, list);
}

int64_t JitHelpers::invokeGenericNumReturn(const JsValue* r, const Ref<Lang::String>& name, const JitArgumentList* list) {
    return numberResult(invoke(r, name, {}, list));
}

}  // namespace Vx::Js::Jit
