/*
 * Translates a function body from syntax tree to stack bytecode with numbered local slots, or
 * gives up and returns null. compile first gives every parameter and declared name a slot, then
 * checks that slots behave like the tree interpreter's scopes, then looks for object variables
 * that can live as separate slots, and only then emits code. Any step that meets something it
 * cannot express sets `bailed`, and the callers test it and unwind. Jumps are emitted with a
 * placeholder and patched once their target is known, through loopStack for break and continue.
 * The handlers_ stack tracks the enclosing try statements.
 */
#include "javascript/bytecode/JsBytecodeCompiler.h"

#include <functional>
#include <unordered_set>

namespace Vx::Js {

using Lang::String;
using K = JsAstKind;

namespace {

bool is(const Ref<String>& text, std::string_view wanted) noexcept { return text && text->view() == wanted; }
// Lists of defaults and patterns mark a plain parameter either with a null entry or with the
// shared NONE node; both count as absent.
bool isNone(const Ref<JsAstNode>& node) noexcept { return !node || node.get() == JsAstNode::NONE().get(); }
std::string key(const Ref<String>& name) { return std::string(name->view()); }
bool isEmpty(const Ref<JsAstNode::NodeList>& list) { return !list || list->getSize() == 0; }

// ---- The agreement rules ----
//
// Walks a function body the way the tree interpreter's scopes see it and refuses what the
// slot model would answer differently.
class AgreementCheck {
public:
    // Set once and not cleared: the walking methods return early when they see it, so one object
    // serves one function body.
    bool failed = false;

    // Works in two passes. The first counts the declarations of each name in the whole body and
    // refuses names that need more than one variable. The second walks the body in order and
    // refuses uses of a let, const or catch name where it is not in scope.
    void run(const Ref<JsAstNode::StringList>& params, const Ref<JsAstNode::NodeList>& body) {
        if (params) {
            for (int32_t i = 0; i < params->getSize(); i++) {
                if (params->get(i)) declared_[key(params->get(i))].other++;
            }
        }
        countDeclarations(body);
        for (const auto& [name, count] : declared_) {
            int32_t lexical = count.let + count.constant;
            // A name has one slot in the whole function, so separate scoped variables cannot share
            // it. Two blocks that each declare `let x` give lexical 2 and are refused, as is `let
            // x` beside a parameter or a catch variable of that name. Repeated `var x` passes,
            // since both mean the same variable, and so do several catch clauses with the same
            // name.
            if (lexical > 1 || (lexical == 1 && (count.other > 0 || count.catches > 0)) || (count.catches > 0 && count.other > 0)) {
                failed = true;
                return;
            }
        }
        // The outermost frame takes the let and const names of the body's own statements.
        // Parameters and var names need no entry, since use() tests only lexical and catch names.
        frames_.emplace_back();
        walkList(body);
    }

private:
    // Tally of how one name is declared. Parameters and var declarations fall under `other`;
    // `catches` counts catch clauses that bind the name.
    struct Count {
        int32_t let = 0, constant = 0, other = 0, catches = 0;
    };

    void countDeclarations(const Ref<JsAstNode::NodeList>& list) {
        if (!list) return;
        for (const auto& node : *list) countDeclarationsIn(node);
    }
    // Goes down through nested statements but not into expressions, so names declared inside a
    // nested function expression do not count for this function.
    void countDeclarationsIn(const Ref<JsAstNode>& node) {
        if (!node) return;
        switch (node->kind) {
            case K::VAR_DECL:
                if (!node->name) return;
                if (is(node->op, "let")) declared_[key(node->name)].let++;
                else if (is(node->op, "const")) declared_[key(node->name)].constant++;
                else declared_[key(node->name)].other++;
                return;
            case K::BLOCK:
            case K::WHILE: countDeclarations(node->body); return;
            case K::IF:
                countDeclarations(node->thenBody);
                countDeclarations(node->elseBody);
                return;
            case K::FOR:
                countDeclarationsIn(node->initExpr);
                countDeclarations(node->body);
                return;
            case K::TRY:
                countDeclarations(node->body);
                // A catch name counts only when there is a catch block, the same condition under
                // which collectVarSlotsOne gives it a slot.
                if (node->thenBody && node->name) declared_[key(node->name)].catches++;
                countDeclarations(node->thenBody);
                countDeclarations(node->finallyBody);
                return;
            case K::SWITCH:
                if (node->body) {
                    for (const auto& clause : *node->body) {
                        if (clause) countDeclarations(clause->body);
                    }
                }
                return;
            default: return;
        }
    }

    bool checked(const Ref<String>& name) const {
        auto it = declared_.find(key(name));
        return it != declared_.end() && (it->second.let + it->second.constant + it->second.catches) > 0;
    }
    bool isConst(const Ref<String>& name) const {
        auto it = declared_.find(key(name));
        return it != declared_.end() && it->second.constant > 0;
    }
    // Presence in any open frame is enough, with no search for the innermost one: run() has
    // already refused names whose declarations could shadow each other.
    bool visible(const Ref<String>& name) const {
        std::string text = key(name);
        for (const auto& frame : frames_) {
            if (frame.count(text)) return true;
        }
        return false;
    }
    // For example `{ let x = 1; } x;` fails here, because the block's frame is gone by the second
    // statement. In compiled code the slot would still hold 1.
    void use(const Ref<String>& name) {
        if (name && checked(name) && !visible(name)) failed = true;
    }

    void walkList(const Ref<JsAstNode::NodeList>& list) {
        if (!list) return;
        for (const auto& node : *list) {
            if (failed) return;
            walkStatement(node);
        }
    }
    // Gives the list a frame of its own; names declared in it stop being visible when the list
    // ends. walkList, by contrast, adds to the frame already open.
    void walkScopedList(const Ref<JsAstNode::NodeList>& list) {
        frames_.emplace_back();
        walkList(list);
        frames_.pop_back();
    }
    // Statements and expressions nested this deep would take the tree interpreter's nesting
    // bound to a depth compiled calls never reach (they nest no evaluation on the native stack):
    // with at most maxNodeDepth levels a frame, the bound's 2000 cannot be reached through 100
    // calls of compiled functions alone, in either tier.
    static constexpr int32_t maxNodeDepth = 16;
    // Counts one nesting level for as long as it lives, so every early return in the walk gives
    // the level back. The seventeenth nested level sets failed. A statement and the expression
    // inside it count separately: in `x = a;` the statement, the assignment and the identifier
    // make three.
    struct Depth {
        AgreementCheck& check;
        explicit Depth(AgreementCheck& c) : check(c) {
            if (++check.depth_ > maxNodeDepth) check.failed = true;
        }
        ~Depth() { check.depth_--; }
    };

    void walkStatement(const Ref<JsAstNode>& node) {
        if (!node || failed) return;
        Depth depth(*this);
        switch (node->kind) {
            case K::VAR_DECL:
                // The initializer is walked before the name becomes visible, so `let x = x` is
                // refused as a read before the declaration.
                walkExpression(node->right);
                if (node->name && (is(node->op, "let") || is(node->op, "const"))) frames_.back().insert(key(node->name));
                return;
            case K::BLOCK:
            case K::WHILE:
                walkExpression(node->left);
                // The condition is walked outside the body's frame. A do loop such as `do { let x
                // = 1; } while (x)` is therefore refused.
                walkScopedList(node->body);
                walkExpression(node->left);
                return;
            case K::IF:
                walkExpression(node->left);
                walkScopedList(node->thenBody);
                walkScopedList(node->elseBody);
                return;
            case K::FOR:
                // The header has a frame around the body's own, so the `i` of `for (let i = 0; i <
                // 3; i++)` is visible to the test, the update and the body, and is gone after the
                // loop.
                frames_.emplace_back();
                if (node->initExpr && node->initExpr->kind == K::VAR_DECL) walkStatement(node->initExpr);
                else walkExpression(node->initExpr);
                walkExpression(node->left);
                walkExpression(node->updateExpr);
                walkScopedList(node->body);
                frames_.pop_back();
                return;
            case K::TRY:
                walkScopedList(node->body);
                // The catch variable and the declarations of the catch block share this frame, and
                // it closes before the finally code is walked.
                frames_.emplace_back();
                if (node->name) frames_.back().insert(key(node->name));
                walkList(node->thenBody);
                frames_.pop_back();
                walkScopedList(node->finallyBody);
                return;
            case K::SWITCH:
                walkExpression(node->left);
                frames_.emplace_back();
                if (node->body) {
                    for (const auto& clause : *node->body) {
                        if (!clause) continue;
                        walkExpression(clause->right);
                        walkList(clause->body);
                    }
                }
                frames_.pop_back();
                return;
            case K::RETURN:
            case K::THROW:
            case K::EXPRESSION_STATEMENT: walkExpression(node->right); return;
            default: walkExpression(node); return;
        }
    }
    void walkExpression(const Ref<JsAstNode>& node) {
        if (!node || failed) return;
        Depth depth(*this);
        switch (node->kind) {
            case K::IDENTIFIER: use(node->name); return;
            case K::FUNCTION_EXPR: return;  // refused by the compiler when it names a local
            case K::ASSIGN:
                // The code generator stores to a slot by number and has no notion of a constant,
                // so a write to a const name must be refused before any code is made. The same
                // holds for ++ and -- below.
                if (node->left && node->left->kind == K::IDENTIFIER && isConst(node->left->name)) failed = true;
                break;
            case K::UNARY:
                if ((is(node->op, "++") || is(node->op, "--")) && node->left && node->left->kind == K::IDENTIFIER &&
                    isConst(node->left->name)) {
                    failed = true;
                }
                break;
            default: break;
        }
        walkExpression(node->left);
        walkExpression(node->right);
        walkExpression(node->initExpr);
        walkExpression(node->updateExpr);
        if (node->children) {
            for (const auto& child : *node->children) walkExpression(child);
        }
        // In an expression, elseBody holds the last branch of a conditional; left and right hold
        // its test and first branch.
        if (node->elseBody) {
            for (const auto& child : *node->elseBody) walkExpression(child);
        }
    }

