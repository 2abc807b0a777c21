// Vx::Js::JsBytecodeCompiler: translates one script function, whole or not at all, into a
// JsCompiledFunction for the bytecode machine.
//
// Any form the compiler does not translate sets `bailed`; compile then returns null and the
// function stays with the tree interpreter. Besides forms it has no instructions for, the
// compiler refuses every function whose compiled form could give other results than the tree
// interpreter (agreement rules, checked before any code is emitted): a let/const or catch name
// declared twice or also by var or as a parameter, a let/const name used outside its block or
// before its declaration, a catch name used outside its catch block, an assignment or update
// of a const, typeof of a name that is no local, and return/break/continue leaving a try in
// ways the machine's handlers would not follow.
//
// One forward pass: jumps are emitted with the placeholder -1 and patched when their target is
// known; constants are appended, never shared.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "javascript/ast/JsAstNode.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/bytecode/JsOp.h"

namespace Vx::Js {

// A var holding a small object literal that is only read through its keys: its fields get
// local slots of their own and no object is made.
class JsBytecodeScalarInfo : public Lang::Object {
    VX_OBJECT(JsBytecodeScalarInfo, "Vx.Js.JsBytecodeScalarInfo", Lang::Object)
public:
    std::vector<Ref<Lang::String>> fields;
    std::vector<Ref<JsAstNode>> values;
    std::vector<int32_t> slots;
    bool escaped = false;
};

// The jumps of the break and continue statements of one loop or switch being compiled.
class JsBytecodeLoopPatches : public Lang::Object {
    VX_OBJECT(JsBytecodeLoopPatches, "Vx.Js.JsBytecodeLoopPatches", Lang::Object)
public:
    std::vector<int32_t> breakJumps;
    std::vector<int32_t> continueJumps;
    bool isSwitch = false;
    // How many try statements were open (protected part, catch part or finally part whose
    // handler is still on the machine's stack) when the loop started.
    int32_t handlerDepth = 0;
};

class JsBytecodeCompiler : public Lang::Object {
    VX_OBJECT(JsBytecodeCompiler, "Vx.Js.JsBytecodeCompiler", Lang::Object)
public:
    using NodeList = JsAstNode::NodeList;
    using StringList = JsAstNode::StringList;

    JsBytecodeCompiler() = default;

    // Whether the interpreter offers a function node to the compiler at all: it has a body, is
    // no arrow function, and has no rest parameter, default or destructured parameter. (Class
    // members, which have a home class, are never offered either; the caller tests that.)
    static bool isOffered(const JsAstNode& function);

    Ref<JsCompiledFunction> compile(const Ref<StringList>& paramNames, const Ref<NodeList>& body);

    // Slot collection.
    void collectVarSlots(const Ref<NodeList>& statements);
    void collectVarSlotsOne(const Ref<JsAstNode>& node);
    void compileStatements(const Ref<NodeList>& statements);

    // Emission.
    void emit(JsOp op) { compiledFn->code.push_back(static_cast<int32_t>(op)); }
    void emit2(JsOp op, int32_t a) {
        emit(op);
        compiledFn->code.push_back(a);
    }
    void emit3(JsOp op, int32_t a, int32_t b) {
        emit2(op, a);
        compiledFn->code.push_back(b);
    }
    void emitLoadLocal(int32_t slot) { emit2(JsOp::LOAD_LOCAL, slot); }
    void emitStoreLocal(int32_t slot) { emit2(JsOp::STORE_LOCAL, slot); }
    void emitIncLocal(int32_t slot) { emit2(JsOp::INC_LOCAL, slot); }
    void emitDecLocal(int32_t slot) { emit2(JsOp::DEC_LOCAL, slot); }
    void emitArithToLocal(JsOp op, int32_t slot) { emit2(op, slot); }

    // Jumps, patch lists and constants.
    int32_t emitJump(JsOp op);
    // A patched target is a label: paths with different lines may meet there.
    void patchJumpToHere(int32_t pos) {
        compiledFn->code[static_cast<size_t>(pos)] = currentAddr();
        mergeLines();
    }
    int32_t currentAddr() const { return static_cast<int32_t>(compiledFn->code.size()); }
    void patchListToHere(const std::vector<int32_t>& positions, int32_t addr);
    void pushLoopPatches();
    void popLoopPatches() { loopStack.pop_back(); }
    JsBytecodeLoopPatches& currentLoop() { return *loopStack.back(); }
    int32_t addConst(const JsValue& value);

    // Statements.
    void compileStatement(const Ref<JsAstNode>& stmt);
    int32_t compileConditionalJumpFalse(const Ref<JsAstNode>& cond);
    void compileWhileLoop(const Ref<JsAstNode>& stmt);
    void compileForLoop(const Ref<JsAstNode>& stmt);
    void compileTry(const Ref<JsAstNode>& stmt);
    void compileSwitch(const Ref<JsAstNode>& stmt);

