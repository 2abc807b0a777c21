/*
 * Carries out the instructions that perform does not do inline: Int division and negation, Long
 * arithmetic, the remaining comparisons, string, list and map work, conversions and host calls,
 * along with the failures and text building behind them. Each helper takes its operands from the
 * stack, last pushed first, and pushes a result where the instruction has one. Checks on operand
 * values come after the pops, so a failing instruction has already consumed what it checked.
 * Nothing is kept between calls; the state lives in the stack, heap and frame passed in.
 */
#include "script/vm/ScriptInstructions.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/lang/Failures.h"

namespace Vx::Script {

using Lang::String;

void ScriptInstructions::fail(const char* message) {
    VX_FRAME();
    VX_FAIL(String::fromUtf8(message));
}

void ScriptInstructions::failIndex(const char* prefix, int64_t index) {
    VX_FRAME();
    VX_FAIL(String::fromUtf8(std::string(prefix) + std::to_string(index)));
}

Ref<String> ScriptInstructions::join(const String& x, const String& y) {
    // Summed unsigned, as two large lengths together may not fit a signed 32-bit integer; the last
    // test below sends a wrapped sum to concat.
    uint32_t total = static_cast<uint32_t>(x.byteLength()) + static_cast<uint32_t>(y.byteLength());
    // Only texts without NUL whose every byte is a unit: the sum of their units is then the
    // result's, since no character can form across the seam.
    if (!x.isBytePath() || !y.isBytePath() || x.view().size() != static_cast<size_t>(x.byteLength()) ||
        y.view().size() != static_cast<size_t>(y.byteLength()) || total < static_cast<uint32_t>(x.byteLength()))
        return String::concat({&x, &y});
    // The block holds the string record, then the text, then one spare byte. For ab and cde, total
    // is 5 and the second copy starts at offset 2. Ownership passes to adoptMeasuredBlock, so
    // nothing that can raise may be put between here and the return, or the block would leak.
    void* block = std::malloc(String::recordSize() + total + 1);
    if (!block) Lang::Failures::outOfMemory();
    char* out = static_cast<char*>(block) + String::recordSize();
    std::memcpy(out, x.bytes(), x.view().size());
    std::memcpy(out + x.view().size(), y.bytes(), y.view().size());
    return String::adoptMeasuredBlock(block, total, total, total);
}

Ref<String> ScriptInstructions::intText(int32_t value) {
    // The longest result, -2147483648, has 11 characters, so to_chars cannot run out of room and
    // its error code needs no test. It writes no terminating NUL, so the length comes from
    // written.ptr: -42 gives 3.
    char digits[16];
    auto written = std::to_chars(digits, digits + sizeof digits, value);
    uint32_t length = static_cast<uint32_t>(written.ptr - digits);
    void* block = std::malloc(String::recordSize() + length + 1);
    if (!block) Lang::Failures::outOfMemory();
    std::memcpy(static_cast<char*>(block) + String::recordSize(), digits, length);
    return String::adoptMeasuredBlock(block, length, length, length);
}

void ScriptInstructions::unknownOpcode(int32_t op) { failIndex("script: unknown opcode ", op); }

// Compares identity, not content: two lists with equal items differ unless they are the same
// object. Two nulls are equal before kinds are looked at, and a non-null value of a kind not
// listed compares unequal even to itself.
bool ScriptInstructions::refEquals(const ScriptValue& a, const ScriptValue& b) noexcept {
    if (a.isNull() && b.isNull()) return true;
    if (a.isNull() || b.isNull()) return false;
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case ScriptKind::INSTANCE: return a.instanceValue() == b.instanceValue();
    case ScriptKind::LIST: return a.listValue() == b.listValue();
    case ScriptKind::MAP: return a.mapValue() == b.mapValue();
    case ScriptKind::WRAPPED: return a.wrappedValue() == b.wrappedValue();
    default: return false;
    }
}

void ScriptInstructions::intArith(ScriptValueStack& stack, int32_t op) {
    if (op == ScriptOp::NEG_INT) {
        // Negated as unsigned, since the negation of -2147483648 overflows a signed int; here it
        // wraps back to -2147483648.
        uint32_t x = static_cast<uint32_t>(pop(stack).intValue());
        stack.push_back(ScriptValue::ofInt(static_cast<int32_t>(0u - x)));
        return;
    }
    int32_t y = pop(stack).intValue();
    int32_t x = pop(stack).intValue();
    bool div = op == ScriptOp::DIV_INT;
    if (y == 0) fail(div ? "script: division by zero" : "script: modulo by zero");
    int32_t r;
    // -2147483648 divided by -1 does not fit and is undefined in C++, for the remainder too, so -1
    // is handled apart: the quotient is a wrapping negation and the remainder 0. Other divisors
    // truncate toward zero: -7 by 2 gives -3, remainder -1.
    if (y == -1)
        r = div ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : 0;
    else
        r = div ? x / y : x % y;
    stack.push_back(ScriptValue::ofInt(r));
}

