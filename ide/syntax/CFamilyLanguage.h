// RiDir::Syntax::CFamilyLanguage: the table that makes the shared C-family scanner one language.
//
// The C-family scanners (C and C++, Java, C#, JavaScript, PHP, Velin) read a line the same way:
// block and line comments, quoted literals with backslash escapes, numbers, words looked up in
// word sets, braces, and the "name(" look-ahead for functions. What differs is data: the scope
// names, which quote characters open which literal, the number syntax, whether "$" belongs to
// words, whether "#" at the start of a line is a directive, the word sets in the order they are
// consulted and the keywords after which the next word is a declared name. What is truly the
// language's own (C#'s prefixed strings, Java's annotations, PHP's tags and variables) is the
// language's startsToken hook, which CFamilyScanner offers every character that starts no
// shared token.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/collections/HashSet.h"
#include "foundation/lang/String.h"

namespace RiDir::Syntax {

class CFamilyScanner;
class LineText;

struct CFamilyLanguage {
    using WordSet = Vx::Collections::HashSet<Vx::Ref<Vx::Lang::String>>;

    // What the word after a declaring keyword of the same line is coloured as.
    enum class PendingName : uint8_t { None, Type, Function, Namespace };

    enum class NumberSyntax : uint8_t {
        // 0x.., 0b.., digits with an optional "." and fraction and an exponent with a digit,
        // then every word character (suffixes and malformed tails stay in the number).
        Plain,
        // Plain with "_" accepted among the digits, though not in the exponent.
        Separated,
        // Plain, except that a decimal number takes no trailing word characters.
        Php,
        // No 0x or 0b forms; "." only before a digit; one of the type suffixes B D F I L S,
        // or U followed by B I L S.
        Velin,
    };

    // Which (first character, length) pairs a word list holds, so that a word no list could
    // hold skips the hash lookups: most names in a source file are no keyword. Made at compile
    // time from the list that fills the set; a listed word longer than longestWord does not
    // compile.
    struct WordFilter {
        static constexpr int32_t longestWord = 32;
        uint32_t lengths[128] = {};

        template <size_t N>
        static consteval WordFilter of(const char* const (&words)[N]) {
            WordFilter filter;
            for (const char* word : words) {
                int32_t count = 0;
                while (word[count]) count++;
                if (count < 1 || count > longestWord || static_cast<unsigned char>(word[0]) >= 128)
                    throw "a listed word must be ASCII and 1 to 32 characters long";
                filter.lengths[static_cast<unsigned char>(word[0])] |= 1u << (count - 1);
            }
            return filter;
        }
        constexpr bool mayHold(uint16_t first, int32_t count) const noexcept {
            return first < 128 && count >= 1 && count <= longestWord && ((lengths[first] >> (count - 1)) & 1u);
        }
    };

    // One word set and the scope of its words. The classes are consulted in order and the
    // first that holds the word wins.
    struct WordClass {
        const WordSet* words = nullptr;
        // Made from the same list as the set.
        const WordFilter* filter = nullptr;
        Vx::Ref<Vx::Lang::String> scope;
        // Whether a word of this set ends a pending declared name instead of being that name.
        bool endsPendingName = true;
        // Whether a word of this set is looked up in the introducer sets.
        bool introduces = false;
    };
    struct Introducer {
        const WordSet* words = nullptr;
        PendingName kind = PendingName::None;
    };

    bool dollarInWords = false;
    // "#" with only blanks before it opens a directive: the "#", blanks and the directive word.
    bool directives = false;
    NumberSyntax numbers = NumberSyntax::Plain;

    Vx::Ref<Vx::Lang::String> blockComment;
    Vx::Ref<Vx::Lang::String> lineComment;
    Vx::Ref<Vx::Lang::String> directive;
    // The literal each quote character opens; a null scope means the character opens none.
    Vx::Ref<Vx::Lang::String> doubleQuoted;
    Vx::Ref<Vx::Lang::String> singleQuoted;
    Vx::Ref<Vx::Lang::String> backQuoted;
    Vx::Ref<Vx::Lang::String> number;
    Vx::Ref<Vx::Lang::String> braces;
    Vx::Ref<Vx::Lang::String> function;
    // The scope of a pending declared name, by PendingName.
    Vx::Ref<Vx::Lang::String> pendingScopes[4];

    static constexpr int maxWordClasses = 6;
    WordClass wordClasses[maxWordClasses];
    int wordClassCount = 0;
    static constexpr int maxIntroducers = 3;
    Introducer introducers[maxIntroducers];
    int introducerCount = 0;

    // A rule for words no set holds, tried before the function look-ahead (C's "_t" names,
    // Velin's capitalised names); null for none.
    bool (*namesType)(const LineText& text, int32_t start, int32_t count) = nullptr;
    Vx::Ref<Vx::Lang::String> namedTypeScope;

    // The language's own token starts: called for a character that starts no shared token;
    // answers false when the character starts none of its tokens either, and otherwise has
    // added its runs and moved the scanner's position past the token.
    bool (*startsToken)(CFamilyScanner& scanner, uint16_t c) = nullptr;
    // The ASCII characters the hook may take; no other character reaches it.
    const char* hookStarts = "";
    // The scopes the hook gives its runs, indexed as the hook chooses, so that every scope of
    // the language stands in this table.
    static constexpr int maxHookScopes = 4;
    Vx::Ref<Vx::Lang::String> hookScopes[maxHookScopes];

    // What each ASCII character is to this language, derived from the fields above by
    // CFamilyScanner::classifyCharacters once the table is filled. Units of 128 and above start
    // nothing and belong to no word.
    enum CharacterFlag : uint8_t { StartsToken = 1, WordStart = 2, WordPart = 4 };
    uint8_t characterFlags[128] = {};
};

}  // namespace RiDir::Syntax
