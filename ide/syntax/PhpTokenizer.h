// RiDir::Syntax::PhpTokenizer: the line scanner of PHP.
//
// The whole file is read as PHP: the opening tags ("<?" with "=" or a word) and the closing
// "?>" are coloured where they stand, and text outside them is scanned by the same rules.
// Block comments, "//" and "#" line comments, variables ("$" and a name; "$this" apart),
// double-quoted, single-quoted and backquoted strings (the backslash escapes in all three),
// numbers, keywords, language constants, type names, braces, and a word followed by "(" as a
// function. Only inBlockComment crosses lines; being inside the tags is not tracked.
#pragma once

#include "ide/syntax/CFamilyTokenizer.h"

namespace RiDir::Syntax {

class PhpTokenizer : public CFamilyTokenizer<PhpTokenizer> {
    VX_OBJECT(PhpTokenizer, "RiDir.Syntax.PhpTokenizer", SyntaxTokenizer)
public:
    PhpTokenizer() = default;


    static inline Vx::Ref<WordSet> controlKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> declarationKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageConstants = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> supportTypes = Vx::make<WordSet>();

    // The table CFamilyScanner reads this language by, and the lists that fill the sets.
    static const CFamilyLanguage& language();
    static const SetWords setWords[];
};

extern template class CFamilyTokenizer<PhpTokenizer>;

}  // namespace RiDir::Syntax
