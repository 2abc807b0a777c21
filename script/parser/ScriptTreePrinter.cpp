#include "script/parser/ScriptTreePrinter.h"

#include "script/lexer/ScriptTokenPrinter.h"
#include "script/parser/ScriptNodeKind.h"

namespace Vx::Script {

namespace {

void printNode(const ScriptNode& node, int depth, std::string& out) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += ScriptNodeKind::name(node.kind);
    if (!node.text->isEmpty()) out += " " + ScriptTokenPrinter::quote(node.text->view());
    if (!node.text2->isEmpty()) out += " suffix=" + ScriptTokenPrinter::quote(node.text2->view());
    if (node.flag) out += " flag=" + std::to_string(node.flag);
    out += " @" + std::to_string(node.line) + "\n";
    for (const auto& child : node.children) printNode(*child, depth + 1, out);
}

}  // namespace

std::string ScriptTreePrinter::print(const ScriptNode& root) {
    std::string out;
    printNode(root, 0, out);
    return out;
}

}  // namespace Vx::Script
