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
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/ast/JsAstNode.h"
#include "javascript/interpreter/JsCallFrame.h"
#include "javascript/interpreter/JsRuntimeException.h"
#include "javascript/runtime/JsFrameStack.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsRootedValues.h"
#include "javascript/runtime/JsValue.h"
#include "javascript/vm/JsBytecodeVm.h"

namespace Vx::Js {

class JsScope;
class JsFunction;
class JsObject;
class JsArray;

class JsInterpreter : public Lang::Object {
    VX_OBJECT(JsInterpreter, "Vx.Js.JsInterpreter", Lang::Object)
public:
    using Arguments = std::vector<JsValue>;
    enum class Flow : uint8_t { NORMAL, RETURN, BREAK, CONTINUE };

    static constexpr int32_t maxNesting = 2000;

    explicit JsInterpreter(JsHeap& heap) noexcept : heap_(heap) { heap.runDeadline().setStop(&raiseStopped); }
    // The JIT's helper routines stop using an interpreter that goes.
    ~JsInterpreter() override;

    // Runs a program node in the global scope; the value of its last statement.
    JsValue run(const Ref<JsAstNode>& program, JsScope* scope);
    // Declares the var names and function declarations of the owner's body (a program or a
    // function) in the scope.
    void hoistDeclarations(JsAstNode& owner, JsScope* scope);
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

    // The label of a call frame: the function's name, "(host fn)" for a host function,
    // "(anonymous)" otherwise.
    static const Ref<Lang::String>& frameLabelFor(const JsValue& callee);

    // The built-in methods of arrays, strings, numbers and booleans, tried by every method call
    // before any property of the receiver is read: nullopt when the receiver's kind has no
    // built-in method of that name (or no built-in methods at all). The one place where method
    // calls on such receivers are dispatched.
    std::optional<JsValue> invokeBuiltinMethod(const JsValue& receiver, const Ref<Lang::String>& name,
                                               const Arguments& arguments);

    // Hands the collector the values the interpreter keeps between statements.
    void traceRoots(JsTracer& tracer) const;

    // Raises the RangeError of JsArray::checkLength at the current position when an operation
    // would make an array longer than JsArray::maxLength.
    void checkArrayLength(const char* operation, int64_t length);

    // Builds, and does not raise, the engine error "at NAME:LINE: MESSAGE".
    Ref<JsRuntimeException> runtimeError(const Ref<Lang::String>& message);
    Ref<Lang::String> captureStackTrace() const;
    // The heap of the interpreter's runtime, where built-in methods make their results.
    JsHeap& heap() noexcept { return heap_; }

    // Classes and super.
    JsValue evalClassDecl(const Ref<JsAstNode>& node, JsScope* scope);
    JsValue evalSuperConstructorCall(const Arguments& arguments, JsScope* scope);
    JsValue evalSuperMethodCall(const Ref<JsAstNode>& member, const Arguments& arguments, JsScope* scope);

    // Destructuring and declared names. The kind is the declaration word ("var", "let",
    // "const", "implicit"); parameters bind with "let".
    void bindPattern(const Ref<JsAstNode>& pattern, const JsValue& value, JsScope* scope, const Ref<Lang::String>& kind);
    static void collectVarNames(const Ref<JsAstNode::NodeList>& statements, std::vector<Ref<Lang::String>>& names);
    static void collectVarNamesFromNode(const Ref<JsAstNode>& node, std::vector<Ref<Lang::String>>& names);
    static void collectPatternNames(const Ref<JsAstNode>& pattern, std::vector<Ref<Lang::String>>& names);
    static void bindLoopVar(JsScope* scope, const Ref<Lang::String>& name, const Ref<Lang::String>& kind, const JsValue& value);
    static void declareInScope(JsScope* scope, const Ref<Lang::String>& name, const JsValue& value, const Ref<Lang::String>& kind);
    static bool listContains(const std::vector<Ref<Lang::String>>& list, const Ref<Lang::String>& text);

