/*
 * Renders a token list as text by appending one line per token to a single string, with the texts
 * and suffixes passed through the same quoting, so a newline inside a literal cannot break a line
 * in two.
 */
#include "script/lexer/ScriptTokenPrinter.h"

#include <cstdio>

#include "script/lexer/ScriptTokenKind.h"

namespace Vx::Script {

std::string ScriptTokenPrinter::quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and be taken for control
        // characters; unsigned, they pass through unchanged.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20) {
            // Holds the four characters of an escape such as \x0d and the terminator.
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", u);
            out += code;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string ScriptTokenPrinter::print(const std::vector<ScriptToken>& tokens) {
    std::string out;
    for (const auto& token : tokens) {
        out += ScriptTokenKind::name(token.kind);
        out += ' ';
        out += quote(token.text->view());
        out += ' ';
        out += std::to_string(token.line);
        if (!token.suffix->isEmpty()) out += " suffix=" + quote(token.suffix->view());
        out += '\n';
    }
    return out;
}

}  // namespace Vx::Script
