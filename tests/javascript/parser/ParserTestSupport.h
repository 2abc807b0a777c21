// Helpers of the parser tests: parse a source, read its syntax error, and write a tree as a
// compact S-expression that a table row can hold on one line.
//
// The compact form: literals as written (strings in single quotes, regexes as /p/f),
// identifiers by name, and every other node as a parenthesised head and its parts:
//   (+ a b)  (= a b)  (pre- x)  (post++ x)  (? t a b)  (. o p)  (?. o p)  ([] o k)  (?[] o k)
//   (call f args)  (?call f args)  (chain x)  (new C args)  (... x)  [a b]  {k:v ...:s}
//   (tpl 'a' x 'b')  (fn name (params) body)  (=> (params) body)  (class name ext members)
//   (method name (params) body) with constructor/static for the member kinds
// Parameters: a, a=default, ...rest, and a pattern; patterns as {k:target=default ...r}
// and [a _ ...r] (_ a hole). Statements: (var x init), (let {..} init), (block ...),
// (if t (then ...) (else ...)), (while t ...), (do t ...), (for init test update ...),
// (for-in var x o ...), (return x), (break L), (continue), (expr x), (try (...) e (...) (...)),
// (throw x), (switch d (case x ...) (default ...)); a label prefixes the statement as "L:".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/lang/Exception.h"
#include "javascript/ast/JsAstNode.h"
#include "javascript/ast/JsAstPrinter.h"
#include "javascript/lexer/JsLexer.h"
#include "javascript/parser/JsParser.h"