// The 64-bit counterpart of intArith, which also adds, subtracts and multiplies. Those three run
// on the unsigned copies so that overflow wraps: 9223372036854775807 + 1 gives
// -9223372036854775808. Division needs the signed copies, as unsigned ones would give wrong
// quotients for negative operands.
void ScriptInstructions::longArith(ScriptValueStack& stack, int32_t op) {
    if (op == ScriptOp::NEG_LONG) {
        uint64_t x = static_cast<uint64_t>(pop(stack).longValue());
        stack.push_back(ScriptValue::ofLong(static_cast<int64_t>(0ull - x)));
        return;
    }
    uint64_t uy = static_cast<uint64_t>(pop(stack).longValue());
    uint64_t ux = static_cast<uint64_t>(pop(stack).longValue());
    int64_t x = static_cast<int64_t>(ux), y = static_cast<int64_t>(uy);
    int64_t r = 0;
    switch (op) {
    case ScriptOp::ADD_LONG: r = static_cast<int64_t>(ux + uy); break;
    case ScriptOp::SUB_LONG: r = static_cast<int64_t>(ux - uy); break;
    case ScriptOp::MUL_LONG: r = static_cast<int64_t>(ux * uy); break;
    default: {
        bool div = op == ScriptOp::DIV_LONG;
        if (y == 0) fail(div ? "script: division by zero" : "script: modulo by zero");
        if (y == -1)
            r = div ? static_cast<int64_t>(0ull - ux) : 0;
        else
            r = div ? x / y : x % y;
    }
    }
    stack.push_back(ScriptValue::ofLong(r));
}

void ScriptInstructions::compare(ScriptValueStack& stack, int32_t op) {
    ScriptValue b = pop(stack);
    ScriptValue a = pop(stack);
    bool r = false;
    // The range test and k rely on the opcodes being consecutive in the order LT, LE, GT, GE, EQ,
    // NE: an op 3 above LT_LONG tests x >= y. Renumbering or inserting one would silently change
    // the comparisons.
    if (op >= ScriptOp::LT_LONG && op <= ScriptOp::NE_LONG) {
        int64_t x = a.longValue(), y = b.longValue();
        int32_t k = op - ScriptOp::LT_LONG;
        r = k == 0 ? x < y : k == 1 ? x <= y : k == 2 ? x > y : k == 3 ? x >= y : k == 4 ? x == y : x != y;
    } else if (op >= ScriptOp::LT_DOUBLE && op <= ScriptOp::NE_DOUBLE) {
        double x = a.doubleValue(), y = b.doubleValue();
        int32_t k = op - ScriptOp::LT_DOUBLE;
        // With a NaN on either side just the last test, x != y, is true.
        r = k == 0 ? x < y : k == 1 ? x <= y : k == 2 ? x > y : k == 3 ? x >= y : k == 4 ? x == y : x != y;
    } else if (op == ScriptOp::EQ_STRING || op == ScriptOp::NE_STRING) {
        bool same = a.asString()->equals(b.asString().get());
        r = op == ScriptOp::EQ_STRING ? same : !same;
    } else if (op == ScriptOp::EQ_BOOL || op == ScriptOp::NE_BOOL) {
        bool same = a.boolValue() == b.boolValue();
        r = op == ScriptOp::EQ_BOOL ? same : !same;
    } else {
        bool same = refEquals(a, b);
        r = op == ScriptOp::EQ_REF ? same : !same;
    }
    stack.push_back(ScriptValue::ofBool(r));
}

