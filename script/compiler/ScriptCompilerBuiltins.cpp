// The methods of the built-in types, each one instruction (or none for a conversion that only
// changes the static type), and the argument checks of calls.
#include "foundation/lang/Exception.h"
#include "script/compiler/ScriptCompiler.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script {

using Lang::String;

// Turns method calls on String, the numeric types, Double, List and HashMap into instructions, and
// checks call arguments for other calls. compileMemberCall has already compiled the receiver, so
// its value lies on the stack when one of these methods starts. Each matches the method name,
// compiles the arguments left to right from child 1 (child 0 is the receiver), emits the
// instruction and returns the static type of the result. That type matters beyond type checks: an
// expression statement emits POP for a non-Void type, so it must agree with what the instruction
// leaves behind.
Ref<ScriptType> ScriptCompiler::compileStringIntrinsic(const ScriptNode& e, int32_t argc) {
    std::string_view name = e.text->view();
    // Compiles the first argument and reports it unless its static type is String. It must run
    // before a later argument is compiled, so that the values lie on the stack in source order.
    auto stringArg = [&](const char* message) {
        if (!compileExpression(*e.child(1))->isString()) errorAt(e.line, message);
    };
    if (name == "length" && argc == 0) {
        emit1(ScriptOp::STRING_LENGTH);
        return ScriptType::simple("Int");
    }
    if (name == "substring" && argc == 2) {
        compileIntArg(e, 1);
        compileIntArg(e, 2);
        emit1(ScriptOp::SUBSTRING);
        return ScriptType::simple("String");
    }
    if (name == "indexOf" && argc == 1) {
        stringArg("indexOf expects a String");
        emit1(ScriptOp::STRING_INDEX_OF);
        return ScriptType::simple("Int");
    }
    if (name == "trim" && argc == 0) {
        emit1(ScriptOp::STRING_TRIM);
        return ScriptType::simple("String");
    }
    if (name == "charCodeAt" && argc == 1) {
        compileIntArg(e, 1);
        emit1(ScriptOp::STRING_CHAR_AT);
        return ScriptType::simple("Int");
    }
    // The String to search for is compiled before the Int position, so the stack holds receiver,
    // text, position when the instruction runs.
    if (name == "indexOfAfter" && argc == 2) {
        stringArg("indexOfAfter expects a String");
        compileIntArg(e, 2);
        emit1(ScriptOp::STRING_INDEX_OF_FROM);
        return ScriptType::simple("Int");
    }
    // A String is already the wanted result, so the receiver simply stays on the stack and no code
    // is needed.
    if (name == "toString" && argc == 0) return ScriptType::simple("String");
    errorAt(e.line, "unknown String method '" + std::string(name) + "'");
    return ScriptType::simple("Void");
}

// Serves both the Int and the Long families; the caller passes the instructions that fit.
// convertOp crosses to the other family: it is emitted for toLong when family is Int and for toInt
// otherwise.
Ref<ScriptType> ScriptCompiler::compileNumIntrinsic(const ScriptNode& e, int32_t argc, int32_t toStringOp,
                                                    int32_t convertOp, int32_t toDoubleOp, std::string_view family) {
    std::string name = e.text->toStdString();
    if (argc != 0) errorAt(e.line, "'" + name + "' takes no arguments");
    if (name == "toString") {
        emit1(toStringOp);
        return ScriptType::simple("String");
    }
    if (name == "toDouble") {
        emit1(toDoubleOp);
        return ScriptType::simple("Double");
    }
    if (family == "Int") {
        if (name == "toLong") {
            emit1(convertOp);
            return ScriptType::simple("Long");
        }
        // All these types belong to the family that shares the Int instructions, so the value on
        // the stack is left as it is and just its static type changes: 5.toShort() emits PUSH_INT
        // 5 and nothing more. toULong is not in the list; from an Int it is reached by
        // toLong().toULong().
        for (std::string_view target : {"Int", "UInt", "Short", "UShort", "Byte", "UByte"})
            if (name == "to" + std::string(target)) return ScriptType::simple(target);
    } else {
        if (name == "toInt") {
            emit1(convertOp);
            return ScriptType::simple("Int");
        }
        // Long and ULong share the Long instructions, so moving between them emits nothing.
        if (name == "toLong") return ScriptType::simple("Long");
        if (name == "toULong") return ScriptType::simple("ULong");
    }
    errorAt(e.line, "unknown method '" + name + "' on " + std::string(family));
    return ScriptType::simple("Void");
}

Ref<ScriptType> ScriptCompiler::compileDoubleIntrinsic(const ScriptNode& e, int32_t argc) {
    std::string name = e.text->toStdString();
    if (argc != 0) errorAt(e.line, "'" + name + "' takes no arguments");
    if (name == "toString") {
        emit1(ScriptOp::DOUBLE_TO_STRING);
        return ScriptType::simple("String");
    }
    if (name == "toInt") {
        emit1(ScriptOp::DOUBLE_TO_INT);
        return ScriptType::simple("Int");
    }
    if (name == "toLong") {
        emit1(ScriptOp::DOUBLE_TO_LONG);
        return ScriptType::simple("Long");
    }
    if (name == "toDouble") return ScriptType::simple("Double");
    errorAt(e.line, "unknown method '" + name + "' on Double");
    return ScriptType::simple("Void");
}

