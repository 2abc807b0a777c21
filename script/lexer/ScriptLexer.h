// Vx::Script::ScriptLexer: source text to tokens.
//
// The lexer never complains: a character that starts no token is dropped, an unterminated
// literal or comment runs to the end, and literal values are checked later by the compiler.
// Only ASCII letters, digits and "_" make names and numbers. Tokens are records, and each
// spelling in one source is one string, made the first time it occurs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/lang/String.h"
#include "script/lexer/ScriptToken.h"

namespace Vx::Script {

class ScriptLexer : public Lang::Object {
    VX_OBJECT(ScriptLexer, "Vx.Script.ScriptLexer", Lang::Object)
public:
    ScriptLexer();

    // Reads a source's tokens one at a time, for a reader that needs each token only while it
    // is the current one (the parser), so a compile never holds the whole list.
    class Reader {
    public:
        Reader(const ScriptLexer& lexer, const Ref<Lang::String>& source);
        ~Reader();
        Reader(Reader&&) noexcept;
        Reader& operator=(Reader&&) noexcept;

        // The next token; the END token once the source is read, and END again after it.
        ScriptToken next();

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

    // Never empty: the last token is the one END token.
    std::vector<ScriptToken> tokenize(const Ref<Lang::String>& source) const;

    bool isKeyword(const Ref<Lang::String>& word) const;
    static bool isDigit(uint16_t c) noexcept { return c >= '0' && c <= '9'; }
    static bool isIdStart(uint16_t c) noexcept {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool isIdCont(uint16_t c) noexcept { return isIdStart(c) || isDigit(c); }
    static bool isSuffixChar(uint16_t c) noexcept {
        return c == 'B' || c == 'D' || c == 'F' || c == 'I' || c == 'L' || c == 'S' || c == 'U';
    }

    std::vector<Ref<Lang::String>> keywords;
};

}  // namespace Vx::Script
