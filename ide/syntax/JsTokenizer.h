// RiDir::Syntax::JsTokenizer: the line scanner of JavaScript.
//
// Block and line comments, double-quoted, single-quoted and template strings (interpolations
// stay inside the template's run), numbers, keywords, language constants and variables, the
// built-in globals with the extension host object "dovra", braces, and a word followed by "("
// as a function. "$" belongs to words. There is no notion of operators or regular-expression
// literals: a slash that opens no comment is stepped over. Only inBlockComment crosses lines.
#pragma once

#include "ide/syntax/CFamilyTokenizer.h"

namespace RiDir::Syntax {

class JsTokenizer : public CFamilyTokenizer<JsTokenizer> {
    VX_OBJECT(JsTokenizer, "RiDir.Syntax.JsTokenizer", SyntaxTokenizer)
public:
    JsTokenizer() = default;

    static constexpr bool dollarInWords = true;

    static inline Vx::Ref<WordSet> controlKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> declarationKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageConstants = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageVariables = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> supportTypes = Vx::make<WordSet>();

    // The table CFamilyScanner reads this language by, and the lists that fill the sets.
    static const CFamilyLanguage& language();
    static const SetWords setWords[];
};

extern template class CFamilyTokenizer<JsTokenizer>;

}  // namespace RiDir::Syntax
