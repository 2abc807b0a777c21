// The expression half of the compiler: literals, names, field reads and the operators, each
// choosing its instruction by the families of its operands (there are no implicit conversions).
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Long.h"
#include "script/compiler/ScriptCompiler.h"
#include "script/parser/ScriptNodeKind.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script {

using Lang::String;
using K = ScriptNodeKind;

// Compiles an expression tree into stack code and returns the static type of the value it leaves.
// Operands are emitted before the instruction that uses them, and the returned types decide which
// instruction that is. compileExpression switches on the node kind and hands the larger cases to
// helpers, which call back into it for their children. Operator chains go through compileBinary,
// which keeps pending operators in the shared spines_ stack so that long chains need no recursion
// on their left side.
Ref<ScriptType> ScriptCompiler::compileExpression(const ScriptNode& e) {
    VX_FRAME();
    // Returns before the switch, so a node nested too deeply emits no code and its children are
    // not visited.
    if (tooDeep(e.line)) return ScriptType::simple("Void");
    switch (e.kind) {
    case K::INT_LIT: return compileIntLit(e);
    case K::DOUBLE_LIT:
        emit1(ScriptOp::PUSH_CONST);
        // A literal with the F suffix is stored as a double like the rest; it differs just in its
        // static type.
        emitArg(addConst(ScriptValue::ofDouble(parseDouble(e.text))));
        return ScriptType::simple(e.text2->view() == "F" ? "Float" : "Double");
    case K::STRING_LIT:
        emit1(ScriptOp::PUSH_CONST);
        emitArg(addConst(ScriptValue::ofString(e.text)));
        return ScriptType::simple("String");
    case K::BOOL_LIT:
        emit1(e.text->view() == "true" ? ScriptOp::PUSH_TRUE : ScriptOp::PUSH_FALSE);
        return ScriptType::simple("Bool");
    case K::NULL_LIT: {
        emit1(ScriptOp::PUSH_NULL);
        // The type named Null is what requireSame lets through for any expected type, so null can
        // be assigned, passed or returned without a conversion.
        auto type = ScriptType::simple("Null");
        type->nullable = true;
        return type;
    }
    case K::THIS:
        if (currentStatic) errorAt(e.line, "'this' is not available in a static method");
        emit1(ScriptOp::LOAD_THIS);
        return currentClass ? make<ScriptType>(currentClass->name) : ScriptType::simple("Void");
    case K::NAME: {
        // The slot is the index into localTypes as well as the operand of LOAD_LOCAL, so the type
        // returned below belongs to the value loaded.
        int32_t slot = findLocal(e.text->view());
        if (slot < 0) {
            errorAt(e.line, "unknown variable '" + e.text->toStdString() + "'");
            emit1(ScriptOp::PUSH_NULL);
            return ScriptType::simple("Void");
        }
        emit1(ScriptOp::LOAD_LOCAL);
        emitArg(slot);
        return localTypes[static_cast<size_t>(slot)];
    }
    case K::BINARY: return compileBinary(e);
    case K::UNARY: return compileUnary(e);
    case K::CALL: {
        // A call without a receiver reaches only static methods of the class being compiled. An
        // instance method must be called through this, even from inside its own class.
        ScriptMethodInfo* method = currentClass ? currentClass->findMethod(e.text->view()) : nullptr;
        if (!method || !method->isStatic) {
            errorAt(e.line, "unknown function '" + e.text->toStdString() + "'");
            return ScriptType::simple("Void");
        }
        return emitStaticCall(*currentClass, *method, e, 0);
    }
    case K::MEMBER_CALL: return compileMemberCall(e);
    case K::MEMBER: {
        Ref<ScriptType> t = compileExpression(*e.child(0));
        ScriptClassInfo* cls = classForType(*t);
        // Host classes are given no field slots here, so reading a field on one takes the same
        // error path as a misspelt name.
        int32_t slot = cls && !cls->isHost ? cls->fieldSlot(e.text->view()) : -1;
        if (slot < 0) {
            errorAt(e.line, "unknown field '" + e.text->toStdString() + "' on " + t->key());
            return ScriptType::simple("Void");
        }
        emit1(ScriptOp::LOAD_FIELD);
        emitArg(slot);
        return cls->fieldTypes[static_cast<size_t>(slot)];
    }
    case K::NEW: return compileNew(e);
    default: errorAt(e.line, "unsupported expression"); return ScriptType::simple("Void");
    }
}

