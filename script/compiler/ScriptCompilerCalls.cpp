// Calls with a receiver, static calls through a class name, and `new`.
#include "foundation/lang/Exception.h"
#include "script/compiler/ScriptCompiler.h"
#include "script/parser/ScriptNodeKind.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script {

using Lang::String;
using K = ScriptNodeKind;

// Compiles calls written with a receiver, and object construction. A receiver that names a class,
// and no local, leads to a static call; any other receiver is compiled as an expression and its
// static type picks the route, built-in types first and then classes. Code comes out in the order
// receiver, arguments, instruction, then the operands class index, method index and argument
// count. compileNew follows the same pattern, with the type reference as child 0 in place of a
// receiver.
Ref<ScriptType> ScriptCompiler::compileMemberCall(const ScriptNode& e) {
    VX_FRAME();
    const ScriptNode& r = *e.child(0);
    std::string name = e.text->toStdString();
    int32_t argc = e.childCount() - 1;
    // A local variable wins over a class of the same name. A name that is neither falls through to
    // compileExpression below, which reports it as an unknown variable.
    if (r.kind == K::NAME && findLocal(r.text->view()) < 0) {
        if (ScriptClassInfo* cls = program->findClass(r.text->view())) {
            ScriptMethodInfo* method = cls->findMethod(name);
            if (!method) {
                errorAt(e.line, "unknown method '" + name + "' on " + cls->name->toStdString());
                return ScriptType::simple("Void");
            }
            if (!method->isStatic) {
                errorAt(e.line, "'" + name + "' is not static on " + cls->name->toStdString());
                return ScriptType::simple("Void");
            }
            // The class name is no value, so nothing is pushed for it; passing 1 skips it when the
            // arguments are compiled and counted.
            return emitStaticCall(*cls, *method, e, 1);
        }
    }
    // The receiver has to be compiled before the arguments, since the call instructions expect it
    // beneath them on the stack.
    Ref<ScriptType> rt = compileExpression(r);
    if (rt->isString()) return compileStringIntrinsic(e, argc);
    if (rt->isIntFamily())
        return compileNumIntrinsic(e, argc, ScriptOp::INT_TO_STRING, ScriptOp::INT_TO_LONG, ScriptOp::INT_TO_DOUBLE, "Int");
    if (rt->isLongFamily())
        return compileNumIntrinsic(e, argc, ScriptOp::LONG_TO_STRING, ScriptOp::LONG_TO_INT, ScriptOp::LONG_TO_DOUBLE,
                                   "Long");
    if (rt->isDouble()) return compileDoubleIntrinsic(e, argc);
    if (rt->isBool()) {
        if (name == "toString" && argc == 0) {
            emit1(ScriptOp::BOOL_TO_STRING);
            return ScriptType::simple("String");
        }
        errorAt(e.line, "unknown method '" + name + "' on Bool");
        return ScriptType::simple("Void");
    }
    if (rt->isList()) return compileListIntrinsic(e, *rt, argc);
    if (rt->isMap()) return compileMapIntrinsic(e, *rt, argc);
    // From here on the receiver is of no built-in type, so it must map to a class for its methods
    // to be looked up.
    ScriptClassInfo* cls = classForType(*rt);
    if (!cls) {
        errorAt(e.line, "cannot call '" + name + "' on " + rt->key());
        return ScriptType::simple("Void");
    }
    ScriptMethodInfo* method = cls->findMethod(name);
    if (!method) {
        errorAt(e.line, "unknown method '" + name + "' on " + cls->name->toStdString());
        return ScriptType::simple("Void");
    }
    if (method->isStatic) {
        errorAt(e.line, "'" + name + "' is static \u2014 call it on the class name");
        return ScriptType::simple("Void");
    }
    checkArgs(*method, e, 1);
    // Host classes are numbered apart from script classes. The instruction and the index that
    // follows must be chosen by the same isHost test, or the index would be looked up in the wrong
    // numbering.
    emit1(cls->isHost ? ScriptOp::CALL_HOST_METHOD : ScriptOp::CALL_METHOD);
    emitArg(cls->isHost ? cls->hostIndex : cls->index);
    emitArg(method->index);
    emitArg(argc);
    return method->returnType;
}

// Shared by calls through a class name (first is 1) and bare calls inside a class (first is 0).
// The count emitted leaves out the children before first: C.f(1, 2) has three children and emits
// 2.
Ref<ScriptType> ScriptCompiler::emitStaticCall(ScriptClassInfo& cls, ScriptMethodInfo& method, const ScriptNode& e,
                                               int32_t first) {
    checkArgs(method, e, first);
    emit1(cls.isHost ? ScriptOp::CALL_HOST_STATIC : ScriptOp::CALL_STATIC);
    emitArg(cls.isHost ? cls.hostIndex : cls.index);
    emitArg(method.index);
    emitArg(e.childCount() - first);
    return method.returnType;
}

Ref<ScriptType> ScriptCompiler::compileNew(const ScriptNode& e) {
    VX_FRAME();
    const ScriptNode& t = *e.child(0);
    int32_t argc = e.childCount() - 1;
    std::string name = t.text->toStdString();
    if (name == "List" || name == "HashMap") {
        if (argc != 0) errorAt(e.line, "new " + name + " takes no arguments");
        emit1(name == "List" ? ScriptOp::NEW_LIST : ScriptOp::NEW_MAP);
        // The type comes from the whole type reference rather than the bare name, so type
        // arguments are checked and can be carried into the result.
        return checkTypeRef(t, e.line);
    }
    ScriptClassInfo* cls = program->findClass(name);
    if (!cls || cls->isHost) {
        errorAt(e.line, "cannot construct '" + name + "'");
        emit1(ScriptOp::PUSH_NULL);
        return ScriptType::simple("Void");
    }
    // initMethod is read without a condition, so it must be set for every script class by now,
    // even one whose constructor takes no arguments.
    const auto& params = cls->initMethod->paramTypes;
    if (static_cast<size_t>(argc) != params.size())
        errorAt(e.line, "'" + cls->name->toStdString() + "' constructor expects " + std::to_string(params.size()) +
                            " argument(s), got " + std::to_string(argc));
    // k is a child index, so arguments start at 1 and parameter k - 1 belongs to child k: with two
    // arguments, children 1 and 2 are compared with params[0] and params[1].
    for (int32_t k = 1; k <= argc; k++) {
        Ref<ScriptType> tk = compileExpression(*e.child(k));
        if (static_cast<size_t>(k) <= params.size())
            requireSame(*params[static_cast<size_t>(k - 1)], *tk, e.line, "constructor argument " + std::to_string(k));
    }
    emit1(ScriptOp::NEW);
    emitArg(cls->index);
    // The middle operand is fixed at 0, which leaves the argument count third, as in the call
    // instructions.
    emitArg(0);
    emitArg(argc);
    return make<ScriptType>(cls->name);
}

}  // namespace Vx::Script
