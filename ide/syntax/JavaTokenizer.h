// RiDir::Syntax::JavaTokenizer: the line scanner of Java.
//
// Block and line comments (documentation comments among them), annotations (the at sign and
// the word after it), character and string literals, numbers with "_" separators and suffixes,
// keywords, the primitive types and the most used library classes, and braces. "$" belongs to
// words. The word after "class", "interface", "enum" or "record" on the same line is a type
// name, the word after "package", "import" or "module" a namespace, and a word followed by "("
// a function. Only inBlockComment crosses lines.
#pragma once

#include "foundation/collections/HashSet.h"
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

class JavaTokenizer : public SyntaxTokenizer {
    VX_OBJECT(JavaTokenizer, "RiDir.Syntax.JavaTokenizer", SyntaxTokenizer)
public:
    using WordSet = Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>;

    JavaTokenizer() = default;

    Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                        const Vx::Ref<TokenizerState>& state) const override;

    // Every scope a run of this tokenizer can carry.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }

    // Fills the word sets on the first call of any instance.
    static void ensureSets();

    static bool isIdentStart(uint16_t c) noexcept;
    static bool isIdentCont(uint16_t c) noexcept;
    static bool isDigit(uint16_t c) noexcept;
    static bool isHexDigit(uint16_t c) noexcept;

    static inline bool setsReady = false;
    static inline Vx::Ref<WordSet> controlKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> declarationKeywords = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageConstants = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> languageVariables = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> builtinTypes = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> typeIntroducers = Vx::make<WordSet>();
    static inline Vx::Ref<WordSet> namespaceIntroducers = Vx::make<WordSet>();
};

}  // namespace RiDir::Syntax
