// The statement half of the compiler: blocks, locals, conditionals, loops, returns and
// assignments, and the two type checks the whole compiler shares.
#include "foundation/lang/Exception.h"
#include "script/compiler/ScriptCompiler.h"
#include "script/parser/ScriptNodeKind.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script {

using Lang::String;
using K = ScriptNodeKind;

// Turns statements into jumps, stores and returns, and holds the type checks that other parts of
// the compiler call. compileStatement switches on the node kind and compiles nested blocks through
// compileBlock, which drops no locals at its end, so their slots stay taken. Locals live in
// localNames and localTypes, which must grow together because the position in them is the slot
// number. Forward jumps are written with a placeholder that patch later points at the current end
// of the code, while backward jumps use a position saved beforehand.
void ScriptCompiler::compileBlock(const ScriptNode& block) {
    for (const auto& statement : block.children) compileStatement(*statement);
}

void ScriptCompiler::compileStatement(const ScriptNode& s) {
    VX_FRAME();
    if (tooDeep(s.line)) return;
    switch (s.kind) {
    case K::VAR: {
        std::string name = s.text->toStdString();
        // The optional type reference comes first and the initializer last. With both there are
        // two children; with an initializer alone there is one, which is not a TYPE_REF, so typed
        // is false and hasInit compares 1 with 0.
        bool typed = s.childCount() > 0 && s.child(0)->kind == K::TYPE_REF;
        bool hasInit = s.childCount() > (typed ? 1 : 0);
        Ref<ScriptType> t;
        if (hasInit) {
            t = compileExpression(*s.child(s.childCount() - 1));
        } else {
            // Only after the parser's "needs an initializer": keep the stack balanced anyway.
            emit1(ScriptOp::PUSH_NULL);
            t = ScriptType::simple("Null");
        }
        // Without a written type the variable takes the type of its initializer.
        Ref<ScriptType> declared = t;
        if (typed) {
            declared = checkTypeRef(*s.child(0), s.line);
            if (hasInit) requireSame(*declared, *t, s.line, "var '" + name + "'");
        }
        // The name is looked up before it is added, or it would find itself. As the initializer is
        // compiled earlier still, var x = x reports x as unknown unless an x already exists.
        if (findLocal(name) >= 0) errorAt(s.line, "duplicate variable '" + name + "'");
        int32_t slot = static_cast<int32_t>(localNames.size());
        localNames.push_back(s.text);
        localTypes.push_back(declared);
        emit1(ScriptOp::STORE_LOCAL);
        emitArg(slot);
        return;
    }
    case K::ASSIGN: compileAssign(s); return;
    case K::IF: {
        Ref<ScriptType> t = compileExpression(*s.child(0));
        requireBool(*t, s.line, "if condition");
        emit1(ScriptOp::JUMP_IF_FALSE);
        int32_t p1 = emitPlaceholder();
        compileBlock(*s.child(1));
        if (s.childCount() > 2) {
            // The end of the first branch jumps over the else part. p1 is patched after this jump
            // has been emitted, so a false condition lands on the first instruction of the else
            // part, not on the jump.
            emit1(ScriptOp::JUMP);
            int32_t p2 = emitPlaceholder();
            patch(p1);
            // An else-if is an IF node in the third place; it is compiled as a statement of its
            // own, and its end is also where p2 lands.
            const ScriptNode& otherwise = *s.child(2);
            if (otherwise.kind == K::IF)
                compileStatement(otherwise);
            else
                compileBlock(otherwise);
            patch(p2);
        } else {
            patch(p1);
        }
        return;
    }
    case K::WHILE: {
        // Saved before the condition is compiled, so that each pass evaluates the condition again.
        int32_t top = static_cast<int32_t>(code.size());
        Ref<ScriptType> t = compileExpression(*s.child(0));
        requireBool(*t, s.line, "while condition");
        emit1(ScriptOp::JUMP_IF_FALSE);
        int32_t p = emitPlaceholder();
        compileBlock(*s.child(1));
        emit1(ScriptOp::JUMP);
        emitArg(top);
        // Patched after the backward jump, so that a false condition leaves the loop rather than
        // landing on the jump to its start.
        patch(p);
        return;
    }
    case K::EACH: compileEach(s); return;
    case K::RETURN:
        if (s.childCount() == 0) {
            if (!currentReturnType->isVoid()) errorAt(s.line, "return needs a value of type " + currentReturnType->key());
            emit1(ScriptOp::RETURN_VOID);
        } else {
            Ref<ScriptType> t = compileExpression(*s.child(0));
            requireSame(*currentReturnType, *t, s.line, "return value");
            emit1(ScriptOp::RETURN);
        }
        return;
    case K::EXPR_STMT: {
        Ref<ScriptType> t = compileExpression(*s.child(0));
        // An expression used as a statement must leave the stack as it found it; a Void call has
        // no value to discard.
        if (!t->isVoid()) emit1(ScriptOp::POP);
        return;
    }
    default: errorAt(s.line, "unsupported statement"); return;
    }
}

