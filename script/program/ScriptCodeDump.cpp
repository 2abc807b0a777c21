/*
 * Lists the script classes of a compiled program as text, with fields, init method and methods,
 * and leaves host classes out.
 */
#include "script/program/ScriptCodeDump.h"

#include "script/program/ScriptOp.h"

namespace Vx::Script {

std::string ScriptCodeDump::printMethod(const ScriptMethodInfo& m) {
    std::string out = "  ";
    if (m.isStatic) out += "static ";
    out += "fun " + m.name->toStdString() + "(";
    for (size_t i = 0; i < m.paramTypes.size(); i++) {
        if (i) out += ", ";
        // There may be fewer names than types; a parameter without a name shows its type alone.
        if (i < m.paramNames.size()) out += m.paramNames[i]->toStdString() + ": ";
        out += m.paramTypes[i]->key();
    }
    out += "): " + m.returnType->key() + "  locals=" + std::to_string(m.localCount) + "\n";
    for (size_t i = 0; i < m.constants.size(); i++) {
        const ScriptValue& c = m.constants[i];
        // Any kind other than LONG and DOUBLE is labelled String.
        const char* kind = c.kind() == ScriptKind::LONG ? "Long" : c.kind() == ScriptKind::DOUBLE ? "Double" : "String";
        out += "    const " + std::to_string(i) + " " + kind + " " + c.asString()->toStdString() + "\n";
    }
    for (size_t pc = 0; pc < m.code.size();) {
        int32_t op = m.code[pc];
        int32_t n = ScriptOp::operandCount(op);
        out += "    " + std::to_string(pc) + " " + (ScriptOp::isKnown(op) ? ScriptOp::name(op) : std::to_string(op));
        // Code that ends in the middle of an instruction prints the operands that are there.
        for (int32_t k = 1; k <= n && pc + static_cast<size_t>(k) < m.code.size(); k++)
            out += " " + std::to_string(m.code[pc + static_cast<size_t>(k)]);
        out += "\n";
        // The step covers the op and its operands: an op at 4 with two operands is followed by the
        // one at 7. An unknown op prints as its number and steps by the same rule.
        pc += 1 + static_cast<size_t>(n);
    }
    return out;
}

std::string ScriptCodeDump::print(const ScriptProgram& program) {
    std::string out;
    for (const auto& cls : program.classes) {
        if (cls->isHost) continue;
        out += "class " + cls->name->toStdString() + " #" + std::to_string(cls->index) + "\n";
        // Names and types are parallel lists; the printed number is the field's position in both.
        for (size_t i = 0; i < cls->fieldNames.size(); i++)
            out += "  field " + std::to_string(i) + " " + cls->fieldNames[i]->toStdString() + ": " +
                   cls->fieldTypes[i]->key() + "\n";
        if (cls->initMethod) out += printMethod(*cls->initMethod);
        for (const auto& method : cls->methods) out += printMethod(*method);
    }
    return out;
}

}  // namespace Vx::Script