// Long literals go into the constant table, while the Int family is written straight into the code
// as an operand. The narrower suffixes change the static type alone: 7 and 7UB both emit PUSH_INT
// 7, typed Int and UByte, whereas 7L emits PUSH_CONST with a table index.
Ref<ScriptType> ScriptCompiler::compileIntLit(const ScriptNode& e) {
    std::string_view suffix = e.text2->view();
    if (suffix == "L" || suffix == "UL") {
        emit1(ScriptOp::PUSH_CONST);
        emitArg(addConst(ScriptValue::ofLong(Lang::Long::parse(e.text))));
        return ScriptType::simple(suffix == "L" ? "Long" : "ULong");
    }
    emit1(ScriptOp::PUSH_INT);
    emitArg(Lang::Int::parse(e.text));
    if (suffix == "UI") return ScriptType::simple("UInt");
    if (suffix == "S") return ScriptType::simple("Short");
    if (suffix == "US") return ScriptType::simple("UShort");
    if (suffix == "B") return ScriptType::simple("Byte");
    if (suffix == "UB") return ScriptType::simple("UByte");
    return ScriptType::simple("Int");
}

// The literal is digits, a point and digits: read as the nearest double, as the C library
// reads it, rather than by parts through 32-bit integers, which lose digits past the ninth.
double ScriptCompiler::parseDouble(const Ref<String>& text) { return Lang::Double::parse(text); }

// Returns the index of the entry just added, 0 for the first. Equal literals are not merged, so
// each use gets its own entry.
int32_t ScriptCompiler::addConst(ScriptValue value) {
    constants.push_back(std::move(value));
    return static_cast<int32_t>(constants.size()) - 1;
}

Ref<ScriptType> ScriptCompiler::compileUnary(const ScriptNode& e) {
    Ref<ScriptType> t = compileExpression(*e.child(0));
    std::string_view op = e.text->view();
    if (op == "-") {
        if (t->isIntFamily())
            emit1(ScriptOp::NEG_INT);
        else if (t->isLongFamily())
            emit1(ScriptOp::NEG_LONG);
        else if (t->isDouble())
            emit1(ScriptOp::NEG_DOUBLE);
        else
            errorAt(e.line, "unary '-' needs a numeric operand, got " + t->key());
        // The operand's own type is kept, so negating a Short gives a Short.
        return t;
    }
    if (op == "!") {
        requireBool(*t, e.line, "unary '!'");
        emit1(ScriptOp::NOT);
        return ScriptType::simple("Bool");
    }
    errorAt(e.line, "unsupported unary operator '" + std::string(op) + "'");
    return t;
}

// A chain (a + b - c ...) is a left-deep spine of operators: the operand at its bottom is
// compiled first, then each operator up the spine with its right operand, by a loop.
Ref<ScriptType> ScriptCompiler::compileBinary(const ScriptNode& e) {
    VX_FRAME();
    // Marks where this chain's operators begin, since spines_ may already hold those of an
    // enclosing chain that is still being compiled.
    size_t base = spines_.size();
    const ScriptNode* bottom = &e;
    // Walks down the left side, outermost operator first. For a + b - c it pushes the minus, then
    // the plus, and stops at a; reading the entries back from the top then applies the plus before
    // the minus.
    while (bottom->kind == K::BINARY) {
        spines_.push_back(bottom);
        bottom = bottom->child(0).get();
    }
    Ref<ScriptType> left = compileExpression(*bottom);
    // Right operands may hold chains of their own, which push above `base` and pop again.
    for (size_t at = spines_.size(); at > base; at--) left = compileBinaryOn(*spines_[at - 1], std::move(left));
    // Must leave spines_ as it was on entry. An enclosing chain reads the size of spines_ after
    // compiling its bottom operand, so entries left by a chain inside that operand would be
    // applied as if they were its own operators.
    spines_.resize(base);
    return left;
}