// Lowers the loop to a counted one over three new locals: the list, a counter and the loop
// variable. The list expression is evaluated once, ahead of the loop. For a list of two elements
// the body runs with the counter at 0 and 1; at 2 the test 2 < 2 fails and the jump at p leaves.
void ScriptCompiler::compileEach(const ScriptNode& s) {
    VX_FRAME();
    Ref<ScriptType> lt = compileExpression(*s.child(0));
    if (!lt->isList()) errorAt(s.line, "each expects a List, got " + lt->key());
    Ref<ScriptType> element = lt->args.empty() ? ScriptType::simple("Int") : lt->args[0];
    int32_t c = static_cast<int32_t>(localNames.size());
    // The hidden names contain the slot number, so nested loops get different ones.
    localNames.push_back(String::fromUtf8("~each_c" + std::to_string(c)));
    localTypes.push_back(lt);
    emit1(ScriptOp::STORE_LOCAL);
    emitArg(c);
    int32_t i = static_cast<int32_t>(localNames.size());
    localNames.push_back(String::fromUtf8("~each_i" + std::to_string(i)));
    localTypes.push_back(ScriptType::simple("Int"));
    emit1(ScriptOp::PUSH_INT);
    emitArg(0);
    emit1(ScriptOp::STORE_LOCAL);
    emitArg(i);
    // Has to come before the loop variable is added below, or the lookup would find the variable
    // itself.
    if (findLocal(s.text->view()) >= 0)
        errorAt(s.line, "loop variable '" + s.text->toStdString() + "' shadows an existing variable");
    int32_t v = static_cast<int32_t>(localNames.size());
    localNames.push_back(s.text);
    localTypes.push_back(element);
    // Taken after the counter is set to 0, so that jumping back does not reset it.
    int32_t top = static_cast<int32_t>(code.size());
    // The size is read again on each pass, so elements the body appends to the list are visited
    // too.
    for (int32_t word : {ScriptOp::LOAD_LOCAL, i, ScriptOp::LOAD_LOCAL, c, ScriptOp::LIST_SIZE, ScriptOp::LT_INT,
                         ScriptOp::JUMP_IF_FALSE})
        code.push_back(word);
    int32_t p = emitPlaceholder();
    for (int32_t word : {ScriptOp::LOAD_LOCAL, c, ScriptOp::LOAD_LOCAL, i, ScriptOp::LIST_GET, ScriptOp::STORE_LOCAL, v})
        code.push_back(word);
    compileBlock(*s.child(1));
    // Adds 1 to the counter and jumps back to the test. The counter is a local the body does not
    // name, so assigning to the loop variable does not disturb the iteration.
    for (int32_t word : {ScriptOp::LOAD_LOCAL, i, ScriptOp::PUSH_INT, 1, ScriptOp::ADD_INT, ScriptOp::STORE_LOCAL, i,
                         ScriptOp::JUMP, top})
        code.push_back(word);
    patch(p);
}

void ScriptCompiler::compileAssign(const ScriptNode& s) {
    VX_FRAME();
    const ScriptNode& target = *s.child(0);
    const ScriptNode& value = *s.child(1);
    std::string name = target.text->toStdString();
    if (target.kind == K::NAME) {
        int32_t slot = findLocal(name);
        if (slot < 0) {
            errorAt(s.line, "unknown variable '" + name + "'");
            // The value is still compiled, so that errors inside it are reported as well, and then
            // discarded because there is no slot to store it in.
            compileExpression(value);
            emit1(ScriptOp::POP);
            return;
        }
        Ref<ScriptType> t = compileExpression(value);
        requireSame(*localTypes[static_cast<size_t>(slot)], *t, s.line, "assignment to '" + name + "'");
        emit1(ScriptOp::STORE_LOCAL);
        emitArg(slot);
        return;
    }
    if (target.kind == K::MEMBER) {
        // The object is compiled before the value, so STORE_FIELD finds the value on top and the
        // object beneath it.
        Ref<ScriptType> rt = compileExpression(*target.child(0));
        ScriptClassInfo* cls = classForType(*rt);
        if (!cls || cls->isHost) {
            errorAt(s.line, "cannot assign to field '" + name + "' on " + rt->key());
            return;
        }
        int32_t f = cls->fieldSlot(name);
        if (f < 0) {
            errorAt(s.line, "unknown field '" + name + "' on " + cls->name->toStdString());
            return;
        }
        Ref<ScriptType> t = compileExpression(value);
        requireSame(*cls->fieldTypes[static_cast<size_t>(f)], *t, s.line, "assignment to field '" + name + "'");
        emit1(ScriptOp::STORE_FIELD);
        emitArg(f);
        return;
    }
    errorAt(s.line, "invalid assignment target");
}

// Compares the full type keys, so there is no widening: a Short does not pass for an Int although
// both use the same instructions. A null literal passes for every expected type.
void ScriptCompiler::requireSame(const ScriptType& expected, const ScriptType& actual, int32_t line,
                                 const std::string& what) {
    if (actual.is("Null")) return;
    std::string want = expected.key(), got = actual.key();
    if (want != got) errorAt(line, what + ": expected " + want + ", got " + got);
}

// Conditions and logical operands must be Bool themselves; an Int is reported, not tested against
// zero.
void ScriptCompiler::requireBool(const ScriptType& type, int32_t line, const std::string& what) {
    if (!type.isBool()) errorAt(line, what + " must be Bool, got " + type.key());
}

}  // namespace Vx::Script