    // Fused instructions.
    int32_t tryFusedCmpJump(const Ref<JsAstNode>& cond);
    static bool isNumberZero(const Ref<JsAstNode>& node);
    int32_t tryFusedModZeroJump(const Ref<JsAstNode>& modExpr, const Ref<Lang::String>& op);
    bool tryFusedArith(const Ref<JsAstNode>& binary, const Ref<Lang::String>& op);
    static int32_t localLocalOp(const Ref<Lang::String>& op);
    static int32_t localConstOp(const Ref<Lang::String>& op);

    // Expressions.
    void compileExpression(const Ref<JsAstNode>& node);
    void compileBinaryOp(const Ref<JsAstNode>& node);
    void compileUnaryOp(const Ref<JsAstNode>& node);
    void compileAssign(const Ref<JsAstNode>& node);
    void compileMemberRead(const Ref<JsAstNode>& node);
    void compileCall(const Ref<JsAstNode>& node);
    void compileObjectLit(const Ref<JsAstNode>& node);
    void compileArrayLit(const Ref<JsAstNode>& node);
    void compileDiscardedExpression(const Ref<JsAstNode>& node);
    static void collectIdentifierNames(const Ref<JsAstNode>& node, std::vector<Ref<Lang::String>>& out);
    static void collectIdentifierNamesIn(const Ref<NodeList>& nodes, std::vector<Ref<Lang::String>>& out);

    // Scalar replacement.
    void analyzeScalarizable(const Ref<NodeList>& body);
    void scanForScalarCandidates(const Ref<NodeList>& nodes);
    void scanForScalarCandidatesNode(const Ref<JsAstNode>& node);
    void scanForScalarUses(const Ref<NodeList>& nodes);
    void scanForScalarUsesNode(const Ref<JsAstNode>& node);
    void allocateScalarSlots();

    Ref<JsCompiledFunction> compiledFn;
    std::unordered_map<std::string, int32_t> localSlots;
    bool bailed = false;
    int32_t currentLine = -1;
    std::unordered_map<std::string, Ref<JsBytecodeScalarInfo>> scalarRecords;
    std::vector<std::string> scalarOrder;
    std::vector<Ref<JsBytecodeLoopPatches>> loopStack;
    // Statement lists being compiled: 1 in the body itself, more inside blocks, loops,
    // branches, try and switch.
    int32_t statementListDepth = 0;

private:
    // STORE_NAME of a name that is no local. Inside a nested statement list the tree
    // interpreter binds a name declared nowhere in that block's own scope, which compiled code
    // has none of, so such a store is refused there.
    void emitStoreName(const Ref<Lang::String>& name);
    // The agreement rules (see the header comment); sets bailed.
    void checkAgreement(const Ref<StringList>& paramNames, const Ref<NodeList>& body);
    int32_t slotOf(const Ref<JsAstNode>& node) const;  // -1 unless a local identifier
    int32_t slotOfName(const Ref<Lang::String>& name) const;
    JsBytecodeScalarInfo* liveScalar(const Ref<JsAstNode>& node) const;
    // Has no effects and cannot fail: literals, locals and operators over them.
    bool isPure(const Ref<JsAstNode>& node) const;
    // Whether `pure` (a pure expression) may be evaluated on the other side of `other` from
    // where the tree interpreter evaluates it: `other` assigns or updates no local that `pure`
    // reads. (Locals change only through the function's own assignments and updates: nested
    // functions that name a local are refused.)
    bool movableAcross(const Ref<JsAstNode>& pure, const Ref<JsAstNode>& other) const;
    void collectLocalReads(const Ref<JsAstNode>& node, std::vector<int32_t>& out) const;
    bool writesAnyLocal(const Ref<JsAstNode>& node, const std::vector<int32_t>& slots) const;

    // Source lines. The tree interpreter sets its current line on entering every statement and
    // expression node; what can be seen of it is the line at an instruction that may fail or
    // call (error texts, call frames) and at the function's end (the caller's line after the
    // call). The compiler follows the entered lines while it walks the nodes in evaluation
    // order and emits LINE only before such instructions, when the line differs from the one
    // the running code holds.
    static constexpr int32_t lineFromCallee = -2;  // left by a callee, as in the tree interpreter
    static constexpr int32_t lineMerged = -3;      // set on every path into a join
    void enter(const Ref<JsAstNode>& node) {
        if (node && node->line > 0) pendingLine_ = node->line;
    }
    void enterTree(const Ref<JsAstNode>& node);
    void flushLine();
    void afterCall() { pendingLine_ = emittedLine_ = lineFromCallee; }
    void mergeLines() { pendingLine_ = emittedLine_ = lineMerged; }
    // Emits an instruction that may fail or call, its line first. ("+" counts as unable to
    // fail: only the text of an array nested beyond a thousand levels raises there.)
    void emitObservable(JsOp op) {
        flushLine();
        emit(op);
    }
    int32_t pendingLine_ = lineFromCallee;
    int32_t emittedLine_ = lineFromCallee;

    // Open try statements whose handler is on the machine's stack, innermost last: true when
    // it has a finally part.
    std::vector<bool> handlers_;
};

}  // namespace Vx::Js
