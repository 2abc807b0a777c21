#include "script/vm/ScriptVm.h"

#include "foundation/lang/Failures.h"
#include "script/program/ScriptInstance.h"
#include "script/program/ScriptList.h"
#include "script/program/ScriptMap.h"
#include "script/program/ScriptOp.h"
#include "script/vm/ScriptValueStack.h"

#include <new>
#include <string>
#include "script/vm/ScriptInstructions.h"
#include "script/vm/ScriptRuntime.h"

// The small steps every handler takes are inlined whatever the size of the interpreter's one
// function, which otherwise exceeds the compiler's inlining budget.
#define VX_SCRIPT_INLINE __attribute__((always_inline))

namespace Vx::Script {

using Lang::String;

namespace {

struct InterpretedCalls {
    ScriptProgram& program;
    ScriptRuntime& runtime;
    ScriptValue script(ScriptMethodInfo& method, ScriptInstance* receiver, const ScriptValue* args, int32_t argc) {
        return ScriptVm::exec(program, runtime, method, receiver, args, argc);
    }
};

// Empties the activation's scratch lists however it ends.
class ScratchRelease {
public:
    explicit ScratchRelease(ScriptRuntime::Scratch& scratch) : scratch_(scratch) {}
    ~ScratchRelease() { scratch_.release(); }
    ScratchRelease(const ScratchRelease&) = delete;
    ScratchRelease& operator=(const ScratchRelease&) = delete;

private:
    ScriptRuntime::Scratch& scratch_;
};

using Activation = ScriptRuntime::Scratch;

// The text of the local that `s = s + t` statements are growing is kept in `text` as its
// bytes up to the first NUL and then how many NUL bytes follow, exactly as concatenation
// joins texts.
void startText(Activation& f, int32_t local, const String& value) {
    f.pendingSlot = local;
    f.text.assign(value.view());
    f.pendingNulBytes = static_cast<size_t>(value.byteLength()) - value.view().size();
}

void appendText(Activation& f, const String& part) {
    // The text never grows past what a String can hold, however it is grown.
    if (f.text.size() + f.pendingNulBytes + static_cast<size_t>(part.byteLength()) > UINT32_MAX)
        ScriptInstructions::fail("Out of memory");
    f.text.append(part.view());
    f.pendingNulBytes += static_cast<size_t>(part.byteLength()) - part.view().size();
}

// Makes the local's value from the text grown so far.
[[gnu::noinline]] void settleText(Activation& f) {
    if (f.pendingSlot < 0) return;
    if (f.text.size() + f.pendingNulBytes > UINT32_MAX) ScriptInstructions::fail("Out of memory");
    f.text.append(f.pendingNulBytes, '\0');
    f.local[static_cast<size_t>(f.pendingSlot)] = ScriptValue::ofString(String::fromUtf8(f.text));
    f.pendingSlot = -1;
}

// Where the activation reads its code and locals from.
[[gnu::always_inline]] inline void enter(Activation& f, ScriptMethodInfo& method, ScriptInstance* receiver,
                                          const ScriptRuntime::CodeStep* steps, ScriptValue* locals) {
    f.method = &method;
    f.steps = steps;
    f.receiver = receiver;
    f.size = static_cast<int32_t>(method.code.size());
    f.local = locals;
    // As many as the method has (none when the count is not a real one).
    f.localCount = method.localCount > 0 ? static_cast<uint32_t>(method.localCount) : 0;
    f.pendingSlot = -1;
}

// Whether the code at `at` is LOAD_LOCAL k, then a String constant or another String local,
// CONCAT, STORE_LOCAL k.
bool appendsTo(const ScriptMethodInfo& method, const ScriptValue* local, uint32_t localCount, uint32_t k, int32_t at) {
    const int32_t* code = method.code.data();
    const int32_t size = static_cast<int32_t>(method.code.size());
    if (at + 6 >= size || code[at + 4] != ScriptOp::CONCAT || code[at + 5] != ScriptOp::STORE_LOCAL ||
        code[at + 6] != static_cast<int32_t>(k))
        return false;
    if (code[at + 2] == ScriptOp::PUSH_CONST) {
        int32_t c = code[at + 3];
        return c >= 0 && static_cast<size_t>(c) < method.constants.size() &&
               method.constants[static_cast<size_t>(c)].kind() == ScriptKind::STRING;
    }
    if (code[at + 2] != ScriptOp::LOAD_LOCAL) return false;
    int32_t j = code[at + 3];
    return j >= 0 && static_cast<uint32_t>(j) < localCount && static_cast<uint32_t>(j) != k &&
           local[static_cast<size_t>(j)].kind() == ScriptKind::STRING;
}

// The handlers of the interpreter's loop, one number each. The first ones carry out one
// instruction (the opcodes without a handler of their own go to the shared instruction code);
// the `Local...` ones a LOAD_LOCAL and what follows it, the `...Store` ones an Int operation and
// the STORE_LOCAL of its result, in one step, in shapes whose checks on the code itself were all
// made when the code was read (only the checks on the values are left for the run).
enum Step : uint8_t {
    stepGeneric,
    stepLoadLocal,
    stepStoreLocal,
    stepPushInt,
    stepAddInt,
    stepSubInt,
    stepMulInt,
    stepIntDivide,
    stepIntCompare,
    stepJump,
    stepJumpIfFalse,
    stepJumpIfTrue,
    stepCallScript,
    stepListGet,
    stepListAdd,
    stepPushConst,
    stepConcat,
    stepIntToString,
    stepMapSet,
    stepMapGet,
    stepReturnValue,
    stepReturnVoid,
    stepLocalPush,
    stepLocalReturn,
    stepLocalAddIntPush,
    stepLocalSubIntPush,
    stepLocalMulIntPush,
    stepLocalDivIntPush,
    stepLocalModIntPush,
    stepLocalAddIntStore,
    stepLocalSubIntStore,
    stepLocalMulIntStore,
    stepLocalDivIntStore,
    stepLocalModIntStore,
    stepLocalLtIntJump,
    stepLocalLeIntJump,
    stepLocalGtIntJump,
    stepLocalGeIntJump,
    stepLocalEqIntJump,
    stepLocalNeIntJump,
    stepAddIntStore,
    stepSubIntStore,
    stepMulIntStore,
    // A script call whose three operands are all there, without or with a receiver.
    stepCallStatic,
    stepCallMethod,
    // ADD_INT, then RETURN of its result.
    stepAddIntReturn,
    // Past the end of the code: the run ends as at a RETURN_VOID.
    stepFinished,
    stepCount
};

Step stepOfOpcode(int32_t op) {
    switch (op) {
    case ScriptOp::LOAD_LOCAL: return stepLoadLocal;
    case ScriptOp::STORE_LOCAL: return stepStoreLocal;
    case ScriptOp::PUSH_INT: return stepPushInt;
    case ScriptOp::ADD_INT: return stepAddInt;
    case ScriptOp::SUB_INT: return stepSubInt;
    case ScriptOp::MUL_INT: return stepMulInt;
    case ScriptOp::DIV_INT:
    case ScriptOp::MOD_INT: return stepIntDivide;
    case ScriptOp::LT_INT:
    case ScriptOp::LE_INT:
    case ScriptOp::GT_INT:
    case ScriptOp::GE_INT:
    case ScriptOp::EQ_INT:
    case ScriptOp::NE_INT: return stepIntCompare;
    case ScriptOp::JUMP: return stepJump;
    case ScriptOp::JUMP_IF_FALSE: return stepJumpIfFalse;
    case ScriptOp::JUMP_IF_TRUE: return stepJumpIfTrue;
    case ScriptOp::CALL_STATIC:
    case ScriptOp::CALL_METHOD: return stepCallScript;
    case ScriptOp::LIST_GET: return stepListGet;
    case ScriptOp::LIST_ADD: return stepListAdd;
    case ScriptOp::PUSH_CONST: return stepPushConst;
    case ScriptOp::CONCAT: return stepConcat;
    case ScriptOp::INT_TO_STRING: return stepIntToString;
    case ScriptOp::MAP_SET: return stepMapSet;
    case ScriptOp::MAP_GET: return stepMapGet;
    case ScriptOp::RETURN: return stepReturnValue;
    case ScriptOp::RETURN_VOID: return stepReturnVoid;
    default: return stepGeneric;
    }
}

// The step of LOAD_LOCAL at `pc`, which has six words after it.
Step stepOfLoadLocal(const int32_t* code, int32_t pc, uint32_t localCount) {
    if (static_cast<uint32_t>(code[pc + 1]) >= localCount) return stepLoadLocal;
    const int32_t after = code[pc + 2], op = code[pc + 4];
    if (after == ScriptOp::PUSH_INT) {
        const int32_t y = code[pc + 3];
        const bool stores = code[pc + 5] == ScriptOp::STORE_LOCAL;
        if (stores && static_cast<uint32_t>(code[pc + 6]) >= localCount) return stepLoadLocal;
        const bool divides = y != 0 && y != -1;
        switch (op) {
        case ScriptOp::ADD_INT: return stores ? stepLocalAddIntStore : stepLocalAddIntPush;
        case ScriptOp::SUB_INT: return stores ? stepLocalSubIntStore : stepLocalSubIntPush;
        case ScriptOp::MUL_INT: return stores ? stepLocalMulIntStore : stepLocalMulIntPush;
        case ScriptOp::DIV_INT:
            if (divides) return stores ? stepLocalDivIntStore : stepLocalDivIntPush;
            return stepLocalPush;
        case ScriptOp::MOD_INT:
            if (divides) return stores ? stepLocalModIntStore : stepLocalModIntPush;
            return stepLocalPush;
        default: break;
        }
        if (op >= ScriptOp::LT_INT && op <= ScriptOp::NE_INT) {
            if (code[pc + 5] != ScriptOp::JUMP_IF_FALSE) return stepLoadLocal;
            return static_cast<Step>(stepLocalLtIntJump + (op - ScriptOp::LT_INT));
        }
    }
    if (after == ScriptOp::RETURN) return stepLocalReturn;
    // A List got from or added to, or a text grown, depends on the local's kind at the time.
    if (op == ScriptOp::LIST_GET || op == ScriptOp::LIST_ADD || op == ScriptOp::CONCAT) return stepLoadLocal;
    return stepLocalPush;
}

// How far past the end of the code the steps reach: an instruction read close to the end moves
// on by at most this much (its operands), and lands on a step that ends the run.
constexpr size_t stepsPastTheEnd = 4;

// Reads the code once: the step for every position, including those inside an instruction's
// operands, where only a faulty jump lands.
void decodeSteps(const int32_t* code, int32_t size, uint32_t localCount, ScriptRuntime::CodeStep* steps) {
    for (int32_t pc = 0; pc < size; pc++) {
        const int32_t op = code[pc];
        Step step = stepOfOpcode(op);
        if (op == ScriptOp::LOAD_LOCAL && pc + 6 < size) {
            step = stepOfLoadLocal(code, pc, localCount);
        } else if ((op == ScriptOp::ADD_INT || op == ScriptOp::SUB_INT || op == ScriptOp::MUL_INT) && pc + 2 < size &&
                   code[pc + 1] == ScriptOp::STORE_LOCAL && static_cast<uint32_t>(code[pc + 2]) < localCount) {
            step = op == ScriptOp::ADD_INT ? stepAddIntStore : op == ScriptOp::SUB_INT ? stepSubIntStore : stepMulIntStore;
        } else if (op == ScriptOp::ADD_INT && pc + 1 < size && code[pc + 1] == ScriptOp::RETURN) {
            step = stepAddIntReturn;
        } else if ((op == ScriptOp::CALL_STATIC || op == ScriptOp::CALL_METHOD) && pc + 3 < size) {
            step = op == ScriptOp::CALL_STATIC ? stepCallStatic : stepCallMethod;
        }
        steps[pc] = {op, step};
    }
}

// The steps of the method's code as it is now, read again only when the code or the local
// count differs from what they were made from.
const ScriptRuntime::CodeStep* stepsOf(ScriptRuntime& runtime, const ScriptMethodInfo& method) {
    ScriptRuntime::CodeSteps& known = runtime.codeSteps(method);
    if (known.checkedAt == runtime.interpreterEntries()) return known.steps.data();
    const uint32_t localCount = method.localCount > 0 ? static_cast<uint32_t>(method.localCount) : 0;
    if (known.code != method.code || known.localCount != localCount ||
        known.steps.size() != method.code.size() + stepsPastTheEnd) {
        known.code = method.code;
        known.localCount = localCount;
        known.steps.assign(method.code.size() + stepsPastTheEnd, ScriptRuntime::CodeStep{0, stepFinished});
        decodeSteps(known.code.data(), static_cast<int32_t>(known.code.size()), localCount, known.steps.data());
    }
    known.checkedAt = runtime.interpreterEntries();
    return known.steps.data();
}

}  // namespace

ScriptValue ScriptVm::exec(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                           ScriptInstance* receiver, const std::vector<ScriptValue>& args) {
    return exec(program, runtime, method, receiver, args.data(), static_cast<int32_t>(args.size()));
}

ScriptValue ScriptVm::exec(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                           ScriptInstance* receiver, const ScriptValue* args, int32_t argc) {
    runtime.enterInterpreter();
    ScriptRuntime::CallDepth depth(runtime);
    ScriptRuntime::Scratch& scratch = runtime.scratchAt(runtime.depth());
    ScratchRelease release(scratch);
    Ref<ScriptInstance> keepReceiver(receiver);
    try {
        for (int32_t i = 0; i < method.localCount; i++)
            scratch.locals.push_back(i < argc ? args[i] : ScriptValue::nullValue());
        return run(program, runtime, method, receiver, scratch);
    } catch (const std::bad_alloc&) {
        // A List, a text being grown or a frame that cannot get memory ends the run with the
        // out-of-memory failure, which callers handle as they do every other.
        Vx::Lang::Failures::outOfMemory();
    }
}

// The instructions of one activation and of the script calls it makes, apart from its set-up,
// so that the values the set-up holds do not compete for registers with the counters of the
// instruction loop. A call to a script method does not nest a native call: the callee's
// locals and state go into the next depth's scratch set (an `Activation`), the loop goes on
// in it, and its return goes back to the caller's set, which kept where the caller left.
ScriptValue ScriptVm::run(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& entryMethod,
                          ScriptInstance* entryReceiver, ScriptRuntime::Scratch& entryScratch) {
    // The activation running now; the loop's own counters are the code, pc and the stack top.
    Activation* f = &entryScratch;
    enter(*f, entryMethod, entryReceiver, stepsOf(runtime, entryMethod), entryScratch.locals.data());
    // The code as the steps copied it, with the handler of every position beside its word.
    const ScriptRuntime::CodeStep* code = f->steps;
    // The running activation's locals, where the handlers read them.
    ScriptValue* local = f->local;
    const int32_t entryDepth = runtime.depth();
    auto operand = [&](int32_t at) VX_SCRIPT_INLINE -> int32_t { return at < f->size ? code[at].word : 0; };
    auto slot = [&](int32_t at) VX_SCRIPT_INLINE -> uint32_t {
        int32_t index = operand(at);
        if (static_cast<uint32_t>(index) >= f->localCount) [[unlikely]]
            ScriptInstructions::failIndex("Index out of bounds: ", index);
        return static_cast<uint32_t>(index);
    };
    // The top of the operand stack lives in `sp` while the handlers below run; it goes back to
    // the stack before the shared instruction code runs and whenever a failure leaves.
    // Only the top is held in a register: the bottom and the end are read from the stack
    // where they are needed, which leaves registers for the counters.
    ScriptValue* sp = f->stack.top();
    // Compared in bytes, which spares a division by the size of a value.
    auto need = [&](ptrdiff_t n) VX_SCRIPT_INLINE {
        if (reinterpret_cast<char*>(sp) - reinterpret_cast<char*>(f->stack.data()) <
            n * static_cast<ptrdiff_t>(sizeof(ScriptValue))) [[unlikely]]
            ScriptInstructions::fail("script: VM stack underflow");
    };
    auto push = [&](ScriptValue&& value) VX_SCRIPT_INLINE {
        if (sp == f->stack.limit()) [[unlikely]] {
            f->stack.setTop(sp);
            f->stack.grow();
            sp = f->stack.top();
        }
        new (sp) ScriptValue(std::move(value));
        ++sp;
    };
    auto drop = [&]() VX_SCRIPT_INLINE { (--sp)->~ScriptValue(); };
    // The Int instructions and the control flow are carried out here, the rest by the shared
    // instruction code; both mean the same. Each handler jumps straight to the next one
    // through a table of label addresses, so every handler has a branch of its own to predict;
    // which handler comes next is read from the method's steps, made once from its code.
    static void* const table[stepCount] = {
        &&generic, &&loadLocal, &&storeLocal, &&pushInt, &&addInt, &&subInt, &&mulInt, &&intDivide, &&intCompare,
        &&jump, &&jumpIfFalse, &&jumpIfTrue, &&callScript, &&listGet, &&listAdd, &&pushConst, &&concat,
        &&intToString, &&mapSet, &&mapGet, &&returnValue, &&returnVoid, &&localPush, &&localReturn,
        &&localAddIntPush, &&localSubIntPush, &&localMulIntPush, &&localDivIntPush, &&localModIntPush,
        &&localAddIntStore, &&localSubIntStore, &&localMulIntStore, &&localDivIntStore, &&localModIntStore,
        &&localLtIntJump, &&localLeIntJump, &&localGtIntJump, &&localGeIntJump, &&localEqIntJump, &&localNeIntJump,
        &&addIntStore, &&subIntStore, &&mulIntStore, &&callStatic, &&callMethod, &&addIntReturn, &&finished};
    static_assert(stepFinished == 46 && stepCount == 47, "one label for every step, in order");
    int32_t pc = 0;
    // The method of the last script call and what its checks found, for the next call.
    int32_t lastClassIndex = -1, lastMethodIndex = -1;
    ScriptMethodInfo* lastCallee = nullptr;
    const ScriptRuntime::CodeStep* lastCalleeSteps = nullptr;
    bool lastCalleePushes = false;
    // The value a returning activation hands its caller.
    ScriptValue result;
// An instruction moves on at most stepsPastTheEnd words, which the steps cover; a jump may
// go anywhere, and goes on by the bounds check.
#define VX_SCRIPT_NEXT() goto* table[code[pc].handler]
#define VX_SCRIPT_JUMP_NEXT()                                                                       \
    do {                                                                                            \
        if (static_cast<uint32_t>(pc) >= static_cast<uint32_t>(f->size)) goto finished;           \
        VX_SCRIPT_NEXT();                                                                           \
    } while (0)
    try {
    VX_SCRIPT_NEXT();
loadLocal: {
    // The steps below look up to six words ahead; close to the end of the code there is no
    // room for them, and the local is only pushed.
    if (pc + 6 >= f->size) [[unlikely]]
        goto loadLocalAlone;
    const uint32_t index = static_cast<uint32_t>(code[pc + 1].word);
    if (index >= f->localCount) [[unlikely]]
        ScriptInstructions::failIndex("Index out of bounds: ", static_cast<int32_t>(index));
    const int32_t after = code[pc + 2].word;
    if (after == ScriptOp::PUSH_INT) {
        // LOAD_LOCAL, PUSH_INT and an Int operation (and the conditional jump after a
        // comparison, or the store of the result) in one step: the commonest shapes of
        // counters and bounds. A division that could fail or overflow is left to its own
        // instruction.
        int32_t x = local[index].intValue();
        int32_t y = code[pc + 3].word;
        uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
        int32_t r = 0;
        enum { none, computed, compared } shape = none;
        switch (code[pc + 4].word) {
        case ScriptOp::ADD_INT: r = static_cast<int32_t>(ux + uy), shape = computed; break;
        case ScriptOp::SUB_INT: r = static_cast<int32_t>(ux - uy), shape = computed; break;
        case ScriptOp::MUL_INT: r = static_cast<int32_t>(ux * uy), shape = computed; break;
        case ScriptOp::DIV_INT:
            if (y != 0 && y != -1) r = x / y, shape = computed;
            break;
        case ScriptOp::MOD_INT:
            if (y != 0 && y != -1) r = x % y, shape = computed;
            break;
        case ScriptOp::LT_INT: r = x < y, shape = compared; break;
        case ScriptOp::LE_INT: r = x <= y, shape = compared; break;
        case ScriptOp::GT_INT: r = x > y, shape = compared; break;
        case ScriptOp::GE_INT: r = x >= y, shape = compared; break;
        case ScriptOp::EQ_INT: r = x == y, shape = compared; break;
        case ScriptOp::NE_INT: r = x != y, shape = compared; break;
        default: break;
        }
        if (shape == computed) {
            if (code[pc + 5].word == ScriptOp::STORE_LOCAL) {
                // ... and the store of the result, as in `i = i + 1`.
                uint32_t target = static_cast<uint32_t>(code[pc + 6].word);
                if (target >= f->localCount) [[unlikely]]
                    ScriptInstructions::failIndex("Index out of bounds: ", static_cast<int32_t>(target));
                if (f->pendingSlot == static_cast<int32_t>(target)) f->pendingSlot = -1;
                local[target] = ScriptValue::ofInt(r);
                pc += 7;
                VX_SCRIPT_NEXT();
            }
            push(ScriptValue::ofInt(r));
            pc += 5;
            VX_SCRIPT_NEXT();
        }
        if (shape == compared) {
            if (code[pc + 5].word == ScriptOp::JUMP_IF_FALSE) {
                int32_t target = code[pc + 6].word;
                if (r) {
                    pc += 7;
                    VX_SCRIPT_NEXT();
                }
                if (target <= pc) runtime.step();
                if (target < 0) ScriptInstructions::failIndex("Index out of bounds: ", target);
                pc = target;
                VX_SCRIPT_JUMP_NEXT();
            }
            push(ScriptValue::ofBool(r != 0));
            pc += 5;
            VX_SCRIPT_NEXT();
        }
    }
    const int32_t kind = local[index].kind();
    if (kind == ScriptKind::STRING) [[unlikely]] {
        if (appendsTo(*f->method, f->local, f->localCount, index, pc)) {
            // `s = s + t`: the text grows in a buffer kept for the local, so a run of appends
            // is linear in what it appends; the local's value is made again when it is read.
            const ScriptValue& right = after == ScriptOp::PUSH_CONST
                                           ? ScriptInstructions::at(f->method->constants, code[pc + 3].word)
                                           : local[slot(pc + 3)];
            if (f->pendingSlot != static_cast<int32_t>(index)) {
                settleText(*f);
                startText(*f, static_cast<int32_t>(index), *local[index].asString());
            }
            appendText(*f, *right.asString());
            pc += 7;
            VX_SCRIPT_NEXT();
        }
        // Only a String local can have a text growing for it.
        if (f->pendingSlot == static_cast<int32_t>(index)) settleText(*f);
    }
    if (after == ScriptOp::RETURN) {
        // `return x`: the local is the result, without the trip over the stack.
        result = local[index];
        goto leave;
    }
    if (kind == ScriptKind::LIST && (code[pc + 4].word == ScriptOp::LIST_GET || code[pc + 4].word == ScriptOp::LIST_ADD) &&
        (after == ScriptOp::LOAD_LOCAL || after == ScriptOp::PUSH_INT)) {
        // A List local, then a local or an Int literal, then get or add: the list is used
        // where it lies instead of being counted onto the stack and off again.
        bool fromLocal = after == ScriptOp::LOAD_LOCAL;
        uint32_t other = fromLocal ? slot(pc + 3) : 0;
        if (!fromLocal || f->pendingSlot != static_cast<int32_t>(other)) {
            ScriptList* list = local[index].listValue();
            if (!list) ScriptInstructions::fail("script: null List");
            if (code[pc + 4].word == ScriptOp::LIST_GET) {
                int32_t i = fromLocal ? local[other].intValue() : code[pc + 3].word;
                if (i < 0 || i >= list->getSize()) ScriptInstructions::failIndex("script: List index out of bounds: ", i);
                push(ScriptValue(list->items[static_cast<size_t>(i)]));
            } else {
                if (list->getSize() >= ScriptList::maxSize) ScriptInstructions::fail("script: List too long");
                list->items.push_back(fromLocal ? local[other] : ScriptValue::ofInt(code[pc + 3].word));
            }
            pc += 5;
            VX_SCRIPT_NEXT();
        }
    }
    push(ScriptValue(local[index]));
    pc += 2;
    VX_SCRIPT_NEXT();
}
// The shapes the steps found: LOAD_LOCAL of a real local with six words after it, then what
// the step's name says. Only the values are checked here.
localPush: {
    const uint32_t index = static_cast<uint32_t>(code[pc + 1].word);
    if (f->pendingSlot == static_cast<int32_t>(index)) settleText(*f);
    push(ScriptValue(local[index]));
    pc += 2;
    VX_SCRIPT_NEXT();
}
localReturn: {
    // `return x`: the local is the result, without the trip over the stack.
    const uint32_t index = static_cast<uint32_t>(code[pc + 1].word);
    if (f->pendingSlot == static_cast<int32_t>(index)) settleText(*f);
    result = local[index];
    goto leave;
}
// LOAD_LOCAL, PUSH_INT and an Int operation, its result pushed or stored: the commonest
// shapes of counters and bounds. The steps leave a division that could fail or overflow to
// its own instruction.
#define VX_SCRIPT_LOCAL_INT(PUSH_LABEL, STORE_LABEL, OPERATION)                                 \
    PUSH_LABEL : {                                                                              \
        const int32_t x = local[static_cast<uint32_t>(code[pc + 1].word)].intValue(), y = code[pc + 3].word; \
        const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);            \
        (void)ux, (void)uy;                                                                     \
        push(ScriptValue::ofInt(static_cast<int32_t>(OPERATION)));                              \
        pc += 5;                                                                                \
        VX_SCRIPT_NEXT();                                                                       \
    }                                                                                           \
    STORE_LABEL : {                                                                             \
        const int32_t x = local[static_cast<uint32_t>(code[pc + 1].word)].intValue(), y = code[pc + 3].word; \
        const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);            \
        (void)ux, (void)uy;                                                                     \
        const uint32_t target = static_cast<uint32_t>(code[pc + 6].word);                            \
        if (f->pendingSlot == static_cast<int32_t>(target)) f->pendingSlot = -1;                \
        local[target] = ScriptValue::ofInt(static_cast<int32_t>(OPERATION));                    \
        pc += 7;                                                                                \
        VX_SCRIPT_NEXT();                                                                       \
    }
    VX_SCRIPT_LOCAL_INT(localAddIntPush, localAddIntStore, ux + uy)
    VX_SCRIPT_LOCAL_INT(localSubIntPush, localSubIntStore, ux - uy)
    VX_SCRIPT_LOCAL_INT(localMulIntPush, localMulIntStore, ux * uy)
    VX_SCRIPT_LOCAL_INT(localDivIntPush, localDivIntStore, x / y)
    VX_SCRIPT_LOCAL_INT(localModIntPush, localModIntStore, x % y)
#undef VX_SCRIPT_LOCAL_INT
// LOAD_LOCAL, PUSH_INT, an Int comparison and JUMP_IF_FALSE, as in `while (i < n)`.
#define VX_SCRIPT_LOCAL_COMPARE(LABEL, COMPARE)                                                 \
    LABEL : {                                                                                   \
        const int32_t x = local[static_cast<uint32_t>(code[pc + 1].word)].intValue(), y = code[pc + 3].word; \
        if (x COMPARE y) {                                                                      \
            pc += 7;                                                                            \
            VX_SCRIPT_NEXT();                                                                   \
        }                                                                                       \
        const int32_t target = code[pc + 6].word;                                                    \
        if (target <= pc) runtime.step();                                                       \
        if (target < 0) ScriptInstructions::failIndex("Index out of bounds: ", target);         \
        pc = target;                                                                            \
        VX_SCRIPT_JUMP_NEXT();                                                                       \
    }
    VX_SCRIPT_LOCAL_COMPARE(localLtIntJump, <)
    VX_SCRIPT_LOCAL_COMPARE(localLeIntJump, <=)
    VX_SCRIPT_LOCAL_COMPARE(localGtIntJump, >)
    VX_SCRIPT_LOCAL_COMPARE(localGeIntJump, >=)
    VX_SCRIPT_LOCAL_COMPARE(localEqIntJump, ==)
    VX_SCRIPT_LOCAL_COMPARE(localNeIntJump, !=)
#undef VX_SCRIPT_LOCAL_COMPARE
loadLocalAlone: {
    uint32_t index = slot(pc + 1);
    if (f->pendingSlot == static_cast<int32_t>(index)) settleText(*f);
    if (pc + 2 < f->size && code[pc + 2].word == ScriptOp::RETURN) {
        result = local[index];
        goto leave;
    }
    push(ScriptValue(local[index]));
    pc += 2;
    VX_SCRIPT_NEXT();
}
storeLocal: {
    uint32_t index = slot(pc + 1);
    need(1);
    if (f->pendingSlot == static_cast<int32_t>(index)) f->pendingSlot = -1;
    local[index] = std::move(sp[-1]);
    drop();
    pc += 2;
    VX_SCRIPT_NEXT();
}
pushInt:
    push(ScriptValue::ofInt(operand(pc + 1)));
    pc += 2;
    VX_SCRIPT_NEXT();
// One handler per operation, so that none has to tell them apart again; with the store of
// the result, as in `sum = sum + x`, where the steps found the STORE_LOCAL of a real local.
#define VX_SCRIPT_INT_ARITH(LABEL, STORE_LABEL, OPERATION)                                      \
    LABEL : {                                                                                   \
        need(2);                                                                                \
        uint32_t y = static_cast<uint32_t>(sp[-1].intValue());                                  \
        drop();                                                                                 \
        uint32_t x = static_cast<uint32_t>(sp[-1].intValue());                                  \
        sp[-1] = ScriptValue::ofInt(static_cast<int32_t>(OPERATION));                           \
        pc += 1;                                                                                \
        VX_SCRIPT_NEXT();                                                                       \
    }                                                                                           \
    STORE_LABEL : {                                                                             \
        need(2);                                                                                \
        uint32_t y = static_cast<uint32_t>(sp[-1].intValue());                                  \
        drop();                                                                                 \
        uint32_t x = static_cast<uint32_t>(sp[-1].intValue());                                  \
        const uint32_t target = static_cast<uint32_t>(code[pc + 2].word);                            \
        if (f->pendingSlot == static_cast<int32_t>(target)) f->pendingSlot = -1;                \
        local[target] = ScriptValue::ofInt(static_cast<int32_t>(OPERATION));                    \
        drop();                                                                                 \
        pc += 3;                                                                                \
        VX_SCRIPT_NEXT();                                                                       \
    }
    VX_SCRIPT_INT_ARITH(addInt, addIntStore, x + y)
    VX_SCRIPT_INT_ARITH(subInt, subIntStore, x - y)
    VX_SCRIPT_INT_ARITH(mulInt, mulIntStore, x * y)
#undef VX_SCRIPT_INT_ARITH
intDivide: {
    const int32_t op = code[pc].word;
    need(2);
    int32_t y = sp[-1].intValue();
    drop();
    int32_t x = sp[-1].intValue();
    drop();
    bool div = op == ScriptOp::DIV_INT;
    if (y == 0) ScriptInstructions::fail(div ? "script: division by zero" : "script: modulo by zero");
    int32_t r = y == -1 ? (div ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : 0) : div ? x / y : x % y;
    push(ScriptValue::ofInt(r));
    pc += 1;
    VX_SCRIPT_NEXT();
}
intCompare: {
    const int32_t op = code[pc].word;
    need(2);
    int32_t y = sp[-1].intValue();
    drop();
    int32_t x = sp[-1].intValue();
    bool r = op == ScriptOp::LT_INT   ? x < y
             : op == ScriptOp::LE_INT ? x <= y
             : op == ScriptOp::GT_INT ? x > y
             : op == ScriptOp::GE_INT ? x >= y
             : op == ScriptOp::EQ_INT ? x == y
                                      : x != y;
    sp[-1] = ScriptValue::ofBool(r);
    pc += 1;
    VX_SCRIPT_NEXT();
}
jumpIfFalse:
jumpIfTrue: {
    const int32_t op = code[pc].word;
    need(1);
    bool condition = sp[-1].boolValue();
    drop();
    if (condition != (op == ScriptOp::JUMP_IF_TRUE)) {
        pc += 2;
        VX_SCRIPT_NEXT();
    }
}
jump: {
    int32_t target = operand(pc + 1);
    if (target <= pc) runtime.step();
    if (target < 0) ScriptInstructions::failIndex("Index out of bounds: ", target);
    pc = target;
    VX_SCRIPT_JUMP_NEXT();
}
// A script call. The arguments stay where the caller pushed them and become the callee's
// first locals there, so the caller's stack holds the callee's locals until it returns; the
// callee's own operand stack is the next depth's.
#define VX_SCRIPT_CALL(LABEL, READ_OPERANDS, WITH_RECEIVER)                                      \
    LABEL : {                                                                                   \
        int32_t classIndex = 0, methodIndex = 0, n = 0;                                         \
        READ_OPERANDS;                                                                          \
        /* The program does not change while it runs: a call of the same method as the last   \
           call of this loop, which passed every check of the method then, takes it as it was  \
           found. */                                                                            \
        const bool known = classIndex == lastClassIndex && methodIndex == lastMethodIndex;     \
        const ScriptClassInfo* cls = known ? nullptr : ScriptInstructions::at(program.classes, classIndex).get(); \
        ScriptMethodInfo& callee = known ? *lastCallee : *ScriptInstructions::at(cls->methods, methodIndex); \
        const bool withReceiver = (WITH_RECEIVER);                                              \
        if (n < 0) ScriptInstructions::fail("script: VM stack underflow");                      \
        need(n + (withReceiver ? 1 : 0));                                                       \
        ScriptValue* args = sp - n;                                                             \
        ScriptInstance* target = nullptr;                                                       \
        if (withReceiver) {                                                                     \
            target = args[-1].instanceValue();                                                  \
            if (!target) ScriptInstructions::fail("script: null receiver calling method");      \
        }                                                                                       \
        if (!known) [[unlikely]] {                                                              \
            if (cls->isHost) ScriptInstructions::fail("script: host class called as a script class"); \
            /* Whether the result is pushed follows the callee's declared type, a text         \
               comparison. */                                                                   \
            lastClassIndex = classIndex;                                                        \
            lastMethodIndex = methodIndex;                                                      \
            lastCallee = &callee;                                                               \
            lastCalleePushes = !callee.returnType->isVoid();                                    \
            lastCalleeSteps = stepsOf(runtime, callee);                                         \
        }                                                                                       \
        /* The set is made before the depth counts it, so every depth counted has one. */       \
        Activation& next = runtime.scratchAt(runtime.depth() + 1);                              \
        runtime.enterCall();                                                                    \
        if (n != callee.localCount) [[unlikely]] {                                              \
            /* Arguments beyond the callee's locals are dropped, locals beyond the arguments   \
               start NULL. */                                                                   \
            const int32_t locals = callee.localCount > 0 ? callee.localCount : 0;              \
            while (sp > args + locals) drop();                                                  \
            for (int32_t i = n; i < locals; i++) push(ScriptValue::nullValue());               \
            args = sp - locals;                                                                 \
        }                                                                                       \
        f->stack.setTop(sp);                                                                    \
        f->resumePc = pc + 4;                                                                   \
        f->dropReceiver = withReceiver;                                                         \
        f->pushResult = lastCalleePushes;                                                       \
        enter(next, callee, target, lastCalleeSteps, args);                                     \
        f = &next;                                                                              \
        code = f->steps;                                                                        \
        local = args;                                                                           \
        sp = f->stack.top();                                                                    \
        pc = 0;                                                                                 \
        VX_SCRIPT_NEXT();                                                                       \
    }
    VX_SCRIPT_CALL(callStatic, (classIndex = code[pc + 1].word, methodIndex = code[pc + 2].word, n = code[pc + 3].word), false)
    VX_SCRIPT_CALL(callMethod, (classIndex = code[pc + 1].word, methodIndex = code[pc + 2].word, n = code[pc + 3].word), true)
    // Operands cut off by the end of the code read as 0.
    VX_SCRIPT_CALL(callScript, (classIndex = operand(pc + 1), methodIndex = operand(pc + 2), n = operand(pc + 3)),
                   code[pc].word == ScriptOp::CALL_METHOD)
#undef VX_SCRIPT_CALL
listGet: {
    need(2);
    int32_t i = sp[-1].intValue();
    ScriptList* list = sp[-2].listValue();
    if (!list) ScriptInstructions::fail("script: null List");
    if (i < 0 || i >= list->getSize()) ScriptInstructions::failIndex("script: List index out of bounds: ", i);
    {
        ScriptValue element = list->items[static_cast<size_t>(i)];
        drop();
        sp[-1] = std::move(element);
    }
    pc += 1;
    VX_SCRIPT_NEXT();
}
listAdd: {
    need(2);
    ScriptList* list = sp[-2].listValue();
    if (!list) ScriptInstructions::fail("script: null List");
    if (list->getSize() >= ScriptList::maxSize) ScriptInstructions::fail("script: List too long");
    list->items.push_back(std::move(sp[-1]));
    drop();
    drop();
    pc += 1;
    VX_SCRIPT_NEXT();
}
pushConst:
    push(ScriptValue(ScriptInstructions::at(f->method->constants, operand(pc + 1))));
    pc += 2;
    VX_SCRIPT_NEXT();
concat: {
    need(2);
    {
        Ref<String> left = sp[-2].asString(), right = sp[-1].asString();
        ScriptValue joined = ScriptValue::ofString(ScriptInstructions::join(*left, *right));
        drop();
        sp[-1] = std::move(joined);
    }
    pc += 1;
    VX_SCRIPT_NEXT();
}
intToString:
    need(1);
    sp[-1] = ScriptValue::ofString(ScriptInstructions::intText(sp[-1].intValue()));
    pc += 1;
    VX_SCRIPT_NEXT();
mapSet: {
    need(3);
    {
        ScriptMap* map = sp[-3].mapValue();
        if (!map) ScriptInstructions::fail("script: null HashMap");
        Ref<String> key = sp[-2].asString();
        map->entries->set(key, std::move(sp[-1]));
    }
    drop();
    drop();
    drop();
    pc += 1;
    VX_SCRIPT_NEXT();
}
mapGet: {
    need(2);
    {
        ScriptMap* map = sp[-2].mapValue();
        if (!map) ScriptInstructions::fail("script: null HashMap");
        Ref<String> key = sp[-1].asString();
        auto& entries = *map->entries;
        ScriptValue found = entries.containsKey(key) ? entries.get(key) : ScriptValue::nullValue();
        drop();
        sp[-1] = std::move(found);
    }
    pc += 1;
    VX_SCRIPT_NEXT();
}
returnValue:
    need(1);
    result = std::move(sp[-1]);
    drop();
    goto leave;
addIntReturn: {
    need(2);
    const uint32_t y = static_cast<uint32_t>(sp[-1].intValue());
    drop();
    const uint32_t x = static_cast<uint32_t>(sp[-1].intValue());
    drop();
    result = ScriptValue::ofInt(static_cast<int32_t>(x + y));
    goto leave;
}
generic: {
    const int32_t op = code[pc].word;
    int32_t n = ScriptOp::operandCount(op);
    int32_t a = n > 0 ? operand(pc + 1) : 0;
    int32_t b = n > 1 ? operand(pc + 2) : 0;
    int32_t c = n > 2 ? operand(pc + 3) : 0;
    f->stack.setTop(sp);
    sp = nullptr;  // the stack's own top is the true one until perform returns
    {
        ScriptFrame frame{program, runtime, f->method->constants, f->receiver, f->stack, f->local, f->localCount};
        InterpretedCalls calls{program, runtime};
        ScriptInstructions::perform(frame, op, a, b, c, calls);
    }
    sp = f->stack.top();
    pc += 1 + n;
    VX_SCRIPT_NEXT();
}
returnVoid:
finished:
    result = ScriptValue::voidValue();
leave:
    f->stack.setTop(sp);
    if (runtime.depth() == entryDepth) return result;
    // Back to the caller inside this loop: the callee's stack is emptied, its locals leave the
    // caller's stack, and the caller goes on after its call instruction (which the steps cover
    // however close to the end it was), with the result on its stack as a nested call leaves it.
    {
        f->stack.clear();
        if (f->text.capacity() > Activation::keptTextBytes) [[unlikely]]
            f->release();
        ScriptValue* const calleeLocals = f->local;
        runtime.leaveCall();
        f = &runtime.scratchIn(runtime.depth());
        code = f->steps;
        local = f->local;
        sp = f->stack.top();
        while (sp > calleeLocals) drop();
        if (f->dropReceiver) drop();
        if (f->pushResult) push(std::move(result));
        pc = f->resumePc;
    }
    VX_SCRIPT_NEXT();
    } catch (...) {
        // A failure hands the top back to the running activation's stack and empties the
        // scratch sets of the calls made inside this loop, so that every value on them is
        // dropped and the depth is where it was when the loop began; the entry's own set is
        // its caller's to empty.
        if (sp) f->stack.setTop(sp);
        while (runtime.depth() > entryDepth) {
            runtime.scratchIn(runtime.depth()).release();
            runtime.leaveCall();
        }
        throw;
    }
#undef VX_SCRIPT_NEXT
#undef VX_SCRIPT_JUMP_NEXT
#undef VX_SCRIPT_INLINE
}

}  // namespace Vx::Script