namespace VxTest {

using Vx::Ref;
using Vx::Js::JsAstKind;
using Vx::Js::JsAstNode;

inline Ref<JsAstNode> parse(std::string_view source) {
    auto tokens = Vx::make<Vx::Js::JsLexer>()->tokenize(Vx::Lang::String::fromUtf8(source));
    return Vx::make<Vx::Js::JsParser>(tokens)->parseProgram();
}

// The syntax error's message, or "" when the source parses.
inline std::string parseError(std::string_view source) {
    try {
        parse(source);
    } catch (Vx::RaisedBase& raised) {
        return raised.message()->toStdString();
    }
    return "";
}

inline std::string str(const Ref<Vx::Lang::String>& text) { return text ? text->toStdString() : "<null>"; }

std::string sexpr(const Ref<JsAstNode>& node);

inline std::string list(const Ref<JsAstNode::NodeList>& nodes) {
    std::string out;
    if (!nodes) return out;
    for (const auto& n : *nodes) out += " " + sexpr(n);
    return out;
}

inline std::string params(const JsAstNode& fn) {
    std::string out = "(";
    for (int32_t i = 0; fn.names && i < fn.names->getSize(); i++) {
        if (i > 0) out += ' ';
        bool rest = fn.hasRest && i == fn.names->getSize() - 1;
        const Ref<JsAstNode>& pattern = fn.paramPatterns->get(i);
        if (rest) out += "...";
        out += pattern.get() != JsAstNode::NONE().get() ? sexpr(pattern) : str(fn.names->get(i));
        const Ref<JsAstNode>& def = fn.defaults->get(i);
        if (def.get() != JsAstNode::NONE().get()) out += "=" + sexpr(def);
    }
    return out + ")";
}

inline std::string sexpr(const Ref<JsAstNode>& node) {
    if (!node) return "<null>";
    const JsAstNode& n = *node;
    std::string label = n.label ? str(n.label) + ":" : "";
    auto op = [&] { return str(n.op); };
    switch (n.kind) {
        case JsAstKind::NUMBER: return str(n.value);
        case JsAstKind::STRING: return "'" + str(n.value) + "'";
        case JsAstKind::BOOL: return str(n.value);
        case JsAstKind::NULL_: return "null";
        case JsAstKind::UNDEFINED: return "undefined";
        case JsAstKind::THIS: return "this";
        case JsAstKind::SUPER: return "super";
        case JsAstKind::REGEX: return "/" + str(n.value) + "/" + str(n.op);
        case JsAstKind::IDENTIFIER: return str(n.name);
        case JsAstKind::BINARY:
        case JsAstKind::ASSIGN: return "(" + op() + " " + sexpr(n.left) + " " + sexpr(n.right) + ")";
        case JsAstKind::UNARY: return "(" + str(n.name) + op() + " " + sexpr(n.left) + ")";
        case JsAstKind::CONDITIONAL:
            return "(? " + sexpr(n.left) + " " + sexpr(n.right) + list(n.elseBody) + ")";
        case JsAstKind::MEMBER:
            if (n.right) return "(" + op() + " " + sexpr(n.left) + " " + sexpr(n.right) + ")";
            return "(" + op() + " " + sexpr(n.left) + " " + str(n.name) + ")";
        case JsAstKind::CALL: return std::string(n.op ? "(?call " : "(call ") + sexpr(n.left) + list(n.children) + ")";
        case JsAstKind::OPTIONAL_CHAIN: return "(chain " + sexpr(n.left) + ")";
        case JsAstKind::NEW: return "(new " + sexpr(n.left) + list(n.children) + ")";
        case JsAstKind::SPREAD: return "(... " + sexpr(n.left) + ")";
        case JsAstKind::ARRAY_LITERAL: {
            std::string inner = list(n.children);
            return "[" + (inner.empty() ? inner : inner.substr(1)) + "]";
        }
        case JsAstKind::OBJECT_LITERAL: {
            std::string out = "{";
            for (int32_t i = 0; i < n.names->getSize(); i++) {
                if (i > 0) out += ' ';
                const Ref<JsAstNode>& value = n.children->get(i);
                if (value->kind == JsAstKind::SPREAD)
                    out += "..." + sexpr(value->left);
                else
                    out += str(n.names->get(i)) + ":" + sexpr(value);
            }
            return out + "}";
        }
        case JsAstKind::TEMPLATE: {
            std::string out = "(tpl";
            for (int32_t i = 0; i < n.names->getSize(); i++) {
                out += " '" + str(n.names->get(i)) + "'";
                if (i < n.children->getSize()) out += " " + sexpr(n.children->get(i));
            }
            for (int32_t i = n.names->getSize(); i < n.children->getSize(); i++) out += " " + sexpr(n.children->get(i));
            return out + ")";
        }
        case JsAstKind::FUNCTION_EXPR:
            if (n.op) return label + "(=> " + params(n) + list(n.body) + ")";
            return label + "(fn " + (n.name ? str(n.name) + " " : "") + params(n) + list(n.body) + ")";
        case JsAstKind::FUNCTION_DECL: {
            std::string head = n.op ? op() : "function";
            std::string name = n.name ? str(n.name) : "[" + sexpr(n.left) + "]";
            return label + "(" + head + " " + name + " " + params(n) + list(n.body) + ")";
        }
        case JsAstKind::CLASS:
            return label + "(class " + (n.name ? str(n.name) : "-") + " " + (n.left ? sexpr(n.left) : "-") + list(n.body) + ")";
        case JsAstKind::OBJECT_PATTERN:
        case JsAstKind::ARRAY_PATTERN: {
            bool object = n.kind == JsAstKind::OBJECT_PATTERN;
            std::string out = object ? "{" : "[";
            for (int32_t i = 0; i < n.children->getSize(); i++) {
                const JsAstNode& e = *n.children->get(i);
                if (i > 0) out += ' ';
                std::string target = e.left ? sexpr(e.left) : str(e.value);
                std::string kind = str(e.op);
                if (kind == "hole") out += "_";
                else if (kind == "rest") out += "..." + target;
                else if (kind == "prop") out += str(e.name) + ":" + target;
                else out += target;
                if (e.right) out += "=" + sexpr(e.right);
            }
            return out + (object ? "}" : "]");
        }
        case JsAstKind::VAR_DECL:
            return label + "(" + op() + " " + (n.left ? sexpr(n.left) : str(n.name)) + (n.right ? " " + sexpr(n.right) : "") + ")";
        case JsAstKind::BLOCK: return label + "(block" + list(n.body) + ")";
        case JsAstKind::IF:
            return label + "(if " + sexpr(n.left) + " (then" + list(n.thenBody) + ")" +
                   (n.elseBody ? " (else" + list(n.elseBody) + ")" : "") + ")";
        case JsAstKind::WHILE:
            return label + "(" + (n.op ? "do" : "while") + " " + sexpr(n.left) + list(n.body) + ")";
        case JsAstKind::FOR:
            if (n.op)
                return label + "(for-" + op() + " " + sexpr(n.initExpr) + " " + sexpr(n.left) + list(n.body) + ")";
            return label + "(for " + (n.initExpr ? sexpr(n.initExpr) : "-") + " " + (n.left ? sexpr(n.left) : "-") + " " +
                   (n.updateExpr ? sexpr(n.updateExpr) : "-") + list(n.body) + ")";
        case JsAstKind::RETURN: return label + "(return" + (n.right ? " " + sexpr(n.right) : "") + ")";
        case JsAstKind::BREAK: return label + "(break" + (n.name ? " " + str(n.name) : "") + ")";
        case JsAstKind::CONTINUE: return label + "(continue" + (n.name ? " " + str(n.name) : "") + ")";
        case JsAstKind::EXPRESSION_STATEMENT: return label + "(expr " + sexpr(n.right) + ")";
        case JsAstKind::THROW: return label + "(throw " + sexpr(n.right) + ")";
        case JsAstKind::TRY:
            return label + "(try (" + list(n.body).substr(n.body->isEmpty() ? 0 : 1) + ")" +
                   (n.thenBody ? " catch " + (n.name ? str(n.name) : "-") + " (" +
                                     list(n.thenBody).substr(n.thenBody->isEmpty() ? 0 : 1) + ")"
                               : "") +
                   (n.finallyBody ? " finally (" + list(n.finallyBody).substr(n.finallyBody->isEmpty() ? 0 : 1) + ")" : "") +
                   ")";
        case JsAstKind::SWITCH: return label + "(switch " + sexpr(n.left) + list(n.body) + ")";
        case JsAstKind::CASE: return n.right ? "(case " + sexpr(n.right) + list(n.body) + ")" : "(default" + list(n.body) + ")";
        case JsAstKind::PROGRAM: {
            std::string inner = list(n.body);
            return inner.empty() ? inner : inner.substr(1);
        }
        default: return "<?>";
    }
}

// The program's statements in the compact form, joined by spaces.
inline std::string tree(std::string_view source) {
    try {
        return sexpr(parse(source));
    } catch (Vx::RaisedBase& raised) {
        return "error: " + raised.message()->toStdString();
    }
}

// One expression statement's expression in the compact form.
inline std::string expr(std::string_view source) {
    std::string t = tree(source);
    if (t.rfind("(expr ", 0) == 0 && t.back() == ')') return t.substr(6, t.size() - 7);
    return t;
}

struct Row {
    const char* source;
    const char* expected;
};

// Each row's source parses to its expected compact tree.
inline void expectTrees(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(tree(row.source), row.expected);
    }
}


}  // namespace VxTest
