// Vx::Script::ScriptCompiler: a syntax tree and the host class descriptions to a program.
//
// One compiler per compilation. Host classes are imported first, then pass 1 registers every
// script class with its fields and method signatures, so pass 2 can compile each body against
// every class whatever the order of declaration. A compile error is recorded as "line N:
// message" and compilation goes on, so one run reports every error; a program with errors is
// never run. The operations are spread over one source file per area: classes and frames
// here, then statements, expressions, calls and the built-in methods.
//
// The walk recurses as the tree nests, bounded by what is left of the thread's stack
// (Lang::StackFloor): at the floor it records "nesting too deep" once and records nothing
// more, as the parser does. The left-deep spine of an operator chain is compiled by a loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/lang/String.h"
#include "script/parser/ScriptNode.h"
#include "script/program/ScriptClassDesc.h"
#include "script/program/ScriptProgram.h"
#include "script/program/ScriptType.h"
#include "script/program/ScriptValue.h"

namespace Vx::Script {

class ScriptCompiler : public Lang::Object {
    VX_OBJECT(ScriptCompiler, "Vx.Script.ScriptCompiler", Lang::Object)
public:
    Ref<ScriptProgram> compile(const ScriptNode& root, const std::vector<Ref<ScriptClassDesc>>& hostClasses);

    // Classes, methods, frames and emission.
    void registerClass(const ScriptNode& node);
    void compileClassBodies(const ScriptNode& node, ScriptClassInfo& cls);
    void beginMethod(ScriptMethodInfo& method, bool isStatic);
    void endMethod(ScriptMethodInfo& method);
    void emit1(int32_t op) { code.push_back(op); }
    void emitArg(int32_t operand) { code.push_back(operand); }
    int32_t emitPlaceholder();
    void patch(int32_t position);
    int32_t findLocal(std::string_view name) const;
    void errorAt(int32_t line, const std::string& message);
    // Whether the walk must stop here: the stack has reached its floor now or did before.
    bool tooDeep(int32_t line);
    Ref<ScriptType> resolveTypeRefLater(const ScriptNode& node);
    Ref<ScriptType> checkTypeRef(const ScriptNode& node, int32_t line);
    void validateType(const ScriptType& type, int32_t line);
    ScriptClassInfo* classForType(const ScriptType& type) const;

    // Statements.
    void compileBlock(const ScriptNode& block);
    void compileStatement(const ScriptNode& statement);
    void compileAssign(const ScriptNode& assign);
    void compileEach(const ScriptNode& each);
    void requireSame(const ScriptType& expected, const ScriptType& actual, int32_t line, const std::string& what);
    void requireBool(const ScriptType& type, int32_t line, const std::string& what);

    // Expressions.
    Ref<ScriptType> compileExpression(const ScriptNode& node);
    Ref<ScriptType> compileIntLit(const ScriptNode& node);
    static double parseDouble(const Ref<Lang::String>& text);
    int32_t addConst(ScriptValue value);
    Ref<ScriptType> compileUnary(const ScriptNode& node);
    Ref<ScriptType> compileBinary(const ScriptNode& node);
    // One operator of a chain whose left operand, of type `left`, is already compiled.
    Ref<ScriptType> compileBinaryOn(const ScriptNode& node, Ref<ScriptType> left);
    void emitIntArith(std::string_view op);
    void emitLongArith(std::string_view op);
    void emitDoubleArith(std::string_view op);
    void emitIntCompare(std::string_view op);
    void emitLongCompare(std::string_view op);
    void emitDoubleCompare(std::string_view op);

    // Calls and object creation.
    Ref<ScriptType> compileMemberCall(const ScriptNode& node);
    Ref<ScriptType> emitStaticCall(ScriptClassInfo& cls, ScriptMethodInfo& method, const ScriptNode& node,
                                   int32_t first);
    Ref<ScriptType> compileNew(const ScriptNode& node);

    // Built-in methods.
    Ref<ScriptType> compileStringIntrinsic(const ScriptNode& node, int32_t argc);
    Ref<ScriptType> compileNumIntrinsic(const ScriptNode& node, int32_t argc, int32_t toStringOp, int32_t convertOp,
                                        int32_t toDoubleOp, std::string_view family);
    Ref<ScriptType> compileDoubleIntrinsic(const ScriptNode& node, int32_t argc);
    Ref<ScriptType> compileListIntrinsic(const ScriptNode& node, const ScriptType& listType, int32_t argc);
    Ref<ScriptType> compileMapIntrinsic(const ScriptNode& node, const ScriptType& mapType, int32_t argc);
    void checkArgs(const ScriptMethodInfo& method, const ScriptNode& node, int32_t first);
    void compileIntArg(const ScriptNode& node, int32_t index);

    Ref<ScriptProgram> program = make<ScriptProgram>();
    std::vector<Ref<ScriptClassDesc>> hostClasses;
    std::vector<int32_t> code;
    std::vector<ScriptValue> constants;
    std::vector<Ref<Lang::String>> localNames;
    std::vector<Ref<ScriptType>> localTypes;
    ScriptClassInfo* currentClass = nullptr;
    Ref<ScriptType> currentReturnType = ScriptType::simple("Void");
    bool currentStatic = false;

private:
    // The METHOD nodes that pass 1 registered, with their records; a duplicate is left out.
    std::vector<std::pair<const ScriptNode*, Ref<ScriptMethodInfo>>> registeredBodies_;
    std::vector<std::pair<const ScriptNode*, ScriptClassInfo*>> registeredClasses_;
    size_t nextBody_ = 0;
    uintptr_t stackFloor_ = 0;
    bool tooDeep_ = false;
    // The spines of the operator chains being compiled, each nested chain above the one
    // that contains it.
    std::vector<const ScriptNode*> spines_;
};

}  // namespace Vx::Script