// Applies one operator when the left value is already on the stack with type l. It compiles the
// right side alone; the left node is consulted just to see whether it is a null literal.
Ref<ScriptType> ScriptCompiler::compileBinaryOn(const ScriptNode& e, Ref<ScriptType> l) {
    std::string_view op = e.text->view();
    const ScriptNode& left = *e.child(0);
    const ScriptNode& right = *e.child(1);
    if (op == "&&" || op == "||") {
        // The conditional jump consumes the left value, so the short-circuit path must push the
        // result again. For a && b the code is: a, JUMP_IF_FALSE to p1, b, JUMP to p2; at p1
        // PUSH_FALSE; at p2 go on. Both paths thus arrive at p2 with exactly one Bool. For || the
        // jump condition and the pushed constant are the opposite.
        bool isAnd = op == "&&";
        requireBool(*l, e.line, "'" + std::string(op) + "' left side");
        emit1(isAnd ? ScriptOp::JUMP_IF_FALSE : ScriptOp::JUMP_IF_TRUE);
        int32_t p1 = emitPlaceholder();
        requireBool(*compileExpression(right), e.line, "'" + std::string(op) + "' right side");
        emit1(ScriptOp::JUMP);
        int32_t p2 = emitPlaceholder();
        patch(p1);
        emit1(isAnd ? ScriptOp::PUSH_FALSE : ScriptOp::PUSH_TRUE);
        patch(p2);
        return ScriptType::simple("Bool");
    }
    bool equality = op == "==" || op == "!=";
    // A comparison with a literal null is made by reference and needs no matching types, so it is
    // settled before the family checks below would reject it.
    if (equality && (left.kind == K::NULL_LIT || right.kind == K::NULL_LIT)) {
        compileExpression(right);
        emit1(op == "==" ? ScriptOp::EQ_REF : ScriptOp::NE_REF);
        return ScriptType::simple("Bool");
    }
    Ref<ScriptType> r = compileExpression(right);
    // Both sides must be String. A String plus an Int falls through to the arithmetic branch and
    // is reported as a mismatch, so the Int needs toString() first.
    if (op == "+" && l->isString() && r->isString()) {
        emit1(ScriptOp::CONCAT);
        return ScriptType::simple("String");
    }
    if (op == "+" || op == "-" || op == "*" || op == "/" || op == "%") {
        // Operands need the same family, not the same type. The % test on Double is needed because
        // emitDoubleArith has no entry for it and would fall back to division.
        if (l->isIntFamily() && r->isIntFamily())
            emitIntArith(op);
        else if (l->isLongFamily() && r->isLongFamily())
            emitLongArith(op);
        else if (l->isDouble() && r->isDouble() && op != "%")
            emitDoubleArith(op);
        else
            errorAt(e.line, "operator '" + std::string(op) + "' type mismatch: " + l->key() + " vs " + r->key() +
                                " (conversions are explicit \u2014 use toInt()/toLong()/toDouble())");
        // The result takes the left type: a Short plus an Int is a Short, an Int plus a Short is
        // an Int.
        return l;
    }
    if (op == "<" || op == "<=" || op == ">" || op == ">=" || equality) {
        // Strings and Bools have equality but no ordering. Equality between other types needs
        // identical type keys and compares references, so two lists with equal contents are not
        // compared element by element here.
        if (l->isIntFamily() && r->isIntFamily())
            emitIntCompare(op);
        else if (l->isLongFamily() && r->isLongFamily())
            emitLongCompare(op);
        else if (l->isDouble() && r->isDouble())
            emitDoubleCompare(op);
        else if (l->isString() && r->isString() && equality)
            emit1(op == "==" ? ScriptOp::EQ_STRING : ScriptOp::NE_STRING);
        else if (l->isBool() && r->isBool() && equality)
            emit1(op == "==" ? ScriptOp::EQ_BOOL : ScriptOp::NE_BOOL);
        else if (equality && l->key() == r->key())
            emit1(op == "==" ? ScriptOp::EQ_REF : ScriptOp::NE_REF);
        else
            errorAt(e.line, "comparison '" + std::string(op) + "' type mismatch: " + l->key() + " vs " + r->key());
        return ScriptType::simple("Bool");
    }
    errorAt(e.line, "unsupported operator '" + std::string(op) + "'");
    return l;
}

