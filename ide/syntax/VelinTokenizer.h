// RiDir::Syntax::VelinTokenizer: the line scanner of Velin, the language the IDE is written in.
//
// Block and line comments, double- and single-quoted strings, numbers with their type suffixes
// (no hexadecimal form), keywords, language constants and variables, the built-in types, and
// braces. The word after "class", "interface", "enum", "struct" or "primitive" on the same line
// is a type name, after "fun" or "op" a function name, after "namespace" or "import" a
// namespace; any other word that begins with a capital letter is a type name, and a word
// followed by "(" a function. Only inBlockComment crosses lines.
#pragma once

#include "ide/syntax/CFamilyTokenizer.h"

namespace RiDir::Syntax {

class VelinTokenizer : public CFamilyTokenizer<VelinTokenizer> {
    VX_OBJECT(VelinTokenizer, "RiDir.Syntax.VelinTokenizer", SyntaxTokenizer)
public:
    VelinTokenizer() = default;

    static bool isUpper(uint16_t c) noexcept;

    static inline Vx::Ref<WordSet> controlKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> declarationKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageConstants = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageVariables = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> builtinTypes = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> typeIntroducers = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> functionIntroducers = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> namespaceIntroducers = Vx::make<WordSet>();

    // The table CFamilyScanner reads this language by, and the lists that fill the sets.
    static const CFamilyLanguage& language();
    static const SetWords setWords[];
};

extern template class CFamilyTokenizer<VelinTokenizer>;

}  // namespace RiDir::Syntax
