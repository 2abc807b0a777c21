// Vx::Js::JsAstNode: the one node class of every JavaScript syntax tree.
//
// A node is a kind (JsAstKind) plus a fixed set of general-purpose fields, of which each kind
// uses a few; the fields a kind leaves alone keep their defaults. Statement lists are always
// lists, also where the language has one statement (an "if" branch is a list of one, or of
// none for an empty ";"). Parameters are three parallel lists, one entry each: the name ("" for
// a pattern), the default and the pattern, where the shared node NONE() stands for "none" and
// is recognised by identity.
//
// Nodes are shared, never copied: function values keep their node, and so its subtree, alive
// after the program node is gone. The parser bounds the depth of every tree it builds, so
// walks and the release of a tree may recurse.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/SmallBlockCache.h"
#include "foundation/lang/String.h"
#include "javascript/ast/JsAstKind.h"

namespace Vx::Js {

class JsFunction;

class JsAstNode : public Lang::Object, public Lang::SmallBlockAllocated<184> {
    VX_OBJECT(JsAstNode, "Vx.Js.JsAstNode", Lang::Object)
public:
    using NodeList = Collections::List<Ref<JsAstNode>>;
    using StringList = Collections::List<Ref<Lang::String>>;

    explicit JsAstNode(int32_t kind) noexcept : kind(kind) { liveCounter()++; }
    ~JsAstNode() override { liveCounter()--; }

    // The nodes alive on this thread: a long-lived runtime must let go of the trees it ran.
    static int64_t liveCount() noexcept { return liveCounter(); }

    // The shared "no default, no pattern" node of parameter lists (kind NULL), one per process.
    static const Ref<JsAstNode>& NONE();

    int32_t kind;
    Ref<Lang::String> value;
    Ref<Lang::String> name;
    Ref<Lang::String> op;
    Ref<JsAstNode> left;
    Ref<JsAstNode> right;
    Ref<NodeList> body;
    Ref<NodeList> thenBody;
    Ref<NodeList> elseBody;
    Ref<NodeList> finallyBody;
    Ref<JsAstNode> initExpr;
    Ref<JsAstNode> updateExpr;
    Ref<NodeList> children;
    Ref<StringList> names;
    // The line of the last token the parser had consumed when it made the node; 0 when never
    // stamped.
    int32_t line = 0;
    Ref<Lang::String> label;
    Ref<NodeList> defaults;
    bool hasRest = false;
    Ref<NodeList> paramPatterns;
    double numberValue = 0.0;
    // Method cache of a named member read on class instances: the serial of the class the
    // method was found for (0 until the first hit) and the function found there. The serial,
    // never reused, guards against a class freed and another made at its address.
    uint64_t cachedClassSerial = 0;
    JsFunction* cachedMethod = nullptr;
    // Facts the evaluator works out once per node and keeps here, so that they go with the
    // tree: whether code below the node makes functions (-1 until asked), whether a block needs
    // a scope of its own, and for a body it hoists, the var names and whether it declares
    // functions.
    int8_t makesClosuresBelow = -1;
    int8_t needsBlockScope = -1;
    int8_t hoistsFunctions = -1;
    Ref<StringList> hoistedNames;

private:
    static int64_t& liveCounter() noexcept {
        thread_local int64_t count = 0;
        return count;
    }
};

}  // namespace Vx::Js