Ref<ScriptType> ScriptCompiler::compileListIntrinsic(const ScriptNode& e, const ScriptType& listType, int32_t argc) {
    std::string_view name = e.text->view();
    // A list type without type arguments is treated as a list of Int. The element type found here
    // is what add and set accept and what get and removeAt return.
    Ref<ScriptType> element = listType.args.empty() ? ScriptType::simple("Int") : listType.args[0];
    if (name == "add" && argc == 1) {
        requireSame(*element, *compileExpression(*e.child(1)), e.line, "List.add");
        emit1(ScriptOp::LIST_ADD);
        return ScriptType::simple("Void");
    }
    if (name == "get" && argc == 1) {
        compileIntArg(e, 1);
        emit1(ScriptOp::LIST_GET);
        return element;
    }
    // Index first, then value: the instruction finds the list, the index and the new value stacked
    // in that order.
    if (name == "set" && argc == 2) {
        compileIntArg(e, 1);
        requireSame(*element, *compileExpression(*e.child(2)), e.line, "List.set");
        emit1(ScriptOp::LIST_SET);
        return ScriptType::simple("Void");
    }
    if (name == "getSize" && argc == 0) {
        emit1(ScriptOp::LIST_SIZE);
        return ScriptType::simple("Int");
    }
    if (name == "removeAt" && argc == 1) {
        compileIntArg(e, 1);
        emit1(ScriptOp::LIST_REMOVE_AT);
        // The removed element is the result, so a bare list.removeAt(0) statement is followed by a
        // POP, unlike add, set and clear, which are typed Void.
        return element;
    }
    if (name == "clear" && argc == 0) {
        emit1(ScriptOp::LIST_CLEAR);
        return ScriptType::simple("Void");
    }
    errorAt(e.line, "unknown List method '" + std::string(name) + "'");
    return ScriptType::simple("Void");
}

Ref<ScriptType> ScriptCompiler::compileMapIntrinsic(const ScriptNode& e, const ScriptType& mapType, int32_t argc) {
    std::string_view name = e.text->view();
    // Both type arguments must be present to count; otherwise the map is taken as String to Int.
    bool typed = mapType.args.size() >= 2;
    Ref<ScriptType> key = typed ? mapType.args[0] : ScriptType::simple("String");
    Ref<ScriptType> value = typed ? mapType.args[1] : ScriptType::simple("Int");
    if (!key->isString()) errorAt(e.line, "HashMap keys must be String (P1 limitation)");
    // Compiles child 1 as the key and requires the exact key type. Every method that takes a key
    // calls it first, before a value is compiled.
    auto keyArg = [&](const char* what) { requireSame(*key, *compileExpression(*e.child(1)), e.line, what); };
    if (name == "set" && argc == 2) {
        keyArg("HashMap.set key");
        requireSame(*value, *compileExpression(*e.child(2)), e.line, "HashMap.set value");
        emit1(ScriptOp::MAP_SET);
        return ScriptType::simple("Void");
    }
    if (name == "get" && argc == 1) {
        keyArg("HashMap.get key");
        emit1(ScriptOp::MAP_GET);
        // Builds a new type rather than setting nullable on value, because value can be the very
        // object held in the map type's args; changing it there would make the declared value type
        // nullable wherever that type is used. For a String to Int map the result is a nullable
        // Int.
        auto result = make<ScriptType>(value->name);
        result->args = value->args;
        result->nullable = true;
        return result;
    }
    if (name == "containsKey" && argc == 1) {
        keyArg("HashMap.containsKey key");
        emit1(ScriptOp::MAP_CONTAINS);
        return ScriptType::simple("Bool");
    }
    if (name == "remove" && argc == 1) {
        keyArg("HashMap.remove key");
        emit1(ScriptOp::MAP_REMOVE);
        return ScriptType::simple("Void");
    }
    if (name == "getSize" && argc == 0) {
        emit1(ScriptOp::MAP_SIZE);
        return ScriptType::simple("Int");
    }
    errorAt(e.line, "unknown HashMap method '" + std::string(name) + "'");
    return ScriptType::simple("Void");
}

// Compiles the arguments of a call and checks them against the declared parameters. first is the
// child index where arguments begin: 0 for a bare call, 1 where child 0 is the receiver or class
// name. So a.f(x, y) has three children and, with first at 1, gives n = 2.
void ScriptCompiler::checkArgs(const ScriptMethodInfo& method, const ScriptNode& e, int32_t first) {
    int32_t n = e.childCount() - first;
    const auto& params = method.paramTypes;
    std::string name = method.name->toStdString();
    if (static_cast<size_t>(n) != params.size())
        errorAt(e.line, "'" + name + "' expects " + std::to_string(params.size()) + " argument(s), got " +
                            std::to_string(n));
    for (int32_t i = 0; i < n; i++) {
        Ref<ScriptType> t = compileExpression(*e.child(first + i));
        // Surplus arguments are still compiled, so mistakes inside them are reported, but they
        // have no parameter to be compared with; the test keeps the index within params.
        if (static_cast<size_t>(i) < params.size())
            requireSame(*params[static_cast<size_t>(i)], *t, e.line,
                        "argument " + std::to_string(i + 1) + " of '" + name + "'");
    }
}

// index is a child index, so 1 means the first argument. Any type of the Int family passes, a
// Short for instance, which is looser than requireSame with its exact match.
void ScriptCompiler::compileIntArg(const ScriptNode& e, int32_t index) {
    Ref<ScriptType> t = compileExpression(*e.child(index));
    if (!t->isIntFamily()) errorAt(e.line, "expected an Int argument, got " + t->key());
}

}  // namespace Vx::Script
