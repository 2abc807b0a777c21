// Vx::Js::JsInterpreter: the tree-walking evaluator, one per runtime.
//
// Statements report how they ended as a Flow: return, break and continue travel back up the
// C++ stack as ordinary results (with the value or label kept in the interpreter) and are
// consumed by the construct they belong to; only script throws, engine errors and the end of
// an optional chain unwind as exceptions.
//
// Scopes of function bodies, blocks and loops that make no function can never be captured, so
// they live on the C++ stack and go when their code ends; only scopes a closure may keep are
// made in the runtime's heap.
//
// Script-driven recursion is bounded twice: at most maxCallDepth calls are active, and at most
// maxNesting statements and expressions are being evaluated at once, so no script can exhaust
// the C++ stack.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/ast/JsAstNode.h"
#include "javascript/interpreter/JsCallFrame.h"
#include "javascript/interpreter/JsRuntimeException.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js {

class JsScope;
class JsFunction;

class JsInterpreter : public Lang::Object {
    VX_OBJECT(JsInterpreter, "Vx.Js.JsInterpreter", Lang::Object)
public:
    using Arguments = std::vector<JsValue>;
    enum class Flow : uint8_t { NORMAL, RETURN, BREAK, CONTINUE };

    static constexpr int32_t maxNesting = 2000;

    explicit JsInterpreter(JsHeap& heap) noexcept : heap_(heap) {}

    // Runs a program node in the global scope; the value of its last statement.
    JsValue run(const Ref<JsAstNode>& program, JsScope* scope);
    void hoistDeclarations(const Ref<JsAstNode::NodeList>& statements, JsScope* scope);
    Flow evalStatement(const Ref<JsAstNode>& node, JsScope* scope, JsValue& result);
    Flow evalBlock(const Ref<JsAstNode::NodeList>& statements, JsScope* scope, JsValue& result);
    JsValue evalExpression(const Ref<JsAstNode>& node, JsScope* scope);

    JsValue readProperty(const JsValue& target, const Ref<Lang::String>& key);
    void writeProperty(const JsValue& target, const Ref<Lang::String>& key, const JsValue& value);
    JsValue applyBinary(const Ref<Lang::String>& op, const JsValue& left, const JsValue& right);
    static int numericBinary(const Ref<Lang::String>& op, const JsValue& left, const JsValue& right, double& out) noexcept;
    static bool looseEquals(const JsValue& a, const JsValue& b);
    static bool strictEquals(const JsValue& a, const JsValue& b);
    static int32_t compare(const JsValue& a, const JsValue& b);

    // The one gate of every call: checks the callee, bounds the depth, keeps the call frames.
    JsValue invokeCallable(const JsValue& callee, const JsValue& thisValue, const Arguments& arguments);
    JsValue callFunction(const JsValue& callee, const JsValue& thisValue, const Arguments& arguments) {
        return invokeCallable(callee, thisValue, arguments);
    }

    // Hands the collector the values the interpreter keeps between statements.
    void traceRoots(JsTracer& tracer) const;

    // Builds, and does not raise, the engine error "at NAME:LINE: MESSAGE".
    Ref<JsRuntimeException> runtimeError(const Ref<Lang::String>& message);
    Ref<Lang::String> captureStackTrace() const;

    Ref<Lang::String> scriptName = VX_STR("<script>");
    int32_t jitMode = 1;
    bool precompile = false;
    int32_t currentLine = 0;
    int32_t callDepth = 0;
    int32_t maxCallDepth = 100;
    std::vector<JsCallFrame> callFrames;

private:
    class NestingGuard;
    class CompletionUnused;
    class ArgumentList;

    Flow evalLoop(const Ref<JsAstNode>& node, JsScope* scope);
    Flow evalFor(const Ref<JsAstNode>& node, JsScope* scope);
    Flow evalTry(const Ref<JsAstNode>& node, JsScope* scope, JsValue& result);
    Flow evalSwitch(const Ref<JsAstNode>& node, JsScope* scope, JsValue& result);
    // How a loop takes its body's flow: true when the loop goes on.
    bool loopContinues(Flow flow, const Ref<JsAstNode>& loop, Flow& exit);
    static bool labelMatches(const Ref<Lang::String>& statementLabel, const Ref<Lang::String>& carrierLabel);
    void collectVarNames(const Ref<JsAstNode::NodeList>& statements, std::vector<Ref<Lang::String>>& names);
    void collectVarNamesFromNode(const Ref<JsAstNode>& node, std::vector<Ref<Lang::String>>& names);

