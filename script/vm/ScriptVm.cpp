#include "script/vm/ScriptVm.h"

#include "script/program/ScriptInstance.h"
#include "script/program/ScriptList.h"
#include "script/program/ScriptMap.h"
#include "script/program/ScriptOp.h"
#include "script/vm/ScriptValueStack.h"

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

// Drops what an activation left in its scratch lists, whichever way it ends; a text buffer
// grown large is given back rather than kept for the next call at this depth.
class ScratchRelease {
public:
    explicit ScratchRelease(ScriptRuntime::Scratch& scratch) : scratch_(scratch) {}
    ~ScratchRelease() {
        scratch_.stack.clear();
        scratch_.locals.clear();
        if (scratch_.text.capacity() > keptTextBytes) [[unlikely]]
            std::string().swap(scratch_.text);
    }
    ScratchRelease(const ScratchRelease&) = delete;
    ScratchRelease& operator=(const ScratchRelease&) = delete;

private:
    static constexpr size_t keptTextBytes = 64 * 1024;
    ScriptRuntime::Scratch& scratch_;
};

}  // namespace

ScriptValue ScriptVm::exec(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                           ScriptInstance* receiver, const std::vector<ScriptValue>& args) {
    return exec(program, runtime, method, receiver, args.data(), static_cast<int32_t>(args.size()));
}

ScriptValue ScriptVm::exec(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                           ScriptInstance* receiver, const ScriptValue* args, int32_t argc) {
    ScriptRuntime::CallDepth depth(runtime);
    ScriptRuntime::Scratch& scratch = runtime.scratchAt(runtime.depth());
    ScratchRelease release(scratch);
    Ref<ScriptInstance> keepReceiver(receiver);
    for (int32_t i = 0; i < method.localCount; i++)
        scratch.locals.push_back(i < argc ? args[i] : ScriptValue::nullValue());
    return run(program, runtime, method, receiver, scratch);
}

