/*
 * Walks the tree depth first and appends to one shared buffer, which becomes a String only once
 * the walk is over. printNode finishes a node's own line before it goes to the children, one level
 * deeper, either directly or through printList, which calls back into printNode for its entries.
 */
#include "javascript/ast/JsAstPrinter.h"

#include "javascript/lexer/JsTokenPrinter.h"

#include <string>

namespace Vx::Js {

using Lang::String;

namespace {

void printNode(std::string& out, const JsAstNode& node, const std::string& role, int depth);

void printList(std::string& out, const Ref<JsAstNode::NodeList>& list, const char* field, int depth,
               bool skipNone) {
    if (!list) return;
    for (int32_t i = 0; i < list->getSize(); i++) {
        const Ref<JsAstNode>& child = list->get(i);
        // NONE() is recognised by identity, not by content. The index still counts the skipped
        // entry, so a list of NONE() and one real default prints only "defaults[1]".
        if (skipNone && child.get() == JsAstNode::NONE().get()) continue;
        std::string role = std::string(field) + "[" + std::to_string(i) + "]";
        // A null entry has no kind or line to print, so its whole line is written here.
        if (!child) {
            out.append(static_cast<size_t>(depth) * 2, ' ');
            out += role + ": null\n";
            continue;
        }
        printNode(out, *child, role, depth);
    }
}

void printNode(std::string& out, const JsAstNode& node, const std::string& role, int depth) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    // Only the root comes with an empty role, so its line starts with the kind.
    if (!role.empty()) out += role + ": ";
    out += JsAstKind::nameOf(node.kind);
    auto text = [&](const char* field, const Ref<String>& value) {
        if (!value) return;
        out += ' ';
        out += field;
        out += '=';
        JsTokenPrinter::appendQuoted(out, value);
    };
    text("name", node.name);
    text("value", node.value);
    text("op", node.op);
    text("label", node.label);
    if (node.names) {
        out += " names=[";
        for (int32_t i = 0; i < node.names->getSize(); i++) {
            if (i > 0) out += ',';
            JsTokenPrinter::appendQuoted(out, node.names->get(i));
        }
        out += ']';
    }
    if (node.hasRest) out += " hasRest";
    // printList writes nothing for a null list or an empty one; this mark on the node's own line
    // tells the two apart.
    auto emptyList = [&](const char* field, const Ref<JsAstNode::NodeList>& list) {
        if (list && list->isEmpty()) {
            out += ' ';
            out += field;
            out += "=[]";
        }
    };
    emptyList("body", node.body);
    emptyList("thenBody", node.thenBody);
    emptyList("elseBody", node.elseBody);
    emptyList("finallyBody", node.finallyBody);
    emptyList("children", node.children);
    out += " @" + std::to_string(node.line) + "\n";

    auto child = [&](const char* field, const Ref<JsAstNode>& value) {
        if (value) printNode(out, *value, field, depth + 1);
    };
    // The order of these calls fixes the order of the output, so updateExpr comes before body
    // whatever the source order.
    child("initExpr", node.initExpr);
    child("left", node.left);
    child("right", node.right);
    child("updateExpr", node.updateExpr);
    printList(out, node.children, "children", depth + 1, false);
    printList(out, node.defaults, "defaults", depth + 1, true);
    printList(out, node.paramPatterns, "paramPatterns", depth + 1, true);
    printList(out, node.body, "body", depth + 1, false);
    printList(out, node.thenBody, "thenBody", depth + 1, false);
    printList(out, node.elseBody, "elseBody", depth + 1, false);
    printList(out, node.finallyBody, "finallyBody", depth + 1, false);
}

}  // namespace

Ref<String> JsAstPrinter::print(const Ref<JsAstNode>& root) {
    std::string out;
    if (root) printNode(out, *root, std::string(), 0);
    return String::fromUtf8(out);
}

}  // namespace Vx::Js
