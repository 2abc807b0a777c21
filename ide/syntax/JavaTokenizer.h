// RiDir::Syntax::JavaTokenizer: the line scanner of Java.
//
// Block and line comments (documentation comments among them), annotations (the at sign and
// the word after it), character and string literals, numbers with "_" separators and suffixes,
// keywords, the primitive types and the most used library classes, and braces. "$" belongs to
// words. The word after "class", "interface", "enum" or "record" on the same line is a type
// name, the word after "package", "import" or "module" a namespace, and a word followed by "("
// a function. Only inBlockComment crosses lines.
#pragma once

#include "ide/syntax/CFamilyTokenizer.h"

namespace RiDir::Syntax {

class JavaTokenizer : public CFamilyTokenizer<JavaTokenizer> {
    VX_OBJECT(JavaTokenizer, "RiDir.Syntax.JavaTokenizer", SyntaxTokenizer)
public:
    JavaTokenizer() = default;

    static constexpr bool dollarInWords = true;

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

extern template class CFamilyTokenizer<JavaTokenizer>;

}  // namespace RiDir::Syntax