// The instructions of one activation, apart from its set-up, so that the values the set-up
// holds do not compete for registers with the counters of the instruction loop.
ScriptValue ScriptVm::run(ScriptProgram& program, ScriptRuntime& runtime, ScriptMethodInfo& method,
                          ScriptInstance* receiver, ScriptRuntime::Scratch& scratch) {
    ScriptValueStack& stack = scratch.stack;
    ScriptValueStack& locals = scratch.locals;
    // The list keeps its size while the method runs, so its values are reached directly.
    ScriptValue* const local = locals.data();
    const int32_t* code = method.code.data();
    const int32_t size = static_cast<int32_t>(method.code.size());
    const uint32_t localCount = static_cast<uint32_t>(locals.size());
    auto operand = [&](int32_t at) VX_SCRIPT_INLINE -> int32_t { return at < size ? code[at] : 0; };
    auto slot = [&](int32_t at) VX_SCRIPT_INLINE -> uint32_t {
        int32_t index = operand(at);
        if (static_cast<uint32_t>(index) >= localCount) [[unlikely]]
            ScriptInstructions::failIndex("Index out of bounds: ", index);
        return static_cast<uint32_t>(index);
    };
    // The text of one local that `s = s + t` statements are growing: its bytes up to the first
    // NUL, then how many NUL bytes follow, exactly as concatenation joins texts.
    struct PendingText {
        int32_t slot = -1;
        std::string& text;
        size_t nulBytes = 0;
        void start(int32_t local, const String& value) {
            slot = local;
            text.assign(value.view());
            nulBytes = static_cast<size_t>(value.byteLength()) - value.view().size();
        }
        void append(const String& part) {
            text.append(part.view());
            nulBytes += static_cast<size_t>(part.byteLength()) - part.view().size();
        }
    } pending{-1, scratch.text};
    auto settle = [&]() {
        if (pending.slot < 0) return;
        if (pending.text.size() + pending.nulBytes > UINT32_MAX) ScriptInstructions::fail("Out of memory");
        pending.text.append(pending.nulBytes, '\0');
        local[static_cast<size_t>(pending.slot)] = ScriptValue::ofString(String::fromUtf8(pending.text));
        pending.slot = -1;
    };
    // Whether the code at pc is LOAD_LOCAL k, then a String constant or another local, CONCAT,
    // STORE_LOCAL k.
    auto appendsTo = [&](uint32_t k, int32_t at) {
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
    };
    // The top of the operand stack lives in `sp` while the handlers below run; it goes back to
    // the stack before the shared instruction code runs and whenever a failure leaves.
    // Only the top is held in a register: the bottom and the end are read from the stack
    // where they are needed, which leaves registers for the counters.
    ScriptValue* sp = stack.top();
    auto need = [&](ptrdiff_t n) VX_SCRIPT_INLINE {
        if (sp - stack.data() < n) [[unlikely]]
            ScriptInstructions::fail("script: VM stack underflow");
    };
    auto push = [&](ScriptValue&& value) VX_SCRIPT_INLINE {
        if (sp == stack.limit()) [[unlikely]] {
            stack.setTop(sp);
            stack.grow();
            sp = stack.top();
        }
        new (sp) ScriptValue(std::move(value));
        ++sp;
    };
    auto drop = [&]() VX_SCRIPT_INLINE { (--sp)->~ScriptValue(); };
    // The Int instructions and the control flow are carried out here, the rest by the shared
    // instruction code; both mean the same. Each handler jumps straight to the next one
    // through a table of label addresses, so every handler has a branch of its own to predict.
    static void* table[ScriptOp::maxCode + 1] = {};
    if (!table[0]) {
        for (auto& entry : table) entry = &&generic;
        table[ScriptOp::LOAD_LOCAL] = &&loadLocal;
        table[ScriptOp::STORE_LOCAL] = &&storeLocal;
        table[ScriptOp::PUSH_INT] = &&pushInt;
        table[ScriptOp::ADD_INT] = table[ScriptOp::SUB_INT] = table[ScriptOp::MUL_INT] = &&intArith;
        table[ScriptOp::DIV_INT] = table[ScriptOp::MOD_INT] = &&intDivide;
        for (int32_t cmp = ScriptOp::LT_INT; cmp <= ScriptOp::NE_INT; cmp++) table[cmp] = &&intCompare;
        table[ScriptOp::JUMP] = table[ScriptOp::JUMP_IF_FALSE] = table[ScriptOp::JUMP_IF_TRUE] = &&jump;
        table[ScriptOp::CALL_STATIC] = table[ScriptOp::CALL_METHOD] = &&callScript;
        table[ScriptOp::LIST_GET] = &&listGet;
        table[ScriptOp::LIST_ADD] = &&listAdd;
        table[ScriptOp::PUSH_CONST] = &&pushConst;
        table[ScriptOp::CONCAT] = &&concat;
        table[ScriptOp::INT_TO_STRING] = &&intToString;
        table[ScriptOp::MAP_SET] = &&mapSet;
        table[ScriptOp::MAP_GET] = &&mapGet;
        table[ScriptOp::RETURN] = &&returnValue;
        table[ScriptOp::RETURN_VOID] = &&returnVoid;
    }
    int32_t pc = 0;
    int32_t op = 0;
    // A failure hands the top back to the stack so that the scratch release drops exactly the
    // values on it.
    struct TopKeeper {
        ScriptValueStack& stack;
        ScriptValue*& sp;
        ~TopKeeper() {
            if (sp) stack.setTop(sp);
        }
    } keeper{stack, sp};
#define VX_SCRIPT_NEXT()                                                                            \
    do {                                                                                            \
        if (pc < 0 || pc >= size) goto finished;                                                    \
        op = code[pc];                                                                              \
        goto* (static_cast<uint32_t>(op) <= static_cast<uint32_t>(ScriptOp::maxCode) ? table[op] : &&generic); \
    } while (0)
    VX_SCRIPT_NEXT();
loadLocal: {
    uint32_t index = slot(pc + 1);
    if (local[index].kind() == ScriptKind::STRING && appendsTo(index, pc)) {
        // `s = s + t`: the text grows in a buffer kept for the local, so a run of appends is
        // linear in what it appends; the local's value is made again when it is read.
        const ScriptValue& right =
            code[pc + 2] == ScriptOp::PUSH_CONST ? ScriptInstructions::at(method.constants, code[pc + 3]) : local[slot(pc + 3)];
        if (pending.slot != static_cast<int32_t>(index)) {
            settle();
            pending.start(static_cast<int32_t>(index), *local[index].asString());
        }
        pending.append(*right.asString());
        pc += 7;
        VX_SCRIPT_NEXT();
    }
    if (pending.slot == static_cast<int32_t>(index)) settle();
    if (pc + 4 < size && code[pc + 2] == ScriptOp::PUSH_INT) {
        // LOAD_LOCAL, PUSH_INT and an Int operation (and the conditional jump after a
        // comparison) in one step: the commonest shapes of counters and bounds.
        int32_t next = code[pc + 4];
        int32_t x = local[index].intValue();
        int32_t y = code[pc + 3];
        uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
        if (next >= ScriptOp::ADD_INT && next <= ScriptOp::MOD_INT && !((next == ScriptOp::DIV_INT || next == ScriptOp::MOD_INT) && (y == 0 || y == -1))) {
            int32_t r = next == ScriptOp::ADD_INT   ? static_cast<int32_t>(ux + uy)
                        : next == ScriptOp::SUB_INT ? static_cast<int32_t>(ux - uy)
                        : next == ScriptOp::MUL_INT ? static_cast<int32_t>(ux * uy)
                        : next == ScriptOp::DIV_INT ? x / y
                                                    : x % y;
            if (pc + 6 < size && code[pc + 5] == ScriptOp::STORE_LOCAL) {
                // ... and the store of the result, as in `i = i + 1`.
                uint32_t target = slot(pc + 6);
                if (pending.slot == static_cast<int32_t>(target)) pending.slot = -1;
                local[target] = ScriptValue::ofInt(r);
                pc += 7;
                VX_SCRIPT_NEXT();
            }
            push(ScriptValue::ofInt(r));
            pc += 5;
            VX_SCRIPT_NEXT();
        }
        if (next >= ScriptOp::LT_INT && next <= ScriptOp::NE_INT) {
            bool r = next == ScriptOp::LT_INT   ? x < y
                     : next == ScriptOp::LE_INT ? x <= y
                     : next == ScriptOp::GT_INT ? x > y
                     : next == ScriptOp::GE_INT ? x >= y
                     : next == ScriptOp::EQ_INT ? x == y
                                                : x != y;
            if (pc + 6 < size && code[pc + 5] == ScriptOp::JUMP_IF_FALSE) {
                int32_t target = code[pc + 6];
                if (r) {
                    pc += 7;
                    VX_SCRIPT_NEXT();
                }
                if (target <= pc) runtime.step();
                if (target < 0) ScriptInstructions::failIndex("Index out of bounds: ", target);
                pc = target;
                VX_SCRIPT_NEXT();
            }
            push(ScriptValue::ofBool(r));
            pc += 5;
            VX_SCRIPT_NEXT();
        }
    }
    if (pc + 4 < size && (code[pc + 4] == ScriptOp::LIST_GET || code[pc + 4] == ScriptOp::LIST_ADD) &&
        (code[pc + 2] == ScriptOp::LOAD_LOCAL || code[pc + 2] == ScriptOp::PUSH_INT) &&
        local[index].kind() == ScriptKind::LIST) {
        // A List local, then a local or an Int literal, then get or add: the list is used
        // where it lies instead of being counted onto the stack and off again.
        bool fromLocal = code[pc + 2] == ScriptOp::LOAD_LOCAL;
        uint32_t other = fromLocal ? slot(pc + 3) : 0;
        if (!fromLocal || pending.slot != static_cast<int32_t>(other)) {
            ScriptList* list = local[index].listValue();
            if (!list) ScriptInstructions::fail("script: null List");
            if (code[pc + 4] == ScriptOp::LIST_GET) {
                int32_t i = fromLocal ? local[other].intValue() : code[pc + 3];
                if (i < 0 || i >= list->getSize()) ScriptInstructions::failIndex("script: List index out of bounds: ", i);
                push(ScriptValue(list->items[static_cast<size_t>(i)]));
            } else {
                if (list->getSize() >= ScriptList::maxSize) ScriptInstructions::fail("script: List too long");
                list->items.push_back(fromLocal ? local[other] : ScriptValue::ofInt(code[pc + 3]));
            }
            pc += 5;
            VX_SCRIPT_NEXT();
        }
    }
    push(ScriptValue(local[index]));
    pc += 2;
    VX_SCRIPT_NEXT();
}
storeLocal: {
    uint32_t index = slot(pc + 1);
    need(1);
    if (pending.slot == static_cast<int32_t>(index)) pending.slot = -1;
    local[index] = std::move(sp[-1]);
    drop();
    pc += 2;
    VX_SCRIPT_NEXT();
}
pushInt:
    push(ScriptValue::ofInt(operand(pc + 1)));
    pc += 2;
    VX_SCRIPT_NEXT();
intArith: {
    need(2);
    uint32_t y = static_cast<uint32_t>(sp[-1].intValue());
    drop();
    uint32_t x = static_cast<uint32_t>(sp[-1].intValue());
    uint32_t r = op == ScriptOp::ADD_INT ? x + y : op == ScriptOp::SUB_INT ? x - y : x * y;
    if (pc + 2 < size && code[pc + 1] == ScriptOp::STORE_LOCAL) {
        // The store of the result, as in `sum = sum + x`.
        uint32_t target = slot(pc + 2);
        if (pending.slot == static_cast<int32_t>(target)) pending.slot = -1;
        local[target] = ScriptValue::ofInt(static_cast<int32_t>(r));
        drop();
        pc += 3;
        VX_SCRIPT_NEXT();
    }
    sp[-1] = ScriptValue::ofInt(static_cast<int32_t>(r));
    pc += 1;
    VX_SCRIPT_NEXT();
}
intDivide: {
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
jump: {
    int32_t target = operand(pc + 1);
    if (op != ScriptOp::JUMP) {
        need(1);
        bool condition = sp[-1].boolValue();
        drop();
        if (condition != (op == ScriptOp::JUMP_IF_TRUE)) {
            pc += 2;
            VX_SCRIPT_NEXT();
        }
    }
    if (target <= pc) runtime.step();
    if (target < 0) ScriptInstructions::failIndex("Index out of bounds: ", target);
    pc = target;
    VX_SCRIPT_NEXT();
}
callScript: {
    // As the shared instruction code does it, without the trip through it.
    int32_t classIndex = operand(pc + 1), methodIndex = operand(pc + 2), n = operand(pc + 3);
    const ScriptClassInfo& cls = *ScriptInstructions::at(program.classes, classIndex);
    ScriptMethodInfo& callee = *ScriptInstructions::at(cls.methods, methodIndex);
    bool withReceiver = op == ScriptOp::CALL_METHOD;
    if (n < 0) ScriptInstructions::fail("script: VM stack underflow");
    need(n + (withReceiver ? 1 : 0));
    ScriptValue* args = sp - n;
    ScriptInstance* target = nullptr;
    if (withReceiver) {
        target = args[-1].instanceValue();
        if (!target) ScriptInstructions::fail("script: null receiver calling method");
    }
    if (cls.isHost) ScriptInstructions::fail("script: host class called as a script class");
    stack.setTop(sp);
    ScriptValue* saved = sp;
    sp = nullptr;
    {
        // Scoped so the dispatch below does not jump out of a live value.
        ScriptValue result = ScriptVm::exec(program, runtime, callee, target, args, n);
        sp = saved;
        while (sp > args) drop();
        if (withReceiver) drop();
        if (!callee.returnType->isVoid()) push(std::move(result));
    }
    pc += 4;
    VX_SCRIPT_NEXT();
}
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
    push(ScriptValue(ScriptInstructions::at(method.constants, operand(pc + 1))));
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
    {
        ScriptValue result = std::move(sp[-1]);
        drop();
        return result;
    }
returnVoid:
    return ScriptValue::voidValue();
generic: {
    int32_t n = ScriptOp::operandCount(op);
    int32_t a = n > 0 ? operand(pc + 1) : 0;
    int32_t b = n > 1 ? operand(pc + 2) : 0;
    int32_t c = n > 2 ? operand(pc + 3) : 0;
    stack.setTop(sp);
    sp = nullptr;  // the stack's own top is the true one until perform returns
    {
        ScriptFrame frame{program, runtime, method.constants, receiver, stack, locals.data(), localCount};
        InterpretedCalls calls{program, runtime};
        ScriptInstructions::perform(frame, op, a, b, c, calls);
    }
    sp = stack.top();
    pc += 1 + n;
    VX_SCRIPT_NEXT();
}
finished:
    return ScriptValue::voidValue();
#undef VX_SCRIPT_NEXT
#undef VX_SCRIPT_INLINE
}

}  // namespace Vx::Script
