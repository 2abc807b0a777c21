/*
 * Prints a syntax tree parent first and children in source order, the string form gathering the
 * lines that the writer form hands out one by one.
 */
#include "script/parser/ScriptTreePrinter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "script/lexer/ScriptTokenPrinter.h"
#include "script/parser/ScriptNodeKind.h"

namespace Vx::Script {

namespace {

void printLine(const ScriptNode& node, size_t depth, std::string& out) {
    // Depth 3 gives 6 spaces; depth 40 gives 64 and the number.
    out.append(std::min(depth, ScriptTreePrinter::maxIndentDepth) * 2, ' ');
    if (depth > ScriptTreePrinter::maxIndentDepth) out += "(depth " + std::to_string(depth) + ") ";
    out += ScriptNodeKind::name(node.kind);
    if (!node.text->isEmpty()) out += " " + ScriptTokenPrinter::quote(node.text->view());
    if (!node.text2->isEmpty()) out += " suffix=" + ScriptTokenPrinter::quote(node.text2->view());
    if (node.flag) out += " flag=" + std::to_string(node.flag);
    out += " @" + std::to_string(node.line) + "\n";
}

}  // namespace

void ScriptTreePrinter::print(const ScriptNode& root, const Writer& write) {
    // The nodes still to print, last first, with their depths: a tree of any depth prints
    // without recursion.
    std::vector<std::pair<const ScriptNode*, size_t>> pending{{&root, 0}};
    std::string line;
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        // One buffer serves all lines, so a writer that wants to keep a line must copy it.
        line.clear();
        printLine(*node, depth, line);
        write(line);
        // Pushing the last child first leaves the first child on top, so its whole subtree prints
        // before its next sibling. The index counts down to 1 because an unsigned one cannot go
        // below 0.
        for (size_t k = node->children.size(); k > 0; k--) pending.emplace_back(node->children[k - 1].get(), depth + 1);
    }
}

std::string ScriptTreePrinter::print(const ScriptNode& root) {
    std::string out;
    print(root, [&out](std::string_view line) { out += line; });
    return out;
}

}  // namespace Vx::Script
