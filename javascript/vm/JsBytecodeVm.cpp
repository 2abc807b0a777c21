#include "javascript/vm/JsBytecodeVm.h"

#include <cmath>
#include <string>

#include "foundation/lang/Exception.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/interpreter/JsError.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/interpreter/JsOptionalChainShortCircuit.h"
#include "javascript/interpreter/JsRuntimeException.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/interpreter/JsUserThrowException.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRootedValues.h"
#include "javascript/vm/Jit.h"

namespace Vx::Js {

using Lang::String;

namespace {

// Truncation toward zero, saturated to the 32-bit range; NaN gives 0.
int32_t int32Of(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

int64_t int64Of(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// x - y * trunc(x / y) in doubles, the quotient truncated through a saturated 64-bit integer:
// a zero divisor gives the dividend.
double remainderOf(double x, double y) noexcept { return x - y * static_cast<double>(int64Of(x / y)); }

inline double num(const JsValue& v) noexcept { return v.kind == JsValueType::NUMBER ? v.numberValue : v.toNumber(); }

// The machine is a root source of the heap for the length of one run.
class RootRegistration {
public:
    RootRegistration(JsHeap& heap, JsRootSource* source) : heap_(heap), source_(source) { heap_.addRootSource(source_); }
    ~RootRegistration() { heap_.removeRootSource(source_); }
    RootRegistration(const RootRegistration&) = delete;
    RootRegistration& operator=(const RootRegistration&) = delete;

private:
    JsHeap& heap_;
    JsRootSource* source_;
};

}  // namespace

void JsBytecodeVm::traceRoots(JsTracer& tracer) {
    for (const JsValue& value : stack_) tracer.mark(value);
    for (const Handler& handler : handlers_) tracer.mark(handler.pending);
    for (const JsValue& value : args_) tracer.mark(value);
}

JsValue JsBytecodeVm::run(JsCompiledFunction& compiled, std::vector<JsValue>& locals, JsScope* scope) {
    for (;;) {
        if (compiled.nativeCode != 0) return runNative(compiled, locals);
        compiled.callCount++;
        if (interp_.jitMode == Jit::JitMode::NONE || compiled.jitTried || compiled.callCount < jitCallThreshold) break;
        compiled.jitTried = true;
        if (!Jit::JitVm::tryCompile(compiled, interp_.jitMode, scope)) break;
    }
    return interpret(compiled, locals, scope);
}

int32_t JsBytecodeVm::marshalParam(const JsCompiledFunction& compiled, int32_t i, const std::vector<JsValue>& locals) {
    const JsValue& v = locals.at(static_cast<size_t>(compiled.paramSlots.at(static_cast<size_t>(i))));
    size_t index = static_cast<size_t>(i);
    if (index < compiled.paramIsString.size() && compiled.paramIsString[index]) {
        if (!v.isString()) return 0;
        return static_cast<int32_t>(Jit::JitNative::rawRef(v.stringValue.get()));
    }
    if (index < compiled.paramIsObject.size() && compiled.paramIsObject[index]) {
        return static_cast<int32_t>(Jit::JitNative::rawRef(v.cellValue));
    }
    return int32Of(v.toNumber());
}

JsValue JsBytecodeVm::runNative(JsCompiledFunction& compiled, std::vector<JsValue>& locals) {
    Jit::JitHelpers::setInterp(&interp_);
    int32_t n = compiled.paramCount;
    int32_t args[6] = {0, 0, 0, 0, 0, 0};
    int32_t passed = n < 6 ? n : 6;
    if (compiled.returnsObject || compiled.returnsDouble || compiled.long64) {
        for (int32_t i = 0; i < passed; i++) args[i] = marshalParam(compiled, i, locals);
    } else {
        for (int32_t i = 0; i < passed; i++) {
            args[i] = int32Of(locals.at(static_cast<size_t>(compiled.paramSlots.at(static_cast<size_t>(i)))).toNumber());
        }
    }
    if (compiled.returnsObject) return Jit::JitNative::wrapJitObject(Jit::JitNative::callPtr(compiled.nativeCode, args, passed));
    if (!compiled.returnsDouble && compiled.long64) {
        return JsValue::fromNumber(static_cast<double>(Jit::JitNative::callLong(compiled.nativeCode, args, passed)));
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
    if (n >= 4) return JsValue::fromNumber(0.0);
    return JsValue::fromNumber(Jit::JitNative::callDouble(compiled.nativeCode, args, passed));
}

void JsBytecodeVm::malformed(int32_t pc, const char* what) {
    VX_FAIL(String::fromUtf8("JsBytecodeVm: malformed code at pc=" + std::to_string(pc) + ": " + what));
}

void JsBytecodeVm::popArgs(int32_t count, int32_t pc) {
    if (count < 0 || static_cast<size_t>(count) > stack_.size()) malformed(pc, "argument count beyond the stack");
    args_.assign(std::make_move_iterator(stack_.end() - count), std::make_move_iterator(stack_.end()));
    stack_.resize(stack_.size() - static_cast<size_t>(count));
}

int32_t JsBytecodeVm::routeThrow(const JsValue& thrown) {
    while (!handlers_.empty()) {
        Handler& h = handlers_.back();
        if (h.catchTarget >= 0) {
            if (stack_.size() > h.depth) stack_.resize(h.depth);
            stack_.push_back(thrown);
            int32_t target = h.catchTarget;
            if (h.finallyTarget < 0) handlers_.pop_back();
            else h.catchTarget = -1;
            return target;
        }
        if (h.finallyTarget < 0) {
            handlers_.pop_back();
            continue;
        }
        if (stack_.size() > h.depth) stack_.resize(h.depth);
        h.pending = thrown;
        h.hasPending = true;
        int32_t target = h.finallyTarget;
        h.finallyTarget = -1;
        return target;
    }
    return -1;
}

JsValue JsBytecodeVm::interpret(JsCompiledFunction& compiled, std::vector<JsValue>& locals, JsScope* scope) {
    if (locals.size() < static_cast<size_t>(compiled.localCount)) locals.resize(static_cast<size_t>(compiled.localCount));
    RootRegistration root(interp_.heap(), this);
    stack_.clear();
    stack_.reserve(16);
    handlers_.clear();
    int32_t pc = 0;
    for (;;) {
        JsValue thrown;
        try {
            return execute(compiled, locals, scope, pc);
        } catch (Raised<JsOptionalChainShortCircuit>&) {
            throw;
        } catch (Raised<JsUserThrowException>& error) {
            if (handlers_.empty()) throw;
            thrown = error->value;
            int32_t target = routeThrow(thrown);
            if (target < 0) throw;
            pc = target;
        } catch (Raised<JsRuntimeException>& error) {
            if (handlers_.empty()) throw;
            thrown = JsError::fromRuntimeException(interp_.heap(), *error.get(), error->stack);
            int32_t target = routeThrow(thrown);
            if (target < 0) throw;
            pc = target;
        } catch (Raised<Lang::Exception>& error) {
            if (handlers_.empty()) throw;
            thrown = JsError::fromMessage(interp_.heap(), error.message(), String::empty());
            int32_t target = routeThrow(thrown);
            if (target < 0) throw;
            pc = target;
        }
    }
}

JsValue JsBytecodeVm::execute(JsCompiledFunction& compiled, std::vector<JsValue>& locals, JsScope* scope, int32_t& pc) {
    const int32_t* code = compiled.code.data();
    const int32_t size = static_cast<int32_t>(compiled.code.size());
    const std::vector<JsValue>& constants = compiled.constants;
    const uint32_t localCount = static_cast<uint32_t>(locals.size());
    const uint32_t constCount = static_cast<uint32_t>(constants.size());
    std::vector<JsValue>& stack = stack_;
    int32_t at = pc;  // the index of the instruction being executed

    auto operand = [&]() -> int32_t {
        if (pc >= size) malformed(at, "operand beyond the end of the code");
        return code[pc++];
    };
    auto slot = [&]() -> JsValue& {
        int32_t s = operand();
        if (static_cast<uint32_t>(s) >= localCount) malformed(at, "local slot out of range");
        return locals[static_cast<size_t>(s)];
    };
    auto constant = [&]() -> const JsValue& {
        int32_t k = operand();
        if (static_cast<uint32_t>(k) >= constCount) malformed(at, "constant index out of range");
        return constants[static_cast<size_t>(k)];
    };
    auto target = [&]() -> int32_t {
        int32_t t = operand();
        if (t < 0 || t > size) malformed(at, "jump target out of range");
        return t;
    };
    auto pop = [&]() -> JsValue {
        if (stack.empty()) malformed(at, "operand stack empty");
        JsValue v = std::move(stack.back());
        stack.pop_back();
        return v;
    };
    auto top = [&]() -> JsValue& {
        if (stack.empty()) malformed(at, "operand stack empty");
        return stack.back();
    };
    auto name = [&]() -> const Ref<String>& {
        const JsValue& k = constant();
        if (!k.isString()) malformed(at, "name constant is no string");
        return k.stringValue;
    };
    auto addValues = [&](const JsValue& a, const JsValue& b) -> JsValue {
        if (a.kind == JsValueType::NUMBER && b.kind == JsValueType::NUMBER) return JsValue::fromNumber(a.numberValue + b.numberValue);
        if (!a.isString() && !b.isString()) return JsValue::fromNumber(a.toNumber() + b.toNumber());
        return interp_.applyBinaryPublic(VX_STR("+"), a, b);
    };

    for (;;) {
        if (pc >= size) return JsValue::fromUndefined();
        at = pc;
        const int32_t op = code[pc++];
        switch (static_cast<JsOp>(op)) {
            case JsOp::LOAD_LOCAL: stack.push_back(slot()); break;
            case JsOp::INC_LOCAL: {
                JsValue& v = slot();
                v = JsValue::fromNumber(num(v) + 1);
                break;
            }
            case JsOp::DEC_LOCAL: {
                JsValue& v = slot();
                v = JsValue::fromNumber(num(v) - 1);
                break;
            }
            case JsOp::JUMP_IF_NOT_LT_LOCAL:
            case JsOp::JUMP_IF_NOT_LE_LOCAL:
            case JsOp::JUMP_IF_NOT_GT_LOCAL:
            case JsOp::JUMP_IF_NOT_GE_LOCAL:
            case JsOp::JUMP_IF_NOT_LT_CONST:
            case JsOp::JUMP_IF_NOT_LE_CONST:
            case JsOp::JUMP_IF_NOT_GT_CONST:
            case JsOp::JUMP_IF_NOT_GE_CONST: {
                double a = num(slot());
                bool local = ((op - static_cast<int32_t>(JsOp::JUMP_IF_NOT_LT_LOCAL)) & 1) == 0;
                double b = num(local ? slot() : constant());
                int32_t t = target();
                bool holds;
                switch ((op - static_cast<int32_t>(JsOp::JUMP_IF_NOT_LT_LOCAL)) >> 1) {
                    case 0: holds = a < b; break;
                    case 1: holds = a <= b; break;
                    case 2: holds = a > b; break;
                    default: holds = a >= b; break;
                }
                if (!holds) pc = t;
                break;
            }
            case JsOp::JUMP: pc = target(); break;
            case JsOp::JUMP_IF_MOD_ZERO_LOCAL:
            case JsOp::JUMP_IF_MOD_NONZERO_LOCAL:
            case JsOp::JUMP_IF_MOD_ZERO_CONST:
            case JsOp::JUMP_IF_MOD_NONZERO_CONST: {
                double a = num(slot());
                bool local = op == static_cast<int32_t>(JsOp::JUMP_IF_MOD_ZERO_LOCAL) ||
                             op == static_cast<int32_t>(JsOp::JUMP_IF_MOD_NONZERO_LOCAL);
                double b = num(local ? slot() : constant());
                int32_t t = target();
                double r = remainderOf(a, b);
                bool zeroTest = op == static_cast<int32_t>(JsOp::JUMP_IF_MOD_ZERO_LOCAL) ||
                                op == static_cast<int32_t>(JsOp::JUMP_IF_MOD_ZERO_CONST);
                if (zeroTest ? r == 0 : !(r == 0)) pc = t;
                break;
            }
            case JsOp::JUMP_IF_ZERO: {
                int32_t t = target();
                if (num(pop()) == 0) pc = t;
                break;
            }
            case JsOp::JUMP_IF_NONZERO: {
                int32_t t = target();
                if (!(num(pop()) == 0)) pc = t;
                break;
            }
            case JsOp::ADD_LOCAL_LOCAL: {
                const JsValue& a = slot();
                const JsValue& b = slot();
                stack.push_back(addValues(a, b));
                break;
            }
            case JsOp::SUB_LOCAL_LOCAL:
            case JsOp::MUL_LOCAL_LOCAL:
            case JsOp::DIV_LOCAL_LOCAL:
            case JsOp::MOD_LOCAL_LOCAL:
            case JsOp::SUB_LOCAL_CONST:
            case JsOp::MUL_LOCAL_CONST:
            case JsOp::DIV_LOCAL_CONST:
            case JsOp::MOD_LOCAL_CONST: {
                double a = num(slot());
                bool local = op < static_cast<int32_t>(JsOp::ADD_LOCAL_CONST);
                double b = num(local ? slot() : constant());
                int32_t which = op - (local ? static_cast<int32_t>(JsOp::ADD_LOCAL_LOCAL) : static_cast<int32_t>(JsOp::ADD_LOCAL_CONST));
                double r;
                switch (which) {
                    case 1: r = a - b; break;
                    case 2: r = a * b; break;
                    case 3: r = a / b; break;
                    default: r = remainderOf(a, b); break;
                }
                stack.push_back(JsValue::fromNumber(r));
                break;
            }
            case JsOp::ADD_LOCAL_CONST: {
                const JsValue& a = slot();
                const JsValue& b = constant();
                stack.push_back(addValues(a, b));
                break;
            }
            case JsOp::LOCAL_ADD_ASSIGN: {
                int32_t s = operand();
                if (static_cast<uint32_t>(s) >= localCount) malformed(at, "local slot out of range");
                JsValue v = pop();
                locals[static_cast<size_t>(s)] = addValues(locals[static_cast<size_t>(s)], v);
                break;
            }
            case JsOp::LOCAL_SUB_ASSIGN:
            case JsOp::LOCAL_MUL_ASSIGN:
            case JsOp::LOCAL_DIV_ASSIGN: {
                int32_t s = operand();
                if (static_cast<uint32_t>(s) >= localCount) malformed(at, "local slot out of range");
                double b = num(pop());
                JsValue& local = locals[static_cast<size_t>(s)];
                double a = num(local);
                local = JsValue::fromNumber(op == static_cast<int32_t>(JsOp::LOCAL_SUB_ASSIGN)   ? a - b
                                            : op == static_cast<int32_t>(JsOp::LOCAL_MUL_ASSIGN) ? a * b
                                                                                                 : a / b);
                break;
            }
            case JsOp::GET_LOCAL_PROP: {
                const JsValue& object = slot();
                JsValue value = interp_.readPropertyPublic(object, name());
                stack.push_back(std::move(value));
                break;
            }
            case JsOp::INIT_PROP_FROM_LOCAL: {
                const JsValue& value = slot();
                const Ref<String>& key = name();
                JsValue& object = top();
                if (!object.isObject()) malformed(at, "property initialised on no object");
                object.objectValue->set(key, value);
                break;
            }
            case JsOp::STORE_LOCAL: {
                JsValue& s = slot();
                s = pop();
                break;
            }
            case JsOp::PUSH_CONST: stack.push_back(constant()); break;
            case JsOp::NEW_OBJECT: stack.push_back(JsValue::fromObject(interp_.heap().make<JsObject>(interp_.heap().shapes()))); break;
            case JsOp::INIT_PROP: {
                const Ref<String>& key = name();
                JsValue value = pop();
                JsValue& object = top();
                if (!object.isObject()) malformed(at, "property initialised on no object");
                object.objectValue->set(key, value);
                break;
            }
            case JsOp::LINE: interp_.setCurrentLinePublic(operand()); break;
            case JsOp::LOAD_NAME: {
                const Ref<String>& key = name();
                JsValue* value = scope ? scope->lookup(key) : nullptr;
                if (!value) {
                    VX_RAISE(interp_.runtimeErrorPublic(String::concat({VX_STR("ReferenceError: ").get(), key.get(), VX_STR(" is not defined").get()})));
                }
                stack.push_back(*value);
                break;
            }
            case JsOp::STORE_NAME: {
                const Ref<String>& key = name();
                JsValue value = pop();
                if (!scope) malformed(at, "no scope to store a name in");
                scope->assign(key, value);
                break;
            }
            case JsOp::PUSH_UNDEFINED: stack.push_back(JsValue::fromUndefined()); break;
            case JsOp::PUSH_TRUE: stack.push_back(JsValue::fromBool(true)); break;
            case JsOp::PUSH_FALSE: stack.push_back(JsValue::fromBool(false)); break;
            case JsOp::PUSH_NULL: stack.push_back(JsValue::fromNull()); break;
            case JsOp::IS_NULLISH: {
                bool nullish = top().isNullish();
                top() = JsValue::fromBool(nullish);
                break;
            }
            case JsOp::POP: pop(); break;
            case JsOp::DUP: {
                JsValue v = top();
                stack.push_back(std::move(v));
                break;
            }
            case JsOp::ADD: {
                JsValue b = pop();
                JsValue a = pop();
                stack.push_back(addValues(a, b));
                break;
            }
            case JsOp::SUB:
            case JsOp::MUL:
            case JsOp::DIV:
            case JsOp::MOD: {
                double b = num(pop());
                double a = num(pop());
                double r = op == static_cast<int32_t>(JsOp::SUB)   ? a - b
                           : op == static_cast<int32_t>(JsOp::MUL) ? a * b
                           : op == static_cast<int32_t>(JsOp::DIV) ? a / b
                                                                   : remainderOf(a, b);
                stack.push_back(JsValue::fromNumber(r));
                break;
            }
            case JsOp::NEG: {
                double v = num(pop());
                stack.push_back(JsValue::fromNumber(-v));
                break;
            }
            case JsOp::NOT: {
                bool v = pop().toBoolean();
                stack.push_back(JsValue::fromBool(!v));
                break;
            }
            case JsOp::BIT_AND:
            case JsOp::BIT_OR:
            case JsOp::BIT_XOR:
            case JsOp::SHL:
            case JsOp::SHR:
            case JsOp::USHR: {
                int32_t y = int32Of(num(pop()));
                int32_t x = int32Of(num(pop()));
                uint32_t shift = static_cast<uint32_t>(y) & 31;
                switch (static_cast<JsOp>(op)) {
                    case JsOp::BIT_AND: stack.push_back(JsValue::fromInt(x & y)); break;
                    case JsOp::BIT_OR: stack.push_back(JsValue::fromInt(x | y)); break;
                    case JsOp::BIT_XOR: stack.push_back(JsValue::fromInt(x ^ y)); break;
                    case JsOp::SHL: stack.push_back(JsValue::fromInt(static_cast<int32_t>(static_cast<uint32_t>(x) << shift))); break;
                    case JsOp::SHR: stack.push_back(JsValue::fromInt(x >> shift)); break;
                    default: stack.push_back(JsValue::fromNumber(static_cast<double>(static_cast<uint32_t>(x) >> shift))); break;
                }
                break;
            }
            case JsOp::BIT_NOT: {
                int32_t x = int32Of(num(pop()));
                stack.push_back(JsValue::fromInt(~x));
                break;
            }
            case JsOp::TYPEOF: {
                JsValue v = pop();
                stack.push_back(JsValue::fromString(v.jsTypeof()));
                break;
            }
            case JsOp::CLOSURE: {
                int32_t i = operand();
                if (static_cast<size_t>(i) >= compiled.nestedFunctions.size()) malformed(at, "nested function out of range");
                stack.push_back(JsValue::fromFunction(interp_.heap().make<JsFunction>(compiled.nestedFunctions[static_cast<size_t>(i)], scope)));
                break;
            }
            case JsOp::LT:
            case JsOp::LE:
            case JsOp::GT:
            case JsOp::GE: {
                double b = num(pop());
                double a = num(pop());
                bool r = op == static_cast<int32_t>(JsOp::LT)   ? a < b
                         : op == static_cast<int32_t>(JsOp::LE) ? a <= b
                         : op == static_cast<int32_t>(JsOp::GT) ? a > b
                                                                : a >= b;
                stack.push_back(JsValue::fromBool(r));
                break;
            }
            case JsOp::EQ:
            case JsOp::NE: {
                JsValue b = pop();
                JsValue a = pop();
                bool r = JsInterpreter::looseEqualsPublic(a, b);
                stack.push_back(JsValue::fromBool(op == static_cast<int32_t>(JsOp::EQ) ? r : !r));
                break;
            }
            case JsOp::STRICT_EQ:
            case JsOp::STRICT_NE: {
                JsValue b = pop();
                JsValue a = pop();
                bool r = JsInterpreter::strictEqualsPublic(a, b);
                stack.push_back(JsValue::fromBool(op == static_cast<int32_t>(JsOp::STRICT_EQ) ? r : !r));
                break;
            }
            case JsOp::JUMP_IF_FALSE: {
                int32_t t = target();
                if (!pop().toBoolean()) pc = t;
                break;
            }
            case JsOp::JUMP_IF_TRUE: {
                int32_t t = target();
                if (pop().toBoolean()) pc = t;
                break;
            }
            case JsOp::NEW_ARRAY: {
                int32_t n = operand();
                if (n < 0 || static_cast<size_t>(n) > stack.size()) malformed(at, "array length beyond the stack");
                JsArray* array = interp_.heap().make<JsArray>();
                for (size_t i = stack.size() - static_cast<size_t>(n); i < stack.size(); i++) array->push(stack[i]);
                stack.resize(stack.size() - static_cast<size_t>(n));
                stack.push_back(JsValue::fromArray(array));
                break;
            }
            case JsOp::GET_PROP: {
                const Ref<String>& key = name();
                JsValue object = pop();
                stack.push_back(interp_.readPropertyPublic(object, key));
                break;
            }
            case JsOp::SET_PROP: {
                const Ref<String>& key = name();
                JsValue value = pop();
                JsValue object = pop();
                interp_.writePropertyPublic(object, key, value);
                stack.push_back(std::move(value));
                break;
            }
            case JsOp::GET_ELEM: {
                JsValue key = pop();
                JsValue object = pop();
                stack.push_back(interp_.readPropertyPublic(object, key.toJsString()));
                break;
            }
            case JsOp::SET_ELEM: {
                JsValue value = pop();
                JsValue key = pop();
                JsValue object = pop();
                interp_.writePropertyPublic(object, key.toJsString(), value);
                stack.push_back(std::move(value));
                break;
            }
            case JsOp::CALL: {
                int32_t argc = operand();
                popArgs(argc, at);
                JsValue callee = pop();
                JsValue result = interp_.callValuePublic(callee, JsValue::fromUndefined(), args_);
                stack.push_back(std::move(result));
                break;
            }
            case JsOp::CALL_METHOD: {
                const Ref<String>& key = name();
                int32_t argc = operand();
                popArgs(argc, at);
                JsValue receiver = pop();
                JsValue result = interp_.invokeMemberPublic(receiver, key, args_);
                stack.push_back(std::move(result));
                break;
            }
            case JsOp::RETURN: return pop();
            case JsOp::RETURN_UNDEFINED: return JsValue::fromUndefined();
            case JsOp::TRY_ENTER: {
                int32_t c = operand();
                int32_t f = operand();
                int32_t s = operand();
                if (c < -1 || c > size || f < -1 || f > size) malformed(at, "try target out of range");
                handlers_.push_back(Handler{c, f, s, stack.size(), JsValue(), false});
                break;
            }
            case JsOp::TRY_EXIT:
                if (handlers_.empty()) malformed(at, "no try handler to leave");
                handlers_.pop_back();
                break;
            case JsOp::THROW: {
                JsValue thrown = pop();
                int32_t t = routeThrow(thrown);
                if (t < 0) VX_RAISE(make<JsUserThrowException>(thrown));
                pc = t;
                break;
            }
            case JsOp::END_FINALLY: {
                if (handlers_.empty()) malformed(at, "no try handler to end");
                Handler h = std::move(handlers_.back());
                handlers_.pop_back();
                if (h.hasPending) {
                    int32_t t = routeThrow(h.pending);
                    if (t < 0) VX_RAISE(make<JsUserThrowException>(h.pending));
                    pc = t;
                }
                break;
            }
            default:
                VX_FAIL(String::fromUtf8("JsBytecodeVm: unknown opcode " + std::to_string(op) + " at pc=" + std::to_string(at)));
        }
    }
}

}  // namespace Vx::Js