void ScriptInstructions::stringOp(ScriptValueStack& stack, int32_t op) {
    switch (op) {
    case ScriptOp::STRING_LENGTH: stack.push_back(ScriptValue::ofInt(pop(stack).asString()->length())); return;
    case ScriptOp::STRING_TRIM: stack.push_back(ScriptValue::ofString(pop(stack).asString()->trim())); return;
    case ScriptOp::SUBSTRING: {
        // Pushed as string, start, count. The casts turn a negative into a large unsigned number,
        // -1 into 4294967295, and substring is left to deal with it.
        uint32_t count = static_cast<uint32_t>(pop(stack).intValue());
        uint32_t start = static_cast<uint32_t>(pop(stack).intValue());
        Ref<String> s = pop(stack).asString();
        stack.push_back(ScriptValue::ofString(s->substring(start, count)));
        return;
    }
    case ScriptOp::STRING_INDEX_OF: {
        Ref<String> needle = pop(stack).asString();
        Ref<String> s = pop(stack).asString();
        stack.push_back(ScriptValue::ofInt(s->indexOf(needle)));
        return;
    }
    case ScriptOp::STRING_CHAR_AT: {
        uint32_t i = static_cast<uint32_t>(pop(stack).intValue());
        Ref<String> s = pop(stack).asString();
        stack.push_back(ScriptValue::ofInt(s->characterAt(i)));
        return;
    }
    // STRING_INDEX_OF_FROM, pushed as string, needle, start. An empty needle is answered with -1
    // here, without a search.
    default: {
        int32_t from = pop(stack).intValue();
        Ref<String> needle = pop(stack).asString();
        Ref<String> s = pop(stack).asString();
        int32_t found = needle->isEmpty() ? -1 : s->indexOfAfter(needle, from);
        stack.push_back(ScriptValue::ofInt(found));
    }
    }
}

void ScriptInstructions::listOp(ScriptValueStack& stack, ScriptHeap& heap, int32_t op) {
    // Turns a script's index into a position in items: for a list of 3, 0 to 2 pass, while -1 and
    // 3 raise.
    auto checked = [](const ScriptList& list, int32_t index) {
        if (index < 0 || index >= list.getSize()) failIndex("script: List index out of bounds: ", index);
        return static_cast<size_t>(index);
    };
    switch (op) {
    case ScriptOp::NEW_LIST: stack.push_back(ScriptValue::ofList(make<ScriptList>(&heap))); return;
    case ScriptOp::LIST_ADD: {
        ScriptValue v = pop(stack);
        ScriptValue l = pop(stack);
        // l stays in scope while the raw pointer is used, since the stack no longer holds the
        // value.
        ScriptList* list = l.listValue();
        if (!list) fail("script: null List");
        if (list->getSize() >= ScriptList::maxSize) fail("script: List too long");
        list->items.push_back(std::move(v));
        return;
    }
    case ScriptOp::LIST_GET: {
        int32_t i = pop(stack).intValue();
        ScriptValue l = pop(stack);
        ScriptList* list = l.listValue();
        if (!list) fail("script: null List");
        stack.push_back(list->items[checked(*list, i)]);
        return;
    }
    case ScriptOp::LIST_SET: {
        ScriptValue v = pop(stack);
        int32_t i = pop(stack).intValue();
        ScriptValue l = pop(stack);
        ScriptList* list = l.listValue();
        if (!list) fail("script: null List");
        list->items[checked(*list, i)] = std::move(v);
        return;
    }
    case ScriptOp::LIST_SIZE: {
        ScriptValue l = pop(stack);
        ScriptList* list = l.listValue();
        if (!list) fail("script: null List");
        stack.push_back(ScriptValue::ofInt(list->getSize()));
        return;
    }
    case ScriptOp::LIST_REMOVE_AT: {
        int32_t i = pop(stack).intValue();
        ScriptValue l = pop(stack);
        ScriptList* list = l.listValue();
        if (!list) fail("script: null List");
        size_t at = checked(*list, i);
        // Moved out first because erase gives up the slot; the removed item becomes the result.
        ScriptValue removed = std::move(list->items[at]);
        list->items.erase(at);
        stack.push_back(std::move(removed));
        return;
    }
    // LIST_CLEAR, which pushes nothing; items are dropped one by one from the back.
    default: {
        ScriptValue l = pop(stack);
        ScriptList* list = l.listValue();
        if (!list) fail("script: null List");
        while (!list->items.empty()) list->items.pop_back();
    }
    }
}

