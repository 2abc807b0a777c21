// The Velin word lists and the table that makes the C-family scanner read Velin.
#include "ide/syntax/VelinTokenizer.h"

#include "ide/syntax/CFamilyScanner.h"

namespace RiDir::Syntax {

namespace {

constexpr const char* controlWords[] = {
    "if", "else", "for", "while", "break", "continue", "each", "try", "catch", "finally", "throw",
    "return", "new", "nameof", "as", "is", "switch", "case", "default", "mock", "to", "in"};
constexpr const char* declarationWords[] = {
    "namespace", "class", "interface", "enum", "primitive", "import", "static", "ext", "var", "val",
    "const", "fun", "op", "test", "public", "private", "native", "abstract", "open", "override",
    "inline", "suspend", "ref", "struct", "init", "special", "implementationPlatforms"};
constexpr const char* constantWords[] = {"true", "false", "null"};
constexpr const char* variableWords[] = {"this", "base"};
// "void" is the one word here without a capital, so capitalised would not find it. The others
// would pass that test too, but the list gives them a scope of their own.
constexpr const char* typeWords[] = {
    "Bool", "Byte", "UByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float", "Double",
    "String", "Any", "Object", "Unit", "void"};
// The nine introducer words in this list and the next two also stand in declarationWords, because
// such a word is a keyword itself and also decides what the name after it is. A new introducer has
// to be entered in both places.
constexpr const char* typeIntroducerWords[] = {"class", "interface", "enum", "struct", "primitive"};
constexpr const char* functionIntroducerWords[] = {"fun", "op"};
constexpr const char* namespaceIntroducerWords[] = {"namespace", "import"};
// The filters of the lists whose sets are looked up word by word.
constexpr auto controlFilter = CFamilyLanguage::WordFilter::of(controlWords);
// Each filter is computed at compile time from the same array that setWords pairs with its set, so
// the two cover the same words. A word added to a set in some other way would be unknown to its
// filter.
constexpr auto declarationFilter = CFamilyLanguage::WordFilter::of(declarationWords);
constexpr auto constantFilter = CFamilyLanguage::WordFilter::of(constantWords);
constexpr auto variableFilter = CFamilyLanguage::WordFilter::of(variableWords);
constexpr auto typeFilter = CFamilyLanguage::WordFilter::of(typeWords);

// Only the first unit is looked at, so a one-letter name such as "T" passes as well.
bool capitalised(const LineText& text, int32_t start, int32_t) { return VelinTokenizer::isUpper(text.at(start)); }

}  // namespace

const CFamilyLanguage& VelinTokenizer::language() {
    // Built once, on the first call, and shared from then on. It is given plain pointers to the
    // static word sets and filters, so the sets must exist by that call and must not be replaced
    // by other objects later.
    static const CFamilyLanguage table = [] {
        using PendingName = CFamilyLanguage::PendingName;
        CFamilyLanguage velin;
        velin.numbers = CFamilyLanguage::NumberSyntax::Velin;
        velin.blockComment = VX_STR("comment.block.velin");
        velin.lineComment = VX_STR("comment.line.double-slash.velin");
        velin.doubleQuoted = VX_STR("string.quoted.double.velin");
        velin.singleQuoted = VX_STR("string.quoted.single.velin");
        velin.number = VX_STR("constant.numeric.velin");
        velin.braces = VX_STR("punctuation.section.braces.velin");
        velin.function = VX_STR("entity.name.function.velin");
        velin.pendingScopes[static_cast<int>(PendingName::Type)] = VX_STR("entity.name.type.velin");
        // The same scope as velin.function above, so a function's name is coloured alike where it
        // is declared and where it is called.
        velin.pendingScopes[static_cast<int>(PendingName::Function)] = VX_STR("entity.name.function.velin");
        velin.pendingScopes[static_cast<int>(PendingName::Namespace)] = VX_STR("support.namespace.velin");
        velin.wordClasses[0] = {VelinTokenizer::controlKeywords.get(), &controlFilter,
                                VX_STR("keyword.control.velin")};
        velin.wordClasses[1] = {VelinTokenizer::declarationKeywords.get(), &declarationFilter,
                                VX_STR("keyword.declaration.velin"), true, true};
        velin.wordClasses[2] = {VelinTokenizer::languageConstants.get(), &constantFilter,
                                VX_STR("constant.language.velin")};
        velin.wordClasses[3] = {VelinTokenizer::languageVariables.get(), &variableFilter,
                                VX_STR("variable.language.velin")};
        // A pending name may be a built-in type's name ("fun Int" declares a function Int).
        velin.wordClasses[4] = {VelinTokenizer::builtinTypes.get(), &typeFilter,
                                VX_STR("storage.type.velin"), false};
        // Has to match the entries filled above, 0 to 4; a class added at index 5 needs this
        // raised to 6. The same holds for introducerCount below.
        velin.wordClassCount = 5;
        velin.introducers[0] = {VelinTokenizer::typeIntroducers.get(), PendingName::Type};
        velin.introducers[1] = {VelinTokenizer::functionIntroducers.get(), PendingName::Function};
        velin.introducers[2] = {VelinTokenizer::namespaceIntroducers.get(), PendingName::Namespace};
        velin.introducerCount = 3;
        velin.namesType = capitalised;
        velin.namedTypeScope = VX_STR("entity.name.type.velin");
        // Stays last, since it is handed the table itself and could not take account of a field
        // set after it.
        CFamilyScanner::classifyCharacters(velin);
        return velin;
    }();
    return table;
}

// Pairs each set with the array that fills it. A set left out here would get no words from this
// table, though language() would still point to it.
const VelinTokenizer::SetWords VelinTokenizer::setWords[] = {
    {controlKeywords, controlWords},
    {declarationKeywords, declarationWords},
    {languageConstants, constantWords},
    {languageVariables, variableWords},
    {builtinTypes, typeWords},
    {typeIntroducers, typeIntroducerWords},
    {functionIntroducers, functionIntroducerWords},
    {namespaceIntroducers, namespaceIntroducerWords},
};

// The header declares this instantiation extern, so other units that include it rely on the copy
// made here; without this line their links to the template's members would fail.
template class CFamilyTokenizer<VelinTokenizer>;

bool VelinTokenizer::isUpper(uint16_t c) noexcept { return CFamilyScanner::isUpper(c); }

}  // namespace RiDir::Syntax
