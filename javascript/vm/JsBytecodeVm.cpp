/*
 * Runs a compiled function's code on a stack machine. The arguments go into a frame of local slots
 * with the operand stack right above them, and runFrame chooses between native code and
 * interpretation. interpret calls execute in a loop: an error raised in C++ unwinds execute,
 * becomes a script value, is routed to a try handler, and execute is entered again at the
 * handler's target. The stack pointer, the handler list and the soundness flag belong to the
 * machine and are reset by each interpret, so one machine runs one function at a time and a nested
 * call gets its own.
 */
#include "javascript/vm/JsBytecodeVm.h"

#include <cmath>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/OutOfMemoryException.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/interpreter/JsError.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsInternalError.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/interpreter/JsOptionalChainShortCircuit.h"
#include "javascript/interpreter/JsRuntimeException.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/interpreter/JsUserThrowException.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsFrameStack.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/jit/JitHelpers.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"

#define VX_INLINE [[gnu::always_inline]] inline
// The attribute form that may follow a lambda's parameter list, where the inline keyword of the
// macro above cannot stand.
#define VX_INLINE_LAMBDA __attribute__((always_inline))

namespace Vx::Js {

using Lang::String;

namespace {

// Truncation toward zero, saturated to the 32-bit range; NaN gives 0.
int32_t int32Of(double x) noexcept {
    // The range tests come before the cast because C++ leaves the conversion of a double that does
    // not fit undefined. Inside the range the cast drops the fraction: -3.7 gives -3.
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The 64-bit counterpart of int32Of. The literal 9223372036854775807.0 becomes 2^63 as a double,
// so the >= test stops the first value that no longer fits; the largest double below it, 2^63 -
// 1024, still converts.
int64_t int64Of(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// x - y * trunc(x / y) in doubles, the quotient truncated through a saturated 64-bit integer:
// a zero divisor gives the dividend.
VX_INLINE double remainderOf(double x, double y) noexcept {
    // Whole numbers, the dividend not negative and the divisor positive, in the 32-bit range:
    // the quotient of doubles is exact there, so the remainder of integers is the same number.
    if (x >= 0 && x <= 2147483647.0 && y >= 1 && y <= 2147483647.0) {
        auto xi = static_cast<int32_t>(x);
        auto yi = static_cast<int32_t>(y);
        // The divisor is at least 1 here, so % cannot divide by zero. 7 and 3 give 1 at once; 7.5
        // and 2 fail the whole-number test and go on below, where the quotient 3.75 is cut to 3
        // and 7.5 - 6 leaves 1.5.
        if (static_cast<double>(xi) == x && static_cast<double>(yi) == y) return static_cast<double>(xi % yi);
    }
    double q = x / y;
    // The bounds lie inside the 64-bit range, so this cast is defined. An infinite or NaN quotient
    // fails the test and goes to the last line, where int64Of makes it a number first.
    if (q > -9.0e18 && q < 9.0e18) [[likely]] return x - y * static_cast<double>(static_cast<int64_t>(q));
    return x - y * static_cast<double>(int64Of(q));
}

// The arithmetic of the instructions that take their operands from slots or constants, which:
// 1 "-", 2 "*", 3 "/", 4 "%".
template <int Which>
VX_INLINE double arithmetic(double a, double b) noexcept {
    // Which is a template argument, so the choice is made at compile time and each instruction
    // holds only its own operation.
    if constexpr (Which == 1) return a - b;
    else if constexpr (Which == 2) return a * b;
    else if constexpr (Which == 3) return a / b;
    else return remainderOf(a, b);
}

// The kind is tested here so that a value that is already a number needs no call. toNumber is
// noexcept, so reading an operand as a number does not raise.
VX_INLINE double num(const JsValue& v) noexcept { return v.kind == JsValueType::NUMBER ? v.numberValue : v.toNumber(); }
VX_INLINE bool truth(const JsValue& v) noexcept { return v.kind == JsValueType::BOOL ? v.boolValue : v.toBoolean(); }

// The ordering tests, which: 0 "<", 1 "<=", 2 ">", 3 ">=". Two strings compare as text, as in
// the tree interpreter; any other pair compares as numbers, where NaN makes every test false.
VX_INLINE bool ordered(int32_t which, const JsValue& a, const JsValue& b) noexcept {
    if (a.kind == JsValueType::NUMBER && b.kind == JsValueType::NUMBER) [[likely]] {
        double x = a.numberValue, y = b.numberValue;
        switch (which) {
            case 0: return x < y;
            case 1: return x <= y;
            case 2: return x > y;
            default: return x >= y;
        }
    }
    if (a.kind == JsValueType::STRING && b.kind == JsValueType::STRING) [[unlikely]] {
        // Only the sign of the order is used, so compare need not return exactly -1 or 1.
        int32_t order = JsInterpreter::compare(a, b);
        switch (which) {
            case 0: return order < 0;
            case 1: return order <= 0;
            case 2: return order > 0;
            default: return order >= 0;
        }
    }
    // A string paired with a number ends here too: the string is converted and the two compare as
    // numbers.
    double x = num(a), y = num(b);
    switch (which) {
        case 0: return x < y;
        case 1: return x <= y;
        case 2: return x > y;
        default: return x >= y;
    }
}

// A slot made a number or a boolean in place: only the fields that kind reads are written.
VX_INLINE void setNumber(JsValue& v, double d) noexcept {
    // A slot that last held a string still owns a reference to it, and it is given up here because
    // a number's readers never look at stringValue. The number arrives by value, so a caller may
    // compute it from the same slot, as INC_LOCAL does.
    if (v.stringValue) [[unlikely]] v.stringValue = nullptr;
    v.kind = JsValueType::NUMBER;
    v.numberValue = d;
}
VX_INLINE void setBool(JsValue& v, bool b) noexcept {
    if (v.stringValue) [[unlikely]] v.stringValue = nullptr;
    v.kind = JsValueType::BOOL;
    v.boolValue = b;
}
// The value of a slot, which is left undefined.
VX_INLINE JsValue take(JsValue& v) noexcept {
    // Moving hands over a string's reference without counting it up and down. The kind is reset by
    // hand because the defaulted move of JsValue leaves the source's kind as it was.
    JsValue out = std::move(v);
    v.kind = JsValueType::UNDEFINED;
    return out;
}

}  // namespace

// Undoes the registration made in pushHandler. The heap was given this machine's address, so it
// has to be taken back before the machine goes away.
void JsBytecodeVm::unroot() noexcept { interp_.heap().removeRootSource(this); }

void JsBytecodeVm::traceRoots(JsTracer& tracer) {
    // An error waiting for the end of a finally block has left the operand stack and lives only in
    // its handler, so the collector must be told of it here. A handler with nothing pending holds
    // undefined.
    for (const Handler& handler : handlers_) tracer.mark(handler.pending);
}

void JsBytecodeVm::pushHandler(const Handler& handler) {
    // Registration waits for the first try, so a run without one does not pay for it. The flag
    // keeps a machine that serves many calls from being registered twice.
    if (!rooted_) {
        interp_.heap().addRootSource(this);
        rooted_ = true;
    }
    handlers_.push_back(handler);
}

JsValue JsBytecodeVm::run(JsCompiledFunction& compiled, std::vector<JsValue>& locals, JsScope* scope) {
    // Slots the caller did not supply are added as undefined. A longer vector is kept whole, and
    // its full length, not localCount, then decides where the operand stack begins.
    if (locals.size() < static_cast<size_t>(compiled.localCount)) locals.resize(static_cast<size_t>(compiled.localCount));
    checkCode(compiled);
    const size_t count = locals.size();
    // One block holds both parts: with 3 locals and a maxStack of 4 it has 7 slots, 0 to 2 for the
    // locals and 3 to 6 for the operand stack.
    JsFrameStack::Frame frame(interp_.frameStack(), count + static_cast<size_t>(compiled.maxStack));
    JsValue* values = frame.values();
    for (size_t i = 0; i < count; i++) values[i] = locals[i];
    // The locals are the caller's, whatever way the run ends.
    struct CopyBack {
        std::vector<JsValue>& locals;
        const JsValue* values;
        // copyBack is declared after the frame, so this destructor runs first, while the frame's
        // slots can still be read. It runs on a return and on an error alike.
        ~CopyBack() {
            for (size_t i = 0; i < locals.size(); i++) locals[i] = values[i];
        }
    } copyBack{locals, values};
    return runFrame(compiled, values, static_cast<uint32_t>(count), scope);
}

namespace {

// Whether the checked record's code neither makes functions nor stores undeclared names.
VX_INLINE bool needsNoCallScope(const JsFunction& function, const JsCompiledFunction& compiled) noexcept {
    // If none of the three holds, nothing in the code could write to a scope of the call's own or
    // keep one, so the closure can serve directly.
    return function.bodyMakesClosures == 0 && compiled.nestedFunctions.empty() && !compiled.storesNames;
}

}  // namespace

// Names the code stores without declaring them go to a call scope of the function's own, as in
// the tree interpreter; the scope lives in the heap when the code makes functions, which may
// keep it (and may read `this` from it). Code that does neither reads names through the closure.
JsValue JsBytecodeVm::callCompiled(JsInterpreter& interp, JsFunction& function, const JsValue& thisValue, const JsValue* arguments,
                                   size_t count) {
    // The function, held by the caller's callee value, keeps its record.
    JsCompiledFunction& compiled = *function.compiled;
    JsFrameStack::Frame frame(interp.frameStack(), frameSize(compiled));
    JsValue* locals = frame.values();
    // Extra arguments are dropped, and missing ones leave their slots as the frame gave them. With
    // a paramCount of 2, one argument fills one slot and three arguments fill two.
    size_t given = count < static_cast<size_t>(compiled.paramCount) ? count : static_cast<size_t>(compiled.paramCount);
    for (size_t i = 0; i < given; i++) locals[compiled.paramSlots[i]] = arguments[i];
    JsBytecodeVm vm(interp);
    if (needsNoCallScope(function, compiled)) return vm.run(compiled, locals, function.closure);
    if (function.bodyMakesClosures != 0 || !compiled.nestedFunctions.empty()) {
        // A function made by this code takes the scope as its closure and may outlive the call, so
        // the scope has to be a heap cell.
        JsScope* call = interp.heap().make<JsScope>(function.closure);
        call->declare(VX_STR("this"), thisValue);
        return vm.run(compiled, locals, call);
    }
    // Here the code stores names but makes no function that could hold on to the scope, so it may
    // end with this C++ frame.
    JsStackScope call(interp.heap(), function.closure);
    return vm.run(compiled, locals, &call);
}

// Tells whether a call can do without a scope of its own. RepeatedCall hands the closure straight
// to the code, so it suits only functions for which this gives true. A checked value of 0 means
// checkCode has not run yet, and needsNoCallScope expects a checked record.
bool JsBytecodeVm::runsInClosure(JsFunction& function) {
    JsCompiledFunction& compiled = *function.compiled;
    if (compiled.checked == 0) checkCode(compiled);
    return needsNoCallScope(function, compiled);
}

// Sets up the frame and the machine once for many calls of the same function. size_ is computed
// from compiled_ and frame_ from size_, so the members have to be declared in that order as well.
JsBytecodeVm::RepeatedCall::RepeatedCall(JsInterpreter& interp, JsFunction& function)
    : function_(function),
      compiled_(*function.compiled),
      size_(frameSize(compiled_)),
      frame_(interp.frameStack(), size_),
      vm_(interp) {}

// Fills the parameter slots from pointers to the arguments, runs the code in the frame shared by
// all calls, and clears the frame on the way out. Arguments beyond paramCount are ignored.
JsValue JsBytecodeVm::RepeatedCall::call(const JsValue* const* arguments, size_t count) {
    JsValue* locals = frame_.values();
    size_t given = count < static_cast<size_t>(compiled_.paramCount) ? count : static_cast<size_t>(compiled_.paramCount);
    const int32_t* slots = compiled_.paramSlots.data();
    for (size_t i = 0; i < given; i++) {
        // The slot is clear (undefined, holding nothing): only a string needs counting.
        JsValue& slot = locals[slots[i]];
        const JsValue& argument = *arguments[i];
        slot.kind = argument.kind;
        slot.boolValue = argument.boolValue;
        slot.numberValue = argument.numberValue;
        slot.cellValue = argument.cellValue;
        if (argument.stringValue) [[unlikely]] slot.stringValue = argument.stringValue;
    }
    // Clears the locals and the operand stack after a return and after an error. The next call
    // depends on it twice: a parameter it is not given must read as undefined, and the
    // field-by-field copy above would leave an old string in place.
    struct Clear {
        JsValue* values;
        size_t count;
        ~Clear() { JsFrameStack::clear(values, count); }
    } clear{locals, size_};
    uint32_t localCount = static_cast<uint32_t>(compiled_.localCount);
    // Once the one JIT attempt is behind the function and it left no native code, every call
    // is counted and interpreted: the machine's run without its entry's decisions.
    if (compiled_.nativeCode == 0 && (compiled_.jitTried || vm_.interp_.jitMode == Jit::JitMode::NONE)) {
        compiled_.callCount++;
        return vm_.interpret(compiled_, locals, localCount, function_.closure);
    }
    // Native code exists or the attempt to make it is still to come, so runFrame has to decide.
    return vm_.runFrame(compiled_, locals, localCount, function_.closure);
}

// Decides how this call runs. A function that has native code enters it if the arguments fit;
// otherwise the call is counted, may trigger the single compile attempt, and is interpreted if no
// native code comes of it.
JsValue JsBytecodeVm::runFrame(JsCompiledFunction& compiled, JsValue* locals, uint32_t localCount, JsScope* scope) {
    // At most two passes: after a successful tryCompile the second pass finds the native code, and
    // should nativeCode still be 0, jitTried ends the loop.
    for (;;) {
        if (compiled.nativeCode != 0) {
            // Native code expects fixed kinds of argument, so the test is made at each call. A
            // misfit sends only this call to the interpreter; the native code stays for later
            // ones.
            if (argumentsFitNative(compiled, locals)) return runNative(compiled, locals);
            // Not the native road: the call counts as one of this machine's.
            compiled.callCount++;
            break;
        }
        compiled.callCount++;
        // callCount has just been raised, so a function marked lowThreshold qualifies from the
        // first counted call, and any other once the count reaches jitCallThreshold.
        int32_t threshold = compiled.lowThreshold ? 1 : jitCallThreshold;
        if (interp_.jitMode == Jit::JitMode::NONE || compiled.jitTried || compiled.callCount < threshold) break;
        // Set before the attempt, so that a compile that declines or raises is not tried again at
        // every later call.
        compiled.jitTried = true;
        if (!Jit::JitVm::tryCompile(compiled, interp_.jitMode, scope)) break;
    }
    return interpret(compiled, locals, localCount, scope);
}

// Turns parameter i into the 32-bit word native code takes: a reference for a string or object
// parameter, an integer for any other. The two flag lists may be shorter than the parameter list;
// a parameter past their end counts as a number, the same rule as in argumentsFitNative.
int32_t JsBytecodeVm::marshalParam(const JsCompiledFunction& compiled, int32_t i, const JsValue* locals) {
    size_t index = static_cast<size_t>(i);
    const JsValue& v = locals[static_cast<size_t>(compiled.paramSlots.at(index))];
    if (index < compiled.paramIsString.size() && compiled.paramIsString[index]) {
        if (!v.isString()) return 0;
        return static_cast<int32_t>(Jit::JitNative::rawRef(v.stringValue.get()));
    }
    if (index < compiled.paramIsObject.size() && compiled.paramIsObject[index]) {
        return static_cast<int32_t>(Jit::JitNative::rawRef(v.cellValue));
    }
    return int32Of(v.toNumber());
}

// Tells whether each parameter can be handed to native code without changing its value. One misfit
// is enough to refuse the call, which runFrame then interprets.
bool JsBytecodeVm::argumentsFitNative(const JsCompiledFunction& compiled, const JsValue* locals) {
    const size_t n = static_cast<size_t>(compiled.paramCount);
    // Tested once for all parameters, which is why the loop can index paramSlots without a bounds
    // check.
    if (compiled.paramSlots.size() < n) return false;
    for (size_t i = 0; i < n; i++) {
        const JsValue& v = locals[static_cast<size_t>(compiled.paramSlots[i])];
        if (i < compiled.paramIsString.size() && compiled.paramIsString[i]) {
            if (!v.isString()) return false;
        } else if (i < compiled.paramIsObject.size() && compiled.paramIsObject[i]) {
            // Null, functions and host objects are refused, so an object parameter is known to be
            // a plain object or an array.
            if (!v.isObject() && !v.isArray()) return false;
        } else {
            if (!v.isNumber()) return false;
            const double x = v.numberValue;
            // Only whole numbers in the 32-bit range pass: 3 does, 3.5 and 2147483648 do not. The
            // range test is negated so that NaN fails it, and it comes before the cast, which
            // would be undefined outside the range.
            if (!(x >= -2147483648.0 && x <= 2147483647.0) || static_cast<double>(static_cast<int32_t>(x)) != x) return false;
            // Negative zero equals 0 and passes the tests above, but an integer cannot carry its
            // sign: 1 / x would give Infinity where the script expects -Infinity.
            if (x == 0 && std::signbit(x)) return false;
        }
    }
    return true;
}

// A loop stopped by the time limit leaves the code by its stop exit, which releases what the
// code owns; the error its check kept is raised here, once the code has returned.
JsValue JsBytecodeVm::runNative(JsCompiledFunction& compiled, const JsValue* locals) {
    JsValue result;
    try {
        result = enterNative(compiled, locals);
    } catch (...) {
        // Another error is already on its way out, so the kept one must not stay behind to be
        // raised after some later native call.
        Jit::JitHelpers::dropPendingStop();
        throw;
    }
    // If this raises, the result above is dropped with the call.
    Jit::JitHelpers::raisePendingStop();
    return result;
}

// Marshals the arguments and picks a thunk by the kind of result and the number of arguments. The
// flags are tested in a fixed order: returnsObject goes before all others, returnsDouble goes
// before long64, and with none of them set the result is a 32-bit integer.
JsValue JsBytecodeVm::enterNative(JsCompiledFunction& compiled, const JsValue* locals) {
    // Set at each entry, so that helpers called from the native code find the interpreter of this
    // run and not that of an earlier one.
    Jit::JitHelpers::setInterp(&interp_);
    int32_t n = compiled.paramCount;
    int32_t args[6] = {0, 0, 0, 0, 0, 0};
    int32_t passed = n < 6 ? n : 6;
    if (compiled.returnsObject || compiled.returnsDouble || compiled.long64) {
        for (int32_t i = 0; i < passed; i++) args[i] = marshalParam(compiled, i, locals);
    } else {
        for (int32_t i = 0; i < passed; i++) {
            args[i] = int32Of(locals[static_cast<size_t>(compiled.paramSlots.at(static_cast<size_t>(i)))].toNumber());
        }
    }
    using Jit::JitNative;
    const int64_t c = compiled.nativeCode;
    const int32_t* g = args;
    if (compiled.returnsObject) {
        int64_t raw;
        switch (passed) {
            case 0: raw = JitNative::callPtr0(c); break;
            case 1: raw = JitNative::callPtr1(c, g[0]); break;
            case 2: raw = JitNative::callPtr2(c, g[0], g[1]); break;
            case 3: raw = JitNative::callPtr3(c, g[0], g[1], g[2]); break;
            case 4: raw = JitNative::callPtr4(c, g[0], g[1], g[2], g[3]); break;
            case 5: raw = JitNative::callPtr5(c, g[0], g[1], g[2], g[3], g[4]); break;
            default: raw = JitNative::callPtr6(c, g[0], g[1], g[2], g[3], g[4], g[5]); break;
        }
        return JitNative::wrapJitObject(raw);
    }
    if (!compiled.returnsDouble && compiled.long64) {
        int64_t r;
        switch (passed) {
            case 0: r = JitNative::callLong0(c); break;
            case 1: r = JitNative::callLong1(c, g[0]); break;
            case 2: r = JitNative::callLong2(c, g[0], g[1]); break;
            case 3: r = JitNative::callLong3(c, g[0], g[1], g[2]); break;
            case 4: r = JitNative::callLong4(c, g[0], g[1], g[2], g[3]); break;
            case 5: r = JitNative::callLong5(c, g[0], g[1], g[2], g[3], g[4]); break;
            default: r = JitNative::callLong6(c, g[0], g[1], g[2], g[3], g[4], g[5]); break;
        }
        // Script numbers are doubles, so a 64-bit result beyond 2^53 is rounded to the nearest
        // one.
        return JsValue::fromNumber(static_cast<double>(r));
    }
    if (!compiled.returnsDouble) {
        int64_t code = compiled.nativeCode;
        int32_t r;
        switch (passed) {
            case 0: r = Jit::JitNative::callNoArgs(code); break;
            case 1: r = Jit::JitNative::callInt1(code, args[0]); break;
            case 2: r = Jit::JitNative::callInt2(code, args[0], args[1]); break;
            case 3: r = Jit::JitNative::callInt3(code, args[0], args[1], args[2]); break;
            case 4: r = Jit::JitNative::callInt4(code, args[0], args[1], args[2], args[3]); break;
            case 5: r = Jit::JitNative::callInt5(code, args[0], args[1], args[2], args[3], args[4]); break;
            default: r = Jit::JitNative::callInt6(code, args[0], args[1], args[2], args[3], args[4], args[5]); break;
        }
        return JsValue::fromNumber(static_cast<double>(r));
    }
    switch (passed) {
        case 0: return JsValue::fromNumber(JitNative::callDouble0(c));
        case 1: return JsValue::fromNumber(JitNative::callDouble1(c, g[0]));
        case 2: return JsValue::fromNumber(JitNative::callDouble2(c, g[0], g[1]));
        case 3: return JsValue::fromNumber(JitNative::callDouble3(c, g[0], g[1], g[2]));
        default: return JsValue::fromNumber(0.0);
    }
}

// Raises a JsInternalError, which interpret passes on without asking the script's handlers, so
// malformed code cannot catch its own failure. Callers rely on it not returning: they use the
// operand right after the test.
void JsBytecodeVm::malformed(int32_t pc, const char* what) {
    VX_RAISE(make<JsInternalError>(String::fromUtf8("JsBytecodeVm: malformed code at pc=" + std::to_string(pc) + ": " + what)));
}

// Called at taken backward jumps, calls, throws and the end of finally blocks, so a loop or a
// recursion cannot run on without passing here. That is what lets an interrupt stop a script. A
// negative machineSteps means that no budget is set.
inline void JsBytecodeVm::step() {
    interp_.checkInterrupt();
    if (interp_.machineSteps >= 0) [[unlikely]]
        spendStep();
}

void JsBytecodeVm::spendStep() {
    // Zero is tested before the decrement: a budget of 2 lets two steps pass and fails the third.
    // The counter thus never turns negative, which would switch the budget off.
    if (interp_.machineSteps == 0)
        VX_RAISE(make<JsInternalError>(VX_STR("JsBytecodeVm: the run used up its step budget")));
    interp_.machineSteps--;
}

// Finds the handler for a thrown value and returns where to go on, or -1 once the list is empty.
// Targets are used up as they are taken. With a catch at 40 and a finally at 60, the first throw
// returns 40 with the value pushed; the handler stays, so a throw from the catch block returns 60
// with the new value pending.
int32_t JsBytecodeVm::routeThrow(const JsValue& thrown) {
    // Entering a handler is a step: handlers that jump back to code that throws again loop.
    if (!handlers_.empty()) step();
    while (!handlers_.empty()) {
        Handler& h = handlers_.back();
        // Sound code meets the handler at the depth TRY_ENTER saw, whatever the raising
        // instruction had done to the stack; checked code keeps its stack pointer exact.
        if (sound_ || sp_ > stackBase_ + h.depth) sp_ = stackBase_ + h.depth;
        if (h.catchTarget >= 0) {
            // The thrown value needs one slot above the handler's depth, so maxStack has to leave
            // room for it.
            if (sp_ == stackLimit_) malformed(h.catchTarget, "operand stack overflow");
            *sp_++ = thrown;
            // Copied out before pop_back, which destroys the handler that h refers to.
            int32_t target = h.catchTarget;
            if (h.finallyTarget < 0) handlers_.pop_back();
            else h.catchTarget = -1;
            return target;
        }
        // Both targets are used up, so the error came from this handler's own finally block. The
        // handler goes, with any error it still had pending, and the new error looks further out.
        if (h.finallyTarget < 0) {
            handlers_.pop_back();
            continue;
        }
        // The value waits in the handler while the finally block runs. The handler stays on the
        // list so that END_FINALLY can find the error and throw it again.
        h.pending = thrown;
        h.hasPending = true;
        int32_t target = h.finallyTarget;
        h.finallyTarget = -1;
        return target;
    }
    return -1;
}

// Inlined into its callers (runFrame and the repeated call): a call through the machine makes
// one call less.
[[gnu::always_inline]] inline JsValue JsBytecodeVm::interpret(JsCompiledFunction& compiled, JsValue* locals, uint32_t localCount,
                                                            JsScope* scope) {
    // The operand stack starts right after the last local, so the locals pointer must lead to a
    // block of at least localCount + maxStack slots.
    stackBase_ = locals + localCount;
    stackLimit_ = stackBase_ + compiled.maxStack;
    sp_ = stackBase_;
    // RepeatedCall uses one machine for many runs. Handlers left by a run that returned from
    // inside a try, or ended in an error, must not catch for this one.
    handlers_.clear();
    sound_ = compiled.checked > 0;
    int32_t pc = 0;
    // Each round enters execute at pc. A clause below that finds a handler sets pc to its target
    // and goes round again, with the locals, the handler list and the operand stack carried over.
    for (;;) {
        try {
            return sound_ ? execute<false>(compiled, locals, localCount, scope, pc)
                         : execute<true>(compiled, locals, localCount, scope, pc);
        } catch (Raised<JsOptionalChainShortCircuit>&) {
            // This clause and the next stand first because C++ takes the first clause that
            // matches: a wider one further down must not turn these two into script errors.
            throw;
        } catch (Raised<JsInternalError>&) {
            // A fault of the machine itself ends the run: no handler of the script takes it.
            throw;
        } catch (Raised<JsUserThrowException>& error) {
            if (handlers_.empty()) throw;
            JsValue thrown = error->value;
            int32_t target = routeThrow(thrown);
            if (target < 0) throw;
            pc = target;
        } catch (Raised<JsRuntimeException>& error) {
            // Tested before the conversion: with no handler the original error goes on as it is,
            // and no error object is made for nothing.
            if (handlers_.empty()) throw;
            JsValue thrown = JsError::fromRuntimeException(interp_.heap(), *error.get(), error->stack);
            int32_t target = routeThrow(thrown);
            // Every handler left was already used up. The bare throw passes on the original
            // exception, not the script value made from it.
            if (target < 0) throw;
            pc = target;
        } catch (Raised<Lang::Exception>& error) {
            if (handlers_.empty()) throw;
            // Only the message is carried over; the new error gets an empty stack text.
            JsValue thrown = JsError::fromMessage(interp_.heap(), error.message(), String::empty());
            int32_t target = routeThrow(thrown);
            if (target < 0) throw;
            pc = target;
        } catch (const std::bad_alloc&) {
            // As on the tree: a failed allocation reaches the script as the out-of-memory error.
            if (handlers_.empty()) throw;
            JsValue thrown = JsError::fromMessage(interp_.heap(), Lang::OutOfMemoryException::instance().getMessage(),
                                                  String::empty());
            int32_t target = routeThrow(thrown);
            if (target < 0) throw;
            pc = target;
        }
    }
}

// Executes instructions from pc until a return, the end of the code or an error. With Checked
// true, operands, indices, jump targets and stack depth are tested as they are used; with Checked
// false those tests are not compiled in, so that version must only be given code whose record is
// marked as sound.
template <bool Checked>
JsValue JsBytecodeVm::execute(JsCompiledFunction& compiled, JsValue* locals, uint32_t localCount, JsScope* scope, int32_t pc) {
    // These plain pointers are read at each instruction, so the record's vectors must not be
    // resized while the code runs.
    const int32_t* const code = compiled.code.data();
    const int32_t size = static_cast<int32_t>(compiled.code.size());
    const JsValue* const constants = compiled.constants.data();
    const uint32_t constCount = static_cast<uint32_t>(compiled.constants.size());
    // Checked code moves the machine's own stack pointer, so that a raised error finds it
    // exact; sound code keeps it in a register.
    JsValue* fastSp = sp_;
    // With Checked false, sp_ is out of date while instructions run. Code here that calls
    // routeThrow therefore stores sp in sp_ first and reads it back after. An error caught in
    // interpret needs no such step, because for sound code routeThrow sets sp_ from the handler's
    // depth.
    JsValue*& sp = Checked ? sp_ : fastSp;
    // pc has already moved past the operands when a fault is noticed, so error messages name this
    // index instead.
    int32_t at = pc;  // the index of the instruction being executed

    // The accessors of the instruction stream and the operand stack are macros, not lambdas:
    // a lambda that captures pc and sp by reference keeps them in memory in this function,
    // and every instruction then loads and stores them. Each is a GCC statement expression.
#define VX_OPERAND()                                                                               \
    ({                                                                                             \
        if constexpr (Checked) {                                                                   \
            if (pc >= size) malformed(at, "operand beyond the end of the code");                   \
        }                                                                                          \
        code[pc++];                                                                                \
    })
// The comparison is unsigned so that one test covers both ends: -1 becomes 4294967295 and fails
// like any index that is too large.
#define VX_SLOT()                                                                                  \
    (*({                                                                                           \
        int32_t s_ = VX_OPERAND();                                                                 \
        if constexpr (Checked) {                                                                   \
            if (static_cast<uint32_t>(s_) >= localCount) malformed(at, "local slot out of range"); \
        }                                                                                          \
        locals + s_;                                                                               \
    }))
#define VX_CONSTANT()                                                                              \
    (*({                                                                                           \
        int32_t k_ = VX_OPERAND();                                                                 \
        if constexpr (Checked) {                                                                   \
            if (static_cast<uint32_t>(k_) >= constCount) malformed(at, "constant index out of range"); \
        }                                                                                          \
        static_cast<const JsValue*>(constants + k_);                                               \
    }))
// A target equal to size is allowed: a jump to just past the last instruction ends the run with
// undefined, as VX_NEXT does there.
#define VX_TARGET()                                                                                \
    ({                                                                                             \
        int32_t t_ = VX_OPERAND();                                                                 \
        if constexpr (Checked) {                                                                   \
            if (t_ < 0 || t_ > size) malformed(at, "jump target out of range");                    \
        }                                                                                          \
        t_;                                                                                        \
    })
// Yields a reference to the string inside the constant, so using a name touches no reference
// count.
#define VX_NAME()                                                                                  \
    (*({                                                                                           \
        const JsValue& n_ = VX_CONSTANT();                                                         \
        if constexpr (Checked) {                                                                   \
            if (!n_.isString()) malformed(at, "name constant is no string");                       \
        }                                                                                          \
        &n_.stringValue;                                                                           \
    }))
    // The slot the next value goes to; the caller fills it.
#define VX_PUSH_SLOT()                                                                             \
    (*({                                                                                           \
        if constexpr (Checked) {                                                                   \
            if (sp == stackLimit_) malformed(at, "operand stack overflow");                        \
        }                                                                                          \
        sp++;                                                                                      \
    }))
    // The top value's slot, popped: the value stays there until something is pushed again.
#define VX_POP()                                                                                   \
    (*({                                                                                           \
        if constexpr (Checked) {                                                                   \
            if (sp == stackBase_) malformed(at, "operand stack empty");                            \
        }                                                                                          \
        --sp;                                                                                      \
    }))
// Binary instructions pop their right operand and write the result over the left one through this
// reference. The popped slot can still be read meanwhile, as nothing is pushed in between.
#define VX_TOP()                                                                                   \
    (*({                                                                                           \
        if constexpr (Checked) {                                                                   \
            if (sp == stackBase_) malformed(at, "operand stack empty");                            \
        }                                                                                          \
        sp - 1;                                                                                    \
    }))
    // The first of the top n values, which are popped (they stay in their slots).
#define VX_POP_MANY(n)                                                                             \
    ({                                                                                             \
        int32_t m_ = (n);                                                                          \
        if constexpr (Checked) {                                                                   \
            if (m_ < 0 || m_ > sp - stackBase_) malformed(at, "argument count beyond the stack");  \
        }                                                                                          \
        sp -= m_;                                                                                  \
        sp;                                                                                        \
    })
    // The top two values replaced by the number the operation makes of them.
#define VX_NUMERIC_ON_TOP(operation)                                                               \
    do {                                                                                           \
        double b_ = num(VX_POP());                                                                 \
        JsValue& out_ = VX_TOP();                                                                  \
        setNumber(out_, operation(num(out_), b_));                                                 \
    } while (0)
    // Two numbers are added directly, and a pair without a string is converted and added. Only a
    // pair with a string goes to the interpreter's own "+".
    auto addValues = [this](const JsValue& a, const JsValue& b) VX_INLINE_LAMBDA -> JsValue {
        if (a.kind == JsValueType::NUMBER && b.kind == JsValueType::NUMBER) return JsValue::fromNumber(a.numberValue + b.numberValue);
        if (!a.isString() && !b.isString()) return JsValue::fromNumber(a.toNumber() + b.toNumber());
        return interp_.applyBinaryPublic(VX_STR("+"), a, b);
    };
    // a + b into a slot that may be one of them.
    auto addInto = [&addValues](JsValue& out, const JsValue& a, const JsValue& b) VX_INLINE_LAMBDA {
        if (a.kind == JsValueType::NUMBER && b.kind == JsValueType::NUMBER) [[likely]] {
            // The sum is complete before the slot is written, so out may be a or b.
            setNumber(out, a.numberValue + b.numberValue);
        } else {
            // addValues returns a separate value, so both operands have been read before out
            // changes.
            out = addValues(a, b);
        }
    };

    // Threaded dispatch: every instruction ends by jumping straight to the next one's code
    // through this table, indexed by operation code (values that are no operation go to the
    // unknown-opcode failure). A computed jump runs no destructors: no handler may hold a value
    // of its own (a JsValue, a Ref) where it jumps on; such values live in an inner block.
    static void* const dispatch[256] = {
        &&op_UNKNOWN, &&op_PUSH_CONST, &&op_LOAD_LOCAL, &&op_STORE_LOCAL,
        &&op_LOAD_NAME, &&op_STORE_NAME, &&op_PUSH_UNDEFINED, &&op_PUSH_TRUE,
        &&op_PUSH_FALSE, &&op_PUSH_NULL, &&op_POP, &&op_DUP,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_ADD, &&op_SUB, &&op_MUL, &&op_DIV,
        &&op_MOD, &&op_NEG, &&op_NOT, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_LT, &&op_LE,
        &&op_GT, &&op_GE, &&op_EQ, &&op_NE,
        &&op_STRICT_EQ, &&op_STRICT_NE, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_JUMP, &&op_JUMP_IF_FALSE, &&op_JUMP_IF_TRUE, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_NEW_OBJECT, &&op_INIT_PROP,
        &&op_NEW_ARRAY, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_GET_PROP, &&op_SET_PROP, &&op_GET_ELEM, &&op_SET_ELEM,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_CALL, &&op_CALL_METHOD,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_RETURN, &&op_RETURN_UNDEFINED, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_LINE, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_INC_LOCAL, &&op_DEC_LOCAL, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_JUMP_IF_NOT_LT_LOCAL, &&op_JUMP_IF_NOT_LT_CONST,
        &&op_JUMP_IF_NOT_LE_LOCAL, &&op_JUMP_IF_NOT_LE_CONST, &&op_JUMP_IF_NOT_GT_LOCAL, &&op_JUMP_IF_NOT_GT_CONST,
        &&op_JUMP_IF_NOT_GE_LOCAL, &&op_JUMP_IF_NOT_GE_CONST, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_LOCAL_ADD_ASSIGN, &&op_LOCAL_SUB_ASSIGN, &&op_LOCAL_MUL_ASSIGN, &&op_LOCAL_DIV_ASSIGN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_ADD_LOCAL_LOCAL, &&op_SUB_LOCAL_LOCAL,
        &&op_MUL_LOCAL_LOCAL, &&op_DIV_LOCAL_LOCAL, &&op_MOD_LOCAL_LOCAL, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_ADD_LOCAL_CONST, &&op_SUB_LOCAL_CONST, &&op_MUL_LOCAL_CONST, &&op_DIV_LOCAL_CONST,
        &&op_MOD_LOCAL_CONST, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_JUMP_IF_ZERO, &&op_JUMP_IF_NONZERO,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_GET_LOCAL_PROP, &&op_INIT_PROP_FROM_LOCAL, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_JUMP_IF_MOD_ZERO_LOCAL, &&op_JUMP_IF_MOD_NONZERO_LOCAL,
        &&op_JUMP_IF_MOD_ZERO_CONST, &&op_JUMP_IF_MOD_NONZERO_CONST, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_TRY_ENTER, &&op_TRY_EXIT, &&op_THROW, &&op_UNKNOWN,
        &&op_END_FINALLY, &&op_IS_NULLISH, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_BIT_AND, &&op_BIT_OR, &&op_BIT_XOR, &&op_SHL,
        &&op_SHR, &&op_USHR, &&op_BIT_NOT, &&op_TYPEOF,
        &&op_CLOSURE, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
        &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN, &&op_UNKNOWN,
    };
    // Declared outside the instruction bodies because several labels may share one body, which
    // then asks op which instruction it is running.
    int32_t op;
// A new instruction needs a label made with this macro and an entry in the table above at the
// index of its JsOp value.
#define VX_OP(name) op_##name:
// Running off the end of the code returns undefined. The opcode test is unsigned, so a negative
// code is caught as well before it can index the 256 entries of the table.
#define VX_NEXT                                                                                    \
    do {                                                                                           \
        if constexpr (Checked) {                                                                   \
            if (pc >= size) return JsValue::fromUndefined();                                       \
        } else {                                                                                   \
            if (pc == size) [[unlikely]] return JsValue::fromUndefined();                          \
        }                                                                                          \
        at = pc;                                                                                   \
        op = code[pc++];                                                                           \
        if constexpr (Checked) {                                                                   \
            if (static_cast<uint32_t>(op) > 255) goto op_UNKNOWN;                                  \
        }                                                                                          \
        goto* dispatch[op];                                                                        \
    } while (0)
    VX_NEXT;

    VX_OP(LOAD_LOCAL) {
        const JsValue& v = VX_SLOT();
        // Popped values are not destroyed, so this assignment also releases a string that an
        // earlier value left in the slot.
        VX_PUSH_SLOT() = v;
        VX_NEXT;
    }
    VX_OP(INC_LOCAL) {
        JsValue& v = VX_SLOT();
        // The local is converted first and stays a number: the text "5" becomes 6, where an
        // addition would go down the string path.
        setNumber(v, num(v) + 1);
        VX_NEXT;
    }
    VX_OP(DEC_LOCAL) {
        JsValue& v = VX_SLOT();
        setNumber(v, num(v) - 1);
        VX_NEXT;
    }
    // Each variant has its own code, so that which test it makes and where its second operand
    // comes from are known when it is compiled.
#define VX_JUMP_IF_NOT(NAME, WHICH, LOCAL)                                                         \
    VX_OP(NAME) {                                                                                  \
        const JsValue& a = VX_SLOT();                                                              \
        const JsValue& b = LOCAL ? static_cast<const JsValue&>(VX_SLOT()) : VX_CONSTANT();         \
        int32_t t = VX_TARGET();                                                                   \
        if (!ordered(WHICH, a, b)) {                                                               \
            if (t < pc) step();                                                                    \
            pc = t;                                                                                \
        }                                                                                          \
        VX_NEXT;                                                                                   \
    }
    // The jump is taken when the test fails, which is not the same as the opposite test holding.
    // With NaN both "<" and ">=" are false, so JUMP_IF_NOT_LT and JUMP_IF_NOT_GE both jump. For a
    // loop on i < 10, i = 9 falls through into the body and i = 10 jumps out.
    VX_JUMP_IF_NOT(JUMP_IF_NOT_LT_LOCAL, 0, true)
    VX_JUMP_IF_NOT(JUMP_IF_NOT_LE_LOCAL, 1, true)
    VX_JUMP_IF_NOT(JUMP_IF_NOT_GT_LOCAL, 2, true)
    VX_JUMP_IF_NOT(JUMP_IF_NOT_GE_LOCAL, 3, true)
    VX_JUMP_IF_NOT(JUMP_IF_NOT_LT_CONST, 0, false)
    VX_JUMP_IF_NOT(JUMP_IF_NOT_LE_CONST, 1, false)
    VX_JUMP_IF_NOT(JUMP_IF_NOT_GT_CONST, 2, false)
    VX_JUMP_IF_NOT(JUMP_IF_NOT_GE_CONST, 3, false)
#undef VX_JUMP_IF_NOT
    VX_OP(JUMP) {
        int32_t t = VX_TARGET();
        // pc already points past this instruction, so a smaller target means going back. Only that
        // counts as a step: forward jumps alone cannot make a loop.
        if (t < pc) step();
        pc = t;
        VX_NEXT;
    }
    VX_OP(JUMP_IF_MOD_ZERO_LOCAL)
    VX_OP(JUMP_IF_MOD_NONZERO_LOCAL)
    VX_OP(JUMP_IF_MOD_ZERO_CONST)
    VX_OP(JUMP_IF_MOD_NONZERO_CONST) {
        double a = num(VX_SLOT());
        bool local = op == static_cast<int32_t>(JsOp::JUMP_IF_MOD_ZERO_LOCAL) ||
                     op == static_cast<int32_t>(JsOp::JUMP_IF_MOD_NONZERO_LOCAL);
        // The operands must be read in the order they stand in the code: first slot, then second
        // slot or constant, then target.
        double b = num(local ? static_cast<const JsValue&>(VX_SLOT()) : VX_CONSTANT());
        int32_t t = VX_TARGET();
        double r = remainderOf(a, b);
        bool zeroTest = op == static_cast<int32_t>(JsOp::JUMP_IF_MOD_ZERO_LOCAL) ||
                        op == static_cast<int32_t>(JsOp::JUMP_IF_MOD_ZERO_CONST);
        // For 9 and 3 the remainder is 0, so the ZERO forms jump and the NONZERO forms fall
        // through. A NaN remainder is not equal to 0 and counts as nonzero.
        if (zeroTest ? r == 0 : !(r == 0)) {
            if (t < pc) step();
            pc = t;
        }
        VX_NEXT;
    }
    VX_OP(JUMP_IF_ZERO) {
        int32_t t = VX_TARGET();
        // The value is compared as a number: NaN is not equal to 0, so it falls through here and
        // jumps in JUMP_IF_NONZERO.
        if (num(VX_POP()) == 0) {
            if (t < pc) step();
            pc = t;
        }
        VX_NEXT;
    }
    VX_OP(JUMP_IF_NONZERO) {
        int32_t t = VX_TARGET();
        if (!(num(VX_POP()) == 0)) {
            if (t < pc) step();
            pc = t;
        }
        VX_NEXT;
    }
    VX_OP(ADD_LOCAL_LOCAL) {
        const JsValue& a = VX_SLOT();
        const JsValue& b = VX_SLOT();
        // Addition has its own path because its result may be text. The result slot lies above the
        // locals, so neither operand is overwritten.
        addInto(VX_PUSH_SLOT(), a, b);
        VX_NEXT;
    }
#define VX_ARITHMETIC_FROM_SLOT(NAME, WHICH, LOCAL)                                                \
    VX_OP(NAME) {                                                                                  \
        double a = num(VX_SLOT());                                                                 \
        double b = num(LOCAL ? static_cast<const JsValue&>(VX_SLOT()) : VX_CONSTANT());            \
        setNumber(VX_PUSH_SLOT(), arithmetic<WHICH>(a, b));                                        \
        VX_NEXT;                                                                                   \
    }
    // These operations give numbers whatever the operands are, so both are converted up front.
    // With 7 in the slot and the constant 2, SUB_LOCAL_CONST pushes 5 and the local stays 7.
    VX_ARITHMETIC_FROM_SLOT(SUB_LOCAL_LOCAL, 1, true)
    VX_ARITHMETIC_FROM_SLOT(MUL_LOCAL_LOCAL, 2, true)
    VX_ARITHMETIC_FROM_SLOT(DIV_LOCAL_LOCAL, 3, true)
    VX_ARITHMETIC_FROM_SLOT(MOD_LOCAL_LOCAL, 4, true)
    VX_ARITHMETIC_FROM_SLOT(SUB_LOCAL_CONST, 1, false)
    VX_ARITHMETIC_FROM_SLOT(MUL_LOCAL_CONST, 2, false)
    VX_ARITHMETIC_FROM_SLOT(DIV_LOCAL_CONST, 3, false)
    VX_ARITHMETIC_FROM_SLOT(MOD_LOCAL_CONST, 4, false)
#undef VX_ARITHMETIC_FROM_SLOT
    VX_OP(ADD_LOCAL_CONST) {
        const JsValue& a = VX_SLOT();
        const JsValue& b = VX_CONSTANT();
        addInto(VX_PUSH_SLOT(), a, b);
        VX_NEXT;
    }
    VX_OP(LOCAL_ADD_ASSIGN) {
        JsValue& local = VX_SLOT();
        const JsValue& v = VX_POP();
        // The local is the left operand and the target at once, so text is appended after what the
        // local holds.
        addInto(local, local, v);
        VX_NEXT;
    }
    VX_OP(LOCAL_SUB_ASSIGN)
    VX_OP(LOCAL_MUL_ASSIGN)
    VX_OP(LOCAL_DIV_ASSIGN) {
        JsValue& local = VX_SLOT();
        double b = num(VX_POP());
        double a = num(local);
        // The local is the left operand: with 10 in the local and 4 popped, LOCAL_SUB_ASSIGN
        // stores 6. Nothing is pushed, so code that needs the result must load the local again.
        setNumber(local, op == static_cast<int32_t>(JsOp::LOCAL_SUB_ASSIGN)   ? a - b
                         : op == static_cast<int32_t>(JsOp::LOCAL_MUL_ASSIGN) ? a * b
                                                                              : a / b);
        VX_NEXT;
    }
    VX_OP(GET_LOCAL_PROP) {
        const JsValue& object = VX_SLOT();
        const Ref<String>& key = VX_NAME();
        if (object.kind == JsValueType::OBJECT) {
            // A quick search with the key's own pointer goes first, then the ordinary lookup. What
            // neither finds, and any receiver that is no plain object, goes to the interpreter's
            // general read.
            const JsValue* own = object.objectValue->findSameInline(key.get());
            if (own || (own = object.objectValue->get(key))) {
                VX_PUSH_SLOT() = *own;
                VX_NEXT;
            }
        }
        VX_PUSH_SLOT() = interp_.readPropertyPublic(object, key);
        VX_NEXT;
    }
    VX_OP(INIT_PROP_FROM_LOCAL) {
        const JsValue& value = VX_SLOT();
        const Ref<String>& key = VX_NAME();
        JsValue& object = VX_TOP();
        // Tested for sound code too: objectValue shares a union with the other pointers, and using
        // it on a value of another kind would treat its memory as a JsObject.
        if (!object.isObject()) malformed(at, "property initialised on no object");
        // The object stays on top of the stack, so the properties of a literal can be set one
        // after another.
        object.objectValue->set(key, value);
        VX_NEXT;
    }
    VX_OP(STORE_LOCAL) {
        JsValue& s = VX_SLOT();
        JsValue& v = VX_POP();
        if (!s.stringValue && !v.stringValue) [[likely]] {
            // Neither holds a counted reference: the fields move as they are.
            s.kind = v.kind;
            s.boolValue = v.boolValue;
            s.numberValue = v.numberValue;
            s.cellValue = v.cellValue;
            v.kind = JsValueType::UNDEFINED;
        } else {
            // One of the two holds a string: the assignment releases the local's old string and
            // takes over the popped value's reference.
            s = take(v);
        }
        VX_NEXT;
    }
    VX_OP(PUSH_CONST) {
        const JsValue& k = VX_CONSTANT();
        VX_PUSH_SLOT() = k;
        VX_NEXT;
    }
    VX_OP(NEW_OBJECT) {
        JsObject* object = interp_.heap().make<JsObject>(interp_.heap().shapes());
        // On the operand stack the collector sees the new object, so it is there before the
        // instructions that fill it run.
        VX_PUSH_SLOT() = JsValue::fromObject(object);
        VX_NEXT;
    }
    VX_OP(INIT_PROP) {
        const Ref<String>& key = VX_NAME();
        // The value was pushed after the object, so it comes off first and leaves the object on
        // top for the next property.
        const JsValue& value = VX_POP();
        JsValue& object = VX_TOP();
        if (!object.isObject()) malformed(at, "property initialised on no object");
        object.objectValue->set(key, value);
        VX_NEXT;
    }
    VX_OP(LINE) interp_.setCurrentLinePublic(VX_OPERAND()); VX_NEXT;
    VX_OP(LOAD_NAME) {
        const Ref<String>& key = VX_NAME();
        // A run without a scope treats each name as undeclared and ends in the same
        // ReferenceError.
        JsValue* value = scope ? scope->lookup(key) : nullptr;
        if (!value) {
            VX_RAISE(interp_.runtimeErrorPublic(String::concat({VX_STR("ReferenceError: ").get(), key.get(), VX_STR(" is not defined").get()})));
        }
        VX_PUSH_SLOT() = *value;
        VX_NEXT;
    }
    VX_OP(STORE_NAME) {
        const Ref<String>& key = VX_NAME();
        const JsValue& value = VX_POP();
        // Tested for sound code too, because the scope comes from the caller and is no part of the
        // compiled code.
        if (!scope) malformed(at, "no scope to store a name in");
        scope->assign(key, value);
        VX_NEXT;
    }
    VX_OP(PUSH_UNDEFINED) VX_PUSH_SLOT() = JsValue::fromUndefined(); VX_NEXT;
    VX_OP(PUSH_TRUE) setBool(VX_PUSH_SLOT(), true); VX_NEXT;
    VX_OP(PUSH_FALSE) setBool(VX_PUSH_SLOT(), false); VX_NEXT;
    VX_OP(PUSH_NULL) VX_PUSH_SLOT() = JsValue::fromNull(); VX_NEXT;
    VX_OP(IS_NULLISH) {
        JsValue& v = VX_TOP();
        // The test reads the value before setBool overwrites it. Undefined and null give true; 0,
        // false and empty text give false.
        setBool(v, v.isNullish());
        VX_NEXT;
    }
    // Only the stack pointer moves. A popped string lives on in its slot until the slot is written
    // again.
    VX_OP(POP) (void)VX_POP(); VX_NEXT;
    VX_OP(DUP) {
        const JsValue& v = VX_TOP();
        VX_PUSH_SLOT() = v;
        VX_NEXT;
    }
    VX_OP(ADD) {
        // The right operand was pushed last and comes off first; the left one below it becomes the
        // result.
        const JsValue& b = VX_POP();
        JsValue& a = VX_TOP();
        addInto(a, a, b);
        VX_NEXT;
    }
    // For 7 pushed and then 2, the macro pops 2 as the right operand, reads 7 from the new top and
    // leaves 5 there.
    VX_OP(SUB) VX_NUMERIC_ON_TOP([](double a, double b) { return a - b; }); VX_NEXT;
    VX_OP(MUL) VX_NUMERIC_ON_TOP([](double a, double b) { return a * b; }); VX_NEXT;
    VX_OP(DIV) VX_NUMERIC_ON_TOP([](double a, double b) { return a / b; }); VX_NEXT;
    VX_OP(MOD) VX_NUMERIC_ON_TOP([](double a, double b) { return remainderOf(a, b); }); VX_NEXT;
    VX_OP(NEG) {
        JsValue& v = VX_TOP();
        // Negation is done on the double, so 0 becomes -0 as the language asks.
        setNumber(v, -num(v));
        VX_NEXT;
    }
    VX_OP(NOT) {
        JsValue& v = VX_TOP();
        setBool(v, !truth(v));
        VX_NEXT;
    }
    VX_OP(BIT_AND)
    VX_OP(BIT_OR)
    VX_OP(BIT_XOR)
    VX_OP(SHL)
    VX_OP(SHR)
    VX_OP(USHR) {
        // The right operand, which is the shift count for the shifts, lies on top.
        int32_t y = int32Of(num(VX_POP()));
        JsValue& out = VX_TOP();
        int32_t x = int32Of(num(out));
        // Only the low five bits of the count matter: 33 shifts by 1 and -1 shifts by 31. This
        // also keeps the C++ shifts below within their defined range.
        uint32_t shift = static_cast<uint32_t>(y) & 31;
        double r;
        switch (static_cast<JsOp>(op)) {
            case JsOp::BIT_AND: r = x & y; break;
            case JsOp::BIT_OR: r = x | y; break;
            case JsOp::BIT_XOR: r = x ^ y; break;
            // Shifted as unsigned, so that moving bits into the sign position is well defined; 1
            // shifted by 31 becomes -2147483648 after the cast back.
            case JsOp::SHL: r = static_cast<int32_t>(static_cast<uint32_t>(x) << shift); break;
            // The sign is kept: -8 shifted by 1 gives -4.
            case JsOp::SHR: r = x >> shift; break;
            // The result stays unsigned until it is a double: -1 shifted by 0 gives 4294967295,
            // which a 32-bit signed integer could not hold.
            default: r = static_cast<double>(static_cast<uint32_t>(x) >> shift); break;
        }
        setNumber(out, r);
        VX_NEXT;
    }
    VX_OP(BIT_NOT) {
        JsValue& v = VX_TOP();
        // The integer result goes back to a double: 5 gives -6.
        setNumber(v, ~int32Of(num(v)));
        VX_NEXT;
    }
    VX_OP(TYPEOF) {
        JsValue& v = VX_TOP();
        v = JsValue::fromString(v.jsTypeof());
        VX_NEXT;
    }
    VX_OP(CLOSURE) {
        int32_t i = VX_OPERAND();
        // Tested for sound code too. The cast turns a negative index into a huge one, so one
        // comparison covers both ends.
        if (static_cast<size_t>(i) >= compiled.nestedFunctions.size()) malformed(at, "nested function out of range");
        // The new function keeps the current scope as its closure. This is why callCompiled gives
        // code with nested functions a scope in the heap.
        JsFunction* function = interp_.heap().make<JsFunction>(compiled.nestedFunctions[static_cast<size_t>(i)], scope);
        VX_PUSH_SLOT() = JsValue::fromFunction(function);
        VX_NEXT;
    }
    VX_OP(LT)
    VX_OP(LE)
    VX_OP(GT)
    VX_OP(GE) {
        const JsValue& b = VX_POP();
        JsValue& out = VX_TOP();
        // LT, LE, GT and GE have successive codes, so the difference gives the 0 to 3 that ordered
        // expects: GT gives 2. Their order in JsOp must stay in step with ordered.
        setBool(out, ordered(op - static_cast<int32_t>(JsOp::LT), out, b));
        VX_NEXT;
    }
    VX_OP(EQ)
    VX_OP(NE)
    VX_OP(STRICT_EQ)
    VX_OP(STRICT_NE) {
        const JsValue& b = VX_POP();
        JsValue& out = VX_TOP();
        bool strict = op == static_cast<int32_t>(JsOp::STRICT_EQ) || op == static_cast<int32_t>(JsOp::STRICT_NE);
        bool equal = strict ? JsInterpreter::strictEqualsPublic(out, b) : JsInterpreter::looseEqualsPublic(out, b);
        // For the two equality codes the right side is true and the answer is equal itself. For
        // the two inequality codes it is false and turns the answer round: equal values under NE
        // give true == false, which is false.
        setBool(out, equal == (op == static_cast<int32_t>(JsOp::EQ) || op == static_cast<int32_t>(JsOp::STRICT_EQ)));
        VX_NEXT;
    }
    VX_OP(JUMP_IF_FALSE)
    VX_OP(JUMP_IF_TRUE) {
        int32_t t = VX_TARGET();
        // JUMP_IF_FALSE makes the right side false, so a value that counts as false makes both
        // sides agree and the jump is taken.
        if (truth(VX_POP()) == (op == static_cast<int32_t>(JsOp::JUMP_IF_TRUE))) {
            if (t < pc) step();
            pc = t;
        }
        VX_NEXT;
    }
    VX_OP(NEW_ARRAY) {
        int32_t n = VX_OPERAND();
        // The result points at the deepest of the n values, the one pushed first, so the elements
        // keep their order. With n 0 nothing is popped and the array stays empty.
        JsValue* items = VX_POP_MANY(n);
        // The items stay on the stack, where the collector sees them, until the array
        // holds them.
        JsArray* array = interp_.heap().make<JsArray>();
        array->elements.assign(items, items + n);
        VX_PUSH_SLOT() = JsValue::fromArray(array);
        VX_NEXT;
    }
    VX_OP(GET_PROP) {
        const Ref<String>& key = VX_NAME();
        JsValue& object = VX_TOP();
        if (object.kind == JsValueType::OBJECT) {
            const JsValue* own = object.objectValue->findSameInline(key.get());
            if (own || (own = object.objectValue->get(key))) {
                // The property is copied out before the slot, which still holds the object it
                // belongs to, is overwritten.
                object = JsValue(*own);
                VX_NEXT;
            }
        }
        object = interp_.readPropertyPublic(object, key);
        VX_NEXT;
    }
    VX_OP(SET_PROP) {
        const Ref<String>& key = VX_NAME();
        JsValue& value = VX_POP();
        JsValue& object = VX_TOP();
        if (object.kind == JsValueType::OBJECT) {
            // own points at the value stored in the object, so writing through it changes the
            // property without a second lookup.
            if (JsValue* own = object.objectValue->findSameInline(key.get())) *own = value;
            else object.objectValue->set(key, value);
        } else {
            interp_.writePropertyPublic(object, key, value);
        }
        // An assignment is an expression: its value takes the object's place on the stack, so that
        // a = o.x = 1 can go on using it.
        object = take(value);
        VX_NEXT;
    }
    VX_OP(GET_ELEM) {
        const JsValue& key = VX_POP();
        JsValue& object = VX_TOP();
        if (object.kind == JsValueType::ARRAY && key.kind == JsValueType::NUMBER) {
            // An index held as a number reads the element as its text form would.
            const std::vector<JsValue>& elements = object.arrayValue->elements;
            double d = key.numberValue;
            // NaN and negative keys fail here, and the upper bound is tested before the cast, so
            // the index is valid. With 3 elements, key 1 reads elements[1], while 1.5 and 3 go on
            // to the general read under their text form.
            if (d >= 0 && d < static_cast<double>(elements.size())) {
                size_t index = static_cast<size_t>(d);
                if (static_cast<double>(index) == d) {
                    object = JsValue(elements[index]);
                    VX_NEXT;
                }
            }
        }
        object = interp_.readPropertyPublic(object, key.toJsString());
        VX_NEXT;
    }
    VX_OP(SET_ELEM) {
        // The stack holds the object, the key and the value, with the value on top.
        JsValue& value = VX_POP();
        const JsValue& key = VX_POP();
        JsValue& object = VX_TOP();
        bool done = false;
        if (object.kind == JsValueType::ARRAY && key.kind == JsValueType::NUMBER) {
            std::vector<JsValue>& elements = object.arrayValue->elements;
            double d = key.numberValue;
            // A key equal to the size is allowed here, unlike in GET_ELEM: with 3 elements,
            // storing at 3 appends. Storing at 4 or 1.5 takes the general path.
            if (d >= 0 && d <= static_cast<double>(elements.size())) {
                size_t index = static_cast<size_t>(d);
                // An append at the most elements an array may hold takes the general path,
                // which refuses it.
                if (static_cast<double>(index) == d && (index < elements.size() || static_cast<int64_t>(index) < JsArray::maxLength)) {
                    // The value lies in the operand stack and not in this vector, so it stays
                    // readable if push_back moves the elements.
                    if (index < elements.size()) elements[index] = value;
                    else elements.push_back(value);
                    done = true;
                }
            }
        }
        if (!done) interp_.writePropertyPublic(object, key.toJsString(), value);
        object = take(value);
        VX_NEXT;
    }
    VX_OP(CALL) {
        // A call counts as a step, so recursion without any loop also meets the interrupt check
        // and the budget.
        step();
        int32_t argc = VX_OPERAND();
        JsValue* args = VX_POP_MANY(argc);
        // The callee was pushed before its arguments: for f(1, 2) the stack holds f, 1, 2, and
        // popping two leaves f on top.
        JsValue& callee = VX_TOP();
        if (callee.kind == JsValueType::FUNCTION && callee.functionValue->compiled) {
            // A compiled callee runs from here; the callee's slot keeps it alive until its
            // result takes the slot.
            JsInterpreter::CallGuard guard(interp_, callee);
            // The arguments still lie in the popped slots of this frame. callCompiled copies them
            // into the callee's own frame and runs it on a separate machine, so the stack pointer
            // and handlers here stay as they are. The result and the guard end with this block,
            // before VX_NEXT jumps.
            JsValue result = callCompiled(interp_, *callee.functionValue, JsValue::fromUndefined(), args, static_cast<size_t>(argc));
            callee = std::move(result);
        } else {
            callee = interp_.callValuePublic(callee, JsValue::fromUndefined(), args, static_cast<size_t>(argc));
        }
        VX_NEXT;
    }
    VX_OP(CALL_METHOD) {
        step();
        const Ref<String>& key = VX_NAME();
        int32_t argc = VX_OPERAND();
        // Below the arguments lies the receiver, not a function: the member is found by name
        // within the call, and its result takes the receiver's slot.
        JsValue* args = VX_POP_MANY(argc);
        JsValue& receiver = VX_TOP();
        receiver = interp_.invokeMemberPublic(receiver, key, args, static_cast<size_t>(argc));
        VX_NEXT;
    }
    VX_OP(RETURN) return take(VX_POP());
    VX_OP(RETURN_UNDEFINED) return JsValue::fromUndefined();
    VX_OP(TRY_ENTER) {
        int32_t c = VX_OPERAND();
        int32_t f = VX_OPERAND();
        int32_t s = VX_OPERAND();
        if constexpr (Checked) {
            // -1 stands for a block the try does not have. A target equal to size is allowed, as
            // for jumps.
            if (c < -1 || c > size || f < -1 || f > size) malformed(at, "try target out of range");
        }
        // The depth lets routeThrow drop what a failing expression left behind: with 2 values on
        // the stack here and 5 at the throw, the stack goes back to 2 and a catch block finds the
        // error as the third.
        pushHandler(Handler{c, f, s, static_cast<int32_t>(sp - stackBase_), JsValue(), false});
        VX_NEXT;
    }
    VX_OP(TRY_EXIT)
        if (handlers_.empty()) malformed(at, "no try handler to leave");
        // Each handler entered must be dropped when its try is left; one that stayed on the list
        // would take errors raised after the try.
        handlers_.pop_back();
        VX_NEXT;
    VX_OP(THROW) {
        step();
        {
            // Taken off the stack into a value of its own, because routeThrow cuts the stack back
            // to the handler's depth and may push the value there again.
            JsValue thrown = take(VX_POP());
            // routeThrow works on sp_, so the register copy is stored before the call and read
            // back once a handler is found.
            sp_ = sp;
            int32_t t = routeThrow(thrown);
            // A throw that is handled in this function costs no C++ exception. One is raised only
            // when routeThrow has emptied the handler list, so interpret passes it straight on.
            if (t < 0) VX_RAISE(make<JsUserThrowException>(thrown));
            sp = sp_;
            pc = t;
        }
        VX_NEXT;
    }
    VX_OP(END_FINALLY) {
        step();
        if (handlers_.empty()) malformed(at, "no try handler to end");
        {
            // The handler is moved out and dropped first, so that an error thrown again goes to
            // the handlers outside this try.
            Handler h = std::move(handlers_.back());
            handlers_.pop_back();
            // Without a pending error the finally block was reached in the ordinary way, and
            // execution goes on with the next instruction.
            if (h.hasPending) {
                sp_ = sp;
                int32_t t = routeThrow(h.pending);
                if (t < 0) VX_RAISE(make<JsUserThrowException>(h.pending));
                sp = sp_;
                pc = t;
            }
        }
        VX_NEXT;
    }
    // Reached through the unused entries of the table and, in checked code, from values outside 0
    // to 255. It raises an internal error, so no handler of the script can take it.
    op_UNKNOWN:
        VX_RAISE(make<JsInternalError>(String::fromUtf8("JsBytecodeVm: unknown opcode " + std::to_string(op) + " at pc=" + std::to_string(at))));
#undef VX_NEXT
#undef VX_OP
#undef VX_NUMERIC_ON_TOP
#undef VX_POP_MANY
#undef VX_TOP
#undef VX_POP
#undef VX_PUSH_SLOT
#undef VX_NAME
#undef VX_TARGET
#undef VX_CONSTANT
#undef VX_SLOT
#undef VX_OPERAND
}

// The template's body stands in this file alone, so both forms are instantiated here for the
// linker to find.
template JsValue JsBytecodeVm::execute<true>(JsCompiledFunction&, JsValue*, uint32_t, JsScope*, int32_t);
template JsValue JsBytecodeVm::execute<false>(JsCompiledFunction&, JsValue*, uint32_t, JsScope*, int32_t);

}  // namespace Vx::Js