    [[gnu::noinline]] JsValue evalTemplate(const Ref<JsAstNode>& node, JsScope* scope);
    [[gnu::noinline]] JsValue evalOptionalChain(const Ref<JsAstNode>& node, JsScope* scope);
    JsValue evalOperand(const Ref<JsAstNode>& node, JsScope* scope);
    JsValue evalBinaryOp(const Ref<JsAstNode>& node, JsScope* scope);
    JsValue evalUnaryOp(const Ref<JsAstNode>& node, JsScope* scope);
    JsValue evalAssign(const Ref<JsAstNode>& node, JsScope* scope);
    // `name += value` as a statement: appends to the binding's string in place (see JsScope);
    // false when the statement is of another form.
    bool appendInPlace(const Ref<JsAstNode>& node, JsScope* scope);
    void assignTo(const Ref<JsAstNode>& target, const JsValue& value, JsScope* scope);
    JsValue evalMemberAccess(const Ref<JsAstNode>& node, JsScope* scope);
    JsValue evalCall(const Ref<JsAstNode>& node, JsScope* scope);
    JsValue evalNew(const Ref<JsAstNode>& node, JsScope* scope);
    // Appends the evaluated arguments to a list the caller keeps rooted (a JsRootedValues).
    void expandArguments(const Ref<JsAstNode::NodeList>& nodes, JsScope* scope, Arguments& arguments);
    JsValue evalObjectLiteral(const Ref<JsAstNode>& node, JsScope* scope);
    JsValue evalArrayLiteral(const Ref<JsAstNode>& node, JsScope* scope);
    JsValue invokeCallableInner(const JsValue& callee, const JsValue& thisValue, const Arguments& arguments);
    JsValue makeFunction(const Ref<JsAstNode>& node, JsScope* scope);
    // Whether code below the node (not the node itself) makes functions that could capture a
    // scope made for it; remembered per node.
    bool makesClosures(const Ref<JsAstNode>& node);
    // Whether a block's statements declare names of their own; a block that declares none
    // runs in the enclosing scope. Remembered per node.
    bool blockDeclares(const Ref<JsAstNode>& node);
    [[noreturn]] void fail(const Ref<Lang::String>& message);
    [[noreturn]] void fail(std::initializer_list<const Lang::String*> parts);

    JsHeap& heap_;
    int32_t nesting_ = 0;
    // Holds the nodes it describes, so that an address is never reused while remembered.
    std::unordered_map<const JsAstNode*, std::pair<Ref<JsAstNode>, bool>> closureCache_;
    // What hoisting declares for a statement list: its var names and whether it declares
    // functions; holds the list, as closureCache_ holds its nodes.
    struct HoistPlan {
        Ref<JsAstNode::NodeList> statements;
        std::vector<Ref<Lang::String>> names;
        bool functions;
    };
    std::unordered_map<const JsAstNode::NodeList*, HoistPlan> hoistCache_;
    std::pair<const JsAstNode::NodeList*, const HoistPlan*> lastHoisted_{nullptr, nullptr};
    std::unordered_map<const JsAstNode*, std::pair<Ref<JsAstNode>, bool>> blockCache_;
    std::pair<const JsAstNode*, bool> lastBlock_{nullptr, false};
    // The value of a pending return and the label of a pending break or continue.
    JsValue flowValue_;
    Ref<Lang::String> flowLabel_;
    // The argument lists of the calls being made, the first argumentsInUse_ of them in use.
    std::vector<std::unique_ptr<Arguments>> argumentLists_;
    size_t argumentsInUse_ = 0;
    // Whether the statement being run may give the program's value (see run).
    bool completionWanted_ = false;
};

}  // namespace Vx::Js
