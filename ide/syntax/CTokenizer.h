// RiDir::Syntax::CTokenizer: the line scanner of C and C++.
//
// Preprocessor directives ("#" with only blanks before it, the blanks and the directive word),
// block and line comments, character and string literals, numbers with their suffixes, the
// keywords of both languages, the standard and AmigaOS type names, and braces. The word after
// "struct", "class", "namespace" and their kin on the same line is a type or namespace name,
// any other word of three or more characters ending in "_t" a type, and a word followed by "("
// a function. Only inBlockComment crosses lines.
#pragma once

#include "ide/syntax/CFamilyTokenizer.h"

namespace RiDir::Syntax {

class LineText;

class CTokenizer : public CFamilyTokenizer<CTokenizer> {
    VX_OBJECT(CTokenizer, "RiDir.Syntax.CTokenizer", SyntaxTokenizer)
public:
    CTokenizer() = default;

    // At least three characters ending in "_t" (false for null).
    static bool looksLikeTypedef(const Vx::Ref<Vx::Lang::String>& word);
    static bool looksLikeTypedef(const LineText& text, int32_t start, int32_t count) noexcept;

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

extern template class CFamilyTokenizer<CTokenizer>;

}  // namespace RiDir::Syntax
