/*
 * Evaluates script syntax trees directly and is where calls from scripts, host code and compiled
 * code meet. Each statement gives a flow (normal, return, break or continue), whose value or label
 * waits in flowValue_ or flowLabel_ until the construct it is meant for takes it, while script
 * errors travel as raised C++ exceptions. Declarations must be hoisted before a body runs. A call
 * first offers its function to the bytecode compiler and walks the tree only when there is no
 * compiled form. Argument lists and the pending return value are marked in traceRoots.
 */
#include "javascript/interpreter/JsInterpreter.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/lang/Exception.h"
#include "foundation/lang/OutOfMemoryException.h"
#include "foundation/lang/StringBuilder.h"
#include "javascript/ast/JsAstKind.h"
#include "javascript/builtins/JsArrayMethods.h"
#include "javascript/builtins/JsNumberMethods.h"
#include "javascript/interpreter/JsClass.h"
#include "javascript/interpreter/JsError.h"
#include "javascript/interpreter/JsEvalSupport.h"
#include "javascript/interpreter/JsFunction.h"
#include "javascript/interpreter/JsInternalError.h"
#include "javascript/interpreter/JsInterruptedError.h"
#include "javascript/interpreter/JsOptionalChainShortCircuit.h"
#include "javascript/interpreter/JsScope.h"
#include "javascript/interpreter/JsStringMethods.h"
#include "javascript/interpreter/JsUserThrowException.h"
#include "javascript/jit/JitHelpers.h"
#include "javascript/regex/JsRegExp.h"
#include "javascript/runtime/JsArray.h"
#include "javascript/runtime/JsDate.h"
#include "javascript/runtime/JsHostCallableObject.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRootedValues.h"
#include "javascript/vm/JsBytecodeVm.h"

