// Vx::Js::JsTokenPrinter: the text form of a token list, one token per line.
//
// Each line is the kind's name, the text quoted as the tree dump quotes it, and the line;
// a regular expression adds its flags. The form is what `vxjs --tokens` prints and what the
// golden token tests compare against.
#pragma once

#include <string>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "javascript/lexer/JsToken.h"

namespace Vx::Js {

class JsTokenPrinter : public Lang::Object {
    VX_OBJECT(JsTokenPrinter, "Vx.Js.JsTokenPrinter", Lang::Object)
public:
    static Ref<Lang::String> print(const Collections::List<Ref<JsToken>>& tokens);
    // One token's line, without the line feed.
    static std::string line(const JsToken& token);
    // A text in double quotes, with backslash escapes for quotes, backslashes, control
    // characters and lone surrogates; "null" for null. Both dumps quote texts this way.
    static void appendQuoted(std::string& out, const Ref<Lang::String>& text);

    JsTokenPrinter() = delete;
};

}  // namespace Vx::Js
