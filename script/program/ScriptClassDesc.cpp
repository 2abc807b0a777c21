/*
 * Builds a host class's method signatures from short texts, using the script lexer to find the
 * parameter types.
 */
#include "script/program/ScriptClassDesc.h"

#include "script/lexer/ScriptLexer.h"
#include "script/lexer/ScriptTokenKind.h"

namespace Vx::Script {

using Lang::String;

void ScriptClassDesc::addEntry(std::string_view entryName, bool isStatic, std::string_view params,
                               std::string_view returnType) {
    auto sig = make<ScriptMethodSig>(String::fromUtf8(entryName), isStatic);
    sig->paramTypes = parseSignature(params);
    sig->returnType = ScriptType::simple(returnType);
    methods.push_back(sig);
}

std::vector<Ref<ScriptType>> ScriptClassDesc::parseSignature(std::string_view params) {
    ScriptLexer lexer;
    auto tokens = lexer.tokenize(String::fromUtf8(params));
    std::vector<Ref<ScriptType>> types;
    // "(start: Int, name: String?)" yields Int and a nullable String. Parameter names are passed
    // over, and of a type only the identifier right after the colon is taken.
    for (size_t i = 0; i + 1 < tokens.size(); i++) {
        if (tokens[i].kind != ScriptTokenKind::COLON || tokens[i + 1].kind != ScriptTokenKind::IDENT) continue;
        auto type = make<ScriptType>(tokens[i + 1].text);
        // The name may be the last token, so the look at a "?" needs its own bound.
        if (i + 2 < tokens.size() && tokens[i + 2].kind == ScriptTokenKind::QUESTION) type->nullable = true;
        types.push_back(type);
    }
    return types;
}

}  // namespace Vx::Script