    // Iteration. Every list is complete before it is used; the value lists go into vectors the
    // caller keeps rooted (JsRootedValues). The iterator key is "@@iterator"; an iterator is
    // drained to at most maxIteratorValues values.
    static constexpr int32_t maxIteratorValues = 100000;
    void collectInKeys(const JsValue& subject, std::vector<Ref<Lang::String>>& keys);
    void collectOfValues(const JsValue& subject, std::vector<JsValue>& values);
    // False (and nothing appended) when the value is no script object with a callable iterator.
    bool drainIterator(const JsValue& value, std::vector<JsValue>& values);
    // The items an array pattern takes apart; false for a value that is not iterable.
    bool iterableToList(const JsValue& value, std::vector<JsValue>& items);

    // Spread into literals under construction.
    void spreadIntoObject(const JsValue& source, JsObject& target);
    void spreadIntoArray(const JsValue& source, JsArray& target);

    // Entries for compiled code: thin passes to the evaluator's own routines.
    Ref<JsRuntimeException> runtimeErrorPublic(const Ref<Lang::String>& message) { return runtimeError(message); }
    JsValue applyBinaryPublic(const Ref<Lang::String>& op, const JsValue& left, const JsValue& right) {
        return applyBinary(op, left, right);
    }
    static bool looseEqualsPublic(const JsValue& a, const JsValue& b) { return looseEquals(a, b); }
    static bool strictEqualsPublic(const JsValue& a, const JsValue& b) { return strictEquals(a, b); }
    JsValue readPropertyPublic(const JsValue& value, const Ref<Lang::String>& name) { return readProperty(value, name); }
    void writePropertyPublic(const JsValue& target, const Ref<Lang::String>& key, const JsValue& value) {
        writeProperty(target, key, value);
    }
    JsValue callValuePublic(const JsValue& callee, const JsValue& thisValue, const Arguments& arguments) {
        return invokeCallable(callee, thisValue, arguments);
    }
    // The same with the arguments where the caller keeps them (a compiled caller's operand
    // stack): a compiled callee takes them from there with no list made.
    JsValue callValuePublic(const JsValue& callee, const JsValue& thisValue, const JsValue* arguments, size_t count);
    void setCurrentLinePublic(int32_t line) noexcept { currentLine = line; }
    // A method call on any receiver: a host object's own method, else a built-in method of an
    // array, string, number or boolean, else the property of that name called with the
    // receiver as this.
    JsValue invokeMemberPublic(const JsValue& receiver, const Ref<Lang::String>& name, const Arguments& arguments);
    JsValue invokeMemberPublic(const JsValue& receiver, const Ref<Lang::String>& name, const JsValue* arguments, size_t count);
    // The frames of the compiled calls in progress (locals and operand stacks).
    JsFrameStack& frameStack() noexcept { return frames_; }
    // One active call while it lives: counted against maxCallDepth (a RangeError beyond it)
    // and, for a script function, on callFrames.
    class CallGuard;
    // The calls of one callee that a built-in makes one after another with one this value (the
    // comparator calls of the array sort). Each is the call invokeCallable makes, with its
    // checks, its count against the depth limit, its call frame and its tier; a compiled callee
    // that runs in its closure keeps one frame and one machine for all of them.
    class RepeatedCall;

    static Ref<Lang::String> compoundBaseOp(const Ref<Lang::String>& op);

    // The hand-off to bytecode. A script function is considered for compiling once, at its
    // first call; when the compiler gives a record, that call and all later ones run on the
    // bytecode machine. With `precompile` on, run compiles the program's top-level function
    // declarations first and offers each to the JIT once.
    void ensureBytecodeCompiled(JsFunction& function);
    void precompileFunction(JsFunction& function, JsScope* scope);
    void precompileTopLevel(const Ref<JsAstNode::NodeList>& statements, JsScope* scope);