namespace {

// Finds the instruction for op by a linear search and returns other when nothing matches. The
// emitters below use that fallback for their last operator, so they must be called only with
// operators their caller has already checked.
int32_t pick(std::string_view op, std::initializer_list<std::pair<std::string_view, int32_t>> table, int32_t other) {
    for (const auto& [text, code] : table)
        if (op == text) return code;
    return other;
}

}  // namespace

// The modulo instruction is the fallback, so % has no entry in the table; 7 % 2 misses all four
// and gets MOD_INT.
void ScriptCompiler::emitIntArith(std::string_view op) {
    emit1(pick(op, {{"+", ScriptOp::ADD_INT}, {"-", ScriptOp::SUB_INT}, {"*", ScriptOp::MUL_INT}, {"/", ScriptOp::DIV_INT}},
               ScriptOp::MOD_INT));
}

void ScriptCompiler::emitLongArith(std::string_view op) {
    emit1(pick(op, {{"+", ScriptOp::ADD_LONG}, {"-", ScriptOp::SUB_LONG}, {"*", ScriptOp::MUL_LONG}, {"/", ScriptOp::DIV_LONG}},
               ScriptOp::MOD_LONG));
}

// Here division is the fallback, and compileBinaryOn keeps % from getting this far.
void ScriptCompiler::emitDoubleArith(std::string_view op) {
    emit1(pick(op, {{"+", ScriptOp::ADD_DOUBLE}, {"-", ScriptOp::SUB_DOUBLE}, {"*", ScriptOp::MUL_DOUBLE}},
               ScriptOp::DIV_DOUBLE));
}

// Inequality is the fallback in the three comparison emitters: != matches no entry and yields the
// NE instruction.
void ScriptCompiler::emitIntCompare(std::string_view op) {
    emit1(pick(op, {{"<", ScriptOp::LT_INT}, {"<=", ScriptOp::LE_INT}, {">", ScriptOp::GT_INT}, {">=", ScriptOp::GE_INT},
                    {"==", ScriptOp::EQ_INT}},
               ScriptOp::NE_INT));
}

void ScriptCompiler::emitLongCompare(std::string_view op) {
    emit1(pick(op, {{"<", ScriptOp::LT_LONG}, {"<=", ScriptOp::LE_LONG}, {">", ScriptOp::GT_LONG},
                    {">=", ScriptOp::GE_LONG}, {"==", ScriptOp::EQ_LONG}},
               ScriptOp::NE_LONG));
}

void ScriptCompiler::emitDoubleCompare(std::string_view op) {
    emit1(pick(op, {{"<", ScriptOp::LT_DOUBLE}, {"<=", ScriptOp::LE_DOUBLE}, {">", ScriptOp::GT_DOUBLE},
                    {">=", ScriptOp::GE_DOUBLE}, {"==", ScriptOp::EQ_DOUBLE}},
               ScriptOp::NE_DOUBLE));
}

}  // namespace Vx::Script
