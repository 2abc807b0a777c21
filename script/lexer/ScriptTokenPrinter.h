// Vx::Script::ScriptTokenPrinter: tokens as text, one a line: kind, quoted text, line, and the
// suffix of a numeric literal ("INT \"10\" 1 suffix=\"UL\"").
#pragma once

#include <string>
#include <vector>

#include "script/lexer/ScriptToken.h"

namespace Vx::Script {

class ScriptTokenPrinter : public Lang::Object {
    VX_OBJECT(ScriptTokenPrinter, "Vx.Script.ScriptTokenPrinter", Lang::Object)
public:
    static std::string print(const std::vector<ScriptToken>& tokens);
    // The text in double quotes with backslash, quote and control characters escaped.
    static std::string quote(std::string_view text);
};

}  // namespace Vx::Script