    std::unordered_map<std::string, Count> declared_;
    std::vector<std::unordered_set<std::string>> frames_;
    int32_t depth_ = 0;
};

}  // namespace

// A first look at the function node, before compile is called. compile receives only parameter
// names and the body, so an arrow function, a rest parameter, a default value or a parameter
// pattern would be lost on the way and is turned down here.
bool JsBytecodeCompiler::isOffered(const JsAstNode& function) {
    if (!function.body) return false;
    if (is(function.op, "arrow")) return false;
    if (function.hasRest) return false;
    if (function.defaults) {
        for (const auto& entry : *function.defaults) {
            if (!isNone(entry)) return false;
        }
    }
    if (function.paramPatterns) {
        for (const auto& entry : *function.paramPatterns) {
            if (!isNone(entry)) return false;
        }
    }
    return true;
}

// Returns the finished code, or null when the body cannot be compiled. The phases depend on each
// other: slots must exist before the checks and the code can tell locals from outer names, and
// object variables must be settled before the first statement is emitted. All state is reset
// first, so leftovers of an abandoned run do no harm.
Ref<JsCompiledFunction> JsBytecodeCompiler::compile(const Ref<StringList>& paramNames, const Ref<NodeList>& body) {
    compiledFn = make<JsCompiledFunction>();
    localSlots.clear();
    bailed = false;
    loopStack.clear();
    currentLine = -1;
    scalarRecords.clear();
    scalarOrder.clear();
    handlers_.clear();
    // With both values equal, flushLine emits nothing until a different line becomes pending.
    pendingLine_ = emittedLine_ = lineFromCallee;

    if (paramNames) {
        for (int32_t i = 0; i < paramNames->getSize(); i++) {
            const Ref<String>& name = paramNames->get(i);
            if (!name || name->view().empty()) {
                bailed = true;
                return nullptr;
            }
            // Parameters take the first slots in order: for f(a, b), a is slot 0, b is slot 1 and
            // localCount becomes 2. A repeated name gets a second slot and the map keeps the later
            // one, so the last argument is the one read.
            int32_t s = compiledFn->localCount;
            localSlots[key(name)] = s;
            compiledFn->paramSlots.push_back(s);
            compiledFn->localCount = s + 1;
        }
    }
    compiledFn->paramCount = static_cast<int32_t>(compiledFn->paramSlots.size());
    // Done for the whole body up front. Without it, a use that stands before its var declaration
    // would find no slot and be compiled as a lookup by name.
    collectVarSlots(body);
    if (bailed) return nullptr;
    checkAgreement(paramNames, body);
    if (bailed) return nullptr;
    analyzeScalarizable(body);
    // Field slots come after all the named ones, and before the unnamed temporaries that the
    // statements add as they are compiled.
    allocateScalarSlots();
    compileStatements(body);
    if (bailed) return nullptr;
    // Added even when the last statement returns, so that a body which runs off its end gives
    // undefined and jumps patched to the end have an instruction to land on.
    emitObservable(JsOp::RETURN_UNDEFINED);
    return compiledFn;
}

void JsBytecodeCompiler::checkAgreement(const Ref<StringList>& paramNames, const Ref<NodeList>& body) {
    AgreementCheck check;
    check.run(paramNames, body);
    if (check.failed) bailed = true;
}

void JsBytecodeCompiler::collectVarSlots(const Ref<NodeList>& statements) {
    if (!statements) return;
    for (const auto& statement : *statements) collectVarSlotsOne(statement);
}

// Follows the same statement kinds as the counting in AgreementCheck, so a name counted there also
// gets a slot here. Declarations of one name share the first slot given out.
void JsBytecodeCompiler::collectVarSlotsOne(const Ref<JsAstNode>& node) {
    if (!node || bailed) return;
    auto give = [&](const Ref<String>& name) {
        if (name && !localSlots.count(key(name))) localSlots[key(name)] = compiledFn->localCount++;
    };
    switch (node->kind) {
        case K::VAR_DECL:
            // The code for a declaration stores one value into one named slot, so a declaration
            // with a left child is not compiled.
            if (node->left) {
                bailed = true;
                return;
            }
            if (is(node->op, "var") || is(node->op, "let") || is(node->op, "const")) give(node->name);
            else bailed = true;
            return;
        case K::BLOCK:
        case K::WHILE: collectVarSlots(node->body); return;
        case K::IF:
            collectVarSlots(node->thenBody);
            collectVarSlots(node->elseBody);
            return;
        case K::FOR:
            collectVarSlotsOne(node->initExpr);
            collectVarSlots(node->body);
            return;
        case K::TRY:
            collectVarSlots(node->body);
            if (bailed) return;
            if (node->thenBody) give(node->name);
            collectVarSlots(node->thenBody);
            if (bailed) return;
            collectVarSlots(node->finallyBody);
            return;
        case K::SWITCH:
            if (!node->body) return;
            for (const auto& clause : *node->body) {
                if (!clause) continue;
                collectVarSlots(clause->body);
                if (bailed) return;
            }
            return;
        case K::FUNCTION_DECL:
        // A function or class declared as a statement would need a binding that the slot model
        // does not provide here.
        case K::CLASS: bailed = true; return;
        default: return;
    }
}

void JsBytecodeCompiler::compileStatements(const Ref<NodeList>& statements) {
    if (!statements) return;
    // Depth 1 is the function body's own list and anything deeper belongs to a nested block;
    // emitStoreName relies on this. The loop leaves with break, not return, so the count is
    // restored even when compiling is given up.
    statementListDepth++;
    for (const auto& statement : *statements) {
        if (bailed) break;
        compileStatement(statement);
    }
    statementListDepth--;
}

void JsBytecodeCompiler::emitStoreName(const Ref<Lang::String>& name) {
    // A store to a name without a slot is compiled only from the body's own statements. `g = 1;`
    // at the top becomes STORE_NAME, while the same statement inside an if block gives up the
    // function.
    if (statementListDepth > 1) {
        bailed = true;
        return;
    }
    flushLine();
    emit2(JsOp::STORE_NAME, addConst(JsValue::fromString(name)));
}

// ---- Jumps, patch lists and constants ----

void JsBytecodeCompiler::flushLine() {
    if (pendingLine_ > 0 && pendingLine_ != emittedLine_) {
        emit2(JsOp::LINE, pendingLine_);
        emittedLine_ = pendingLine_;
        currentLine = pendingLine_;
    }
}

// Visits a subtree as its evaluation would, left before right and then the lists, without emitting
// code. It is used when code was emitted in a different order from the tree interpreter's, to
// bring the line bookkeeping back to the nodes evaluated last. A function expression is entered
// alone, since its body does not run here.
void JsBytecodeCompiler::enterTree(const Ref<JsAstNode>& node) {
    if (!node || node->kind == K::FUNCTION_EXPR) {
        enter(node);
        return;
    }
    enter(node);
    enterTree(node->left);
    enterTree(node->right);
    if (node->children) {
        for (const auto& child : *node->children) enterTree(child);
    }
    if (node->elseBody) {
        for (const auto& child : *node->elseBody) enterTree(child);
    }
}

// Returns the position of the operand, not of the instruction, for later patching. With the opcode
// at address 10 the operand is at 11, and 11 is returned.
int32_t JsBytecodeCompiler::emitJump(JsOp op) {
    emit2(op, -1);
    return currentAddr() - 1;
}

// The list holds operand positions as returned by emitJump. Line information is merged only if
// some jump really arrives; an empty list leaves the straight path as it was.
void JsBytecodeCompiler::patchListToHere(const std::vector<int32_t>& positions, int32_t addr) {
    for (int32_t pos : positions) compiledFn->code[static_cast<size_t>(pos)] = addr;
    if (!positions.empty()) mergeLines();
}

void JsBytecodeCompiler::pushLoopPatches() {
    auto patches = make<JsBytecodeLoopPatches>();
    // Remembers how many try handlers were active on entry. A break compares this with the current
    // depth: a loop inside a try may be left freely, since both are 1, but a try inside the loop
    // raises the depth above it and the jump is refused.
    patches->handlerDepth = static_cast<int32_t>(handlers_.size());
    loopStack.push_back(patches);
}

// Adds without looking for an equal value, so the index returned is always that of a new entry at
// the end.
int32_t JsBytecodeCompiler::addConst(const JsValue& value) {
    compiledFn->constants.push_back(value);
    return static_cast<int32_t>(compiledFn->constants.size()) - 1;
}

// The answer -1 means the name is not a local; callers then use a lookup by name or give up.
int32_t JsBytecodeCompiler::slotOfName(const Ref<String>& name) const {
    if (!name) return -1;
    auto it = localSlots.find(key(name));
    return it == localSlots.end() ? -1 : it->second;
}

int32_t JsBytecodeCompiler::slotOf(const Ref<JsAstNode>& node) const {
    if (!node || node->kind != K::IDENTIFIER) return -1;
    return slotOfName(node->name);
}

// Finds the record of an object variable whose fields live in slots. Null means that the name has
// no such record or that the object has to be kept as a real one.
JsBytecodeScalarInfo* JsBytecodeCompiler::liveScalar(const Ref<JsAstNode>& node) const {
    if (!node || node->kind != K::IDENTIFIER || !node->name) return nullptr;
    auto it = scalarRecords.find(key(node->name));
    if (it == scalarRecords.end() || it->second->escaped) return nullptr;
    return it->second.get();
}

// ---- Statements ----

void JsBytecodeCompiler::compileStatement(const Ref<JsAstNode>& stmt) {
    if (!stmt || bailed) return;
    enter(stmt);
    switch (stmt->kind) {
        case K::VAR_DECL: {
            // For a replaced object variable no object is made. `var p = {x: 1, y: 2}` evaluates
            // the values in source order and stores each into its field's slot; the slot that p
            // itself received stays unused.
            auto it = stmt->name ? scalarRecords.find(key(stmt->name)) : scalarRecords.end();
            if (it != scalarRecords.end() && !it->second->escaped) {
                JsBytecodeScalarInfo& info = *it->second;
                for (size_t i = 0; i < info.fields.size(); i++) {
                    compileExpression(info.values[i]);
                    if (bailed) return;
                    emitStoreLocal(info.slots[i]);
                }
                return;
            }
            if (!stmt->right) emit(JsOp::PUSH_UNDEFINED);
            else compileExpression(stmt->right);
            if (bailed) return;
            emitStoreLocal(slotOfName(stmt->name));
            return;
        }
        case K::EXPRESSION_STATEMENT: compileDiscardedExpression(stmt->right); return;
        case K::RETURN:
            // A return ends the run at once: finally code it leaves would not run.
            for (bool finallyCode : handlers_) {
                if (finallyCode) {
                    bailed = true;
                    return;
                }
            }
            if (!stmt->right) {
                emitObservable(JsOp::RETURN_UNDEFINED);
                return;
            }
            compileExpression(stmt->right);
            if (!bailed) emitObservable(JsOp::RETURN);
            return;
        case K::BLOCK: compileStatements(stmt->body); return;
        case K::IF: {
            // Code order: test, jump to the else part if false, then part, jump to the end, else
            // part. Without an else part the second jump is left out and the first one goes to the
            // end.
            int32_t jf = compileConditionalJumpFalse(stmt->left);
            if (bailed) return;
            compileStatements(stmt->thenBody);
            if (bailed) return;
            if (isEmpty(stmt->elseBody)) {
                patchJumpToHere(jf);
                return;
            }
            int32_t jEnd = emitJump(JsOp::JUMP);
            patchJumpToHere(jf);
            compileStatements(stmt->elseBody);
            if (!bailed) patchJumpToHere(jEnd);
            return;
        }
        case K::WHILE: compileWhileLoop(stmt); return;
        case K::FOR:
            if (is(stmt->op, "in") || is(stmt->op, "of")) {
                bailed = true;
                return;
            }
            compileForLoop(stmt);
            return;
        case K::BREAK:
        case K::CONTINUE: {
            // The loop stack keeps no labels, so a jump with a label cannot find its loop.
            if (stmt->name && !stmt->name->view().empty()) {
                bailed = true;
                return;
            }
            if (loopStack.empty()) {
                bailed = true;
                return;
            }
            JsBytecodeLoopPatches& loop = currentLoop();
            // A jump out of a try whose handler is active would leave the handler behind;
            // continue inside a switch has no target of its own.
            if (static_cast<int32_t>(handlers_.size()) > loop.handlerDepth || (stmt->kind == K::CONTINUE && loop.isSwitch)) {
                bailed = true;
                return;
            }
            // The target lies ahead or is not yet known, so the operand's position joins the
            // innermost entry's list, to be patched when that loop or switch is finished.
            int32_t pos = emitJump(JsOp::JUMP);
            (stmt->kind == K::BREAK ? loop.breakJumps : loop.continueJumps).push_back(pos);
            return;
        }
        case K::THROW:
            if (!stmt->right) {
                bailed = true;
                return;
            }
            compileExpression(stmt->right);
            if (!bailed) emitObservable(JsOp::THROW);
            return;
        case K::TRY: compileTry(stmt); return;
        case K::SWITCH: compileSwitch(stmt); return;
        default: bailed = true; return;
    }
}

// Emits code that falls through when the condition holds and returns the operand to patch for when
// it does not, or -1 after giving up. The fused forms are tried first. Each of them emits nothing
// when it does not fit, so the general path below can start afresh.
int32_t JsBytecodeCompiler::compileConditionalJumpFalse(const Ref<JsAstNode>& cond) {
    if (cond && cond->kind == K::BINARY) {
        int32_t j = tryFusedCmpJump(cond);
        if (j >= 0) return j;
        if ((is(cond->op, "!=") || is(cond->op, "==")) && isNumberZero(cond->right)) {
            j = tryFusedModZeroJump(cond->left, cond->op);
            if (j >= 0) return j;
            // A plain zero test compares number(x) with 0, which takes null (and other values
            // that loose equality keeps apart from 0) as 0: only the remainder form, always a
            // number, is fused; the rest compares with loose equality below.
        }
    }
    compileExpression(cond);
    if (bailed) return -1;
    return emitJump(JsOp::JUMP_IF_FALSE);
}

// A while loop puts the test at the top. A do loop starts with the body, and its continue jumps go
// to the test, not to the top, or the test would be skipped. An early return leaves an entry on
// loopStack, which the next compile clears.
void JsBytecodeCompiler::compileWhileLoop(const Ref<JsAstNode>& stmt) {
    pushLoopPatches();
    // The backward jump needs this address, so it is taken before any code of the loop is emitted.
    int32_t top = currentAddr();
    mergeLines();
    if (is(stmt->op, "do")) {
        compileStatements(stmt->body);
        if (bailed) return;
        patchListToHere(currentLoop().continueJumps, currentAddr());
        int32_t jf = compileConditionalJumpFalse(stmt->left);
        if (bailed) return;
        emit2(JsOp::JUMP, top);
        // Patched after the backward jump, so a false test lands behind the loop.
        patchJumpToHere(jf);
    } else {
        int32_t jf = compileConditionalJumpFalse(stmt->left);
        if (bailed) return;
        compileStatements(stmt->body);
        if (bailed) return;
        patchListToHere(currentLoop().continueJumps, currentAddr());
        emit2(JsOp::JUMP, top);
        patchJumpToHere(jf);
    }
    patchListToHere(currentLoop().breakJumps, currentAddr());
    popLoopPatches();
}

// Code order: initializer once, test, body, update, jump back to the test.
void JsBytecodeCompiler::compileForLoop(const Ref<JsAstNode>& stmt) {
    if (stmt->initExpr) {
        if (stmt->initExpr->kind == K::VAR_DECL) {
            compileStatement(stmt->initExpr);
        } else {
            compileExpression(stmt->initExpr);
            // An expression leaves its value on the stack, while a declaration stores it, so only
            // this form needs a POP.
            if (!bailed) emit(JsOp::POP);
        }
        if (bailed) return;
    }
    pushLoopPatches();
    int32_t top = currentAddr();
    mergeLines();
    // Stays -1 when the loop has no condition, as in `for (;;)`; there is then no exit jump to
    // patch, and only break, return or a throw ends the loop.
    int32_t jf = -1;
    if (stmt->left) {
        jf = compileConditionalJumpFalse(stmt->left);
        if (bailed) return;
    }
    compileStatements(stmt->body);
    if (bailed) return;
    // Continue jumps land on the update. Sent to the top instead, `for (i = 0; i < 3; i++)
    // continue;` would never advance i.
    patchListToHere(currentLoop().continueJumps, currentAddr());
    if (stmt->updateExpr) {
        compileDiscardedExpression(stmt->updateExpr);
        if (bailed) return;
    }
    emit2(JsOp::JUMP, top);
    if (jf >= 0) patchJumpToHere(jf);
    patchListToHere(currentLoop().breakJumps, currentAddr());
    popLoopPatches();
}

// With both catch and finally the order is: TRY_ENTER, body, TRY_EXIT, finally copy, jump to end;
// catch code, TRY_EXIT, finally copy, jump to end; finally copy for throws, END_FINALLY. The
// finally statements are thus compiled three times, and giving up in any copy abandons the whole
// function.
void JsBytecodeCompiler::compileTry(const Ref<JsAstNode>& stmt) {
    bool hasCatch = static_cast<bool>(stmt->thenBody);
    bool hasFinally = !isEmpty(stmt->finallyBody);
    if (!hasCatch && !hasFinally) {
        bailed = true;
        return;
    }
    // Finally code that is reached normally (the end of the protected or the catch block) runs
    // after TRY_EXIT, as a copy of its own: with the handler still armed, an error there would
    // reach the statement's own catch or finally code again, which the tree interpreter never
    // does. Only a throw enters the finally target, and END_FINALLY throws its value again.
    int32_t catchSlot = stmt->name ? slotOfName(stmt->name) : -1;
    emit(JsOp::TRY_ENTER);
    // TRY_ENTER has three operands: the catch address at c, the finally address at c + 1 and the
    // slot of the catch variable. An address that stays -1 means that the statement has no such
    // part.
    int32_t c = currentAddr();
    compiledFn->code.push_back(-1);
    compiledFn->code.push_back(-1);
    compiledFn->code.push_back(catchSlot);
    std::vector<int32_t> toEnd;
    auto leave = [&]() {
        emit(JsOp::TRY_EXIT);
        if (hasFinally) {
            compileStatements(stmt->finallyBody);
            if (bailed) return;
        }
        toEnd.push_back(emitJump(JsOp::JUMP));
    };
    // The entry tells whether leaving the body would skip finally code. A return in the body is
    // refused only when it is true, whereas break and continue out of the body are refused either
    // way, because they count entries.
    handlers_.push_back(hasFinally);
    compileStatements(stmt->body);
    handlers_.pop_back();
    if (bailed) return;
    leave();
    if (bailed) return;
    if (hasCatch) {
        compiledFn->code[static_cast<size_t>(c)] = currentAddr();
        mergeLines();
        // The thrown value is on the stack when the catch code starts. It has to be consumed even
        // if the clause names no variable, or the stack would keep an extra value.
        if (catchSlot >= 0) emitStoreLocal(catchSlot);
        else emit(JsOp::POP);
        // With finally code the handler stays armed through the catch code.
        if (hasFinally) handlers_.push_back(true);
        compileStatements(stmt->thenBody);
        if (hasFinally) handlers_.pop_back();
        if (bailed) return;
        // With a catch but no finally, the catch code simply runs on to the end: no handler is
        // left to take down and no jump is needed.
        if (hasFinally) {
            leave();
            if (bailed) return;
        }
    }
    if (hasFinally) {
        compiledFn->code[static_cast<size_t>(c + 1)] = currentAddr();
        mergeLines();
        // The spent handler stays until END_FINALLY: no jump may leave this copy.
        handlers_.push_back(true);
        compileStatements(stmt->finallyBody);
        handlers_.pop_back();
        if (bailed) return;
        emit(JsOp::END_FINALLY);
    }
    for (int32_t pos : toEnd) compiledFn->code[static_cast<size_t>(pos)] = currentAddr();
    mergeLines();
}

// Emits all the tests first and then all the bodies in source order, so that a body without a
// break falls into the next one. For cases 1 and 2 with a default: two compare-and-jump pairs, a
// jump for no match, then the three bodies.
void JsBytecodeCompiler::compileSwitch(const Ref<JsAstNode>& stmt) {
    if (isEmpty(stmt->body)) {
        // A switch with no clauses still evaluates its subject, which may have effects.
        compileExpression(stmt->left);
        if (!bailed) emit(JsOp::POP);
        return;
    }
    // The subject is kept in a slot without a name, since each comparison uses up the copy it
    // loads. Scripts cannot reach the slot, and a nested switch takes another.
    int32_t v = compiledFn->localCount++;
    compileExpression(stmt->left);
    if (bailed) return;
    emitStoreLocal(v);
    std::vector<int32_t> caseJumps;
    for (const auto& clause : *stmt->body) {
        if (!clause || !clause->right) {
            // A default clause, or an empty entry, has no test. The -1 keeps caseJumps in step
            // with the clause list, which the second loop indexes with the same i.
            caseJumps.push_back(-1);
            continue;
        }
        emitLoadLocal(v);
        compileExpression(clause->right);
        if (bailed) return;
        emit(JsOp::STRICT_EQ);
        caseJumps.push_back(emitJump(JsOp::JUMP_IF_TRUE));
    }
    int32_t afterTests = emitJump(JsOp::JUMP);
    pushLoopPatches();
    // Marks the entry so that break ends the switch, while continue, which would mean a loop
    // further out, is refused.
    currentLoop().isSwitch = true;
    int32_t defaultAddr = -1;
    for (int32_t i = 0; i < stmt->body->getSize(); i++) {
        const auto& clause = stmt->body->get(i);
        if (!clause) continue;
        if (caseJumps[static_cast<size_t>(i)] >= 0) patchJumpToHere(caseJumps[static_cast<size_t>(i)]);
        else if (defaultAddr < 0) {
            // Only the address is noted here; the default body stays at its place among the
            // others, so falling into it and out of it works in source order.
            defaultAddr = currentAddr();
            mergeLines();
        }
        compileStatements(clause->body);
        if (bailed) return;
    }
    int32_t end = currentAddr();
    // Taken when no test matched. The default is reached only after every case has been tried,
    // even when it is written first; with no default the jump goes to the end.
    compiledFn->code[static_cast<size_t>(afterTests)] = defaultAddr >= 0 ? defaultAddr : end;
    patchListToHere(currentLoop().breakJumps, end);
    popLoopPatches();
}

// ---- Fused instructions ----

int32_t JsBytecodeCompiler::tryFusedCmpJump(const Ref<JsAstNode>& cond) {
    int32_t base;
    // The jump is taken when the comparison does not hold, rather than on the opposite comparison.
    // The two differ for NaN: `x < 5` is false and so is `x >= 5`, yet the loop or branch must be
    // left.
    if (is(cond->op, "<")) base = static_cast<int32_t>(JsOp::JUMP_IF_NOT_LT_LOCAL);
    else if (is(cond->op, "<=")) base = static_cast<int32_t>(JsOp::JUMP_IF_NOT_LE_LOCAL);
    else if (is(cond->op, ">")) base = static_cast<int32_t>(JsOp::JUMP_IF_NOT_GT_LOCAL);
    else if (is(cond->op, ">=")) base = static_cast<int32_t>(JsOp::JUMP_IF_NOT_GE_LOCAL);
    else return -1;
    // The left side has to be a local, so `i < 10` is fused while `10 > i` takes the general path.
    int32_t a = slotOf(cond->left);
    if (a < 0) return -1;
    int32_t b = slotOf(cond->right);
    // Nodes are entered only once it is certain that the fused form applies; otherwise
    // compileExpression will enter them itself.
    if (b >= 0 || (cond->right && cond->right->kind == K::NUMBER)) {
        enter(cond);
        enter(cond->left);
        enter(cond->right);
    }
    if (b >= 0) {
        emit3(static_cast<JsOp>(base), a, b);
    } else if (cond->right && cond->right->kind == K::NUMBER) {
        // The constant form is taken as the opcode right after the local form. The JsOp order must
        // keep these pairs together for all four comparisons.
        emit3(static_cast<JsOp>(base + 1), a, addConst(JsValue::fromNumber(cond->right->numberValue)));
    } else {
        return -1;
    }
    // The fourth word is the jump target, returned as an operand position in the same way as
    // emitJump does.
    compiledFn->code.push_back(-1);
    return currentAddr() - 1;
}

bool JsBytecodeCompiler::isNumberZero(const Ref<JsAstNode>& node) {
    return node && node->kind == K::NUMBER && node->numberValue == 0.0;
}

int32_t JsBytecodeCompiler::tryFusedModZeroJump(const Ref<JsAstNode>& modExpr, const Ref<String>& op) {
    if (!modExpr || modExpr->kind != K::BINARY || !is(modExpr->op, "%")) return -1;
    int32_t a = slotOf(modExpr->left);
    if (a < 0) return -1;
    // The jump is for a false condition, so the sense is turned round: `i % 3 != 0` jumps when the
    // remainder is zero, `i % 3 == 0` when it is not.
    bool notEqual = is(op, "!=");
    int32_t b = slotOf(modExpr->right);
    if (b >= 0 || (modExpr->right && modExpr->right->kind == K::NUMBER)) {
        enter(modExpr);
        enter(modExpr->left);
        enter(modExpr->right);
    }
    if (b >= 0) {
        emit3(notEqual ? JsOp::JUMP_IF_MOD_ZERO_LOCAL : JsOp::JUMP_IF_MOD_NONZERO_LOCAL, a, b);
    } else if (modExpr->right && modExpr->right->kind == K::NUMBER) {
        emit3(notEqual ? JsOp::JUMP_IF_MOD_ZERO_CONST : JsOp::JUMP_IF_MOD_NONZERO_CONST, a,
              addConst(JsValue::fromNumber(modExpr->right->numberValue)));
    } else {
        return -1;
    }
    compiledFn->code.push_back(-1);
    return currentAddr() - 1;
}

int32_t JsBytecodeCompiler::localLocalOp(const Ref<String>& op) {
    if (is(op, "+")) return static_cast<int32_t>(JsOp::ADD_LOCAL_LOCAL);
    if (is(op, "-")) return static_cast<int32_t>(JsOp::SUB_LOCAL_LOCAL);
    if (is(op, "*")) return static_cast<int32_t>(JsOp::MUL_LOCAL_LOCAL);
    if (is(op, "/")) return static_cast<int32_t>(JsOp::DIV_LOCAL_LOCAL);
    if (is(op, "%")) return static_cast<int32_t>(JsOp::MOD_LOCAL_LOCAL);
    return -1;
}

int32_t JsBytecodeCompiler::localConstOp(const Ref<String>& op) {
    int32_t local = localLocalOp(op);
    // Each constant form stands ten places after its local form in JsOp. Moving one of the five
    // operators without its partner would select a wrong instruction.
    return local < 0 ? -1 : local + 10;
}

// Replaces two loads and an operator by one instruction when the operands are locals or a local
// and a number. Returns false without having emitted or entered anything, so that compileBinaryOp
// can go on with its general code.
bool JsBytecodeCompiler::tryFusedArith(const Ref<JsAstNode>& binary, const Ref<String>& op) {
    int32_t lhs = slotOf(binary->left);
    int32_t rhs = slotOf(binary->right);
    if (lhs >= 0 && rhs >= 0) {
        int32_t code = localLocalOp(op);
        if (code < 0) return false;
        enter(binary->left);
        enter(binary->right);
        emit3(static_cast<JsOp>(code), lhs, rhs);
        return true;
    }
    if (lhs >= 0) {
        if (!binary->right || binary->right->kind != K::NUMBER) return false;
        int32_t code = localConstOp(op);
        if (code < 0) return false;
        enter(binary->left);
        enter(binary->right);
        emit3(static_cast<JsOp>(code), lhs, addConst(JsValue::fromNumber(binary->right->numberValue)));
        return true;
    }
    // A number on the left is handled for multiplication alone, because there the operands can
    // change places: `2 * x` becomes x times 2. Swapped, `2 - x` would give a different result.
    if (rhs >= 0 && is(op, "*") && binary->left && binary->left->kind == K::NUMBER) {
        enter(binary->left);
        enter(binary->right);
        emit3(JsOp::MUL_LOCAL_CONST, rhs, addConst(JsValue::fromNumber(binary->left->numberValue)));
        return true;
    }
    return false;
}

// ---- Expressions ----

void JsBytecodeCompiler::compileExpression(const Ref<JsAstNode>& node) {
    if (!node || bailed) return;
    // Each node kind that compiles leaves one value on the stack. Callers count on this for the
    // operator, store or POP that follows.
    enter(node);
    switch (node->kind) {
        case K::NUMBER: emit2(JsOp::PUSH_CONST, addConst(JsValue::fromNumber(node->numberValue))); return;
        case K::STRING: emit2(JsOp::PUSH_CONST, addConst(JsValue::fromString(node->value ? node->value : String::empty()))); return;
        case K::BOOL: emit(is(node->value, "true") ? JsOp::PUSH_TRUE : JsOp::PUSH_FALSE); return;
        case K::NULL_: emit(JsOp::PUSH_NULL); return;
        case K::UNDEFINED: emit(JsOp::PUSH_UNDEFINED); return;
        case K::IDENTIFIER: {
            if (!node->name) {
                bailed = true;
                return;
            }
            int32_t s = slotOfName(node->name);
            if (s >= 0) {
                emitLoadLocal(s);
            } else {
                // A lookup by name can fail, so the line is written first and the error is
                // reported at the right place. Loading a slot needs no such care.
                flushLine();
                emit2(JsOp::LOAD_NAME, addConst(JsValue::fromString(node->name)));
            }
            return;
        }
        case K::OBJECT_LITERAL: compileObjectLit(node); return;
        case K::ARRAY_LITERAL: compileArrayLit(node); return;
        case K::MEMBER: compileMemberRead(node); return;
        case K::CALL: compileCall(node); return;
        case K::FUNCTION_EXPR: {
            // Locals live in slots that a nested function cannot reach, so a function expression
            // that mentions one is refused. The test goes by name alone: a nested function that
            // reads its own parameter x is refused too if this function has a local x.
            std::vector<Ref<String>> names;
            collectIdentifierNames(node, names);
            for (const auto& name : names) {
                if (localSlots.count(key(name))) {
                    bailed = true;
                    return;
                }
            }
            int32_t n = static_cast<int32_t>(compiledFn->nestedFunctions.size());
            // The nested function is kept as a syntax tree; CLOSURE refers to it by its index in
            // this list.
            compiledFn->nestedFunctions.push_back(node);
            emit2(JsOp::CLOSURE, n);
            return;
        }
        case K::BINARY: compileBinaryOp(node); return;
        case K::UNARY: compileUnaryOp(node); return;
        case K::ASSIGN: compileAssign(node); return;
        case K::CONDITIONAL: {
            compileExpression(node->left);
            if (bailed) return;
            int32_t j1 = emitJump(JsOp::JUMP_IF_FALSE);
            compileExpression(node->right);
            if (bailed) return;
            // A pending line is written inside the branch it belongs to. Written after the two
            // paths meet, it would also run for the other branch.
            flushLine();
            int32_t j2 = emitJump(JsOp::JUMP);
            patchJumpToHere(j1);
            // Both branches must leave one value, so a missing last branch stands for undefined.
            if (isEmpty(node->elseBody)) emit(JsOp::PUSH_UNDEFINED);
            else compileExpression(node->elseBody->get(0));
            if (bailed) return;
            flushLine();
            patchJumpToHere(j2);
            return;
        }
        default: bailed = true; return;
    }
}

void JsBytecodeCompiler::compileBinaryOp(const Ref<JsAstNode>& node) {
    const Ref<String>& op = node->op;
    if (is(op, "+") || is(op, "-") || is(op, "*") || is(op, "/") || is(op, "%")) {
        if (tryFusedArith(node, op)) return;
    }
    if (is(op, "&&") || is(op, "||") || is(op, "??")) {
        compileExpression(node->left);
        if (bailed) return;
        // The right side may be skipped, so the line of the left side is written before the paths
        // part.
        flushLine();
        // The jump uses up the copy, and the original stays as the result when the right side is
        // skipped. Otherwise the POP below removes it and the right side's value takes its place.
        emit(JsOp::DUP);
        int32_t j;
        if (is(op, "&&")) {
            j = emitJump(JsOp::JUMP_IF_FALSE);
        } else if (is(op, "||")) {
            j = emitJump(JsOp::JUMP_IF_TRUE);
        } else {
            emit(JsOp::IS_NULLISH);
            j = emitJump(JsOp::JUMP_IF_FALSE);
        }
        emit(JsOp::POP);
        compileExpression(node->right);
        if (bailed) return;
        flushLine();
        patchJumpToHere(j);
        return;
    }
    compileExpression(node->left);
    if (bailed) return;
    compileExpression(node->right);
    if (bailed) return;
    static const std::pair<const char*, JsOp> table[] = {
        {"+", JsOp::ADD},        {"-", JsOp::SUB},        {"*", JsOp::MUL},       {"/", JsOp::DIV},
        {"%", JsOp::MOD},        {"<", JsOp::LT},         {"<=", JsOp::LE},       {">", JsOp::GT},
        {">=", JsOp::GE},        {"==", JsOp::EQ},        {"!=", JsOp::NE},       {"===", JsOp::STRICT_EQ},
        {"!==", JsOp::STRICT_NE}, {"&", JsOp::BIT_AND},   {"|", JsOp::BIT_OR},    {"^", JsOp::BIT_XOR},
        {"<<", JsOp::SHL},       {">>", JsOp::SHR},       {">>>", JsOp::USHR},
    };
    // An operator that is not in the table gives up the function.
    for (const auto& [text, code] : table) {
        if (is(op, text)) {
            emit(code);
            return;
        }
    }
    bailed = true;
}

void JsBytecodeCompiler::compileUnaryOp(const Ref<JsAstNode>& node) {
    const Ref<String>& op = node->op;
    if (is(op, "++") || is(op, "--")) {
        // In-place steps exist for local slots only; `o.n++` or a step on an outer name is left to
        // the tree interpreter.
        int32_t s = slotOf(node->left);
        if (s < 0) {
            bailed = true;
            return;
        }
        // The value is number(old) after "x++" and the updated number after "++x", as in the
        // tree interpreter: the old value goes through a numeric subtraction of 0, so a string
        // local gives its number, and the update itself is the numeric in-place step.
        bool increment = is(op, "++");
        if (is(node->name, "post")) {
            // With the string "5" in the slot, `x++` pushes the number 5 here and then steps the
            // slot to 6. The old value has to be pushed first, as the step overwrites it.
            emit3(JsOp::SUB_LOCAL_CONST, s, addConst(JsValue::fromNumber(0)));
            if (increment) emitIncLocal(s);
            else emitDecLocal(s);
        } else {
            if (increment) emitIncLocal(s);
            else emitDecLocal(s);
            emitLoadLocal(s);
        }
        return;
    }
    if (is(op, "-")) {
        compileExpression(node->left);
        if (!bailed) emit(JsOp::NEG);
        return;
    }
    if (is(op, "!")) {
        compileExpression(node->left);
        if (!bailed) emit(JsOp::NOT);
        return;
    }
    if (is(op, "~")) {
        compileExpression(node->left);
        if (!bailed) emit(JsOp::BIT_NOT);
        return;
    }
    if (is(op, "typeof")) {
        // typeof of a name the scope chain may not hold is "undefined" in the tree
        // interpreter, where LOAD_NAME would fail: only locals are taken.
        if (!node->left || (node->left->kind == K::IDENTIFIER && slotOf(node->left) < 0)) {
            bailed = true;
            return;
        }
        compileExpression(node->left);
        if (!bailed) emit(JsOp::TYPEOF);
        return;
    }
    bailed = true;
}

// Handles plain `=` to a name or a member and leaves the assigned value as the result. When the
// result is not wanted, compileDiscardedExpression deals with names itself and spares the copy.
void JsBytecodeCompiler::compileAssign(const Ref<JsAstNode>& node) {
    if (!is(node->op, "=") || !node->left) {
        bailed = true;
        return;
    }
    const Ref<JsAstNode>& target = node->left;
    if (target->kind == K::IDENTIFIER) {
        compileExpression(node->right);
        if (bailed) return;
        // The store takes one value off the stack, and the copy remains as the value of the
        // assignment, as in `a = b = 1`.
        emit(JsOp::DUP);
        int32_t s = slotOf(target);
        if (s >= 0) {
            emitStoreLocal(s);
        } else {
            emitStoreName(target->name);
        }
        return;
    }
    if (target->kind == K::MEMBER) {
        bool named = is(target->op, ".") || is(target->op, "?.");
        if (!named && !is(target->op, "[]") && !is(target->op, "?[]")) {
            bailed = true;
            return;
        }
        // The tree interpreter evaluates the value before the object and the key. The code
        // evaluates them in source order when that is the same (one side has no effects, cannot
        // fail and reads no local the other side writes: not a[i] = i++ nor a[i++] = i), else
        // it keeps the value in an unnamed local slot while the object and the key are made.
        bool targetPure = isPure(target->left) && (named || isPure(target->right)) && movableAcross(target->left, node->right) &&
                          (named || movableAcross(target->right, node->right));
        bool valuePure = isPure(node->right) && movableAcross(node->right, target->left) &&
                         (named || movableAcross(node->right, target->right));
        if (!targetPure && !valuePure) {
            compileExpression(node->right);
            if (bailed) return;
            // A fresh slot for each such assignment, so a nested one in the object or key cannot
            // overwrite the value held here.
            int32_t temp = compiledFn->localCount++;
            emitStoreLocal(temp);
            compileExpression(target->left);
            if (bailed) return;
            if (!named) {
                compileExpression(target->right);
                if (bailed) return;
            }
            emitLoadLocal(temp);
            flushLine();
            if (named) emit2(JsOp::SET_PROP, addConst(JsValue::fromString(target->name)));
            else emit(JsOp::SET_ELEM);
            return;
        }
        compileExpression(target->left);
        if (bailed) return;
        if (!named) {
            compileExpression(target->right);
            if (bailed) return;
        }
        // The tree interpreter visits the target last, but here the value is compiled last. For a
        // pure value the line state saved after the target is put back; otherwise the value's code
        // may have written lines of its own, and the target's nodes are entered once more instead.
        int32_t pending = pendingLine_, emitted = emittedLine_;
        compileExpression(node->right);
        if (bailed) return;
        if (valuePure) {
            pendingLine_ = pending;
            emittedLine_ = emitted;
        } else {
            enterTree(target->left);
            if (!named) enterTree(target->right);
        }
        flushLine();
        if (named) emit2(JsOp::SET_PROP, addConst(JsValue::fromString(target->name)));
        else emit(JsOp::SET_ELEM);
        return;
    }
    bailed = true;
}

// Tells whether a pure expression gives the same result before and after another one. If it reads
// no local it always does; if it reads i, the other side must not assign or step i.
bool JsBytecodeCompiler::movableAcross(const Ref<JsAstNode>& pure, const Ref<JsAstNode>& other) const {
    std::vector<int32_t> reads;
    collectLocalReads(pure, reads);
    return reads.empty() || !writesAnyLocal(other, reads);
}

void JsBytecodeCompiler::collectLocalReads(const Ref<JsAstNode>& node, std::vector<int32_t>& out) const {
    if (!node) return;
    if (node->kind == K::IDENTIFIER) {
        int32_t s = slotOf(node);
        if (s >= 0) out.push_back(s);
        return;
    }
    // These links are enough because the callers ask only about expressions that isPure accepted:
    // literals, locals, and unary, binary and conditional nodes made of them.
    collectLocalReads(node->left, out);
    collectLocalReads(node->right, out);
    if (node->elseBody) {
        for (const auto& child : *node->elseBody) collectLocalReads(child, out);
    }
}

bool JsBytecodeCompiler::writesAnyLocal(const Ref<JsAstNode>& node, const std::vector<int32_t>& slots) const {
    // A nested function cannot write a local of this one, since compileExpression refuses any that
    // mentions a local's name. For the same reason a call counts only through its callee and
    // arguments.
    if (!node || node->kind == K::FUNCTION_EXPR) return false;
    auto among = [&](const Ref<JsAstNode>& target) {
        // A target without a slot gives -1, which matches none of the slots asked about, as those
        // come from real locals.
        int32_t s = slotOf(target);
        for (int32_t slot : slots) {
            if (slot == s) return true;
        }
        return false;
    };
    if (node->kind == K::ASSIGN && among(node->left)) return true;
    if (node->kind == K::UNARY && (is(node->op, "++") || is(node->op, "--")) && among(node->left)) return true;
    if (writesAnyLocal(node->left, slots) || writesAnyLocal(node->right, slots) || writesAnyLocal(node->initExpr, slots) ||
        writesAnyLocal(node->updateExpr, slots)) {
        return true;
    }
    for (const auto* list : {&node->children, &node->elseBody}) {
        if (!*list) continue;
        for (const auto& child : **list) {
            if (writesAnyLocal(child, slots)) return true;
        }
    }
    return false;
}

// Pure means no effects and no way to fail, so the moment of evaluation cannot be noticed. Member
// reads, calls, assignments and literals that build objects fall under the default and are not
// pure.
bool JsBytecodeCompiler::isPure(const Ref<JsAstNode>& node) const {
    if (!node) return true;
    switch (node->kind) {
        case K::NUMBER:
        case K::STRING:
        case K::BOOL:
        case K::NULL_:
        case K::UNDEFINED: return true;
        // An outer name is not pure, because looking it up can fail.
        case K::IDENTIFIER: return slotOf(node) >= 0;
        case K::BINARY: return isPure(node->left) && isPure(node->right);
        case K::UNARY: return !is(node->op, "++") && !is(node->op, "--") && !is(node->op, "typeof") && isPure(node->left);
        case K::CONDITIONAL: return isPure(node->left) && isPure(node->right) && (isEmpty(node->elseBody) || isPure(node->elseBody->get(0)));
        default: return false;
    }
}

void JsBytecodeCompiler::compileMemberRead(const Ref<JsAstNode>& node) {
    if (is(node->op, "[]")) {
        compileExpression(node->left);
        if (bailed) return;
        compileExpression(node->right);
        if (bailed) return;
        flushLine();
        emit(JsOp::GET_ELEM);
        return;
    }
    // Optional member reads are not compiled; only the plain dot form goes on.
    if (!is(node->op, ".") || !node->name) {
        bailed = true;
        return;
    }
    // A field of a replaced object variable is read straight from its slot. The loop finds the
    // field, because scanForScalarUsesNode keeps the real object for any variable that is read
    // with an unknown field name.
    if (JsBytecodeScalarInfo* info = liveScalar(node->left)) {
        for (size_t i = 0; i < info->fields.size(); i++) {
            if (info->fields[i]->equals(node->name.get())) {
                enter(node->left);
                emitLoadLocal(info->slots[i]);
                return;
            }
        }
    }
    int32_t s = slotOf(node->left);
    if (s >= 0) {
        enter(node->left);
        flushLine();
        // One instruction both loads the object from its slot and reads the property, which saves
        // a push.
        emit3(JsOp::GET_LOCAL_PROP, s, addConst(JsValue::fromString(node->name)));
        return;
    }
    compileExpression(node->left);
    if (bailed) return;
    flushLine();
    emit2(JsOp::GET_PROP, addConst(JsValue::fromString(node->name)));
}

void JsBytecodeCompiler::compileCall(const Ref<JsAstNode>& node) {
    if (node->children) {
        // Argument counts are fixed in the instruction, so a spread argument, whose length is
        // known only at run time, cannot be compiled.
        for (const auto& argument : *node->children) {
            if (!argument || argument->kind == K::SPREAD) {
                bailed = true;
                return;
            }
        }
    }
    const Ref<JsAstNode>& callee = node->left;
    // An optional call, and a computed or optional member as callee (which the tree interpreter
    // calls with the object as this), stay interpreted.
    if (!callee || is(node->op, "?.") || (callee->kind == K::MEMBER && !is(callee->op, "."))) {
        bailed = true;
        return;
    }
    bool method = callee->kind == K::MEMBER;
    // For a method call the object is compiled as the target and the method's name goes into the
    // instruction; for other calls the target is the function value itself.
    const Ref<JsAstNode>& target = method ? callee->left : callee;
    if (!target || target->kind == K::SUPER) {
        bailed = true;
        return;
    }
    int32_t argc = node->children ? node->children->getSize() : 0;
    // The tree interpreter evaluates the arguments before the callee (or receiver). The code
    // keeps that order: directly when one side has no effects and cannot fail, else through
    // unnamed local slots that hold the arguments while the callee is evaluated.
    // A pure side moves across the other only when the other writes none of the locals it reads
    // (f(f = g), o.m(o = p)).
    bool argsPure = true;
    for (int32_t i = 0; i < argc; i++) {
        const Ref<JsAstNode>& argument = node->children->get(i);
        // With no arguments this stays true and the callee is simply compiled first.
        argsPure = argsPure && isPure(argument) && movableAcross(argument, target);
    }
    bool calleePure = isPure(target);
    for (int32_t i = 0; i < argc && calleePure; i++) calleePure = movableAcross(target, node->children->get(i));
    // `o.m(g())` with a local o goes this way, since reading o can wait or go first. `f(g())` with
    // an outer f does not: both sides may fail, so g() must run before f is looked up.
    if (argsPure || calleePure) {
        compileExpression(target);
        if (bailed) return;
        int32_t pending = pendingLine_, emitted = emittedLine_;
        for (int32_t i = 0; i < argc; i++) {
            compileExpression(node->children->get(i));
            if (bailed) return;
        }
        // Same line bookkeeping as in compileAssign: pure arguments leave the state as it was
        // after the callee, otherwise the callee's nodes are entered again.
        if (argsPure) {
            pendingLine_ = pending;
            emittedLine_ = emitted;
        } else {
            enterTree(target);
        }
    } else {
        std::vector<int32_t> temps;
        for (int32_t i = 0; i < argc; i++) {
            compileExpression(node->children->get(i));
            if (bailed) return;
            // Each argument goes into a slot of its own as soon as it is evaluated. After the
            // callee they are loaded in the same order, so the stack looks as it does on the
            // direct path.
            temps.push_back(compiledFn->localCount++);
            emitStoreLocal(temps.back());
        }
        compileExpression(target);
        if (bailed) return;
        for (int32_t temp : temps) emitLoadLocal(temp);
    }
    flushLine();
    if (method) emit3(JsOp::CALL_METHOD, addConst(JsValue::fromString(callee->name)), argc);
    else emit2(JsOp::CALL, argc);
    afterCall();
}

void JsBytecodeCompiler::compileObjectLit(const Ref<JsAstNode>& node) {
    // The new object stays on the stack while the properties are added, and is the value of the
    // expression at the end.
    emit(JsOp::NEW_OBJECT);
    if (!node->children) return;
    for (int32_t i = 0; i < node->children->getSize(); i++) {
        // Names and values are parallel lists. An entry without a usable name, or a spread, gives
        // up the function.
        Ref<String> name = node->names && i < node->names->getSize() ? node->names->get(i) : nullptr;
        const Ref<JsAstNode>& value = node->children->get(i);
        if (!name || !value || value->kind == K::SPREAD || name->view().empty()) {
            bailed = true;
            return;
        }
        int32_t k = addConst(JsValue::fromString(name));
        int32_t s = slotOf(value);
        if (s >= 0) {
            // A value that is a local goes from its slot into the property without passing over
            // the stack.
            emit3(JsOp::INIT_PROP_FROM_LOCAL, s, k);
        } else {
            compileExpression(value);
            if (bailed) return;
            emit2(JsOp::INIT_PROP, k);
        }
    }
}

void JsBytecodeCompiler::compileArrayLit(const Ref<JsAstNode>& node) {
    if (!node->children) {
        emit2(JsOp::NEW_ARRAY, 0);
        return;
    }
    // The elements are pushed in order and NEW_ARRAY collects as many as its operand says, so a
    // hole or a spread, which would upset that count, is refused.
    for (const auto& element : *node->children) {
        if (!element || element->kind == K::SPREAD) {
            bailed = true;
            return;
        }
        compileExpression(element);
        if (bailed) return;
    }
    emit2(JsOp::NEW_ARRAY, node->children->getSize());
}

// Used for expression statements and loop updates, where nobody reads the result. It looks for
// forms that work directly on a slot, such as `i++` or `x = x + e`, and otherwise compiles the
// expression in full and drops the value.
void JsBytecodeCompiler::compileDiscardedExpression(const Ref<JsAstNode>& node) {
    if (!node || bailed) return;
    enter(node);
    if (node->kind == K::UNARY) enter(node->left);
    if (node->kind == K::UNARY && (is(node->op, "++") || is(node->op, "--"))) {
        int32_t s = slotOf(node->left);
        if (s >= 0) {
            if (is(node->op, "++")) emitIncLocal(s);
            else emitDecLocal(s);
            return;
        }
    }
    if (node->kind == K::ASSIGN && is(node->op, "=") && node->left && node->left->kind == K::IDENTIFIER) {
        int32_t s = slotOf(node->left);
        if (s >= 0) {
            const Ref<JsAstNode>& value = node->right;
            if (value && value->kind == K::BINARY) {
                // POP serves here as the mark for no in-place form, so operators such as % go on
                // to the plain store below.
                JsOp code = JsOp::POP;
                if (is(value->op, "+")) code = JsOp::LOCAL_ADD_ASSIGN;
                else if (is(value->op, "-")) code = JsOp::LOCAL_SUB_ASSIGN;
                else if (is(value->op, "*")) code = JsOp::LOCAL_MUL_ASSIGN;
                else if (is(value->op, "/")) code = JsOp::LOCAL_DIV_ASSIGN;
                if (code != JsOp::POP) {
                    // x = x + e reads x after e here: only when e leaves x alone (not x + x++).
                    if (value->left && value->left->kind == K::IDENTIFIER && value->left->name->equals(node->left->name.get()) &&
                        !writesAnyLocal(value->right, {s})) {
                        enter(node->right);
                        enter(value->left);
                        compileExpression(value->right);
                        if (!bailed) emitArithToLocal(code, s);
                        return;
                    }
                    // In `x = e * x` the tree also reads x after e, just as the in-place step
                    // does, so no check for writes in e is needed. This form exists for
                    // multiplication only: `x = e + x` may join strings, where the order matters.
                    if (code == JsOp::LOCAL_MUL_ASSIGN && value->right && value->right->kind == K::IDENTIFIER &&
                        value->right->name->equals(node->left->name.get())) {
                        enter(node->right);
                        compileExpression(value->left);
                        enter(value->right);
                        if (!bailed) emitArithToLocal(code, s);
                        return;
                    }
                }
            }
            compileExpression(node->right);
            // Stores without the copy that compileAssign makes, so there is nothing left to pop.
            if (!bailed) emitStoreLocal(s);
            return;
        }
        compileExpression(node->right);
        if (bailed) return;
        emitStoreName(node->left->name);
        return;
    }
    compileExpression(node);
    if (!bailed) emit(JsOp::POP);
}

// Gathers the identifiers used anywhere below a node, with repeats and without regard to scopes.
// That errs on the side of finding too many: callers use the names to refuse a nested function or
// to keep an object. Member names after a dot are not identifiers of their own and do not appear.
void JsBytecodeCompiler::collectIdentifierNames(const Ref<JsAstNode>& node, std::vector<Ref<String>>& out) {
    if (!node) return;
    if (node->kind == K::IDENTIFIER && node->name) {
        out.push_back(node->name);
        return;
    }
    collectIdentifierNames(node->left, out);
    collectIdentifierNames(node->right, out);
    collectIdentifierNames(node->initExpr, out);
    collectIdentifierNames(node->updateExpr, out);
    collectIdentifierNamesIn(node->body, out);
    collectIdentifierNamesIn(node->thenBody, out);
    collectIdentifierNamesIn(node->elseBody, out);
    collectIdentifierNamesIn(node->finallyBody, out);
    collectIdentifierNamesIn(node->children, out);
    collectIdentifierNamesIn(node->defaults, out);
    collectIdentifierNamesIn(node->paramPatterns, out);
}

void JsBytecodeCompiler::collectIdentifierNamesIn(const Ref<NodeList>& nodes, std::vector<Ref<String>>& out) {
    if (!nodes) return;
    for (const auto& node : *nodes) collectIdentifierNames(node, out);
}

// ---- Scalar replacement ----

void JsBytecodeCompiler::analyzeScalarizable(const Ref<NodeList>& body) {
    // Looks for variables such as `var p = {x: 1, y: 2};` that are used only as p.x and p.y, so
    // their fields can live in slots. Candidates are collected first, then every use is examined,
    // and last the place of the declaration. Each step can only mark a record as escaped, which
    // keeps the real object.
    if (!body) return;
    scanForScalarCandidates(body);
    if (scalarRecords.empty()) return;
    scanForScalarUses(body);
    // A replaced variable's fields are read from slots that its declaration fills: the
    // declaration must be one of the function body's own statements, the only declaration of
    // the name, with distinct keys, and every use must come after it. Anything else keeps the
    // object, so a read before the declaration fails as in the tree interpreter.
    std::unordered_map<std::string, int32_t> declarations;
    std::unordered_map<std::string, int32_t> topLevelAt;
    std::function<void(const Ref<JsAstNode>&)> countDecls = [&](const Ref<JsAstNode>& node) {
        if (!node) return;
        if (node->kind == K::VAR_DECL && node->name) declarations[key(node->name)]++;
        for (const auto* list : {&node->body, &node->thenBody, &node->elseBody, &node->finallyBody}) {
            if (*list) {
                for (const auto& child : **list) countDecls(child);
            }
        }
        countDecls(node->initExpr);
        // A catch variable of the same name counts as one more declaration, so the record fails
        // the test for exactly one.
        if (node->kind == K::TRY && node->name) declarations[key(node->name)]++;
    };
    for (const auto& statement : *body) countDecls(statement);
    for (int32_t i = 0; i < body->getSize(); i++) {
        const auto& statement = body->get(i);
        // Remembers the first declaration of the name among the body's own statements; one inside
        // a block, a loop or a branch has no entry here and fails the test below.
        if (statement && statement->kind == K::VAR_DECL && statement->name && !topLevelAt.count(key(statement->name))) {
            topLevelAt[key(statement->name)] = i;
        }
    }
    for (auto& [name, info] : scalarRecords) {
        if (info->escaped) continue;
        auto at = topLevelAt.find(name);
        const JsAstNode* declaration = at == topLevelAt.end() ? nullptr : body->get(at->second).get();
        if (declarations[name] != 1 || !declaration || !declaration->right || declaration->right->kind != K::OBJECT_LITERAL ||
            !declaration->right->children || declaration->right->children->getSize() == 0 ||
            declaration->right->children->get(0).get() != info->values.front().get()) {
            info->escaped = true;
            continue;
        }
        std::unordered_set<std::string> keys;
        for (const auto& field : info->fields) {
            // With a repeated key, as in {x: 1, x: 2}, each would get a slot and a read would find
            // the first one, giving 1 instead of 2.
            if (!keys.insert(key(field)).second) info->escaped = true;
        }
        if (info->escaped) continue;
        for (int32_t i = 0; i <= at->second && !info->escaped; i++) {
            std::vector<Ref<String>> names;
            const auto& statement = body->get(i);
            // Earlier statements are searched whole, the declaration only in its initializer. So
            // `var p = {x: p};` and a use of p above the declaration both keep the object.
            collectIdentifierNames(i == at->second ? statement->right : statement, names);
            for (const auto& used : names) {
                if (key(used) == name) info->escaped = true;
            }
        }
    }
}

void JsBytecodeCompiler::scanForScalarCandidates(const Ref<NodeList>& nodes) {
    if (!nodes) return;
    for (const auto& node : *nodes) scanForScalarCandidatesNode(node);
}

void JsBytecodeCompiler::scanForScalarCandidatesNode(const Ref<JsAstNode>& node) {
    if (!node) return;
    // Only var declarations with a non-empty literal qualify, and each value must have a name
    // beside it, as the two lists are read with one index.
    if (node->kind == K::VAR_DECL && is(node->op, "var") && node->name && node->right && !node->left &&
        node->right->kind == K::OBJECT_LITERAL && node->right->children && node->right->names &&
        node->right->children->getSize() == node->right->names->getSize() && node->right->children->getSize() > 0) {
        auto info = make<JsBytecodeScalarInfo>();
        bool keysOk = true;
        for (int32_t i = 0; i < node->right->names->getSize(); i++) {
            const Ref<String>& field = node->right->names->get(i);
            if (!field || field->view().empty()) {
                keysOk = false;
                break;
            }
            // Fields, values and later slots run in parallel: entry i of each belongs to the same
            // property.
            info->fields.push_back(field);
            info->values.push_back(node->right->children->get(i));
        }
        // The first literal found for a name makes the record. A second one is not recorded, and
        // the declaration count then rules the variable out.
        if (keysOk && !scalarRecords.count(key(node->name))) {
            scalarRecords[key(node->name)] = info;
            scalarOrder.push_back(key(node->name));
        }
    }
    scanForScalarCandidates(node->body);
    scanForScalarCandidates(node->thenBody);
    scanForScalarCandidates(node->elseBody);
    scanForScalarCandidates(node->finallyBody);
    scanForScalarCandidatesNode(node->initExpr);
    scanForScalarCandidatesNode(node->updateExpr);
    scanForScalarCandidatesNode(node->left);
    scanForScalarCandidatesNode(node->right);
    scanForScalarCandidates(node->children);
}

void JsBytecodeCompiler::scanForScalarUses(const Ref<NodeList>& nodes) {
    if (!nodes) return;
    for (const auto& node : *nodes) scanForScalarUsesNode(node);
}

// Marks a record as escaped on any use other than reading a known field. `p.x` is fine; `p.z`,
// `f(p)`, `p = q` and `p.x = 1` are not, because each needs an object to exist.
void JsBytecodeCompiler::scanForScalarUsesNode(const Ref<JsAstNode>& node) {
    if (!node) return;
    auto recordOf = [&](const Ref<JsAstNode>& n) -> JsBytecodeScalarInfo* {
        if (!n || n->kind != K::IDENTIFIER || !n->name) return nullptr;
        auto it = scalarRecords.find(key(n->name));
        return it == scalarRecords.end() ? nullptr : it->second.get();
    };
    // This test has to come before the one for a bare name. Otherwise the p inside p.x would be
    // met as an identifier of its own, and every variable would escape.
    if (node->kind == K::MEMBER && is(node->op, ".")) {
        if (JsBytecodeScalarInfo* info = recordOf(node->left)) {
            bool known = false;
            for (const auto& field : info->fields) {
                if (node->name && field->equals(node->name.get())) known = true;
            }
            if (!known) info->escaped = true;
            scanForScalarUsesNode(node->right);
            return;
        }
    }
    if (JsBytecodeScalarInfo* info = recordOf(node)) {
        info->escaped = true;
        return;
    }
    // Declaring the name is not a use of it, so only the initializer is searched.
    if (node->kind == K::VAR_DECL) {
        scanForScalarUsesNode(node->right);
        return;
    }
    if (node->kind == K::ASSIGN && node->left) {
        JsBytecodeScalarInfo* info = recordOf(node->left);
        // A write to a field counts as an escape because compileAssign stores members through the
        // object and has no form that writes a field's slot.
        if (!info && node->left->kind == K::MEMBER && is(node->left->op, ".")) info = recordOf(node->left->left);
        if (info) {
            info->escaped = true;
            scanForScalarUsesNode(node->left);
            scanForScalarUsesNode(node->right);
            return;
        }
    }
    // A method call hands the object to the callee as its receiver, so a slot with the function
    // alone is not enough, even when the field is known.
    if (node->kind == K::CALL && node->left && node->left->kind == K::MEMBER && is(node->left->op, ".")) {
        if (JsBytecodeScalarInfo* info = recordOf(node->left->left)) info->escaped = true;
    }
    // Updates (p.x++) write the field: they keep the object too.
    if (node->kind == K::UNARY && node->left && node->left->kind == K::MEMBER && is(node->left->op, ".")) {
        if (JsBytecodeScalarInfo* info = recordOf(node->left->left)) info->escaped = true;
    }
    scanForScalarUses(node->body);
    scanForScalarUses(node->thenBody);
    scanForScalarUses(node->elseBody);
    scanForScalarUses(node->finallyBody);
    scanForScalarUsesNode(node->initExpr);
    scanForScalarUsesNode(node->updateExpr);
    scanForScalarUsesNode(node->left);
    scanForScalarUsesNode(node->right);
    scanForScalarUses(node->children);
}

void JsBytecodeCompiler::allocateScalarSlots() {
    // Goes by the order in which the candidates were found, not by the map, so slot numbers do not
    // depend on hashing. If slots 0 to 2 are taken, the fields of `var p = {x: 1, y: 2}` get 3 and
    // 4. Escaped records receive none and are compiled as ordinary objects.
    for (const auto& name : scalarOrder) {
        JsBytecodeScalarInfo& info = *scalarRecords[name];
        if (info.escaped) continue;
        for (size_t i = 0; i < info.fields.size(); i++) info.slots.push_back(compiledFn->localCount++);
    }
}

}  // namespace Vx::Js
