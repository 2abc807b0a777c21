/*
 * Turns a syntax tree into a program in two passes: the first records classes, fields and
 * signatures, the second emits each recorded body. The code, constants and locals of the body in
 * hand sit in buffers shared by all the emitting methods, so beginMethod and endMethod must
 * bracket one body at a time. What pass 1 records is consumed by pass 2 in the same order, and
 * duplicates it rejects are never compiled. Errors collect in the program while the walk
 * continues.
 */
#include "script/compiler/ScriptCompiler.h"

#include <unordered_set>

#include "foundation/lang/Exception.h"
#include "foundation/lang/StackFloor.h"
#include "script/parser/ScriptNodeKind.h"
#include "script/program/ScriptOp.h"

namespace Vx::Script {

using Lang::String;
using K = ScriptNodeKind;

Ref<ScriptProgram> ScriptCompiler::compile(const ScriptNode& root, const std::vector<Ref<ScriptClassDesc>>& hosts) {
    VX_FRAME();
    program = make<ScriptProgram>();
    program->namespaceName = root.text;
    hostClasses = hosts;
    registeredBodies_.clear();
    registeredClasses_.clear();
    nextBody_ = 0;
    // Taken afresh for each compile, since the floor belongs to the thread that is running this
    // walk.
    stackFloor_ = Lang::StackFloor::ofThisThread();
    tooDeep_ = false;
    spines_.clear();
    for (size_t i = 0; i < hostClasses.size(); i++) {
        const ScriptClassDesc& desc = *hostClasses[i];
        // Host classes go in before any script class, so here the class index and hostIndex are
        // both i. Script classes are numbered after them.
        auto cls = make<ScriptClassInfo>(desc.name, static_cast<int32_t>(program->classes.size()));
        cls->isHost = true;
        cls->hostIndex = static_cast<int32_t>(i);
        for (size_t j = 0; j < desc.methods.size(); j++) {
            const ScriptMethodSig& sig = *desc.methods[j];
            auto method = make<ScriptMethodInfo>(sig.name, static_cast<int32_t>(j));
            method->isStatic = sig.isStatic;
            method->paramTypes = sig.paramTypes;
            method->returnType = sig.returnType;
            cls->addMethod(method);
        }
        program->classes.push_back(cls);
    }
    for (const auto& child : root.children) registerClass(*child);
    // The recorded entries are raw pointers: the nodes live as long as root, and the classes are
    // held by program->classes.
    for (const auto& [node, cls] : registeredClasses_) compileClassBodies(*node, *cls);
    return program;
}

void ScriptCompiler::registerClass(const ScriptNode& node) {
    VX_FRAME();
    if (node.kind != K::CLASS) return;
    // The host classes are already in the program, so a script class that takes a host class's
    // name is rejected here too.
    if (program->findClass(node.text->view())) {
        errorAt(node.line, "duplicate class '" + node.text->toStdString() + "'");
        return;
    }
    auto cls = make<ScriptClassInfo>(node.text, static_cast<int32_t>(program->classes.size()));
    program->classes.push_back(cls);
    registeredClasses_.emplace_back(&node, cls.get());
    for (const auto& child : node.children) {
        if (child->kind != K::FIELD) continue;
        cls->fieldNames.push_back(child->text);
        cls->fieldTypes.push_back(resolveTypeRefLater(*child->child(0)));
        // Flag 1 marks a field that is also a constructor parameter. Only a count is kept, and
        // parameter j is later taken to be field j, so the flagged fields must come before the
        // others.
        if (child->flag == 1) cls->ctorParamCount++;
    }
    std::unordered_set<std::string_view> methodNames;
    for (const auto& child : node.children) {
        if (child->kind != K::METHOD) continue;
        // Calls find methods by name alone, so a second method of a name could never be
        // reached: it is an error rather than a body that silently never runs.
        if (!methodNames.insert(child->text->view()).second) {
            errorAt(child->line, "duplicate method '" + child->text->toStdString() + "' in class '" +
                                     cls->name->toStdString() + "'");
            continue;
        }
        // The index is the method's place in cls->methods; a skipped duplicate uses up no number.
        auto method = make<ScriptMethodInfo>(child->text, static_cast<int32_t>(cls->methods.size()));
        method->isStatic = child->flag == 1;
        int32_t k = child->childCount();
        // A METHOD node holds its parameters, then the return type, then the body. With k = 4,
        // children 0 and 1 are parameters, child 2 is the return type and child 3 the body.
        for (int32_t p = 0; p + 2 < k; p++) {
            const ScriptNode& param = *child->child(p);
            method->paramNames.push_back(param.text);
            method->paramTypes.push_back(resolveTypeRefLater(*param.child(0)));
        }
        method->returnType = resolveTypeRefLater(*child->child(k - 2));
        cls->addMethod(method);
        registeredBodies_.emplace_back(child.get(), method);
    }
    // The constructor is kept in initMethod rather than in the method list, hence the index -1.
    auto init = make<ScriptMethodInfo>(VX_STR("<init>"), -1);
    for (int32_t j = 0; j < cls->ctorParamCount; j++) {
        init->paramNames.push_back(cls->fieldNames[static_cast<size_t>(j)]);
        init->paramTypes.push_back(cls->fieldTypes[static_cast<size_t>(j)]);
    }
    cls->initMethod = init;
    cls->attachFieldKinds();
}

void ScriptCompiler::compileClassBodies(const ScriptNode& node, ScriptClassInfo& cls) {
    VX_FRAME();
    currentClass = &cls;
    beginMethod(*cls.initMethod, false);
    // Parameter i sits in local slot i and goes to field i, so the first one emits LOAD_THIS,
    // LOAD_LOCAL 0, STORE_FIELD 0.
    for (int32_t i = 0; i < cls.ctorParamCount; i++) {
        emit1(ScriptOp::LOAD_THIS);
        emit1(ScriptOp::LOAD_LOCAL);
        emitArg(i);
        emit1(ScriptOp::STORE_FIELD);
        emitArg(i);
    }
    // Counts flagged fields and those without an initializer as well, to stay equal to the index
    // in fieldTypes. If the first field is a constructor parameter and the second has an
    // initializer, the second is stored with operand 1.
    int32_t k = 0;
    for (const auto& child : node.children) {
        if (child->kind != K::FIELD) continue;
        if (child->flag != 1 && child->childCount() > 1) {
            emit1(ScriptOp::LOAD_THIS);
            Ref<ScriptType> t = compileExpression(*child->child(1));
            requireSame(*cls.fieldTypes[static_cast<size_t>(k)], *t, child->line,
                        "field '" + child->text->toStdString() + "' initializer");
            emit1(ScriptOp::STORE_FIELD);
            emitArg(k);
        }
        k++;
    }
    emit1(ScriptOp::RETURN_VOID);
    endMethod(*cls.initMethod);
    for (const auto& child : node.children) {
        if (child->kind != K::METHOD) continue;
        // The registered bodies are in node order, so the next one is this node's or none is.
        if (nextBody_ >= registeredBodies_.size() || registeredBodies_[nextBody_].first != child.get()) continue;
        // The cursor runs on from one class to the next, which works because compile visits
        // classes in the order registerClass recorded them.
        ScriptMethodInfo* method = registeredBodies_[nextBody_++].second.get();
        beginMethod(*method, method->isStatic);
        currentReturnType = method->returnType;
        compileBlock(*child->child(child->childCount() - 1));
        // Emitted whatever the body ends with, so control that falls off the block, or a jump
        // patched to the position just after it, still lands on an instruction.
        emit1(ScriptOp::RETURN_VOID);
        endMethod(*method);
    }
}

// Resets the shared buffers and gives the parameters the first local slots, in order from 0.
// Anything left from an unfinished body would be lost.
void ScriptCompiler::beginMethod(ScriptMethodInfo& method, bool isStatic) {
    code.clear();
    constants.clear();
    localNames.clear();
    localTypes.clear();
    currentStatic = isStatic;
    currentReturnType = method.returnType;
    for (size_t i = 0; i < method.paramNames.size(); i++) {
        localNames.push_back(method.paramNames[i]);
        localTypes.push_back(i < method.paramTypes.size() ? method.paramTypes[i] : ScriptType::simple("Void"));
    }
}

void ScriptCompiler::endMethod(ScriptMethodInfo& method) {
    // The method keeps copies of exactly its size; the buffers keep their room for the next.
    method.code.assign(code.begin(), code.end());
    method.constants.assign(constants.begin(), constants.end());
    code.clear();
    constants.clear();
    // Read before the next beginMethod clears the names. localTypes has to stay parallel to
    // localNames, since the flags are indexed by the same slots.
    method.localCount = static_cast<int32_t>(localNames.size());
    method.localIntFlags.clear();
    for (const auto& type : localTypes) method.localIntFlags.push_back(type->isIntFamily() ? 1 : 0);
}

// Reserves an operand whose value is not known yet and answers its position for patch. If it
// answers 5 and patch(5) runs when code holds 12 entries, code[5] becomes 12: an absolute
// position, that of the next instruction emitted.
int32_t ScriptCompiler::emitPlaceholder() {
    code.push_back(0);
    return static_cast<int32_t>(code.size()) - 1;
}

void ScriptCompiler::patch(int32_t position) { code[static_cast<size_t>(position)] = static_cast<int32_t>(code.size()); }

int32_t ScriptCompiler::findLocal(std::string_view name) const {
    // Searches from slot 0, so the lowest slot wins if a name occurs twice.
    for (size_t i = 0; i < localNames.size(); i++)
        if (localNames[i]->view() == name) return static_cast<int32_t>(i);
    return -1;
}

void ScriptCompiler::errorAt(int32_t line, const std::string& message) {
    // Past the stack's floor the walk skips what it could not reach; what follows from that is
    // not the writer's error.
    if (tooDeep_) return;
    program->errors.push_back(String::fromUtf8("line " + std::to_string(line) + ": " + message));
}

bool ScriptCompiler::tooDeep(int32_t line) {
    if (!tooDeep_ && Lang::StackFloor::reached(stackFloor_)) [[unlikely]] {
        // Recorded before the flag is set, because errorAt drops everything once tooDeep_ is true;
        // the other way round the message would be lost.
        errorAt(line, "nesting too deep");
        tooDeep_ = true;
    }
    return tooDeep_;
}

// Does not check that the name exists: during pass 1 the class may be declared further down and
// not be registered yet. At the stack floor it answers Void, so callers always get a type.
Ref<ScriptType> ScriptCompiler::resolveTypeRefLater(const ScriptNode& node) {
    if (tooDeep(node.line)) return ScriptType::simple("Void");
    auto type = make<ScriptType>(node.text);
    type->nullable = node.flag == 1;
    for (const auto& child : node.children) type->args.push_back(resolveTypeRefLater(*child));
    return type;
}

// Meant for pass 2: before all classes are registered, validateType would report a later one as
// unknown.
Ref<ScriptType> ScriptCompiler::checkTypeRef(const ScriptNode& node, int32_t line) {
    Ref<ScriptType> type = resolveTypeRefLater(node);
    validateType(*type, line);
    return type;
}

void ScriptCompiler::validateType(const ScriptType& type, int32_t line) {
    static constexpr std::string_view builtins[] = {"Int",    "UInt", "Long",   "ULong",  "Short",
                                                    "UShort", "Byte", "UByte",  "Bool",   "String",
                                                    "Double", "Float", "Void",  "List",   "HashMap"};
    if (tooDeep(line)) return;
    bool known = false;
    for (std::string_view name : builtins) known = known || type.is(name);
    if (!known && !program->findClass(type.name->view()))
        errorAt(line, "unknown type '" + type.name->toStdString() + "'");
    // Arguments are checked even when the outer name is unknown, so a List of an unknown class
    // gives one error, for the argument, and an unknown type with an unknown argument gives two.
    for (const auto& arg : type.args) validateType(*arg, line);
}

ScriptClassInfo* ScriptCompiler::classForType(const ScriptType& type) const {
    return program->findClass(type.name->view());
}

}  // namespace Vx::Script
