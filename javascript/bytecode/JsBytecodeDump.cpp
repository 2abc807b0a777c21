/*
 * Turns compiled bytecode into readable text, either for one compiled function or for a whole
 * syntax tree. The tree walk visits nodes depth first, compiles the functions it meets and lists
 * their code through the same routine that serves a single function. Both entry points collect
 * their output in one string that is passed down by reference and converted at the end.
 */
#include "javascript/bytecode/JsBytecodeDump.h"

#include <string>

#include "javascript/bytecode/JsBytecodeCompiler.h"
#include "javascript/bytecode/JsOp.h"

namespace Vx::Js {

namespace {

// Steps by the operand count from the opcode table, so the listing stays aligned only while table
// and emitted code agree. LOAD_LOCAL with slot 3 at index 0 prints "0  LOAD_LOCAL 3" and moves pc
// to 2.
void dumpInto(const JsCompiledFunction& compiled, std::string& out) {
    const auto& code = compiled.code;
    size_t pc = 0;
    while (pc < code.size()) {
        int32_t op = code[pc];
        const JsOpInfo& info = jsOpInfo(op);
        out += "  " + std::to_string(pc) + "  ";
        if (!info.name) {
            // The length of an unknown opcode cannot be known, so one word is skipped and any
            // operands after it are read as opcodes.
            out += "?" + std::to_string(op) + "\n";
            pc++;
            continue;
        }
        out += info.name;
        for (int32_t i = 0; i < info.operandCount; i++) {
            size_t at = pc + 1 + static_cast<size_t>(i);
            // Code cut off inside an instruction ends the listing here: pc then moves past the end
            // and the outer loop stops.
            if (at >= code.size()) {
                out += " <missing>";
                break;
            }
            int32_t value = code[at];
            switch (info.operands[i]) {
                case JsOperandKind::CONST:
                    out += " #" + std::to_string(value);
                    // An index outside the pool prints as a bare number instead of reading past
                    // the constants.
                    if (value >= 0 && static_cast<size_t>(value) < compiled.constants.size()) {
                        out += "(" + std::string(compiled.constants[static_cast<size_t>(value)].debugString()->view()) + ")";
                    }
                    break;
                case JsOperandKind::TARGET: out += " -> " + std::to_string(value); break;
                default: out += " " + std::to_string(value); break;
            }
        }
        out += "\n";
        pc += 1 + static_cast<size_t>(info.operandCount);
    }
}

void walk(const Ref<JsAstNode>& node, std::string& out);

void walkList(const Ref<JsAstNode::NodeList>& list, std::string& out) {
    if (!list) return;
    for (const auto& node : *list) walk(node, out);
}

void walk(const Ref<JsAstNode>& node, std::string& out) {
    if (!node || node.get() == JsAstNode::NONE().get()) return;
    if (node->kind == JsAstKind::CLASS) return;  // class members are never compiled
    if (node->kind == JsAstKind::FUNCTION_DECL || node->kind == JsAstKind::FUNCTION_EXPR) {
        std::string name = node->name ? std::string(node->name->view()) : "<anon>";
        std::string params;
        if (node->names) {
            for (int32_t i = 0; i < node->names->getSize(); i++) {
                if (i > 0) params += ", ";
                params += std::string(node->names->get(i)->view());
            }
        }
        out += "function " + name + "(" + params + ")";
        Ref<JsCompiledFunction> compiled;
        // Each function gets a new compiler, because slots, loop stack and the bailed flag belong
        // to one compilation. A function not offered and one the compiler refuses both leave null
        // here.
        if (JsBytecodeCompiler::isOffered(*node)) compiled = make<JsBytecodeCompiler>()->compile(node->names, node->body);
        if (!compiled) {
            out += ": stays interpreted\n";
        } else {
            out += ": params " + std::to_string(compiled->paramCount) + ", locals " + std::to_string(compiled->localCount) +
                   ", constants " + std::to_string(compiled->constants.size()) + "\n";
            dumpInto(*compiled, out);
        }
    }
    // Functions are walked into as well, compiled or not, so nested ones follow their outer
    // function's listing.
    walk(node->left, out);
    walk(node->right, out);
    walk(node->initExpr, out);
    walk(node->updateExpr, out);
    walkList(node->body, out);
    walkList(node->thenBody, out);
    walkList(node->elseBody, out);
    walkList(node->finallyBody, out);
    walkList(node->children, out);
    walkList(node->defaults, out);
}

}  // namespace

Ref<Lang::String> JsBytecodeDump::dump(const JsCompiledFunction& compiled) {
    std::string out;
    dumpInto(compiled, out);
    return Lang::String::fromUtf8(out);
}

Ref<Lang::String> JsBytecodeDump::dumpProgram(const Ref<JsAstNode>& program) {
    std::string out;
    walk(program, out);
    return Lang::String::fromUtf8(out);
}

}  // namespace Vx::Js
