// The C and C++ word lists and the table that makes the C-family scanner read C.
#include "ide/syntax/CTokenizer.h"

#include "ide/syntax/CFamilyScanner.h"

namespace RiDir::Syntax {

namespace {

// These words form class 0, which is tried first, so a word also put in a later list would still
// get the control scope.
constexpr const char* controlWords[] = {
    "if", "else", "for", "while", "do", "switch", "case", "default", "break", "continue", "return",
    "goto", "sizeof", "typeid", "typeof", "alignof", "alignas", "try", "catch", "throw", "new",
    "delete", "dynamic_cast", "static_cast", "reinterpret_cast", "const_cast"};
constexpr const char* declarationWords[] = {
    "static", "extern", "const", "volatile", "restrict", "register", "auto", "inline", "typedef",
    "struct", "union", "enum", "class", "namespace", "using", "template", "typename", "public",
    "private", "protected", "virtual", "override", "final", "friend", "mutable", "explicit",
    "constexpr", "consteval", "constinit", "noexcept", "operator", "decltype", "export", "module",
    "import", "concept", "requires"};
constexpr const char* constantWords[] = {"true", "false", "NULL", "nullptr"};
constexpr const char* variableWords[] = {"this"};
// Names here that end in "_t" would get the same scope from namesTypedef; the list matters most
// for the others, such as FILE or BYTE.
constexpr const char* typeWords[] = {
    "void", "char", "short", "int", "long", "float", "double", "signed", "unsigned", "bool",
    "_Bool", "_Complex", "_Imaginary", "size_t", "ssize_t", "ptrdiff_t", "intptr_t", "uintptr_t",
    "intmax_t", "uintmax_t", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t",
    "uint32_t", "uint64_t", "wchar_t", "char8_t", "char16_t", "char32_t", "FILE", "off_t", "time_t",
    "pid_t", "BYTE", "UBYTE", "WORD", "UWORD", "LONG", "ULONG", "BOOL", "STRPTR", "CONST_STRPTR",
    "BPTR", "APTR"};
// Each introducer must also stand in declarationWords: word() looks at introducers only after a
// class marked introduces has matched. A word listed here alone would introduce nothing.
constexpr const char* typeIntroducerWords[] = {"struct", "union", "enum", "class", "typedef"};
constexpr const char* namespaceIntroducerWords[] = {"namespace", "using"};
// The filters of the lists whose sets are looked up word by word.
constexpr auto controlFilter = CFamilyLanguage::WordFilter::of(controlWords);
// Each filter is built from the same list that fills its set. If the two differed, wordClassOf()
// could reject a word by its filter without asking the set.
constexpr auto declarationFilter = CFamilyLanguage::WordFilter::of(declarationWords);
constexpr auto constantFilter = CFamilyLanguage::WordFilter::of(constantWords);
constexpr auto variableFilter = CFamilyLanguage::WordFilter::of(variableWords);
constexpr auto typeFilter = CFamilyLanguage::WordFilter::of(typeWords);

// Called by word() only after the word sets have all missed.
bool namesTypedef(const LineText& text, int32_t start, int32_t count) {
    return CTokenizer::looksLikeTypedef(text, start, count);
}

}  // namespace

// Built once, on the first call. It stores pointers to the sets, not their words, so scopeNames()
// can use it before ensureSets() has filled them. Replacing a set object later would not reach the
// finished table.
const CFamilyLanguage& CTokenizer::language() {
    static const CFamilyLanguage table = [] {
        CFamilyLanguage c;
        c.directives = true;
        // Plain lets the tail join the number: "0x1Ful" has hex digits up to 4, and the suffix
        // extends the run to 6.
        c.numbers = CFamilyLanguage::NumberSyntax::Plain;
        c.blockComment = VX_STR("comment.block.c");
        c.lineComment = VX_STR("comment.line.double-slash.c");
        c.directive = VX_STR("keyword.control.directive.c");
        // The scope is also the switch: scan() opens a literal at a quote only when that quote's
        // scope is set.
        c.doubleQuoted = VX_STR("string.quoted.double.c");
        c.singleQuoted = VX_STR("string.quoted.single.c");
        c.number = VX_STR("constant.numeric.c");
        c.braces = VX_STR("punctuation.section.braces.c");
        c.function = VX_STR("entity.name.function.c");
        c.pendingScopes[static_cast<int>(CFamilyLanguage::PendingName::Type)] = VX_STR("entity.name.type.c");
        c.pendingScopes[static_cast<int>(CFamilyLanguage::PendingName::Namespace)] = VX_STR("support.namespace.c");
        c.wordClasses[0] = {CTokenizer::controlKeywords.get(), &controlFilter, VX_STR("keyword.control.c")};
        // The two flags make a word here both end a pending name and possibly start one. In "enum
        // class Color", "enum" makes a type name pending, "class" ends that and makes it pending
        // again, and Color gets the type scope.
        c.wordClasses[1] = {CTokenizer::declarationKeywords.get(), &declarationFilter,
                            VX_STR("keyword.declaration.c"), true, true};
        c.wordClasses[2] = {CTokenizer::languageConstants.get(), &constantFilter,
                            VX_STR("constant.language.c")};
        c.wordClasses[3] = {CTokenizer::languageVariables.get(), &variableFilter,
                            VX_STR("variable.language.c")};
        c.wordClasses[4] = {CTokenizer::builtinTypes.get(), &typeFilter, VX_STR("storage.type.c")};
        // Must equal the number of slots filled above: a lower count hides the last classes, a
        // higher one makes wordClassOf() use an empty slot's filter.
        c.wordClassCount = 5;
        c.introducers[0] = {CTokenizer::typeIntroducers.get(), CFamilyLanguage::PendingName::Type};
        c.introducers[1] = {CTokenizer::namespaceIntroducers.get(), CFamilyLanguage::PendingName::Namespace};
        c.introducerCount = 2;
        c.namesType = namesTypedef;
        c.namedTypeScope = VX_STR("storage.type.c");
        // Has to stay last, as it derives the character flags from the fields set above.
        CFamilyScanner::classifyCharacters(c);
        return c;
    }();
    return table;
}

// Pairs each set with its list; the SetWords constructor takes the length from the array, so a new
// word needs no count. A set without a row here would never be filled by ensureSets().
const CTokenizer::SetWords CTokenizer::setWords[] = {
    {controlKeywords, controlWords},
    {declarationKeywords, declarationWords},
    {languageConstants, constantWords},
    {languageVariables, variableWords},
    {builtinTypes, typeWords},
    {typeIntroducers, typeIntroducerWords},
    {namespaceIntroducers, namespaceIntroducerWords},
};

// Stands after setWords because the header declares that array without a bound, and the ranged for
// in ensureSets() needs its size.
template class CFamilyTokenizer<CTokenizer>;

// The minimum of three means something must precede the ending: "a_t" passes with "_" at 1 and "t"
// at 2, while "_t" alone does not.
bool CTokenizer::looksLikeTypedef(const LineText& text, int32_t start, int32_t count) noexcept {
    return count >= 3 && text.at(start + count - 2) == '_' && text.at(start + count - 1) == 't';
}

// Treats the whole string as one word; an empty one has length 0 and fails the length test.
bool CTokenizer::looksLikeTypedef(const Vx::Ref<Vx::Lang::String>& word) {
    if (!word) return false;
    LineText text(*word);
    return looksLikeTypedef(text, 0, text.length());
}

}  // namespace RiDir::Syntax
