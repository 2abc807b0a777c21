// RiDir::Syntax::CsharpTokenizer: the line scanner of C#.
//
// Preprocessor directives, block and line comments (documentation comments among them),
// character literals, string literals plain, interpolated ("$" prefix) and verbatim (at-sign
// prefix, doubled quotes, no escapes), verbatim identifiers, numbers with "_" separators and
// suffixes, keywords with the query keywords, the built-in and common library types, and braces.
// The word after "class", "struct", "namespace" and their kin on the same line is a type or
// namespace name, and a word followed by "(" a function. Only inBlockComment crosses lines.
#pragma once

#include "ide/syntax/CFamilyTokenizer.h"

namespace RiDir::Syntax {

class CsharpTokenizer : public CFamilyTokenizer<CsharpTokenizer> {
    VX_OBJECT(CsharpTokenizer, "RiDir.Syntax.CsharpTokenizer", SyntaxTokenizer)
public:
    CsharpTokenizer() = default;


    static inline Vx::Ref<WordSet> controlKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> declarationKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageConstants = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageVariables = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> builtinTypes = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> typeIntroducers = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> namespaceIntroducers = Vx::make<WordSet>();

    // The table CFamilyScanner reads this language by, and the lists that fill the sets.
    static const CFamilyLanguage& language();
    static const SetWords setWords[];
};

extern template class CFamilyTokenizer<CsharpTokenizer>;

}  // namespace RiDir::Syntax
