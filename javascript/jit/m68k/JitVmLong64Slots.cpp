// The slot model of the 64-bit value translation: what each local holds for the whole function
// (the classification walks), the scan that admits a function, the homes of the locals and the
// code that moves values between a home and the data registers.
//
// Homes: a wide local (a 64-bit integer, or the bits of a double) lives in d4:d5 or d6:d7 (high
// word first) or in an 8-byte spill cell; every other local (an integer held in 32 bits, a string
// or object reference) in one of a2 to a5 or a 4-byte spill cell. Spill cells lie back to back
// from 0(a6). A wide local is never a reference: a reference in a data-register pair would be
// handled by the address-register code of the reference stores and the exits, so such a function
// is refused by the classification.

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"
#include "javascript/jit/m68k/JitLong64Numbers.h"

namespace Vx::Js::Jit {

namespace {

// Reads of one function's code and constants that answer false past the end of either list.
struct Code {
    // Held by reference, so a Code must not outlive the function it reads. The methods here build
    // one on the stack and drop it on return.
    const JsCompiledFunction& f;
    // Null while long64Preflight runs, because no slot list is passed there. slot() then answers
    // false, and info() must not be called.
    const SlotList* slots = nullptr;

    int32_t size() const noexcept { return static_cast<int32_t>(f.code.size()); }
    bool has(int32_t i) const noexcept { return i >= 0 && i < size(); }
    // INT32_MIN stands for a cell past the end. It is negative, so constant() and slot() refuse it
    // as an index, and a pattern test may read an operand before checking that the operand exists.
    int32_t at(int32_t i) const noexcept { return has(i) ? f.code[static_cast<size_t>(i)] : INT32_MIN; }
    bool is(int32_t i, JsOp o) const noexcept { return has(i) && at(i) == long64::opNumber(o); }
    bool constant(int32_t k) const noexcept { return k >= 0 && static_cast<size_t>(k) < f.constants.size(); }
    // Callers test constant() or stringConst() first, or rely on an earlier pass having accepted
    // the operand.
    const JsValue& value(int32_t k) const { return f.constants.at(static_cast<size_t>(k)); }
    // A string constant whose pointer is null counts as no string, so namedConst can dereference
    // stringValue after this test.
    bool stringConst(int32_t k) const noexcept { return constant(k) && value(k).isString() && value(k).stringValue; }
    bool namedConst(int32_t k, const char* text) const {
        if (!stringConst(k)) return false;
        const Ref<Lang::String>& s = value(k).stringValue;
        return s->equals(Lang::String::fromUtf8(text).get());
    }
    double number(int32_t k) const { return value(k).toNumber(); }
    bool slot(int32_t s) const noexcept { return slots && s >= 0 && static_cast<size_t>(s) < slots->size(); }
    // Needs slot(s) to have answered true, since it dereferences the list pointer.
    const SlotInfo& info(int32_t s) const { return slots->at(static_cast<size_t>(s)); }
};

bool isStringLocal(const SlotInfo& s) noexcept { return s.isString || s.isLocalString; }
bool isReference(const SlotInfo& s) noexcept { return s.isStringSlot() || s.isObjectSlot(); }

}  // namespace

// Gives the number of code cells an op takes, the op itself included, so a walk can step from op
// to op. CALL_METHOD takes 3: op, name constant, argument count. The answer is -1 for a pc outside
// the code or an op not in the table, and the string and double walks stop there, keeping the
// marks made so far.
int32_t JitVm::long64OpWidth(const JsCompiledFunction& compiled, int32_t pc) {
    if (pc < 0 || static_cast<size_t>(pc) >= compiled.code.size()) return -1;
    switch (static_cast<JsOp>(compiled.code[static_cast<size_t>(pc)])) {
        case JsOp::PUSH_TRUE: case JsOp::PUSH_FALSE: case JsOp::POP: case JsOp::DUP: case JsOp::ADD: case JsOp::SUB:
        case JsOp::MUL: case JsOp::DIV: case JsOp::MOD: case JsOp::LT: case JsOp::LE: case JsOp::GT: case JsOp::GE:
        case JsOp::STRICT_EQ: case JsOp::STRICT_NE: case JsOp::NEW_OBJECT: case JsOp::GET_ELEM: case JsOp::SET_ELEM:
        case JsOp::RETURN: case JsOp::RETURN_UNDEFINED:
            return 1;
        case JsOp::PUSH_CONST: case JsOp::LOAD_LOCAL: case JsOp::STORE_LOCAL: case JsOp::LOAD_NAME: case JsOp::JUMP:
        case JsOp::JUMP_IF_FALSE: case JsOp::JUMP_IF_TRUE: case JsOp::INIT_PROP: case JsOp::NEW_ARRAY: case JsOp::GET_PROP:
        case JsOp::CALL: case JsOp::LINE: case JsOp::INC_LOCAL: case JsOp::DEC_LOCAL: case JsOp::LOCAL_ADD_ASSIGN:
        case JsOp::LOCAL_SUB_ASSIGN: case JsOp::LOCAL_MUL_ASSIGN: case JsOp::JUMP_IF_ZERO: case JsOp::JUMP_IF_NONZERO:
            return 2;
        case JsOp::CALL_METHOD: case JsOp::ADD_LOCAL_LOCAL: case JsOp::SUB_LOCAL_LOCAL: case JsOp::MUL_LOCAL_LOCAL:
        case JsOp::DIV_LOCAL_LOCAL: case JsOp::MOD_LOCAL_LOCAL: case JsOp::ADD_LOCAL_CONST: case JsOp::SUB_LOCAL_CONST:
        case JsOp::MUL_LOCAL_CONST: case JsOp::DIV_LOCAL_CONST: case JsOp::MOD_LOCAL_CONST: case JsOp::GET_LOCAL_PROP:
        case JsOp::INIT_PROP_FROM_LOCAL:
            return 3;
        case JsOp::JUMP_IF_NOT_LT_LOCAL: case JsOp::JUMP_IF_NOT_LT_CONST: case JsOp::JUMP_IF_NOT_LE_LOCAL:
        case JsOp::JUMP_IF_NOT_LE_CONST: case JsOp::JUMP_IF_NOT_GT_LOCAL: case JsOp::JUMP_IF_NOT_GT_CONST:
        case JsOp::JUMP_IF_NOT_GE_LOCAL: case JsOp::JUMP_IF_NOT_GE_CONST: case JsOp::JUMP_IF_MOD_ZERO_LOCAL:
        case JsOp::JUMP_IF_MOD_NONZERO_LOCAL: case JsOp::JUMP_IF_MOD_ZERO_CONST: case JsOp::JUMP_IF_MOD_NONZERO_CONST:
            return 4;
        default:
            return -1;
    }
}

// Finds the locals that hold strings by matching fixed op sequences that end in STORE_LOCAL. It
// changes nothing but the two string flags, so the flags of a local that no pattern reaches stay
// as they were.
void JitVm::long64ClassifyStringSlots(const JsCompiledFunction& compiled, SlotList& slots) {
    Code c{compiled, &slots};
    auto mark = [&](int32_t d) {
        // A local already marked wide stays as it is, because its register pair cannot hold a
        // reference.
        if (!c.slot(d) || slots[static_cast<size_t>(d)].isWide) return;
        slots[static_cast<size_t>(d)].isString = true;
        slots[static_cast<size_t>(d)].isLocalString = true;
    };
    auto stringLocal = [&](int32_t s) { return c.slot(s) && isStringLocal(c.info(s)); };
    // The walks build on each other: 0 marks targets of string constants, 1 marks concatenations
    // whose left side is a marked local, 2 marks substring results. With a = "x"; b = a + "y",
    // walk 0 marks a and walk 1 then marks b. Marks made within a walk are seen by later ops of
    // the same walk, so c = b + a further down is found too.
    for (int32_t walk = 0; walk < 3; walk++) {
        int32_t pc = 0;
        while (pc < c.size()) {
            int32_t w = long64OpWidth(compiled, pc);
            if (w < 1) return;  // the remaining walks are not run either
            if (walk == 0) {
                if (c.is(pc, JsOp::PUSH_CONST) && c.size() > pc + 3 && c.is(pc + 2, JsOp::STORE_LOCAL) &&
                    c.stringConst(c.at(pc + 1)))
                    mark(c.at(pc + 3));
            } else if (walk == 1) {
                // Cells of the pattern: left load at pc, right operand at pc+2, ADD at pc+4,
                // STORE_LOCAL at pc+5 and the target's index at pc+6.
                if (c.is(pc, JsOp::LOAD_LOCAL) && c.size() > pc + 5 && stringLocal(c.at(pc + 1))) {
                    bool second = (c.is(pc + 2, JsOp::LOAD_LOCAL) && stringLocal(c.at(pc + 3))) ||
                                  (c.is(pc + 2, JsOp::PUSH_CONST) && c.stringConst(c.at(pc + 3)));
                    if (second && c.is(pc + 4, JsOp::ADD) && c.is(pc + 5, JsOp::STORE_LOCAL) && c.size() > pc + 6)
                        mark(c.at(pc + 6));
                }
            } else {
                // The receiver's load takes pc and pc+1, and two arguments of two cells each fill
                // pc+2 to pc+5, which puts CALL_METHOD at pc+6. A call whose arguments take more
                // or fewer cells does not line up and leaves its target unmarked.
                if (c.is(pc, JsOp::LOAD_LOCAL) && stringLocal(c.at(pc + 1)) && c.size() > pc + 10 &&
                    c.is(pc + 6, JsOp::CALL_METHOD) && c.at(pc + 8) == 2 && c.is(pc + 9, JsOp::STORE_LOCAL) &&
                    c.namedConst(c.at(pc + 7), "substring"))
                    mark(c.at(pc + 10));
            }
            pc += w;
        }
    }
}

// Marks a local as a double when a constant that is not a whole number is stored straight into it:
// x = 0.5 marks x, x = 2 does not. Doubles that come from a calculation are not looked for here.
void JitVm::long64ClassifyDoubleSlots(const JsCompiledFunction& compiled, SlotList& slots) {
    Code c{compiled, &slots};
    int32_t pc = 0;
    while (pc < c.size()) {
        int32_t w = long64OpWidth(compiled, pc);
        if (w < 1) return;
        if (c.is(pc, JsOp::PUSH_CONST) && c.size() > pc + 3 && c.is(pc + 2, JsOp::STORE_LOCAL)) {
            int32_t k = c.at(pc + 1);
            int32_t d = c.at(pc + 3);
            // The string test comes before number(), so a string constant is not converted. A
            // local already known as a reference keeps that kind, just as the string walks leave a
            // wide local alone, so whichever classification runs first wins.
            if (c.constant(k) && !c.stringConst(k) && !long64::integral(c.number(k)) && c.slot(d) && !isReference(c.info(d))) {
                slots[static_cast<size_t>(d)].isDouble = true;
                // isDouble is set together with isWide because the 64 bits of the double need a
                // pair or an 8-byte cell. Code that sees isWide alone treats the value as an
                // integer.
                slots[static_cast<size_t>(d)].isWide = true;
            }
        }
        pc += w;
    }
}

// Measures the ops that produce one property value of an object literal, in code cells, or answers
// -1 for a form that cannot be translated. The forms accepted here are the ones
// long64EmitValueSourceIntoDPair emits code for, so a new form has to be added to both.
int32_t JitVm::long64ValueSourceLen(const JsCompiledFunction& compiled, int32_t pc, const SlotList& slots) {
    Code c{compiled, &slots};
    if (!c.has(pc)) return -1;
    int32_t o = c.at(pc);
    if (o == long64::opNumber(JsOp::LOAD_LOCAL)) {
        int32_t s = c.at(pc + 1);
        // A string local is accepted, an object local is not.
        if (c.size() > pc + 1 && c.slot(s) && !c.info(s).isObjectSlot()) return 2;
        return -1;
    }
    if (o == long64::opNumber(JsOp::PUSH_CONST)) {
        int32_t k = c.at(pc + 1);
        if (c.size() > pc + 1 && c.constant(k) && long64::in32(c.number(k))) return 2;
        return -1;
    }
    if (o == long64::opNumber(JsOp::ADD_LOCAL_CONST) || o == long64::opNumber(JsOp::SUB_LOCAL_CONST) || o == long64::opNumber(JsOp::MUL_LOCAL_CONST)) {
        int32_t s = c.at(pc + 1);
        int32_t k = c.at(pc + 2);
        // A wide local is refused because the emitter computes this form from the low word alone
        // and would lose the high word.
        if (c.size() > pc + 2 && c.slot(s) && !c.info(s).isWide && !c.info(s).isObjectSlot() && c.constant(k) &&
            long64::in32(c.number(k)))
            return 3;
        return -1;
    }
    if (o == long64::opNumber(JsOp::LOAD_NAME)) {
        int32_t t = c.at(pc + 6);
        // The form Date.now() - t: LOAD_NAME takes 2 cells, CALL_METHOD 3, LOAD_LOCAL 2 and SUB 1,
        // which makes the 8 returned below.
        if (c.size() > pc + 7 && c.namedConst(c.at(pc + 1), "Date") && c.is(pc + 2, JsOp::CALL_METHOD) &&
            c.namedConst(c.at(pc + 3), "now") && c.at(pc + 4) == 0 && c.is(pc + 5, JsOp::LOAD_LOCAL) && c.slot(t) &&
            !c.info(t).isObjectSlot() && c.is(pc + 7, JsOp::SUB))
            return 8;
        return -1;
    }
    return -1;
}

// Walks the code once, setting the wide and object flags and refusing shapes the translation has
// no code for. It reads the string flags, so the string walks have to come first. A check inside
// the walk sees only marks made by earlier ops; a conflict that shows up later is left to the loop
// at the end.
bool JitVm::long64ClassifySlots(const JsCompiledFunction& compiled, SlotList& slots) {
    Code c{compiled, &slots};
    auto get = [&](int32_t s) -> SlotInfo& { return slots[static_cast<size_t>(s)]; };
    int32_t pc = 0;
    while (pc < c.size()) {
        const int32_t o = c.at(pc);
        switch (static_cast<JsOp>(o)) {
            case JsOp::PUSH_TRUE: case JsOp::PUSH_FALSE: case JsOp::POP: case JsOp::DUP: case JsOp::GET_ELEM:
            case JsOp::SET_ELEM: case JsOp::ADD: case JsOp::SUB: case JsOp::MUL: case JsOp::DIV: case JsOp::LT:
            case JsOp::LE: case JsOp::GT: case JsOp::GE: case JsOp::STRICT_EQ: case JsOp::STRICT_NE: case JsOp::RETURN:
            case JsOp::RETURN_UNDEFINED: case JsOp::BIT_AND: case JsOp::BIT_OR: case JsOp::BIT_XOR: case JsOp::SHL:
            case JsOp::SHR: case JsOp::BIT_NOT:
                pc += 1;
                break;
            case JsOp::PUSH_CONST: case JsOp::LOAD_LOCAL: case JsOp::STORE_LOCAL: case JsOp::LINE: case JsOp::INC_LOCAL:
            case JsOp::DEC_LOCAL: case JsOp::LOCAL_MUL_ASSIGN: case JsOp::GET_PROP: case JsOp::CALL: case JsOp::JUMP:
            case JsOp::JUMP_IF_FALSE: case JsOp::JUMP_IF_TRUE: case JsOp::JUMP_IF_ZERO: case JsOp::JUMP_IF_NONZERO:
                pc += 2;
                break;
            // A running sum can outgrow 32 bits, so += and -= make the local wide for the whole
            // function, including uses before this op. LOCAL_MUL_ASSIGN does not widen its local.
            case JsOp::LOCAL_ADD_ASSIGN: case JsOp::LOCAL_SUB_ASSIGN: {
                int32_t s = c.at(pc + 1);
                if (!c.slot(s)) return false;
                get(s).isWide = true;
                pc += 2;
                break;
            }
            case JsOp::GET_LOCAL_PROP: {
                int32_t s = c.at(pc + 1);
                if (!c.slot(s) || get(s).isWide) return false;
                // Reading a property shows that the local holds a reference. One already known as
                // a string or as a local object keeps its more exact kind, so s.length does not
                // turn a string into an object.
                if (!get(s).isLocalObject && !isStringLocal(get(s))) get(s).isObject = true;
                pc += 3;
                break;
            }
            case JsOp::NEW_ARRAY: {
                // Only the empty array literal is taken, and it must be stored in a local at once.
                // The two ops are consumed together, which is why pc moves by 4.
                if (c.size() <= pc + 1 || c.at(pc + 1) != 0) return false;
                int32_t t = c.at(pc + 3);
                if (c.size() <= pc + 3 || !c.is(pc + 2, JsOp::STORE_LOCAL) || !c.slot(t) || get(t).isWide || get(t).isObject)
                    return false;
                get(t).isLocalObject = true;
                pc += 4;
                break;
            }
            // Reads a whole object literal up to the op that uses it. Three endings are taken: a
            // store into a local, a return, or a push onto an array local. The literal's inner ops
            // are checked here and are not visited by the outer loop.
            case JsOp::NEW_OBJECT: {
                int32_t p = pc + 1;
                int32_t count = 0;
                bool pushed = false;
                for (;;) {
                    // Line markers between the literal's ops emit nothing.
                    if (c.is(p, JsOp::LINE)) {
                        p += 2;
                        continue;
                    }
                    // Running off the end also leaves the loop; the size test after it turns that
                    // into a refusal.
                    if (p >= c.size() || c.is(p, JsOp::STORE_LOCAL) || c.is(p, JsOp::RETURN)) break;
                    // The form a.push({...}): the array was loaded by the op just before
                    // NEW_OBJECT, so its LOAD_LOCAL sits at pc-2 and its index at pc-1. The test
                    // on pc keeps that look back inside the code.
                    if (c.is(p, JsOp::CALL_METHOD) && c.size() > p + 2 && c.at(p + 2) == 1 && pc >= 2 &&
                        c.is(pc - 2, JsOp::LOAD_LOCAL) && c.namedConst(c.at(p + 1), "push")) {
                        int32_t a = c.at(pc - 1);
                        // The array must already be marked as a local object, so its creation has
                        // to come earlier in the code. Otherwise the CALL_METHOD is taken for a
                        // property value below and the function is refused.
                        if (c.slot(a) && get(a).isLocalObject) {
                            pushed = true;
                            break;
                        }
                    }
                    int32_t name;
                    if (c.is(p, JsOp::INIT_PROP_FROM_LOCAL)) {
                        if (c.size() <= p + 2) return false;
                        int32_t s = c.at(p + 1);
                        // As in long64ValueSourceLen, an object held in a local cannot be a
                        // property value.
                        if (!c.slot(s) || get(s).isObjectSlot()) return false;
                        name = c.at(p + 2);
                        p += 3;
                    } else {
                        // Besides INIT_PROP_FROM_LOCAL, a property is one value source followed by
                        // INIT_PROP and its name, with line markers allowed between them.
                        int32_t n = long64ValueSourceLen(compiled, p, slots);
                        if (n < 0) return false;
                        p += n;
                        while (c.is(p, JsOp::LINE)) p += 2;
                        if (c.size() <= p + 1 || !c.is(p, JsOp::INIT_PROP)) return false;
                        name = c.at(p + 1);
                        p += 2;
                    }
                    if (!c.stringConst(name)) return false;
                    // Five properties are the limit. The count is tested before it is raised, so
                    // the fifth passes with count 4 and a sixth is refused.
                    if (count >= 5) return false;
                    count++;
                }
                if (pushed) {
                    // Steps over CALL_METHOD, its name and its argument count. Whatever handles
                    // the call's result is read by the outer loop as a normal op.
                    pc = p + 3;
                    break;
                }
                if (p >= c.size()) return false;
                if (c.is(p, JsOp::STORE_LOCAL)) {
                    int32_t t = c.at(p + 1);
                    if (c.size() <= p + 1 || !c.slot(t) || get(t).isWide || get(t).isObject) return false;
                    get(t).isLocalObject = true;
                    pc = p + 2;
                } else {
                    // The RETURN that ends the literal is consumed here.
                    pc = p + 1;
                }
                break;
            }
            case JsOp::CALL_METHOD: case JsOp::ADD_LOCAL_LOCAL: case JsOp::SUB_LOCAL_LOCAL: case JsOp::MUL_LOCAL_LOCAL:
            case JsOp::DIV_LOCAL_LOCAL: case JsOp::MOD_LOCAL_LOCAL: case JsOp::ADD_LOCAL_CONST: case JsOp::SUB_LOCAL_CONST:
            case JsOp::MUL_LOCAL_CONST: case JsOp::DIV_LOCAL_CONST: case JsOp::MOD_LOCAL_CONST:
                pc += 3;
                break;
            case JsOp::JUMP_IF_NOT_LT_LOCAL: case JsOp::JUMP_IF_NOT_LT_CONST: case JsOp::JUMP_IF_NOT_LE_LOCAL:
            case JsOp::JUMP_IF_NOT_LE_CONST: case JsOp::JUMP_IF_NOT_GT_LOCAL: case JsOp::JUMP_IF_NOT_GT_CONST:
            case JsOp::JUMP_IF_NOT_GE_LOCAL: case JsOp::JUMP_IF_NOT_GE_CONST: case JsOp::JUMP_IF_MOD_ZERO_LOCAL:
            case JsOp::JUMP_IF_MOD_NONZERO_LOCAL: case JsOp::JUMP_IF_MOD_ZERO_CONST: case JsOp::JUMP_IF_MOD_NONZERO_CONST:
                pc += 4;
                break;
            case JsOp::LOAD_NAME: {
                int32_t t = c.at(pc + 6);
                // For t = Date.now(), the time in milliseconds since 1970 does not fit in 32 bits,
                // so t becomes wide. The sequence takes 2 + 3 + 2 = 7 cells. Other names step over
                // LOAD_NAME alone.
                if (c.size() > pc + 6 && c.namedConst(c.at(pc + 1), "Date") && c.is(pc + 2, JsOp::CALL_METHOD) &&
                    c.namedConst(c.at(pc + 3), "now") && c.at(pc + 4) == 0 && c.is(pc + 5, JsOp::STORE_LOCAL) &&
                    c.slot(t) && !get(t).isObjectSlot()) {
                    get(t).isWide = true;
                    pc += 7;
                } else {
                    pc += 2;
                }
                break;
            }
            default:
                // An op without a known width ends the classification, since the walk could not
                // find the next op.
                return false;
        }
    }
    // A wide local lives in a data-register pair, while the reference stores, the entry's
    // clearing and the exit's releases address a reference local as an address register: a
    // local that is both (a string built with +=) cannot be translated.
    for (const SlotInfo& s : slots) {
        if (s.isWide && isReference(s)) return false;
    }
    return true;
}

// Tells whether the code list contains an arithmetic op number. Cells are compared one by one
// without telling ops from operands, so true may come from an operand with such a value, while
// false means that no op in these ranges occurs.
bool JitVm::fnDoesArithmetic(const JsCompiledFunction& compiled) {
    for (int32_t v : compiled.code) {
        // The range tests rely on the order of JsOp: an op placed between ADD and MOD, or inside
        // one of the ranges below, would count as arithmetic.
        if ((v >= long64::opNumber(JsOp::ADD) && v <= long64::opNumber(JsOp::MOD)) || v == long64::opNumber(JsOp::INC_LOCAL) || v == long64::opNumber(JsOp::DEC_LOCAL) ||
            (v >= long64::opNumber(JsOp::LOCAL_ADD_ASSIGN) && v <= long64::opNumber(JsOp::LOCAL_MUL_ASSIGN)) ||
            (v >= long64::opNumber(JsOp::ADD_LOCAL_LOCAL) && v <= long64::opNumber(JsOp::MOD_LOCAL_LOCAL)) ||
            (v >= long64::opNumber(JsOp::ADD_LOCAL_CONST) && v <= long64::opNumber(JsOp::MOD_LOCAL_CONST)))
            return true;
    }
    return false;
}

// Admits a function when every op met on the walk is supported, its checked operands are in range
// and at least one return is present. It works without slot kinds, so a function that passes can
// still be refused by long64ClassifySlots. Apart from the object literals, the op's width is
// chosen here and applied at the foot of the loop.
bool JitVm::long64Preflight(const JsCompiledFunction& compiled) {
    Code c{compiled};
    // A local operand names one of the function's own locals: the slot list has exactly that
    // many entries, and an index past it would be read out of the list by the op loop.
    const int32_t locals = compiled.localCount < maxLong64Locals ? compiled.localCount : maxLong64Locals;
    auto local = [&](int32_t i) { return c.has(i) && c.at(i) >= 0 && c.at(i) < locals; };
    // For constants used in 32-bit arithmetic, which long64EmitValueSourceIntoDPair turns into a
    // 32-bit immediate.
    auto k32 = [&](int32_t i) { return c.has(i) && c.constant(c.at(i)) && long64::in32(c.number(c.at(i))); };
    // The fused compares and remainders take their constant as a 32-bit immediate: a fraction
    // or NaN would be compared as some other number.
    auto exact = [&](int32_t i) { return c.has(i) && c.constant(c.at(i)) && long64::exact32(c.number(c.at(i))); };
    auto konst = [&](int32_t i) { return c.has(i) && c.constant(c.at(i)); };
    // Set by a RETURN op that the walk meets itself. One that closes an object literal is consumed
    // with the literal and does not set it.
    bool returns = false;
    int32_t pc = 0;
    while (pc < c.size()) {
        const int32_t o = c.at(pc);
        int32_t width;
        switch (static_cast<JsOp>(o)) {
            case JsOp::LINE: case JsOp::JUMP: case JsOp::JUMP_IF_FALSE: case JsOp::JUMP_IF_TRUE: case JsOp::JUMP_IF_ZERO:
            case JsOp::JUMP_IF_NONZERO:
                width = 2;
                break;
            case JsOp::PUSH_TRUE: case JsOp::PUSH_FALSE: case JsOp::POP: case JsOp::DUP: case JsOp::GET_ELEM:
            case JsOp::SET_ELEM: case JsOp::ADD: case JsOp::SUB: case JsOp::MUL: case JsOp::DIV: case JsOp::LT:
            case JsOp::LE: case JsOp::GT: case JsOp::GE: case JsOp::STRICT_EQ: case JsOp::STRICT_NE: case JsOp::BIT_AND:
            case JsOp::BIT_OR: case JsOp::BIT_XOR: case JsOp::SHL: case JsOp::SHR: case JsOp::BIT_NOT:
                width = 1;
                break;
            case JsOp::RETURN: case JsOp::RETURN_UNDEFINED:
                returns = true;
                width = 1;
                break;
            case JsOp::PUSH_CONST: {
                if (!konst(pc + 1)) return false;
                int32_t k = c.at(pc + 1);
                // Strings and fractions pass, but a whole number must fit in 32 bits: 0.5 is
                // admitted and 3000000000 is refused.
                if (!c.stringConst(k) && long64::integral(c.number(k)) && !long64::in32(c.number(k))) return false;
                width = 2;
                break;
            }
            case JsOp::LOAD_LOCAL: case JsOp::STORE_LOCAL: case JsOp::INC_LOCAL: case JsOp::DEC_LOCAL:
            case JsOp::LOCAL_ADD_ASSIGN: case JsOp::LOCAL_SUB_ASSIGN: case JsOp::LOCAL_MUL_ASSIGN:
                if (!local(pc + 1)) return false;
                width = 2;
                break;
            case JsOp::ADD_LOCAL_CONST: case JsOp::SUB_LOCAL_CONST: case JsOp::MUL_LOCAL_CONST: case JsOp::DIV_LOCAL_CONST:
            case JsOp::MOD_LOCAL_CONST:
                if (!local(pc + 1) || !k32(pc + 2)) return false;
                width = 3;
                break;
            case JsOp::ADD_LOCAL_LOCAL: case JsOp::SUB_LOCAL_LOCAL: case JsOp::MUL_LOCAL_LOCAL: case JsOp::DIV_LOCAL_LOCAL:
            case JsOp::MOD_LOCAL_LOCAL:
                if (!local(pc + 1) || !local(pc + 2)) return false;
                width = 3;
                break;
            case JsOp::LOAD_NAME:
                if (!konst(pc + 1)) return false;
                width = 2;
                break;
            // Steps over the literal with the same endings and the same limit of five as
            // long64ClassifySlots, so the two loops must be changed together. Here only the shape
            // is tested; whether a local may be a property value depends on its kind and is
            // decided there.
            case JsOp::NEW_OBJECT: {
                int32_t p = pc + 1;
                int32_t count = 0;
                bool pushed = false;
                for (;;) {
                    // Line markers between the literal's ops emit nothing.
                    if (c.is(p, JsOp::LINE)) {
                        p += 2;
                        continue;
                    }
                    if (p >= c.size() || c.is(p, JsOp::STORE_LOCAL) || c.is(p, JsOp::RETURN)) break;
                    if (c.is(p, JsOp::CALL_METHOD) && c.size() > p + 2 && c.at(p + 2) == 1 && pc >= 2 &&
                        c.is(pc - 2, JsOp::LOAD_LOCAL) && c.namedConst(c.at(p + 1), "push")) {
                        // The receiver's kind is not known yet. The classification checks that it
                        // is a local object.
                        pushed = true;
                        break;
                    }
                    int32_t v = c.at(p);
                    if (v == long64::opNumber(JsOp::INIT_PROP_FROM_LOCAL)) {
                        if (!local(p + 1) || !konst(p + 2)) return false;
                        p += 3;
                    } else {
                        int32_t n;
                        // These lengths have to equal those of long64ValueSourceLen, or the two
                        // passes would look for INIT_PROP in different cells.
                        if (v == long64::opNumber(JsOp::LOAD_LOCAL) || v == long64::opNumber(JsOp::PUSH_CONST)) n = 2;
                        else if (v == long64::opNumber(JsOp::ADD_LOCAL_CONST) || v == long64::opNumber(JsOp::SUB_LOCAL_CONST) || v == long64::opNumber(JsOp::MUL_LOCAL_CONST)) n = 3;
                        else if (v == long64::opNumber(JsOp::LOAD_NAME)) n = 8;
                        else return false;
                        p += n;
                        while (c.is(p, JsOp::LINE)) p += 2;
                        if (c.size() <= p + 1 || !c.is(p, JsOp::INIT_PROP)) return false;
                        p += 2;
                    }
                    if (count >= 5) return false;
                    count++;
                }
                if (pushed) {
                    pc = p + 3;
                    // pc already points past the literal, so the width step at the foot of the
                    // loop must be skipped.
                    continue;
                }
                if (p >= c.size()) return false;
                if (c.is(p, JsOp::STORE_LOCAL)) {
                    if (!local(p + 1)) return false;
                    pc = p + 2;
                } else {
                    pc = p + 1;
                }
                continue;
            }
            case JsOp::NEW_ARRAY:
                if (c.size() <= pc + 3 || c.at(pc + 1) != 0 || !c.is(pc + 2, JsOp::STORE_LOCAL) || !local(pc + 3)) return false;
                width = 4;
                break;
            case JsOp::GET_PROP:
                if (!konst(pc + 1)) return false;
                width = 2;
                break;
            case JsOp::SET_PROP:
                if (!c.stringConst(c.at(pc + 1))) return false;
                width = 2;
                break;
            case JsOp::CALL:
                // The cast turns a negative count into a large unsigned number, so one comparison
                // refuses both negative counts and more than three arguments.
                if (!c.has(pc + 1) || static_cast<uint32_t>(c.at(pc + 1)) > 3) return false;
                width = 2;
                break;
            case JsOp::CALL_METHOD:
                // The same cast refuses negative counts here, with a limit of eight arguments. The
                // size test comes first so that both operands exist.
                if (c.size() <= pc + 2 || static_cast<uint32_t>(c.at(pc + 2)) > 8 || !c.stringConst(c.at(pc + 1)))
                    return false;
                width = 3;
                break;
            case JsOp::JUMP_IF_NOT_LT_LOCAL: case JsOp::JUMP_IF_NOT_LE_LOCAL: case JsOp::JUMP_IF_NOT_GT_LOCAL:
            case JsOp::JUMP_IF_NOT_GE_LOCAL: case JsOp::JUMP_IF_MOD_ZERO_LOCAL: case JsOp::JUMP_IF_MOD_NONZERO_LOCAL:
                if (!local(pc + 1) || !local(pc + 2)) return false;
                width = 4;
                break;
            case JsOp::JUMP_IF_NOT_LT_CONST: case JsOp::JUMP_IF_NOT_LE_CONST: case JsOp::JUMP_IF_NOT_GT_CONST:
            case JsOp::JUMP_IF_NOT_GE_CONST: case JsOp::JUMP_IF_MOD_ZERO_CONST: case JsOp::JUMP_IF_MOD_NONZERO_CONST:
                if (!local(pc + 1) || !exact(pc + 2)) return false;
                width = 4;
                break;
            case JsOp::GET_LOCAL_PROP:
                if (!local(pc + 1) || !c.stringConst(c.at(pc + 2))) return false;
                width = 3;
                break;
            default:
                // Plain MOD is among the ops that end here; the forms that name their operands,
                // such as MOD_LOCAL_CONST, are handled above.
                return false;
        }
        // A code list that ends inside an op's operands is refused.
        if (pc + width > c.size()) return false;
        pc += width;
    }
    return returns;
}

// Gives out homes in list order, first come first served, without weighing how often a local is
// used. The wide flags must be final by now, because they choose both the register file and the
// cell size.
bool JitVm::long64AllocateRegs(SlotList& slots) {
    int32_t pairs = 0;
    int32_t next = 2;
    int32_t offset = 0;
    for (SlotInfo& s : slots) {
        if (s.isWide) {
            if (pairs <= 1) {
                // The first wide local gets d4:d5 and the second d6:d7. reg is the low word, so
                // code that needs 32 bits can use reg alone.
                s.regHigh = 4 + 2 * pairs;
                s.reg = 5 + 2 * pairs;
                pairs++;
            } else {
                s.isSpilled = true;
                s.spillOffset = offset;
                offset += 8;
            }
        } else if (next <= 5) {
            // For a narrow local reg is an address register number, for a wide one a data register
            // number. Users of reg must look at isWide before choosing the instruction.
            s.reg = next++;
        } else {
            // Both kinds of cell share one running offset. With three wide and five narrow locals,
            // the third wide one gets offset 0 and the fifth narrow one offset 8, 12 bytes in all.
            s.isSpilled = true;
            s.spillOffset = offset;
            offset += 4;
        }
    }
    return true;
}

// Adds up the same cell sizes that long64AllocateRegs handed out, so the result equals its final
// offset. It must run after the allocation, when isSpilled is set.
int32_t JitVm::long64SpillAreaBytes(const SlotList& slots) {
    int32_t bytes = 0;
    for (const SlotInfo& s : slots) {
        if (s.isSpilled) bytes += s.isWide ? 8 : 4;
    }
    return bytes;
}

// Slot access.

void JitVm::long64LoadSlotIntoDPair(JitEmitter& e, const SlotInfo& s, int32_t hi, int32_t lo) {
    // A narrow value is sign-extended: the high word is a copy shifted right by 31, so 7 gives 0
    // and -5 gives -1 there.
    if (!s.isSpilled && !s.isWide) {
        e.moveLongAtoD(s.reg, lo);
        e.moveLongAtoD(s.reg, hi);
        e.asrLongMulti(31, hi);
    } else if (!s.isSpilled) {
        // The high word is written first, so hi must not be the register that holds the slot's low
        // word.
        emitDtoD(e, s.regHigh, hi);
        emitDtoD(e, s.reg, lo);
    } else if (!s.isWide) {
        e.moveLongFpDispToD(lo, s.spillOffset);
        emitDtoD(e, lo, hi);
        e.asrLongMulti(31, hi);
    } else {
        // The high word lies at the lower address, the 68k order for a 64-bit value.
        e.moveLongFpDispToD(hi, s.spillOffset);
        e.moveLongFpDispToD(lo, s.spillOffset + 4);
    }
}

// Loads 32 bits. From a wide local this is the low word, which is the value itself only while it
// fits in 32 bits; for a double it is merely the lower half of its bits.
void JitVm::long64LoadSlotIntoD(JitEmitter& e, const SlotInfo& s, int32_t d) {
    if (!s.isSpilled && !s.isWide) e.moveLongAtoD(s.reg, d);
    else if (!s.isSpilled) emitDtoD(e, s.reg, d);
    else e.moveLongFpDispToD(d, s.isWide ? s.spillOffset + 4 : s.spillOffset);
}

// Writes 32 bits. In a wide local the high word keeps its old content, so a caller with a full
// 64-bit result needs long64StoreDPairIntoSlot.
void JitVm::long64StoreDIntoSlot(JitEmitter& e, const SlotInfo& s, int32_t d) {
    if (!s.isSpilled && !s.isWide) e.moveLongDtoA(d, s.reg);
    else if (!s.isSpilled) emitDtoD(e, d, s.reg);
    else e.moveLongDtoFpDisp(d, s.isWide ? s.spillOffset + 4 : s.spillOffset);
}

void JitVm::long64StoreDPairIntoSlot(JitEmitter& e, const SlotInfo& s, int32_t hi, int32_t lo) {
    if (!s.isSpilled && !s.isWide) {
        // A narrow home keeps the low word and drops hi: the pair 1:5 is stored as 5.
        e.moveLongDtoA(lo, s.reg);
    } else if (!s.isSpilled) {
        emitDtoD(e, hi, s.regHigh);
        emitDtoD(e, lo, s.reg);
    } else if (!s.isWide) {
        e.moveLongDtoFpDisp(lo, s.spillOffset);
    } else {
        e.moveLongDtoFpDisp(hi, s.spillOffset);
        e.moveLongDtoFpDisp(lo, s.spillOffset + 4);
    }
}

void JitVm::long64IncSlot(JitEmitter& e, const SlotInfo& s) {
    if (!s.isSpilled && !s.isWide) {
        e.addqLongA(1, s.reg);
    } else if (!s.isWide) {
        e.addqLongFpDisp(1, s.spillOffset);
    } else if (!s.isSpilled) {
        // addq sets X from the low word's carry; clr.l keeps it and addx.l adds it to the high word.
        e.addqLong(1, s.reg);
        // d0 serves as the zero operand and is lost, so no live value may be in it.
        e.clrLongD(0);
        e.addxLongDD(0, s.regHigh);
    } else {
        // The carry has to reach the addx.l below through a store, a load and a clear. None of
        // these changes X on the 68k. With a low word of 0xFFFFFFFF the sum is 0 with X set, and
        // the high word grows by one. d2 and d3 are overwritten.
        e.moveLongFpDispToD(3, s.spillOffset + 4);
        e.addqLong(1, 3);
        e.moveLongDtoFpDisp(3, s.spillOffset + 4);
        e.moveLongFpDispToD(2, s.spillOffset);
        e.clrLongD(3);
        e.addxLongDD(3, 2);
        e.moveLongDtoFpDisp(2, s.spillOffset);
    }
}

void JitVm::long64DecSlot(JitEmitter& e, const SlotInfo& s) {
    if (!s.isSpilled && !s.isWide) {
        e.subqLongA(1, s.reg);
    } else if (!s.isWide) {
        e.subqLongFpDisp(1, s.spillOffset);
    } else if (!s.isSpilled) {
        // The borrow is handed on in X, so nothing that changes X may come between this step and
        // the subx.l. From 1:0 the low word becomes 0xFFFFFFFF and the borrow takes the high word
        // to 0.
        emitSubqOne(e, s.reg);
        e.clrLongD(0);
        e.subxLongDD(0, s.regHigh);
    } else {
        // Same order as in long64IncSlot, with a borrow in place of the carry; d2 and d3 are
        // overwritten here too.
        e.moveLongFpDispToD(3, s.spillOffset + 4);
        emitSubqOne(e, 3);
        e.moveLongDtoFpDisp(3, s.spillOffset + 4);
        e.moveLongFpDispToD(2, s.spillOffset);
        e.clrLongD(3);
        e.subxLongDD(3, 2);
        e.moveLongDtoFpDisp(2, s.spillOffset);
    }
}

// Pushes four bytes for a wide local as well, namely its low word, so the argument size passed to
// the helper counts 4 for it.
void JitVm::long64PushSlotToSp(JitEmitter& e, const SlotInfo& s) {
    if (!s.isSpilled && !s.isWide) e.moveLongAtoSpDec(s.reg);
    else if (!s.isSpilled) e.moveLongDtoSpDec(s.reg);
    else e.moveLongFpDispToSpDec(s.isWide ? s.spillOffset + 4 : s.spillOffset);
}

namespace {

// For narrow homes only: on a wide local it would take reg for an address register, or push the
// high word of the spill cell.
void pushNarrow(JitEmitter& e, const SlotInfo& s) {
    if (s.isSpilled) e.moveLongFpDispToSpDec(s.spillOffset);
    else e.moveLongAtoSpDec(s.reg);
}

}  // namespace

// The new reference is taken before the old one is released: when both are the same string
// (s = s) and the local held its only reference, releasing first would free it.
void JitVm::long64StoreLocalStringSlot(JitEmitter& e, const SlotInfo& s, int64_t releaseId, int64_t retainId) {
    // The new reference arrives in d1 and is kept in d2, which is read again after both helper
    // calls and so has to survive them.
    emitDtoD(e, 1, 2);
    e.moveLongDtoSpDec(2);
    JitVm::long64CallHelper(e, retainId, 4);
    pushNarrow(e, s);
    JitVm::long64CallHelper(e, releaseId, 4);
    // The home is overwritten last, because the release above still had to read the old reference
    // from it.
    if (s.isSpilled) e.moveLongDtoFpDisp(2, s.spillOffset);
    else e.moveLongDtoA(2, s.reg);
}

void JitVm::long64StoreLocalStringSlotOwning(JitEmitter& e, const SlotInfo& s, int64_t releaseId) {
    // For a new string whose reference the caller already owns, such as a fresh result: the local
    // takes that reference over, so there is no retain. Using this for a borrowed reference would
    // leave the count one short.
    emitDtoD(e, 1, 2);
    pushNarrow(e, s);
    JitVm::long64CallHelper(e, releaseId, 4);
    if (s.isSpilled) e.moveLongDtoFpDisp(2, s.spillOffset);
    else e.moveLongDtoA(2, s.reg);
}

// Leaves the property value in d0:d1, high word first. pc must have been accepted by
// long64ValueSourceLen: an op that is none of the forms below emits nothing and d0:d1 keep their
// old content.
void JitVm::long64EmitValueSourceIntoDPair(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc,
                                           int64_t dateNowId) {
    Code c{compiled, &slots};
    const int32_t o = c.at(pc);
    auto slot = [&](int32_t i) -> const SlotInfo& { return slots.at(static_cast<size_t>(c.at(i))); };
    auto value = [&](int32_t i) { return long64::toInt(c.number(c.at(i))); };
    if (o == long64::opNumber(JsOp::LOAD_LOCAL)) {
        const SlotInfo& s = slot(pc + 1);
        if (s.isWide) {
            long64LoadSlotIntoDPair(e, s, 0, 1);
        } else {
            // A string local takes this path too; its reference is then the low word in d1.
            long64LoadSlotIntoD(e, s, 1);
            emitDtoD(e, 1, 0);
            e.asrLongMulti(31, 0);
        }
    } else if (o == long64::opNumber(JsOp::PUSH_CONST)) {
        int32_t v = value(pc + 1);
        // The sign is known while translating, so the high word is loaded directly: -2 gives
        // 0xFFFFFFFE in d1 and -1 in d0.
        emitMoveImmToD(e, 1, v);
        if (v < 0) e.moveqMinusOne(0);
        else e.moveqZero(0);
    } else if (o == long64::opNumber(JsOp::MUL_LOCAL_CONST)) {
        long64LoadSlotIntoD(e, slot(pc + 1), 1);
        // The product keeps its full 64 bits: 100000 * 100000 gives 2 in d0 and 1410065408 in d1.
        e.mulsLong64ImmToDPair(value(pc + 2), 1, 0);
    } else if (o == long64::opNumber(JsOp::ADD_LOCAL_CONST) || o == long64::opNumber(JsOp::SUB_LOCAL_CONST)) {
        long64LoadSlotIntoD(e, slot(pc + 1), 1);
        if (o == long64::opNumber(JsOp::ADD_LOCAL_CONST)) e.addiLongImm(value(pc + 2), 1);
        else e.subiLongImm(value(pc + 2), 1);
        emitDtoD(e, 1, 0);
        e.asrLongMulti(31, 0);
    } else if (o == long64::opNumber(JsOp::LOAD_NAME)) {
        const SlotInfo& t = slot(pc + 6);
        // The helper takes no arguments, so there is nothing to push or pop, and its 64-bit result
        // is read from d0:d1.
        e.moveaLongImmToA(dateNowId, 0);
        e.jsrIndirectA(0);
        if (t.isWide) {
            // The time moves to d2:d3 because loading t fills d0:d1. The low words are subtracted
            // first and the borrow goes into the high words: 1:5 minus 0:10 gives 0xFFFFFFFB with
            // a borrow, then 1 - 0 - 1 = 0.
            emitDtoD(e, 0, 2);
            emitDtoD(e, 1, 3);
            long64LoadSlotIntoDPair(e, t, 0, 1);
            e.subLongDD(1, 3);
            e.subxLongDD(0, 2);
            emitDtoD(e, 2, 0);
            emitDtoD(e, 3, 1);
        } else {
            emitDtoD(e, 1, 3);
            long64LoadSlotIntoD(e, t, 1);
            e.subLongDD(1, 3);
            emitDtoD(e, 3, 1);
            emitDtoD(e, 1, 0);
            e.asrLongMulti(31, 0);
        }
    }
}

// Operand typing for the double forms.

bool JitVm::isOperandDouble(const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc) {
    // pc is the index of the op that loads the operand. A local counts through its isDouble flag
    // and a constant by not being a whole number, so 2.0 is no double here and is left to
    // isOperandPromotableInt.
    Code c{compiled, &slots};
    if (c.size() <= pc + 1 || pc < 0) return false;
    int32_t x = c.at(pc + 1);
    if (c.is(pc, JsOp::LOAD_LOCAL)) return c.slot(x) && c.info(x).isDouble;
    if (c.is(pc, JsOp::PUSH_CONST)) return c.constant(x) && !c.stringConst(x) && !long64::integral(c.number(x));
    return false;
}

bool JitVm::isOperandPromotableInt(const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc) {
    Code c{compiled, &slots};
    if (c.size() <= pc + 1 || pc < 0) return false;
    int32_t x = c.at(pc + 1);
    if (c.is(pc, JsOp::LOAD_LOCAL)) {
        if (!c.slot(x)) return false;
        const SlotInfo& s = c.info(x);
        // A wide integer is excluded because promoteIntOperand passes 32 bits to the conversion
        // helper.
        return !isReference(s) && !s.isDouble && !s.isWide;
    }
    if (c.is(pc, JsOp::PUSH_CONST)) {
        if (!c.constant(x) || c.stringConst(x)) return false;
        double v = c.number(x);
        // The limits are those of a signed 32-bit integer, both ends included.
        return long64::integral(v) && v >= -2147483648.0 && v <= 2147483647.0;
    }
    return false;
}

// Expects an operand for which isOperandDouble is true. No conversion takes place, so a narrow
// local would end up as a sign-extended integer instead of the bits of a double.
void JitVm::loadDoubleOperand(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc, int32_t hi,
                              int32_t lo) {
    Code c{compiled, &slots};
    int32_t x = c.at(pc + 1);
    if (c.is(pc, JsOp::LOAD_LOCAL)) {
        long64LoadSlotIntoDPair(e, slots.at(static_cast<size_t>(x)), hi, lo);
        return;
    }
    double v = c.number(x);
    // The bits are fixed while translating: 0.5 becomes 0x3FE00000 in hi and 0 in lo.
    emitMoveImmToD(e, hi, JitNative::doubleBitsHi(v));
    emitMoveImmToD(e, lo, JitNative::doubleBitsLo(v));
}

// Turns a 32-bit integer operand into a double by calling a helper, and expects an operand that
// isOperandPromotableInt accepted. d0 and d1 are overwritten, so another operand must not be
// waiting there.
void JitVm::promoteIntOperand(JitEmitter& e, const SlotList& slots, const JsCompiledFunction& compiled, int32_t pc, int32_t hi,
                              int32_t lo, int64_t intToDoubleId) {
    Code c{compiled, &slots};
    int32_t x = c.at(pc + 1);
    if (c.is(pc, JsOp::LOAD_LOCAL)) long64LoadSlotIntoD(e, slots.at(static_cast<size_t>(x)), 0);
    else emitMoveImmToD(e, 0, long64::toInt(c.number(x)));
    e.moveLongDtoSpDec(0);
    JitVm::long64CallHelper(e, intToDoubleId, 4);
    // The helper's result is taken from d0:d1. The high word is moved first, so hi must not be 1,
    // or the low word would be lost before it is copied.
    if (hi != 0) emitDtoD(e, 0, hi);
    if (lo != 1) emitDtoD(e, 1, lo);
}

}  // namespace Vx::Js::Jit