    Ref<Lang::String> scriptName = VX_STR("<script>");
    int32_t jitMode = 1;
    bool precompile = false;
    // Off: every function stays on the tree interpreter.
    bool compileFunctions = true;
    int32_t currentLine = 0;
    int32_t callDepth = 0;
    int32_t maxCallDepth = 100;
    std::vector<JsCallFrame> callFrames;

    // A script that runs past its deadline is stopped where it next loops back or calls, in
    // either tier, or inside a long builtin, with a JsInterruptedError that no script catch or
    // finally code sees. The deadline is the heap's (see JsRunDeadline): a check is one load.
    JsRunDeadline& runDeadline() noexcept { return heap_.runDeadline(); }
    // The steps the bytecode machine may still take (backward jumps, calls, throws, handler
    // entries, finally ends); negative for no budget. Verified code can still loop for ever
    // through its handlers: embedders that run code nobody compiled (the fuzzer) set one.
    int64_t machineSteps = -1;
    void checkInterrupt() { heap_.runDeadline().check(); }

private:
    [[noreturn]] static void raiseStopped();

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
    Flow evalForInOf(const Ref<JsAstNode>& node, JsScope* scope);
    // The function value a named read of an instance gives, through the node's method cache;
    // nullopt when the object is no class instance or has an own property of that name.
    std::optional<JsValue> readInstanceMethod(const Ref<JsAstNode>& member, const JsValue& object, const Ref<Lang::String>& name);
    // The own or class-chain "@@iterator" of a script object; undefined when there is none.
    JsValue iteratorFunctionOf(const JsValue& object);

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
    bool makesClosures(JsAstNode& node);
    // Whether a block's statements declare names of their own; a block that declares none
    // runs in the enclosing scope. Remembered per node.
    bool blockDeclares(JsAstNode& node);
    [[noreturn]] void fail(const Ref<Lang::String>& message);
    [[noreturn]] void fail(std::initializer_list<const Lang::String*> parts);

    JsHeap& heap_;
    JsFrameStack frames_;
    int32_t nesting_ = 0;
    // The value of a pending return and the label of a pending break or continue.
    JsValue flowValue_;
    Ref<Lang::String> flowLabel_;
    // The argument lists of the calls being made, the first argumentsInUse_ of them in use.
    std::vector<std::unique_ptr<Arguments>> argumentLists_;
    size_t argumentsInUse_ = 0;
    // Whether the statement being run may give the program's value (see run).
    bool completionWanted_ = false;
};

class JsInterpreter::CallGuard {
public:
    CallGuard(JsInterpreter& interpreter, const JsValue& callee) : interpreter_(interpreter), script_(callee.kind == JsValueType::FUNCTION) {
        if (interpreter.callDepth >= interpreter.maxCallDepth) interpreter.fail(VX_STR("RangeError: Maximum call stack size exceeded"));
        interpreter.checkInterrupt();
        interpreter.callDepth++;
        if (script_) interpreter.callFrames.push_back({callee.functionValue, interpreter.currentLine});
    }
    ~CallGuard() {
        interpreter_.callDepth--;
        if (script_ && !interpreter_.callFrames.empty()) interpreter_.callFrames.pop_back();
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

private:
    JsInterpreter& interpreter_;
    bool script_;
};

class JsInterpreter::RepeatedCall {
public:
    // The callee value must stay where the caller keeps it (rooted) while the calls are made.
    RepeatedCall(JsInterpreter& interpreter, const JsValue& callee, const JsValue& thisValue);
    RepeatedCall(const RepeatedCall&) = delete;
    RepeatedCall& operator=(const RepeatedCall&) = delete;

    JsValue call(const JsValue* const* arguments, size_t count);

private:
    JsInterpreter& interpreter_;
    const JsValue& callee_;
    JsValue this_;
    bool callable_;
    // The argument list of a call that does not take the compiled road.
    JsRootedValues list_;
    std::optional<JsBytecodeVm::RepeatedCall> compiled_;
};

}  // namespace Vx::Js