void ScriptInstructions::mapOp(ScriptValueStack& stack, ScriptHeap& heap, int32_t op) {
    if (op == ScriptOp::NEW_MAP) {
        stack.push_back(ScriptValue::ofMap(make<ScriptMap>(&heap)));
        return;
    }
    if (op == ScriptOp::MAP_SIZE) {
        ScriptValue m = pop(stack);
        ScriptMap* map = m.mapValue();
        if (!map) fail("script: null HashMap");
        stack.push_back(ScriptValue::ofInt(map->entries->getSize()));
        return;
    }
    // The operations left all have a key. Only MAP_SET has a value as well, pushed last, so it
    // must come off first or it would be taken for the key.
    ScriptValue v;
    if (op == ScriptOp::MAP_SET) v = pop(stack);
    Ref<String> key = pop(stack).asString();
    ScriptValue m = pop(stack);
    ScriptMap* map = m.mapValue();
    if (!map) fail("script: null HashMap");
    auto& entries = *map->entries;
    switch (op) {
    case ScriptOp::MAP_SET: entries.set(key, std::move(v)); return;
    case ScriptOp::MAP_GET:
        // A missing key gives null, the same as a stored null; MAP_CONTAINS tells them apart.
        stack.push_back(entries.containsKey(key) ? entries.get(key) : ScriptValue::nullValue());
        return;
    case ScriptOp::MAP_CONTAINS: stack.push_back(ScriptValue::ofBool(entries.containsKey(key))); return;
    default: entries.remove(key); return;
    }
}

void ScriptInstructions::convert(ScriptValueStack& stack, int32_t op) {
    ScriptValue a = pop(stack);
    switch (op) {
    case ScriptOp::INT_TO_STRING: stack.push_back(ScriptValue::ofString(intText(a.intValue()))); return;
    case ScriptOp::LONG_TO_STRING: stack.push_back(ScriptValue::ofString(Lang::Long::toString(a.longValue()))); return;
    case ScriptOp::DOUBLE_TO_STRING:
        stack.push_back(ScriptValue::ofString(Lang::Double::toString(a.doubleValue())));
        return;
    case ScriptOp::BOOL_TO_STRING:
        stack.push_back(ScriptValue::ofString(a.boolValue() ? VX_STR("true") : VX_STR("false")));
        return;
    case ScriptOp::INT_TO_LONG: stack.push_back(ScriptValue::ofLong(a.intValue())); return;
    case ScriptOp::LONG_TO_INT:
        // Keeps the low 32 bits: 4294967301 becomes 5, and 2147483648 becomes -2147483648.
        stack.push_back(ScriptValue::ofInt(static_cast<int32_t>(static_cast<uint32_t>(a.longValue()))));
        return;
    case ScriptOp::INT_TO_DOUBLE: stack.push_back(ScriptValue::ofDouble(a.intValue())); return;
    case ScriptOp::LONG_TO_DOUBLE: stack.push_back(ScriptValue::ofDouble(static_cast<double>(a.longValue()))); return;
    // Goes through Lang::Double because a plain C++ cast is undefined for NaN and for values out
    // of range.
    case ScriptOp::DOUBLE_TO_INT: stack.push_back(ScriptValue::ofInt(Lang::Double::toInt(a.doubleValue()))); return;
    default: stack.push_back(ScriptValue::ofLong(Lang::Double::toLong(a.doubleValue()))); return;
    }
}

void ScriptInstructions::hostCall(ScriptFrame& f, int32_t op, int32_t wrapperIndex, int32_t methodIndex, int32_t n) {
    auto& stack = f.stack;
    ScriptWrapperClass& wrapper = *at(f.runtime.wrappers(), wrapperIndex);
    bool isVoid = f.runtime.wrapReturnsVoid(wrapperIndex, methodIndex);
    bool withReceiver = op == ScriptOp::CALL_HOST_METHOD;
    need(stack, n + (withReceiver ? 1 : 0));
    // With five values and n = 2, base is 3: the arguments are entries 3 and 4, in push order, and
    // a receiver is entry 2. They are copied out so that the stack can be cut back before the host
    // runs.
    size_t base = stack.size() - static_cast<size_t>(n);
    std::vector<ScriptValue> args(stack.begin() + base, stack.end());
    stack.resize(base);
    ScriptValue result;
    if (withReceiver) {
        ScriptValue r = pop(stack);
        WrappedObject* target = r.wrappedValue();
        if (!target) fail("script: null wrapper receiver");
        // Keeps the target alive until invoke has returned, whatever the host does with other
        // references to it.
        Ref<WrappedObject> keep(target);
        result = wrapper.invoke(*target, methodIndex, args);
    } else {
        result = wrapper.invokeStatic(methodIndex, args);
    }
    // A void method's result is dropped, so the stack depth follows what the runtime reports for
    // the method, not what the host returned.
    if (!isVoid) stack.push_back(std::move(result));
}

}  // namespace Vx::Script
