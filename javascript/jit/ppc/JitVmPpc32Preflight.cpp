// The PowerPC back end's limits and its one pass over the code before anything is emitted: a
// function is taken only when every instruction is one of the forms the translation knows and
// it returns somewhere.
#include "javascript/jit/ppc/JitPpc32Code.h"
#include "javascript/jit/ppc/JitVmPpc32.h"

namespace Vx::Js::Jit {

namespace {

using C = JitPpc32Code;

// The object-literal form at pc: the index after it, or -1.
int32_t objectLiteralEnd(const C& c, int32_t pc, bool& sawReturn) {
    // Steps through pairs of a value and an INIT_PROP, four words each, until a store or a return
    // ends the literal. With op 50 at 10 and one property, the value lies at 11, INIT_PROP at 13,
    // STORE_LOCAL at 15, and the answer is 17.
    int32_t q = pc + 1;
    int32_t count = 0;
    for (;;) {
        if (q >= c.size()) return -1;
        int32_t o = c.at(q);
        if (o == C::op(JsOp::STORE_LOCAL)) {
            if (q + 1 < c.size() && c.at(q + 1) >= 0 && c.at(q + 1) < JitVmPpc32::MAX_LOCALS) return q + 2;
            return -1;
        }
        // The compiler marks the return's line right before it.
        if (o == C::op(JsOp::RETURN) || (o == C::op(JsOp::LINE) && c.at(q + 2) == C::op(JsOp::RETURN))) {
            // The caller resumes past this return and does not meet it in its own switch, so
            // without the flag a function whose only return gives back a literal would be turned
            // down.
            sawReturn = true;
            return o == C::op(JsOp::RETURN) ? q + 1 : q + 3;
        }
        int32_t k = c.at(q + 1);
        bool value = o == C::op(JsOp::LOAD_LOCAL) ||
                     (o == C::op(JsOp::PUSH_CONST) && q + 1 < c.size() && c.isNumberConst(k) && c.within32(k));
        if (!value) return -1;
        q += 2;
        if (q + 1 >= c.size() || c.at(q) != C::op(JsOp::INIT_PROP)) return -1;
        q += 2;
        // Reached at a third property: the routines that tryEmitNewObjectMultiProp calls take one
        // or two.
        if (count == 2) return -1;
        count++;
    }
}

// The call forms of op 4 at pc: the index after the form, or -1.
int32_t loadNameFormEnd(const C& c, int32_t pc) {
    int32_t k = c.at(pc + 1);
    if (!c.isStringConst(k)) return -1;
    const int32_t callMethod = C::op(JsOp::CALL_METHOD);
    // Each argument takes two words, so with n arguments the call stands at pc + 2 + 2n, its count
    // two words later, and the form ends at pc + 5 + 2n: for two arguments 6, 8 and 9 past pc. The
    // method's name and the argument operations are not looked at here; tryEmitMathCall tests them
    // itself.
    if (c.isStringConstText(k, "Math")) {
        if (pc + 4 < c.size() && c.at(pc + 2) == callMethod && c.at(pc + 4) == 0) return pc + 5;
        if (pc + 6 < c.size() && c.at(pc + 4) == callMethod && c.at(pc + 6) == 1) return pc + 7;
        if (pc + 8 < c.size() && c.at(pc + 6) == callMethod && c.at(pc + 8) == 2) return pc + 9;
        return -1;
    }
    if (c.isStringConstText(k, "Date")) {
        if (c.at(pc + 2) == callMethod && c.isStringConstText(c.at(pc + 3), "now") && c.at(pc + 4) == 0) return pc + 5;
        return -1;
    }
    // For other names each argument must be a single constant push or local load; a computed
    // argument stops the walk before CALL and gives -1. With two arguments CALL lies at pc + 6,
    // its count at pc + 7, and the answer is pc + 8.
    int32_t q = pc + 2;
    int32_t n = 0;
    while (q < c.size() && (c.at(q) == C::op(JsOp::PUSH_CONST) || c.at(q) == C::op(JsOp::LOAD_LOCAL))) {
        n++;
        q += 2;
    }
    if (q < c.size() && c.at(q) == C::op(JsOp::CALL) && q + 1 < c.size() && c.at(q + 1) == n && n <= JitVmPpc32::MAX_PARAMS)
        return q + 2;
    return -1;
}

// i is the index of the operand word, not of the constant it names, so the word's presence is
// tested before it is read.
bool isNameConstAt(const C& c, int32_t i) { return c.has(i) && c.isStringConst(c.at(i)); }

}  // namespace

// The limits are inclusive, and the code size counts words, operands included, not instructions.
bool JitVmPpc32::eligible(const JsCompiledFunction& fn) {
    if (fn.paramCount < 0 || fn.paramCount > MAX_PARAMS) return false;
    if (fn.localCount > MAX_LOCALS) return false;
    return fn.code.size() <= static_cast<size_t>(MAX_CODE_INTS);
}

// Walks the code in a straight line without following jumps. Each case sets next to the index
// after its form; a next left at -1 rejects the whole function. One return anywhere is enough,
// reachable or not, and empty code fails for want of one.
bool JitVmPpc32::preflight(const JsCompiledFunction& fn) {
    C c{fn};
    bool sawReturn = false;
    int32_t pc = 0;
    while (pc < c.size()) {
        const int32_t o = c.at(pc);
        int32_t next = -1;
        switch (o) {
        case 90: case 2: case 3: case 100: case 101: case 120: case 121: case 122:
        case 130: case 131: case 132: case 133: case 134:
        case 40: case 41: case 42: case 150: case 151:
        case 110: case 112: case 114: case 116: case 170: case 171:
        case 7: case 8: case 10: case 11:
        case 20: case 21: case 22: case 23: case 30: case 31: case 32: case 33: case 36: case 37:
        case 220: case 221: case 222: case 223: case 224: case 62: case 63:
            next = pc + (opWidth(fn, pc) > 0 ? opWidth(fn, pc) : 1);
            break;
        case 1: {
            int32_t k = c.at(pc + 1);
            // A fraction is turned down because the generated code computes with integers.
            if (c.isStringConst(k) || c.isIntegral(k)) next = pc + 2;
            break;
        }
        case 140: case 141: case 142: case 143: case 144:
            if (pc + 2 < c.size() && c.within32(c.at(pc + 2))) next = pc + 3;
            break;
        case 111: case 113: case 115: case 117: case 172: case 173:
            // The constant is again at pc + 2, but these ops carry one more operand word, hence
            // the step of four.
            if (pc + 2 < c.size() && c.within32(c.at(pc + 2))) next = pc + 4;
            break;
        case 50: next = objectLiteralEnd(c, pc, sawReturn); break;
        case 51:
            if (pc + 1 < c.size()) next = pc + 2;
            break;
        case 52:
            // Taken only with operand 0 and a store into a local right behind it; both
            // instructions are passed in one step, so a line marker between them rejects the
            // function.
            if (pc + 3 < c.size() && c.at(pc + 1) == 0 && c.at(pc + 2) == C::op(JsOp::STORE_LOCAL) && c.at(pc + 3) >= 0 &&
                c.at(pc + 3) < MAX_LOCALS)
                next = pc + 4;
            break;
        case 71:
            // The cast makes a negative count fail too: -1 becomes 4294967295, so only 0 to 3
            // pass.
            if (pc + 2 < c.size() && static_cast<uint32_t>(c.at(pc + 2)) < 4 && isNameConstAt(c, pc + 1)) next = pc + 3;
            break;
        case 4: next = loadNameFormEnd(c, pc); break;
        case 60:
            if (pc + 1 < c.size() && c.constInRange(c.at(pc + 1))) next = pc + 2;
            break;
        case 61:
            if (pc + 1 < c.size() && isNameConstAt(c, pc + 1)) next = pc + 2;
            break;
        case 160:
            if (pc + 2 < c.size() && c.at(pc + 1) >= 0 && c.at(pc + 1) < MAX_LOCALS && isNameConstAt(c, pc + 2)) next = pc + 3;
            break;
        case 80: case 81:
            sawReturn = true;
            next = pc + 1;
            break;
        default: break;
        }
        if (next < 0) return false;
        pc = next;
    }
    return sawReturn;
}

// Counts the op and its own operands, not the longer forms preflight steps over: op 52 is 2 wide
// here but passed with its store as 4. A width does not mean the op is accepted; 24 and 70 have
// one, yet preflight rejects them.
int32_t JitVmPpc32::opWidth(const JsCompiledFunction& fn, int32_t pc) {
    if (pc < 0 || static_cast<size_t>(pc) >= fn.code.size()) return -1;
    switch (fn.code[static_cast<size_t>(pc)]) {
    case 7: case 8: case 10: case 11: case 20: case 21: case 22: case 23: case 24: case 30: case 31: case 32: case 33:
    case 36: case 37: case 50: case 62: case 63: case 80: case 81: case 220: case 221: case 222: case 223: case 224:
        return 1;
    case 1: case 2: case 3: case 4: case 40: case 41: case 42: case 51: case 52: case 60: case 61: case 70: case 90:
    case 100: case 101: case 120: case 121: case 122: case 150: case 151:
        return 2;
    case 71: case 130: case 131: case 132: case 133: case 134: case 140: case 141: case 142: case 143: case 144: case 160:
        return 3;
    case 110: case 111: case 112: case 113: case 114: case 115: case 116: case 117: case 170: case 171: case 172: case 173:
        return 4;
    default: return -1;
    }
}

}  // namespace Vx::Js::Jit