namespace Vx::Js {

using Lang::String;
using K = JsAstKind;
using Flow = JsInterpreter::Flow;
using EvalSupport::is;
using EvalSupport::isNone;
using EvalSupport::singleUnit;
using EvalSupport::valueOr;

namespace {

// Truncation toward zero, saturated to the 32-bit range; NaN gives 0.
int32_t toInt32(double x) noexcept {
    if (std::isnan(x)) return 0;
    // Values at or beyond the limits are taken out before the cast, because casting a double that
    // does not fit the target type is undefined in C++. So 3e9 gives 2147483647.
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// Truncates like toInt32, for 64 bits. As a double the upper limit rounds up to 2 to the power 63,
// so the test with >= catches exactly the values that would no longer fit.
int64_t toInt64(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// An array key read as an index: an optional minus sign and decimal digits, nothing else.
// False for any other form and for an index beyond the Int range.
bool readIndex(const Ref<String>& key, int64_t& index) noexcept {
    std::string_view text = key->view();
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        i++;
    }
    // An empty key or a lone minus sign has no digits and is no index.
    if (i == text.size()) return false;
    int64_t value = 0;
    for (; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps the 64-bit value from overflowing on a long row of digits.
        // 2147483648 still passes, because with a minus sign it is the lowest index in range;
        // without one the last line turns it away.
        if (value > INT32_MAX + 1LL) return false;
    }
    index = negative ? -value : value;
    return index >= INT32_MIN && index <= INT32_MAX;
}

// A number key whose text form is the decimal digits of an Int (with its sign): its value.
// Whole numbers print as integers, so readIndex would find the same index in their text; any
// other number (a fraction, one beyond the Int range) answers false and takes the text road.
bool wholeIndex(const JsValue& key, int32_t& index) noexcept {
    if (key.kind != JsValueType::NUMBER) return false;
    double x = key.numberValue;
    // Written as a negated test so that NaN, for which both comparisons are false, answers false
    // as well.
    if (!(x >= -2147483648.0 && x <= 2147483647.0)) return false;
    index = static_cast<int32_t>(x);
    // The cast drops a fraction, so 1.5 becomes 1 and fails this comparison. A negative zero
    // becomes 0 and passes, since the two compare equal.
    return static_cast<double>(index) == x;
}

// An array key written as an index: read as strtol reads base-10 text, truncated to 32 bits.
int32_t writeIndex(const Ref<String>& key) noexcept {
    return static_cast<int32_t>(std::strtoll(key->cString(), nullptr, 10));
}

bool containsClosureBelow(const JsAstNode& node);

// Looks at the node itself and then at what lies below it. A function or class answers at once,
// without a look inside. The answer decides whether a scope may live on the native stack, so
// containsClosureBelow has to go through each child field that can hold code: a field left out
// there could let a closure outlive its scope.
bool containsClosure(const Ref<JsAstNode>& node) {
    if (!node) return false;
    if (node->kind == K::FUNCTION_EXPR || node->kind == K::FUNCTION_DECL || node->kind == K::CLASS) return true;
    return containsClosureBelow(*node);
}

bool containsClosure(const Ref<JsAstNode::NodeList>& nodes) {
    if (!nodes) return false;
    for (const auto& node : *nodes) {
        if (containsClosure(node)) return true;
    }
    return false;
}

// The parser bounds the depth of every tree, so this walk may recurse.
bool containsClosureBelow(const JsAstNode& node) {
    return containsClosure(node.left) || containsClosure(node.right) || containsClosure(node.initExpr) ||
           containsClosure(node.updateExpr) || containsClosure(node.body) || containsClosure(node.thenBody) ||
           containsClosure(node.elseBody) || containsClosure(node.finallyBody) || containsClosure(node.children) ||
           containsClosure(node.defaults) || containsClosure(node.paramPatterns);
}

}  // namespace

// Bounds the statements and expressions in evaluation at once.
class JsInterpreter::NestingGuard {
public:
    explicit NestingGuard(JsInterpreter& interpreter) : interpreter_(interpreter) {
        if (++interpreter_.nesting_ > maxNesting) {
            // Taken back before raising, since a constructor that throws gets no destructor call.
            // Without this each refusal would use up one level for good.
            interpreter_.nesting_--;
            interpreter_.fail(VX_STR("RangeError: Maximum nesting depth exceeded"));
        }
    }
    ~NestingGuard() { interpreter_.nesting_--; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    JsInterpreter& interpreter_;
};

// The argument list of a call being made: one of the interpreter's lists, one per call in
// progress, which the interpreter hands to the collector (see traceRoots) and reuses.
class JsInterpreter::ArgumentList {
public:
    explicit ArgumentList(JsInterpreter& interpreter) : interpreter_(interpreter), values(take(interpreter)) {}
    ~ArgumentList() {
        // The values go, but the vector keeps its capacity, so the next call at this depth can
        // fill it without allocating.
        values.clear();
        interpreter_.argumentsInUse_--;
    }
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;

private:
    // The lists work as a stack: argumentsInUse_ is both the number taken and the index of the
    // next free one. With two lists made and one in use the second is handed out; with both in use
    // a third is made. The guards must therefore end in the reverse order of their making, as
    // locals do. The lists are held through pointers, so that a reference to one stays valid when
    // the outer vector grows.
    static Arguments& take(JsInterpreter& interpreter) {
        auto& lists = interpreter.argumentLists_;
        if (interpreter.argumentsInUse_ == lists.size()) lists.push_back(std::make_unique<Arguments>());
        return *lists[interpreter.argumentsInUse_++];
    }
    JsInterpreter& interpreter_;

public:
    Arguments& values;
};

void JsInterpreter::traceRoots(JsTracer& tracer) const {
    tracer.mark(flowValue_);
    frames_.trace(tracer);
    // Lists beyond the count were emptied when they were given back. The others must be marked
    // value by value, since a vector's storage is not on the native stack.
    for (size_t i = 0; i < argumentsInUse_; i++) {
        for (const JsValue& value : *argumentLists_[i]) tracer.mark(value);
    }
}

// Marks the statements of a loop's body as ones whose values nobody reads.
class JsInterpreter::CompletionUnused {
public:
    explicit CompletionUnused(JsInterpreter& interpreter) : interpreter_(interpreter), saved_(interpreter.completionWanted_) {
        interpreter_.completionWanted_ = false;
    }
    // Puts back the saved setting instead of true, so that an inner loop that ends leaves the flag
    // lowered for the rest of the outer loop's body.
    ~CompletionUnused() { interpreter_.completionWanted_ = saved_; }
    CompletionUnused(const CompletionUnused&) = delete;
    CompletionUnused& operator=(const CompletionUnused&) = delete;

private:
    JsInterpreter& interpreter_;
    bool saved_;
};

// Does not return. Callers rely on this where they end a switch case or a method with a result by
// calling it, with no return behind.
void JsInterpreter::fail(const Ref<String>& message) { VX_RAISE(runtimeError(message)); }

void JsInterpreter::fail(std::initializer_list<const String*> parts) { fail(String::concat(parts)); }

void JsInterpreter::checkArrayLength(const char* operation, int64_t length) {
    if (length > JsArray::maxLength) fail(String::fromUtf8(JsArray::tooLongMessage(operation, length)));
}

Ref<JsRuntimeException> JsInterpreter::runtimeError(const Ref<String>& message) {
    std::string line = std::to_string(currentLine);
    Ref<String> text = String::concat({VX_STR("at ").get(), scriptName.get(), VX_STR(":").get(),
                                       String::fromUtf8(line).get(), VX_STR(": ").get(), message.get()});
    auto error = make<JsRuntimeException>(text);
    error->stack = captureStackTrace();
    return error;
}

Ref<String> JsInterpreter::captureStackTrace() const {
    if (callFrames.empty()) return String::empty();
    Lang::StringBuilder out;
    int32_t line = currentLine;
    for (size_t i = callFrames.size(); i-- > 0;) {
        if (i + 1 < callFrames.size()) out.add("\n");
        out.add("    at ").add(frameLabelFor(JsValue::fromFunction(callFrames[i].function))).add(" (").add(scriptName).add(":").add(std::to_string(line)).add(")");
        line = callFrames[i].line;
    }
    return out.toString();
}

// ---- Programs and statements ----

JsValue JsInterpreter::run(const Ref<JsAstNode>& program, JsScope* scope) {
    if (!program || !program->body) return JsValue::fromUndefined();
    // Comes before the first statement, so that a call may stand above the declaration of its
    // function.
    hoistDeclarations(*program, scope);
    if (precompile) precompileTopLevel(program->body, scope);
    JsValue result;
    // Host code called by a script may run another program on this interpreter. The outer run's
    // setting must come back afterwards, also when a statement raises.
    struct Restore {
        bool& flag;
        bool saved;
        ~Restore() { flag = saved; }
    } restore{completionWanted_, completionWanted_};
    int32_t count = program->body->getSize();
    for (int32_t i = 0; i < count; i++) {
        const Ref<JsAstNode>& statement = program->body->get(i);
        // The program's value is that of its last statement, so the earlier ones may skip making
        // theirs.
        completionWanted_ = i + 1 == count;
        Flow flow = evalStatement(statement, scope, result);
        // Loops and switches take the breaks and continues meant for them, and calls take returns.
        // A flow that gets this far therefore has nothing around it that it could belong to.
        if (flow == Flow::RETURN) fail(VX_STR("SyntaxError: Illegal return statement"));
        if (flow == Flow::BREAK) fail(VX_STR("SyntaxError: Illegal break statement"));
        if (flow == Flow::CONTINUE) fail(VX_STR("SyntaxError: Illegal continue statement"));
    }
    return result;
}

// Gathers the names declared with var, including those inside blocks, loops, try and switch, since
// they belong to the whole function. Names of let and const are passed over. Function nodes fall
// under the default case and are not entered, because the variables of an inner function are its
// own. A name may come out twice, which does no harm, as hoistDeclarations declares just the ones
// the scope does not have yet.
void JsInterpreter::collectVarNamesFromNode(const Ref<JsAstNode>& node, std::vector<Ref<String>>& names) {
    if (!node) return;
    switch (node->kind) {
        case K::VAR_DECL:
            if (!is(node->op, "var")) break;
            if (node->name) names.push_back(node->name);
            else collectPatternNames(node->left, names);
            break;
        case K::BLOCK:
        case K::WHILE: collectVarNames(node->body, names); break;
        case K::IF:
            collectVarNames(node->thenBody, names);
            collectVarNames(node->elseBody, names);
            break;
        case K::FOR:
            collectVarNamesFromNode(node->initExpr, names);
            collectVarNames(node->body, names);
            break;
        case K::TRY:
            collectVarNames(node->body, names);
            // For a try statement thenBody is the catch list, as in evalTry.
            collectVarNames(node->thenBody, names);
            collectVarNames(node->finallyBody, names);
            break;
        case K::SWITCH:
            if (node->body) {
                for (const auto& clause : *node->body) {
                    if (clause) collectVarNames(clause->body, names);
                }
            }
            break;
        default: break;
    }
}

void JsInterpreter::collectVarNames(const Ref<JsAstNode::NodeList>& statements, std::vector<Ref<String>>& names) {
    if (!statements) return;
    for (const auto& statement : *statements) collectVarNamesFromNode(statement, names);
}

void JsInterpreter::hoistDeclarations(JsAstNode& owner, JsScope* scope) {
    const Ref<JsAstNode::NodeList>& statements = owner.body;
    if (!statements) return;
    // A function body is hoisted at every call: what it declares is worked out once and kept
    // on the node that owns the body, so that it goes with the tree.
    if (owner.hoistsFunctions < 0) {
        std::vector<Ref<String>> names;
        collectVarNames(statements, names);
        if (!names.empty()) {
            owner.hoistedNames = make<JsAstNode::StringList>();
            for (auto& name : names) owner.hoistedNames->add(std::move(name));
        }
        owner.hoistsFunctions = 0;
        for (const auto& statement : *statements) {
            if (statement && statement->kind == K::FUNCTION_DECL) owner.hoistsFunctions = 1;
        }
    }
    if (owner.hoistedNames) {
        for (const auto& name : *owner.hoistedNames) {
            // A name the scope already has keeps its value, so in a function with parameter a, the
            // statement "var a;" does not wipe out the argument at this point.
            if (!scope->hasLocal(name)) scope->declare(name, JsValue::fromUndefined());
        }
    }
    if (!owner.hoistsFunctions) return;
    // Functions are made anew at each call, because each has to close over this call's scope. The
    // loop covers direct statements of the body; a function declared in a nested block is made
    // when evalStatement reaches it.
    for (const auto& statement : *statements) {
        if (statement && statement->kind == K::FUNCTION_DECL) scope->declare(statement->name, makeFunction(statement, scope));
    }
}

namespace {

// Whether running the statements could declare a name in the scope they run in: a let, const,
// function or class declaration, a catch parameter, an assignment (to a name declared nowhere,
// it declares the name where it runs) or a named class expression, directly or in the lists of
// an if, loop or switch (which run in the same scope). Nested blocks have scopes of their own.
bool listDeclares(const Ref<JsAstNode::NodeList>& statements);
bool expressionDeclares(const Ref<JsAstNode>& node);

bool expressionsDeclare(const Ref<JsAstNode::NodeList>& nodes) {
    if (!nodes) return false;
    for (const auto& node : *nodes) {
        if (expressionDeclares(node)) return true;
    }
    return false;
}

// A function's defaults and body run in its own call scope, so a function expression declares
// nothing where it is made. The parser bounds the depth of every tree, so this walk may recurse.
bool expressionDeclares(const Ref<JsAstNode>& node) {
    if (!node || node->kind == K::FUNCTION_EXPR) return false;
    if (node->kind == K::ASSIGN || node->kind == K::CLASS) return true;
    // The third operand of a conditional expression is kept in elseBody, which is why that list is
    // searched in an expression too.
    return expressionDeclares(node->left) || expressionDeclares(node->right) || expressionDeclares(node->initExpr) ||
           expressionDeclares(node->updateExpr) || expressionsDeclare(node->children) || expressionsDeclare(node->elseBody) ||
           expressionsDeclare(node->body);
}

bool statementDeclares(const Ref<JsAstNode>& statement) {
    if (!statement) return false;
    switch (statement->kind) {
        case K::EXPRESSION_STATEMENT:
        case K::RETURN:
        case K::THROW: return expressionDeclares(statement->right);
        case K::BREAK:
        case K::CONTINUE:
        // A nested block is asked about its own names when it runs. If it then shares this scope,
        // it does so because it declares nothing.
        case K::BLOCK: return false;
        // A pattern binds through the pattern code, which may declare in the block.
        case K::VAR_DECL: return !is(statement->op, "var") || statement->left || expressionDeclares(statement->right);
        case K::IF:
            return expressionDeclares(statement->left) || listDeclares(statement->thenBody) || listDeclares(statement->elseBody);
        case K::WHILE: return expressionDeclares(statement->left) || listDeclares(statement->body);
        // for-in and for-of declare their names in the scope they run in.
        case K::FOR:
            return is(statement->op, "in") || is(statement->op, "of") || listDeclares(statement->body) ||
                   statementDeclares(statement->initExpr) || expressionDeclares(statement->left) ||
                   expressionDeclares(statement->updateExpr);
        // Kinds not listed, such as try and switch, count as declaring. A scope too many costs a
        // little time, while one too few would let a block's names leak into the scope around it.
        default: return true;
    }
}

bool listDeclares(const Ref<JsAstNode::NodeList>& statements) {
    if (!statements) return false;
    for (const auto& statement : *statements) {
        if (statementDeclares(statement)) return true;
    }
    return false;
}

}  // namespace

bool JsInterpreter::blockDeclares(JsAstNode& node) {
    // Worked out at the first run of the block and kept on the node: negative means not yet known,
    // 0 no, 1 yes. Blocks inside loops would otherwise have their statements searched at each
    // pass.
    if (node.needsBlockScope < 0) node.needsBlockScope = listDeclares(node.body) ? 1 : 0;
    return node.needsBlockScope != 0;
}

bool JsInterpreter::makesClosures(JsAstNode& node) {
    // Looks below the node and not at the node itself. A function's own node would otherwise
    // answer yes in each case, and no call could have its scope on the native stack.
    if (node.makesClosuresBelow < 0) node.makesClosuresBelow = containsClosureBelow(node) ? 1 : 0;
    return node.makesClosuresBelow != 0;
}

JsValue JsInterpreter::makeFunction(const Ref<JsAstNode>& node, JsScope* scope) {
    return JsValue::fromFunction(heap_.make<JsFunction>(node, scope));
}

// Runs a list of statements in the scope it is given; whether a new scope is needed is the
// caller's decision. The first flow other than normal ends the list and is handed up unchanged, so
// the statements after a return or break do not run. A null list counts as an empty one.
Flow JsInterpreter::evalBlock(const Ref<JsAstNode::NodeList>& statements, JsScope* scope, JsValue& result) {
    result = JsValue::fromUndefined();
    if (!statements) return Flow::NORMAL;
    for (const auto& statement : *statements) {
        Flow flow = evalStatement(statement, scope, result);
        if (flow != Flow::NORMAL) return flow;
    }
    return Flow::NORMAL;
}

Flow JsInterpreter::evalStatement(const Ref<JsAstNode>& node, JsScope* scope, JsValue& result) {
    if (!node) {
        result = JsValue::fromUndefined();
        return Flow::NORMAL;
    }
    NestingGuard guard(*this);
    // A node without a line leaves the last known one in place, so that error texts still name a
    // nearby line.
    if (node->line > 0) currentLine = node->line;
    switch (node->kind) {
        case K::EXPRESSION_STATEMENT:
            // An answer of true means that the whole assignment is done, whether the variable held
            // a string or not. Evaluating the expression again below would run its right side
            // twice.
            if (appendInPlace(node->right, scope)) {
                // Only the last statement of a program outside any loop or call has a value
                // anyone reads; elsewhere the appended string is not made again.
                if (completionWanted_ && callDepth == 0) result = *scope->lookup(node->right->left->name);
                else result = JsValue::fromUndefined();
                return Flow::NORMAL;
            }
            result = evalExpression(node->right, scope);
            return Flow::NORMAL;
        case K::VAR_DECL: {
            JsValue value = node->right ? evalExpression(node->right, scope) : JsValue::fromUndefined();
            if (node->left) {
                bindPattern(node->left, value, scope, node->op);
                result = JsValue::fromUndefined();
                return Flow::NORMAL;
            }
            // A var goes to the nearest function scope, past the scopes that blocks and loops
            // make, while let and const stay in the scope at hand and end with it.
            if (is(node->op, "const")) scope->declareConst(node->name, value);
            else if (is(node->op, "let")) scope->declare(node->name, value);
            else scope->functionScope()->declare(node->name, value);
            result = JsValue::fromUndefined();
            return Flow::NORMAL;
        }
        case K::BLOCK: {
            // There are three ways to run a block, the cheapest first: in the surrounding scope
            // when it declares nothing, in a scope on the native stack when no closure is made
            // inside, and in a heap scope when a closure may outlive the block.
            if (!blockDeclares(*node)) return evalBlock(node->body, scope, result);
            if (!makesClosures(*node)) {
                JsStackScope block(heap_, scope);
                block.isBlock = true;
                return evalBlock(node->body, &block, result);
            }
            JsScope* block = heap_.make<JsScope>(scope);
            block->isBlock = true;
            return evalBlock(node->body, block, result);
        }
        case K::IF:
            if (evalExpression(node->left, scope).toBoolean()) return evalBlock(node->thenBody, scope, result);
            if (node->elseBody) return evalBlock(node->elseBody, scope, result);
            result = JsValue::fromUndefined();
            return Flow::NORMAL;
        case K::WHILE: result = JsValue::fromUndefined(); return evalLoop(node, scope);
        case K::FOR: result = JsValue::fromUndefined(); return evalFor(node, scope);
        case K::RETURN:
            // The value waits in flowValue_ while the flow passes up through blocks and loops,
            // until invokeCallableInner takes it.
            flowValue_ = node->right ? evalOperand(node->right, scope) : JsValue::fromUndefined();
            return Flow::RETURN;
        // The label is stored each time, null included, so that a plain break does not pick up the
        // label of an earlier one.
        case K::BREAK: flowLabel_ = node->name; return Flow::BREAK;
        case K::CONTINUE: flowLabel_ = node->name; return Flow::CONTINUE;
        case K::THROW:
            VX_RAISE(make<JsUserThrowException>(node->right ? evalExpression(node->right, scope) : JsValue::fromUndefined()));
        case K::TRY: return evalTry(node, scope, result);
        case K::SWITCH: return evalSwitch(node, scope, result);
        case K::FUNCTION_DECL: {
            // For a direct statement of a program or a function body, hoisting has already made
            // this function. Making a second one would leave references taken earlier pointing to
            // a different function, so the binding is kept when it comes from this very node. In a
            // nested block nothing was hoisted, and the function is made here.
            JsValue* existing = scope->lookup(node->name);
            if (!(existing && existing->kind == JsValueType::FUNCTION && existing->functionValue->node.get() == node.get())) {
                scope->declare(node->name, makeFunction(node, scope));
            }
            result = JsValue::fromUndefined();
            return Flow::NORMAL;
        }
        default: result = evalExpression(node, scope); return Flow::NORMAL;
    }
}

// A break or continue without a label belongs to the nearest statement that can take it. One with
// a label fits only a statement that bears the same label, so a statement without one lets it
// pass.
bool JsInterpreter::labelMatches(const Ref<String>& statementLabel, const Ref<String>& carrierLabel) {
    if (!carrierLabel) return true;
    if (!statementLabel) return false;
    return statementLabel->equals(carrierLabel.get());
}

// Turns the flow of one pass through the body into the loop's next step: true to go on, or false
// with exit set to the flow the loop itself gives. A break meant for this loop ends here and
// becomes normal. With "continue outer" in an inner loop, the inner loop finds that the label is
// not its own and exits with CONTINUE; the outer loop then sees its own label and goes on.
bool JsInterpreter::loopContinues(Flow flow, const Ref<JsAstNode>& loop, Flow& exit) {
    switch (flow) {
        case Flow::NORMAL: return true;
        case Flow::BREAK: exit = labelMatches(loop->label, flowLabel_) ? Flow::NORMAL : Flow::BREAK; return false;
        case Flow::CONTINUE:
            if (labelMatches(loop->label, flowLabel_)) return true;
            exit = Flow::CONTINUE;
            return false;
        default: exit = flow; return false;
    }
}

void JsInterpreter::raiseStopped() {
    VX_RAISE(make<JsInterruptedError>(VX_STR("script stopped: it ran past its time limit")));
}

Flow JsInterpreter::evalLoop(const Ref<JsAstNode>& node, JsScope* scope) {
    CompletionUnused unused(*this);
    bool doWhile = is(node->op, "do");
    JsValue ignored;
    Flow exit = Flow::NORMAL;
    if (doWhile) {
        do {
            // A continue for this loop counts as going on, so the condition below is still tested
            // after it.
            if (!loopContinues(evalBlock(node->body, scope, ignored), node, exit)) return exit;
            checkInterrupt();
        } while (evalExpression(node->left, scope).toBoolean());
        return Flow::NORMAL;
    }
    while (evalExpression(node->left, scope).toBoolean()) {
        if (!loopContinues(evalBlock(node->body, scope, ignored), node, exit)) return exit;
        // Checked once in each pass, since a loop with an empty body may reach no other check.
        checkInterrupt();
    }
    return Flow::NORMAL;
}

Flow JsInterpreter::evalFor(const Ref<JsAstNode>& node, JsScope* scope) {
    CompletionUnused unused(*this);
    if (is(node->op, "in") || is(node->op, "of")) return evalForInOf(node, scope);
    JsScope* loopScope = scope;
    // Gives the loop's scope a place on this native frame, filled only when it is needed. It has
    // to live until the method returns, because loopScope may point to it.
    std::optional<JsStackScope> local;
    const Ref<JsAstNode>& init = node->initExpr;
    // A let or const in the head gets a scope around the loop, so that its name ends with the
    // loop. A var needs none, as it is declared in the function's scope. The scope goes to the
    // heap when the loop makes closures, since these may outlive it.
    if (init && init->kind == K::VAR_DECL && (is(init->op, "let") || is(init->op, "const"))) {
        if (makesClosures(*node)) loopScope = heap_.make<JsScope>(scope);
        else loopScope = &local.emplace(heap_, scope);
        loopScope->isBlock = true;
    }
    JsValue ignored;
    if (init) evalStatement(init, loopScope, ignored);
    Flow exit = Flow::NORMAL;
    for (;;) {
        // A missing condition counts as true, so "for (;;)" ends through its body, an error or the
        // time limit.
        if (node->left && !evalExpression(node->left, loopScope).toBoolean()) return Flow::NORMAL;
        if (!loopContinues(evalBlock(node->body, loopScope, ignored), node, exit)) return exit;
        checkInterrupt();
        // Also reached after a continue for this loop, without which "continue" in a counting loop
        // would repeat the same count for ever.
        if (node->updateExpr) evalExpression(node->updateExpr, loopScope);
    }
}

Flow JsInterpreter::evalTry(const Ref<JsAstNode>& node, JsScope* scope, JsValue& result) {
    JsValue ignored;
    Flow flow = Flow::NORMAL;
    // Holds the exception in flight while catch or finally code runs, and is null when there is
    // none. What is still here at the end is raised again.
    std::exception_ptr pending;
    bool caught = false;
    JsValue caughtValue;
    try {
        // C++ takes the first handler that fits, so the general handler for exceptions must stay
        // below the particular ones.
        flow = evalBlock(node->body, scope, ignored);
    } catch (Raised<JsInternalError>&) {
        throw;  // a fault of the engine ends the run; neither catch nor finally code sees it
    } catch (Raised<JsUserThrowException>& thrown) {
        caught = true;
        // A value thrown by a script reaches its catch unchanged, whatever its kind. The failures
        // handled further down are turned into error objects first.
        caughtValue = thrown->value;
        pending = std::current_exception();
    } catch (Raised<JsRuntimeException>& error) {
        caught = true;
        caughtValue = JsError::fromRuntimeException(heap_, *error.get(), error->stack);
        pending = std::current_exception();
    } catch (Raised<Lang::Exception>& other) {
        caught = true;
        caughtValue = JsError::fromMessage(heap_, other.message(), String::empty());
        pending = std::current_exception();
    } catch (const std::bad_alloc&) {
        // An allocation of the library that failed: the script sees the out-of-memory error,
        // as it would the foundation's own.
        caught = true;
        caughtValue = JsError::fromMessage(heap_, Lang::OutOfMemoryException::instance().getMessage(), String::empty());
        pending = std::current_exception();
    }
    if (caught && node->thenBody) {
        // The catch list takes the exception over, so it must not be raised again at the end. An
        // exception raised by the list itself takes its place below and still waits for the
        // finally list.
        pending = nullptr;
        if (node->name) scope->declare(node->name, caughtValue);
        try {
            flow = evalBlock(node->thenBody, scope, ignored);
        } catch (Raised<JsInternalError>&) {
            // Leaves the method at once, and so passes by the finally list as well.
            throw;
        } catch (Raised<Lang::Exception>&) {
            pending = std::current_exception();
        }
    }
    if (node->finallyBody) {
        // The finally list may call functions that return: keep the pending flow's value, and
        // keep the value of a pending throw from the collector.
        JsRootedValues pendingValues(heap_);
        if (pending) {
            // The content of a held exception can be read only by raising it again. The copy of
            // the thrown value goes into the rooted list; the second handler ends this look inside
            // for other kinds, and pending itself stays as it was.
            try {
                std::rethrow_exception(pending);
            } catch (Raised<JsUserThrowException>& thrown) {
                pendingValues.values.push_back(thrown->value);
            } catch (...) {
            }
        }
        JsValue savedValue = flowValue_;
        Ref<String> savedLabel = flowLabel_;
        Flow finallyFlow = evalBlock(node->finallyBody, scope, ignored);
        // A return, break or continue in the finally list wins over whatever was pending. In "try
        // { throw 1 } finally { return 2 }" the exception is dropped here and the function returns
        // 2.
        if (finallyFlow != Flow::NORMAL) {
            result = JsValue::fromUndefined();
            return finallyFlow;
        }
        // Calls made by the finally list pass their own return values through the same field.
        // Thanks to the saved copy, "try { return 1 } finally { f(); }" still returns 1.
        flowValue_ = savedValue;
        flowLabel_ = savedLabel;
    }
    if (pending) std::rethrow_exception(pending);
    result = JsValue::fromUndefined();
    return flow;
}

Flow JsInterpreter::evalSwitch(const Ref<JsAstNode>& node, JsScope* scope, JsValue& result) {
    result = JsValue::fromUndefined();
    JsValue discriminant = evalExpression(node->left, scope);
    if (!node->body) return Flow::NORMAL;
    const auto& clauses = *node->body;
    int32_t match = -1, fallback = -1;
    for (int32_t i = 0; i < clauses.getSize(); i++) {
        const auto& clause = clauses.get(i);
        // A clause without an expression is the default. It is just noted here, because it may
        // stand before cases that still have to be compared. Case expressions are evaluated in
        // order up to the first match, so those behind it do not run.
        if (!clause->right) {
            if (fallback < 0) fallback = i;
        } else if (strictEquals(discriminant, evalExpression(clause->right, scope))) {
            match = i;
            break;
        }
    }
    int32_t start = match >= 0 ? match : fallback;
    if (start < 0) return Flow::NORMAL;
    JsValue ignored;
    // Runs on from clause to clause until a break or the end. With the clauses 1, default and 2
    // and a value of 5, no case matches, so it starts at the default and falls through into case
    // 2.
    for (int32_t i = start; i < clauses.getSize(); i++) {
        Flow flow = evalBlock(clauses.get(i)->body, scope, ignored);
        if (flow == Flow::BREAK && labelMatches(node->label, flowLabel_)) return Flow::NORMAL;
        // A return, a continue, or a break with a label other than the switch's own goes on to the
        // statement around it.
        if (flow != Flow::NORMAL) return flow;
    }
    return Flow::NORMAL;
}

// ---- Expressions ----

JsValue JsInterpreter::evalExpression(const Ref<JsAstNode>& node, JsScope* scope) {
    if (!node) return JsValue::fromUndefined();
    NestingGuard guard(*this);
    if (node->line > 0) currentLine = node->line;
    switch (node->kind) {
        case K::NUMBER: return JsValue::fromNumber(node->numberValue);
        case K::STRING: return JsValue::fromString(node->value);
        case K::BOOL: return JsValue::fromBool(is(node->value, "true"));
        case K::NULL_: return JsValue::fromNull();
        case K::UNDEFINED: return JsValue::fromUndefined();
        case K::IDENTIFIER: {
            if (JsValue* value = scope->lookup(node->name)) return *value;
            fail({VX_STR("ReferenceError: ").get(), node->name.get(), VX_STR(" is not defined").get()});
        }
        case K::THIS: {
            // The receiver is an ordinary binding under the name this. An arrow function binds
            // none, so the lookup goes on to the function around it; where no scope has one the
            // value is undefined.
            JsValue* value = scope->lookup(VX_STR("this"));
            return value ? *value : JsValue::fromUndefined();
        }
        case K::CLASS: return evalClassDecl(node, scope);
        case K::REGEX: return JsRegExp::create(heap_, node->value, node->op);
        // The allowed uses, super(...) and super.name(...), are recognized in evalCall before the
        // callee would be evaluated, so they do not get here.
        case K::SUPER: fail(VX_STR("SyntaxError: 'super' used outside of method call"));
        case K::OBJECT_LITERAL: return evalObjectLiteral(node, scope);
        case K::ARRAY_LITERAL: return evalArrayLiteral(node, scope);
        case K::FUNCTION_EXPR: return makeFunction(node, scope);
        case K::MEMBER: return evalMemberAccess(node, scope);
        case K::NEW: return evalNew(node, scope);
        case K::CALL: return evalCall(node, scope);
        case K::TEMPLATE: return evalTemplate(node, scope);
        case K::OPTIONAL_CHAIN: return evalOptionalChain(node, scope);
        case K::BINARY: return evalBinaryOp(node, scope);
        case K::UNARY: return evalUnaryOp(node, scope);
        case K::ASSIGN: return evalAssign(node, scope);
        case K::CONDITIONAL:
            if (evalExpression(node->left, scope).toBoolean()) return evalExpression(node->right, scope);
            // The third operand is kept as the first element of elseBody.
            if (!node->elseBody || node->elseBody->isEmpty()) return JsValue::fromUndefined();
            return evalExpression(node->elseBody->get(0), scope);
        default: fail(VX_STR("Unhandled expression kind in evalExpression"));
    }
}

// Kept out of evalExpression, which every node passes through: their string building and
// handler would otherwise weigh on every evaluation.
JsValue JsInterpreter::evalTemplate(const Ref<JsAstNode>& node, JsScope* scope) {
    Lang::StringBuilder out;
    int32_t chunks = node->names ? node->names->getSize() : 0;
    int32_t substitutions = node->children ? node->children->getSize() : 0;
    int64_t units = 0;
    // Chunks and substitutions take turns, with chunk i standing before substitution i. A template
    // with the text a, a substitution and the text b has two chunks and one substitution.
    for (int32_t i = 0; i < chunks; i++) {
        const Ref<String>& chunk = node->names->get(i);
        units += chunk->length();
        out.add(chunk);
        if (i < substitutions) {
            Ref<String> text = evalExpression(node->children->get(i), scope).toJsString();
            units += text->length();
            // The length is counted in 64 bits and checked before the text is added, so a result
            // that would be too long raises before it is built.
            JsStringMethods::checkResultLength(*this, "template", units);
            out.add(text);
        }
    }
    return JsValue::fromString(out.toString());
}

// The whole chain sits under one node, so a nullish step ends all of it. In "a?.b.c" with a null,
// the exception raised at the first step also passes over the reading of c, and the chain gives
// undefined.
JsValue JsInterpreter::evalOptionalChain(const Ref<JsAstNode>& node, JsScope* scope) {
    try {
        return evalExpression(node->left, scope);
    } catch (Raised<JsOptionalChainShortCircuit>&) {
        return JsValue::fromUndefined();
    }
}

// Numbers and declared names, the commonest operands, read without the general evaluator's
// bookkeeping; anything else (and an undeclared name's error) goes through evalExpression.
[[gnu::always_inline]] inline JsValue JsInterpreter::evalOperand(const Ref<JsAstNode>& node, JsScope* scope) {
    if (node) {
        if (node->kind == K::NUMBER) return JsValue::fromNumber(node->numberValue);
        if (node->kind == K::IDENTIFIER) {
            if (JsValue* value = scope->lookup(node->name)) return *value;
        }
    }
    return evalExpression(node, scope);
}

// Two numbers and a one-character arithmetic or ordering operator, the common case, decided by
// one switch before the general path: 1 and the number, 2 and the truth (as 1 or 0), or 0
// for any other case.
inline int JsInterpreter::numericBinary(const Ref<String>& opText, const JsValue& a, const JsValue& b, double& out) noexcept {
    // The length test keeps out longer operators such as "<=" and "<<", whose first byte alone
    // would pick the wrong case below.
    if (a.kind != JsValueType::NUMBER || b.kind != JsValueType::NUMBER || opText->byteLength() != 1) return 0;
    double x = a.numberValue, y = b.numberValue;
    switch (opText->bytes()[0]) {
        case '+': out = x + y; return 1;
        case '-': out = x - y; return 1;
        case '*': out = x * y; return 1;
        case '/': out = x / y; return 1;
        // The quotient is cut toward zero, so the result takes the sign of the left side: 7 % 3 is
        // 7 - 3 * 2 = 1, and -7 % 3 is -7 - 3 * -2 = -1. applyBinary uses the same formula and has
        // to stay in step with this line.
        case '%': out = y == 0 ? 0 : x - y * static_cast<double>(toInt64(x / y)); return 1;
        case '<': out = x < y ? 1 : 0; return 2;
        case '>': out = x > y ? 1 : 0; return 2;
        default: return 0;
    }
}

JsValue JsInterpreter::evalBinaryOp(const Ref<JsAstNode>& node, JsScope* scope) {
    const Ref<String>& op = node->op;
    char first = op->bytes()[0];
    if (first != '&' && first != '|' && first != '?') {
        JsValue left = evalOperand(node->left, scope);
        JsValue right = evalOperand(node->right, scope);
        if (double n; int fast = numericBinary(op, left, right, n)) return fast == 1 ? JsValue::fromNumber(n) : JsValue::fromBool(n != 0);
        return applyBinary(op, left, right);
    }
    if (is(op, "&&")) {
        JsValue left = evalExpression(node->left, scope);
        return left.toBoolean() ? evalExpression(node->right, scope) : left;
    }
    if (is(op, "||")) {
        JsValue left = evalExpression(node->left, scope);
        return left.toBoolean() ? left : evalExpression(node->right, scope);
    }
    if (is(op, "??")) {
        JsValue left = evalExpression(node->left, scope);
        return left.isNullish() ? evalExpression(node->right, scope) : left;
    }
    JsValue left = evalExpression(node->left, scope);
    JsValue right = evalExpression(node->right, scope);
    if (double n; int fast = numericBinary(op, left, right, n)) return fast == 1 ? JsValue::fromNumber(n) : JsValue::fromBool(n != 0);
    return applyBinary(op, left, right);
}

JsValue JsInterpreter::evalUnaryOp(const Ref<JsAstNode>& node, JsScope* scope) {
    const Ref<String>& op = node->op;
    if (is(op, "typeof")) {
        // Evaluating an undeclared name would raise a ReferenceError, but typeof has to answer
        // "undefined" for it.
        if (node->left && node->left->kind == K::IDENTIFIER && !scope->hasInChain(node->left->name)) {
            return JsValue::fromString(VX_STR("undefined"));
        }
        return JsValue::fromString(evalExpression(node->left, scope).jsTypeof());
    }
    if (is(op, "++") || is(op, "--")) {
        // The old value is turned into a number first, and the postfix form returns that number.
        // With the text "5" in x, "x++" gives the number 5 and stores 6.
        double old = evalExpression(node->left, scope).toNumber();
        JsValue updated = JsValue::fromNumber(is(op, "++") ? old + 1 : old - 1);
        assignTo(node->left, updated, scope);
        return is(node->name, "post") ? JsValue::fromNumber(old) : updated;
    }
    JsValue value = evalExpression(node->left, scope);
    if (is(op, "-")) return JsValue::fromNumber(0.0 - value.toNumber());
    if (is(op, "+")) return JsValue::fromNumber(value.toNumber());
    if (is(op, "!")) return JsValue::fromBool(!value.toBoolean());
    if (is(op, "~")) return JsValue::fromInt(~toInt32(value.toNumber()));
    fail({VX_STR("Unsupported unary operator: ").get(), op.get()});
}

// Handles "name += value" when it stands as a statement of its own. It answers false before
// evaluating anything when the node has another form; once past that test it carries the
// assignment out and answers true, or raises.
bool JsInterpreter::appendInPlace(const Ref<JsAstNode>& node, JsScope* scope) {
    if (!node || node->kind != K::ASSIGN || !is(node->op, "+=") || !node->left || node->left->kind != K::IDENTIFIER) {
        return false;
    }
    // Takes the place of the guard that evalExpression would have made for this node.
    NestingGuard guard(*this);
    JsValue value = evalExpression(node->right, scope);
    if (scope->appendToString(node->left->name, value)) return true;
    // Not a string: the general path, without evaluating the right side again.
    JsValue current = evalExpression(node->left, scope);
    assignTo(node->left, applyBinary(VX_STR("+"), current, value), scope);
    return true;
}

JsValue JsInterpreter::evalAssign(const Ref<JsAstNode>& node, JsScope* scope) {
    JsValue value = evalExpression(node->right, scope);
    if (is(node->op, "=")) {
        assignTo(node->left, value, scope);
        return value;
    }
    // The right side is already evaluated at this point, in the same order as in appendInPlace, so
    // both ways treat "+=" alike.
    JsValue current = evalExpression(node->left, scope);
    JsValue result = applyBinary(compoundBaseOp(node->op), current, value);
    assignTo(node->left, result, scope);
    return result;
}

Ref<String> JsInterpreter::compoundBaseOp(const Ref<String>& op) {
    if (is(op, "-=")) return VX_STR("-");
    if (is(op, "*=")) return VX_STR("*");
    if (is(op, "/=")) return VX_STR("/");
    // Here "+=" is the case left over, so a further compound operator would need a line of its own
    // above.
    return VX_STR("+");
}

// Stores a finished value in a name or a member. For a member, the object and a key in brackets
// are evaluated here; a key behind a dot is the name on the node. Other kinds of target raise an
// error.
void JsInterpreter::assignTo(const Ref<JsAstNode>& target, const JsValue& value, JsScope* scope) {
    if (target && target->kind == K::IDENTIFIER) {
        scope->assign(target->name, value);
        return;
    }
    if (target && target->kind == K::MEMBER) {
        JsValue object = evalExpression(target->left, scope);
        Ref<String> key = is(target->op, ".") ? target->name : evalExpression(target->right, scope).toJsString();
        writeProperty(object, key, value);
        return;
    }
    fail(VX_STR("Invalid assignment target"));
}

JsValue JsInterpreter::applyBinary(const Ref<String>& opText, const JsValue& a, const JsValue& b) {
    // Tried here too, because compound assignments come straight to this method without having
    // tried it.
    if (double n; int fast = numericBinary(opText, a, b, n)) return fast == 1 ? JsValue::fromNumber(n) : JsValue::fromBool(n != 0);
    if (is(opText, "+")) {
        // One string operand is enough to make + join texts, so 1 + "2" gives "12". Without one,
        // both sides are added as numbers, so true + 1 gives 2.
        if (a.isString() || b.isString()) {
            Ref<String> left = a.toJsString();
            Ref<String> right = b.toJsString();
            // The sum is made in 64 bits, so that two long texts cannot overflow it before the
            // check.
            JsStringMethods::checkResultLength(*this, "+", static_cast<int64_t>(left->length()) + right->length());
            return JsValue::fromString(String::concat({left.get(), right.get()}));
        }
        return JsValue::fromNumber(a.toNumber() + b.toNumber());
    }
    if (is(opText, "-")) return JsValue::fromNumber(a.toNumber() - b.toNumber());
    if (is(opText, "*")) return JsValue::fromNumber(a.toNumber() * b.toNumber());
    if (is(opText, "/")) return JsValue::fromNumber(a.toNumber() / b.toNumber());
    if (is(opText, "%")) {
        double x = a.toNumber(), y = b.toNumber();
        if (y == 0) return JsValue::fromNumber(0);
        return JsValue::fromNumber(x - y * static_cast<double>(toInt64(x / y)));
    }
    if (is(opText, "<")) return JsValue::fromBool(compare(a, b) < 0);
    if (is(opText, ">")) return JsValue::fromBool(compare(a, b) > 0);
    if (is(opText, "<=")) return JsValue::fromBool(compare(a, b) <= 0);
    if (is(opText, ">=")) return JsValue::fromBool(compare(a, b) >= 0);
    if (is(opText, "===")) return JsValue::fromBool(strictEquals(a, b));
    if (is(opText, "!==")) return JsValue::fromBool(!strictEquals(a, b));
    if (is(opText, "==")) return JsValue::fromBool(looseEquals(a, b));
    if (is(opText, "!=")) return JsValue::fromBool(!looseEquals(a, b));
    // From here on the operators work on 32-bit integers, so fractions are cut off first: 5.7 | 0
    // gives 5.
    int32_t x = toInt32(a.toNumber());
    if (is(opText, ">>>")) {
        // Only the low five bits of a shift count are used. The result is unsigned and may lie
        // beyond the signed range, so it becomes a number by way of double: -1 >>> 0 gives
        // 4294967295.
        uint32_t shift = static_cast<uint32_t>(toInt32(b.toNumber())) & 31;
        return JsValue::fromNumber(static_cast<double>(static_cast<uint32_t>(x) >> shift));
    }
    int32_t y = toInt32(b.toNumber());
    if (is(opText, "&")) return JsValue::fromInt(x & y);
    if (is(opText, "|")) return JsValue::fromInt(x | y);
    if (is(opText, "^")) return JsValue::fromInt(x ^ y);
    // Shifted in unsigned form and cast back, so a bit may move into the sign: 1 << 31 gives
    // -2147483648. A count of 33 is cut to 1, so 1 << 33 gives 2.
    if (is(opText, "<<")) return JsValue::fromInt(static_cast<int32_t>(static_cast<uint32_t>(x) << (y & 31)));
    if (is(opText, ">>")) return JsValue::fromInt(x >> (y & 31));
    fail({VX_STR("Unsupported binary operator: ").get(), opText.get()});
}

// Null and undefined equal each other and nothing else, so null == 0 is false. Two strings or two
// booleans are compared directly. Mixed pairs meet as numbers, so "1" == true holds, since both
// sides become 1.
bool JsInterpreter::looseEquals(const JsValue& a, const JsValue& b) {
    if (a.isNullish() || b.isNullish()) return a.isNullish() && b.isNullish();
    if (a.isString() && b.isString()) return a.toJsString()->equals(b.toJsString().get());
    if (a.isBool() && b.isBool()) return a.boolValue == b.boolValue;
    return a.toNumber() == b.toNumber();
}

// No conversion takes place: values of different kinds are unequal. NaN is unequal to itself, as
// the comparison of doubles has it. Kinds without a case of their own are compared by the cell
// they point to, so two objects with the same content differ.
bool JsInterpreter::strictEquals(const JsValue& a, const JsValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case JsValueType::UNDEFINED:
        case JsValueType::NULL_: return true;
        case JsValueType::BOOL: return a.boolValue == b.boolValue;
        case JsValueType::NUMBER: return a.numberValue == b.numberValue;
        case JsValueType::STRING: return a.toJsString()->equals(b.toJsString().get());
        default: return a.cellValue == b.cellValue;
    }
}

int32_t JsInterpreter::compare(const JsValue& a, const JsValue& b) {
    // By code units, as sort orders texts; two long texts compared unit by unit heed the
    // deadline of the run this comparison is part of.
    if (a.isString() && b.isString()) return JsArrayMethods::compareStrings(a.stringValue, b.stringValue, JsRunDeadline::running());
    double x = a.toNumber(), y = b.toNumber();
    return x < y ? -1 : x > y ? 1 : 0;
}

// ---- Properties ----

JsValue JsInterpreter::evalMemberAccess(const Ref<JsAstNode>& node, JsScope* scope) {
    JsValue object = evalExpression(node->left, scope);
    bool optional = is(node->op, "?.") || is(node->op, "?[]");
    // Raised and not returned as undefined, because the steps that follow in the chain must be
    // skipped too. evalOptionalChain catches it.
    if (optional && object.isNullish()) VX_RAISE(make<JsOptionalChainShortCircuit>());
    if (is(node->op, ".") || is(node->op, "?.")) {
        if (auto method = readInstanceMethod(node, object, node->name)) return *method;
        return readProperty(object, node->name);
    }
    // Evaluated only after the test above, so that an optional access on a nullish object does not
    // run the code of its key.
    JsValue key = evalExpression(node->right, scope);
    // An array read at a whole number in the Int range: the element that the key's text form
    // names, found without making the text.
    if (int32_t index; object.kind == JsValueType::ARRAY && wholeIndex(key, index)) {
        const JsValue* element = object.arrayValue->get(index);
        return element ? *element : JsValue::fromUndefined();
    }
    return readProperty(object, key.toJsString());
}

// Reads a method of a class instance through a small cache on the member node. A result of nullopt
// sends the caller to readProperty; any value, undefined included, is the final answer. An own
// property of the same name hides the method, so the object is asked first each time, even when
// the cache would fit.
std::optional<JsValue> JsInterpreter::readInstanceMethod(const Ref<JsAstNode>& member, const JsValue& object,
                                                         const Ref<String>& name) {
    if (!object.isObject()) return std::nullopt;
    JsClass* cls = object.objectValue->classRef;
    if (!cls || object.objectValue->has(name)) return std::nullopt;
    // The cache remembers one class and its method, and an instance of another class replaces the
    // entry. It compares serials because the address of a collected class could be used again,
    // while a serial is handed out once.
    if (member->cachedClassSerial == cls->serial && member->cachedMethod) return JsValue::fromFunction(member->cachedMethod);
    JsFunction* method = cls->findMethod(name);
    // A miss is not cached, so the class chain is searched again the next time.
    if (!method) return JsValue::fromUndefined();
    member->cachedClassSerial = cls->serial;
    member->cachedMethod = method;
    return JsValue::fromFunction(method);
}

JsValue JsInterpreter::readProperty(const JsValue& target, const Ref<String>& key) {
    switch (target.kind) {
        case JsValueType::UNDEFINED:
        case JsValueType::NULL_:
            fail({VX_STR("TypeError: cannot read property '").get(), key.get(), VX_STR("' of ").get(),
                  target.toJsString().get()});
        case JsValueType::OBJECT: {
            // Own properties come before methods of the class, the same order that
            // readInstanceMethod keeps.
            if (const JsValue* own = target.objectValue->get(key)) return *own;
            if (JsClass* cls = target.objectValue->classRef) {
                if (JsFunction* method = cls->findMethod(key)) return JsValue::fromFunction(method);
            }
            return JsValue::fromUndefined();
        }
        case JsValueType::CLASS: {
            // Answered before the static methods are searched, so a static method called name is
            // not found by this read. A class without a name gives an empty text.
            if (is(key, "name")) {
                const Ref<String>& name = target.classValue->name;
                return JsValue::fromString(name ? name : String::empty());
            }
            JsFunction* method = target.classValue->findStatic(key);
            return method ? JsValue::fromFunction(method) : JsValue::fromUndefined();
        }
        case JsValueType::ARRAY: {
            if (is(key, "length")) return JsValue::fromInt(target.arrayValue->length());
            int64_t index;
            // A method name such as "push" is no index and reads as undefined here. Calls of such
            // methods work because invokeBuiltinMethod is asked before the property is read.
            if (!readIndex(key, index)) return JsValue::fromUndefined();
            const JsValue* element = target.arrayValue->get(index);
            return element ? *element : JsValue::fromUndefined();
        }
        case JsValueType::STRING:
            if (is(key, "length")) return JsValue::fromInt(target.toJsString()->length());
            return JsValue::fromUndefined();
        case JsValueType::HOST_OBJECT: return valueOr(target.hostObjectValue->getProperty(key));
        default: return JsValue::fromUndefined();
    }
}

void JsInterpreter::writeProperty(const JsValue& target, const Ref<String>& key, const JsValue& value) {
    switch (target.kind) {
        case JsValueType::UNDEFINED:
        case JsValueType::NULL_:
            fail({VX_STR("TypeError: cannot set property '").get(), key.get(), VX_STR("' on ").get(),
                  target.toJsString().get()});
        case JsValueType::OBJECT: target.objectValue->set(key, value); return;
        case JsValueType::ARRAY: {
            int32_t index = writeIndex(key);
            if (index < 0) return;
            JsArray& array = *target.arrayValue;
            // The distance is taken in 64 bits and counts from the current length: index 10 in an
            // array of length 4 is 6 past the end, and a write right behind the last element
            // counts 0. The test comes before the write, so a refused one leaves the array as it
            // was.
            if (static_cast<int64_t>(index) - array.length() > JsArray::maxGap) {
                fail(String::fromUtf8("RangeError: array index " + std::to_string(index) + " is more than " +
                                      std::to_string(JsArray::maxGap) + " elements past the end (length " +
                                      std::to_string(array.length()) + ")"));
            }
            // The new length is worked out in 64 bits, since an index of 2147483647 plus 1 does
            // not fit in 32.
            checkArrayLength("a write", static_cast<int64_t>(index) + 1);
            array.set(index, value);
            return;
        }
        case JsValueType::HOST_OBJECT: target.hostObjectValue->setProperty(key, value); return;
        // Writes to the remaining kinds, such as strings and numbers, do nothing and raise no
        // error.
        default: return;
    }
}

// ---- Literals ----

JsValue JsInterpreter::evalObjectLiteral(const Ref<JsAstNode>& node, JsScope* scope) {
    JsObject* object = heap_.make<JsObject>(heap_.shapes());
    int32_t count = node->children ? node->children->getSize() : 0;
    for (int32_t i = 0; i < count; i++) {
        const auto& child = node->children->get(i);
        // Names and children share the index i, so the list of names needs an entry at a spread's
        // place too. Children are handled in source order, which lets a spread replace what was
        // set before it and be replaced by what comes after.
        if (child->kind == K::SPREAD) {
            spreadIntoObject(evalExpression(child->left, scope), *object);
            continue;
        }
        object->set(node->names->get(i), evalExpression(child, scope));
    }
    return JsValue::fromObject(object);
}

JsValue JsInterpreter::evalArrayLiteral(const Ref<JsAstNode>& node, JsScope* scope) {
    JsArray* array = heap_.make<JsArray>();
    if (!node->children) return JsValue::fromArray(array);
    for (const auto& child : *node->children) {
        if (child->kind != K::SPREAD) {
            array->push(evalExpression(child, scope));
            continue;
        }
        spreadIntoArray(evalExpression(child->left, scope), *array);
    }
    return JsValue::fromArray(array);
}

// ---- Calls ----

void JsInterpreter::expandArguments(const Ref<JsAstNode::NodeList>& nodes, JsScope* scope, Arguments& arguments) {
    if (!nodes) return;
    arguments.reserve(static_cast<size_t>(nodes->getSize()));
    for (const auto& node : *nodes) {
        if (node->kind != K::SPREAD) {
            arguments.push_back(evalOperand(node, scope));
            continue;
        }
        JsValue source = evalExpression(node->left, scope);
        // Gives null and undefined a message of their own before the source is looked at by kind.
        if (source.isNullish()) fail(VX_STR("TypeError: spread argument is not iterable"));
        // The run's deadline is checked as the values are copied: there may be millions.
        if (source.isArray()) {
            std::vector<JsValue> copy = source.arrayValue->elements;
            arguments.reserve(arguments.size() + copy.size());
            for (size_t i = 0; i < copy.size(); i++) {
                checkInterrupt();
                arguments.push_back(copy[i]);
            }
        } else if (source.isString()) {
            Ref<String> text = source.toJsString();
            // Gives one argument for each UTF-16 unit, so "ab" becomes two.
            for (int32_t i = 0; i < text->length(); i++) {
                checkInterrupt();
                arguments.push_back(JsValue::fromString(singleUnit(*text, i)));
            }
        } else {
            // Values produced by an iterator may be held by nothing else while it goes on running
            // script code, so they are gathered in a rooted list first.
            JsRootedValues drained(heap_);
            if (!source.isObject() || !drainIterator(source, drained.values)) {
                fail({VX_STR("TypeError: ").get(), source.jsTypeof().get(), VX_STR(" is not iterable").get()});
            }
            arguments.insert(arguments.end(), drained.values.begin(), drained.values.end());
        }
    }
}

// Sorts calls by the form of their callee: super itself, a method of super, a member, whose object
// becomes the receiver, and anything else, which gets undefined as receiver. For a member the name
// is tried on a host object first, then among the built-in methods of the receiver's kind, then
// among the methods of its class, and last as a property.
JsValue JsInterpreter::evalCall(const Ref<JsAstNode>& node, JsScope* scope) {
    ArgumentList rooted(*this);
    Arguments& arguments = rooted.values;
    expandArguments(node->children, scope, arguments);
    const Ref<JsAstNode>& callee = node->left;
    // This mark belongs to the call, as in "o.f?.()", and asks whether the function is missing. A
    // mark on the callee, as in "o?.f()", asks about the object and is tested separately below.
    bool optionalCall = is(node->op, "?.");
    if (callee && callee->kind == K::SUPER) return evalSuperConstructorCall(arguments, scope);
    if (callee && callee->kind == K::MEMBER && callee->left && callee->left->kind == K::SUPER) {
        return evalSuperMethodCall(callee, arguments, scope);
    }
    if (callee && callee->kind == K::MEMBER) {
        JsValue receiver = evalExpression(callee->left, scope);
        if ((is(callee->op, "?.") || is(callee->op, "?[]")) && receiver.isNullish()) {
            VX_RAISE(make<JsOptionalChainShortCircuit>());
        }
        Ref<String> name = is(callee->op, ".") || is(callee->op, "?.") ? callee->name
                                                                       : evalExpression(callee->right, scope).toJsString();
        if (receiver.isHostObject()) return valueOr(receiver.hostObjectValue->invokeMethod(name, arguments));
        if (auto answer = invokeBuiltinMethod(receiver, name, arguments)) return *answer;
        // The cached lookup is used just for a name written in the source. A key in brackets may
        // differ at each evaluation, while the cache compares the class and not the name.
        std::optional<JsValue> method = is(callee->op, ".") || is(callee->op, "?.") ? readInstanceMethod(callee, receiver, name)
                                                                                   : std::nullopt;
        JsValue function = method ? *method : readProperty(receiver, name);
        if (optionalCall && function.isNullish()) VX_RAISE(make<JsOptionalChainShortCircuit>());
        return invokeCallable(function, receiver, arguments);
    }
    JsValue function = evalOperand(callee, scope);
    if (optionalCall && function.isNullish()) VX_RAISE(make<JsOptionalChainShortCircuit>());
    return invokeCallable(function, JsValue::fromUndefined(), arguments);
}

JsValue JsInterpreter::evalNew(const Ref<JsAstNode>& node, JsScope* scope) {
    JsValue constructor = evalExpression(node->left, scope);
    ArgumentList rooted(*this);
    Arguments& arguments = rooted.values;
    expandArguments(node->children, scope, arguments);
    if (constructor.isClass()) {
        JsObject* instance = heap_.make<JsObject>(heap_.shapes());
        instance->classRef = constructor.classValue;
        JsValue value = JsValue::fromObject(instance);
        // What the constructor returns is dropped, and the instance made above is the result. A
        // class with no constructor in its chain gives the bare instance, although its arguments
        // have been evaluated.
        if (JsFunction* ctor = constructor.classValue->findConstructor()) invokeCallable(JsValue::fromFunction(ctor), value, arguments);
        return value;
    }
    if (constructor.isHostObject()) {
        // Date has a way of its own to be constructed; another host object goes on to the tests
        // below.
        if (auto* date = dynamic_cast<JsDateBuiltin*>(constructor.hostObjectValue)) return date->construct(arguments);
    }
    if (constructor.isFunction()) {
        JsValue fresh = JsValue::fromObject(heap_.make<JsObject>(heap_.shapes()));
        JsValue result = invokeCallable(constructor, fresh, arguments);
        // An object, array or host object returned by the function replaces the fresh one. Any
        // other result is dropped, so a function that returns 5 still gives the new object.
        return result.isObject() || result.isArray() || result.isHostObject() ? result : fresh;
    }
    const Ref<String>& label = node->left && node->left->name ? node->left->name : VX_STR("expression");
    fail({VX_STR("TypeError: ").get(), label.get(), VX_STR(" is not a constructor").get()});
}

// Returns a reference, so each branch has to name something that outlives this call: a fixed text,
// or the name kept on the function's syntax node.
const Ref<String>& JsInterpreter::frameLabelFor(const JsValue& callee) {
    if (callee.kind == JsValueType::HOST_FUNCTION) return VX_STR("(host fn)");
    if (callee.kind != JsValueType::FUNCTION || !callee.functionValue || !callee.functionValue->node) return VX_STR("(anonymous)");
    const Ref<String>& name = callee.functionValue->node->name;
    return String::isNullOrEmpty(name) ? VX_STR("(anonymous)") : name;
}

std::optional<JsValue> JsInterpreter::invokeBuiltinMethod(const JsValue& receiver, const Ref<String>& name,
                                                          const Arguments& arguments) {
    // Each method set (arrays, strings, numbers, booleans) hooks in with one case for its
    // receiver kind; a set answers nullopt for a name it does not know, and the call then goes
    // on to read the property of that name.
    switch (receiver.kind) {
        case JsValueType::ARRAY: return JsArrayMethods::invoke(*this, heap_, *receiver.arrayValue, name, arguments);
        case JsValueType::STRING: return JsStringMethods::invoke(*this, receiver.stringValue, name, arguments);
        case JsValueType::NUMBER: return JsNumberMethods::invokeNumberMethod(name, arguments, receiver.numberValue);
        case JsValueType::BOOL: return JsNumberMethods::invokeBoolMethod(receiver.boolValue, name);
        default: return std::nullopt;
    }
}

JsInterpreter::~JsInterpreter() {
    // The JIT helpers keep a bare pointer to an interpreter, which would dangle after this. It is
    // cleared only when it names this one, since another interpreter may have been set in the
    // meantime.
    if (Jit::JitHelpers::interp() == this) Jit::JitHelpers::setInterp(nullptr);
}

// Tries the receiver in the same order as evalCall, but without the method cache, as there is no
// member node here to keep it on.
JsValue JsInterpreter::invokeMemberPublic(const JsValue& receiver, const Ref<String>& name, const Arguments& arguments) {
    if (receiver.isHostObject()) return valueOr(receiver.hostObjectValue->invokeMethod(name, arguments));
    if (auto answer = invokeBuiltinMethod(receiver, name, arguments)) return *answer;
    return invokeCallable(readProperty(receiver, name), receiver, arguments);
}

JsValue JsInterpreter::invokeCallable(const JsValue& callee, const JsValue& thisValue, const Arguments& arguments) {
    // invokeCallableInner does not test the callee again, so this must come first. A value that
    // cannot be called raises before the guard is made.
    if (!callee.isFunction()) {
        fail({VX_STR("TypeError: tried to call non-function value (").get(), callee.jsTypeof().get(), VX_STR(")").get()});
    }
    CallGuard guard(*this, callee);
    return invokeCallableInner(callee, thisValue, arguments);
}

// Serves repeated calls of one function with one receiver. What stays the same between the calls
// is settled once, here. A callee that cannot be called is reported by the first call and not now,
// so a use that ends up making no call raises nothing.
JsInterpreter::RepeatedCall::RepeatedCall(JsInterpreter& interpreter, const JsValue& callee, const JsValue& thisValue)
    : interpreter_(interpreter), callee_(callee), this_(thisValue), callable_(callee.isFunction()), list_(interpreter.heap_) {}

JsValue JsInterpreter::RepeatedCall::call(const JsValue* const* arguments, size_t count) {
    if (!callable_) {
        interpreter_.fail(
            {VX_STR("TypeError: tried to call non-function value (").get(), callee_.jsTypeof().get(), VX_STR(")").get()});
    }
    CallGuard guard(interpreter_, callee_);
    // Once the frame is made the function is compiled for good.
    if (compiled_) return compiled_->call(arguments, count);
    if (callee_.kind == JsValueType::FUNCTION) {
        JsFunction& function = *callee_.functionValue;
        interpreter_.ensureBytecodeCompiled(function);
        if (function.compiled) {
            // The prepared frame is made at the first call that can use it and serves the later
            // ones. When runsInClosure says no, even a compiled function goes on to the general
            // path below, with its arguments in a list.
            if (!compiled_ && JsBytecodeVm::runsInClosure(function)) compiled_.emplace(interpreter_, function);
            if (compiled_) return compiled_->call(arguments, count);
        }
    }
    // The one rooted list is emptied and filled again for each call. The arguments come as
    // pointers, so the values are copied into it.
    list_.values.clear();
    for (size_t i = 0; i < count; i++) list_.values.push_back(*arguments[i]);
    return interpreter_.invokeCallableInner(callee_, this_, list_.values);
}

JsValue JsInterpreter::callValuePublic(const JsValue& callee, const JsValue& thisValue, const JsValue* arguments, size_t count) {
    // A compiled callee takes the arguments where they are; any other call gets them as a list.
    if (callee.kind == JsValueType::FUNCTION) {
        ensureBytecodeCompiled(*callee.functionValue);
        if (callee.functionValue->compiled) {
            // This path goes past invokeCallable, which would have made the guard, so it is made
            // here.
            CallGuard guard(*this, callee);
            return JsBytecodeVm::callCompiled(*this, *callee.functionValue, thisValue, arguments, count);
        }
    }
    ArgumentList list(*this);
    // Copied into one of the interpreter's own lists, where traceRoots finds the values during the
    // call.
    list.values.assign(arguments, arguments + count);
    return invokeCallable(callee, thisValue, list.values);
}

JsValue JsInterpreter::invokeMemberPublic(const JsValue& receiver, const Ref<String>& name, const JsValue* arguments, size_t count) {
    // A script object has no built-in methods: the property is called as it is.
    if (receiver.kind == JsValueType::OBJECT) return callValuePublic(readProperty(receiver, name), receiver, arguments, count);
    ArgumentList list(*this);
    list.values.assign(arguments, arguments + count);
    return invokeMemberPublic(receiver, name, list.values);
}

namespace {

bool hasDefaults(const JsAstNode& function) {
    if (!function.defaults) return false;
    // The list may hold markers for parameters that have no default, so its mere presence proves
    // nothing.
    for (const auto& value : *function.defaults) {
        if (!isNone(value)) return true;
    }
    return false;
}

}  // namespace

// Carries out a call whose callee has been checked and whose guard has been made by the caller.
// Host callables answer directly, and compiled functions run on the bytecode machine. What remains
// is done on the tree: make a scope, bind the receiver and the parameters, hoist the body's
// declarations and run it.
JsValue JsInterpreter::invokeCallableInner(const JsValue& callee, const JsValue& thisValue, const Arguments& arguments) {
    if (callee.kind == JsValueType::HOST_FUNCTION) return valueOr(callee.hostFunctionValue->call(arguments));
    if (callee.kind == JsValueType::HOST_OBJECT) {
        return valueOr(dynamic_cast<JsHostCallableObject&>(*callee.hostObjectValue).call(arguments));
    }
    JsFunction& function = *callee.functionValue;
    ensureBytecodeCompiled(function);
    if (function.compiled) return JsBytecodeVm::callCompiled(*this, function, thisValue, arguments.data(), arguments.size());
    const JsAstNode& node = *function.node;
    // Kept on the function after the first call. Closures in defaults and parameter patterns count
    // as well, since they too capture the call's scope.
    if (function.bodyMakesClosures < 0) function.bodyMakesClosures = makesClosures(*function.node) ? 1 : 0;
    // Gives the call's scope a place on the native stack when no closure can keep it. In both
    // cases its parent is the scope the function was made in and not the caller's, so that names
    // resolve by where the function is written.
    std::optional<JsStackScope> local;
    JsScope* call =
        function.bodyMakesClosures ? heap_.make<JsScope>(function.closure) : &local.emplace(heap_, function.closure);
    // Defaults see the parameters before them but not this call's `this`, which they resolve
    // through the closure: it is bound after the parameters when there are defaults. Otherwise
    // first, since lookups search from the newest binding and parameters are read more often.
    bool bindsThis = !is(node.op, "arrow");
    bool thisAfterParameters = bindsThis && hasDefaults(node);
    if (bindsThis && !thisAfterParameters) call->declare(VX_STR("this"), thisValue);
    int32_t count = node.names ? node.names->getSize() : 0;
    // The rest parameter is the last name and is left out of the loop. With three names, the last
    // being the rest, ordinary is 2, so of the arguments 1, 2, 3 and 4 the last two go into the
    // rest array.
    int32_t ordinary = node.hasRest ? count - 1 : count;
    for (int32_t i = 0; i < ordinary; i++) {
        JsValue value = i < static_cast<int32_t>(arguments.size()) ? arguments[static_cast<size_t>(i)] : JsValue::fromUndefined();
        // An argument passed as undefined counts as missing, so f(undefined) takes the default
        // while f(null) does not.
        if (value.isUndefined() && node.defaults && i < node.defaults->getSize() && !isNone(node.defaults->get(i))) {
            value = evalExpression(node.defaults->get(i), call);
        }
        if (node.paramPatterns && i < node.paramPatterns->getSize() && !isNone(node.paramPatterns->get(i))) {
            bindPattern(node.paramPatterns->get(i), value, call, VX_STR("let"));
        } else {
            call->declare(node.names->get(i), value);
        }
    }
    if (node.hasRest && count > 0) {
        // Made even when no arguments are left over, so the body finds an empty array and not
        // undefined.
        JsArray* rest = heap_.make<JsArray>();
        for (size_t i = static_cast<size_t>(ordinary); i < arguments.size(); i++) rest->push(arguments[i]);
        call->declare(node.names->get(count - 1), JsValue::fromArray(rest));
    }
    if (thisAfterParameters) call->declare(VX_STR("this"), thisValue);
    if (function.homeClass) call->declare(VX_STR("__home_class__"), JsValue::fromClass(function.homeClass));
    // Comes after the parameters, since hoisting passes over a name the scope already has. In the
    // other order, it would declare them as undefined first.
    hoistDeclarations(*function.node, call);
    JsValue ignored;
    switch (evalBlock(node.body, call, ignored)) {
        case Flow::RETURN: {
            // Taken out and then cleared, because traceRoots marks the field and would otherwise
            // keep the returned value alive after its last use.
            JsValue result = std::move(flowValue_);
            flowValue_ = JsValue();
            return result;
        }
        // A break or continue that gets here stood outside any loop or switch of this function,
        // and it must not act on a loop of the caller.
        case Flow::BREAK: fail(VX_STR("SyntaxError: Illegal break statement"));
        case Flow::CONTINUE: fail(VX_STR("SyntaxError: Illegal continue statement"));
        default: return JsValue::fromUndefined();
    }
}

}  // namespace Vx::Js
