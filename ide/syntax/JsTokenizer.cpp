// The JavaScript word lists and the table that makes the C-family scanner read JavaScript.
#include "ide/syntax/JsTokenizer.h"

#include "ide/syntax/CFamilyScanner.h"

namespace RiDir::Syntax {

namespace {

constexpr const char* controlWords[] = {
    "if", "else", "for", "while", "do", "switch", "case", "default", "break", "continue", "return",
    "throw", "try", "catch", "finally", "yield", "await", "in", "of", "typeof", "instanceof",
    "delete", "void", "new", "debugger"};
constexpr const char* declarationWords[] = {
    "var", "let", "const", "function", "class", "extends", "static", "get", "set", "async",
    "import", "export", "from", "as"};
// In JavaScript undefined, NaN and Infinity are global names rather than reserved words; standing
// here, they are coloured like true and null.
constexpr const char* constantWords[] = {"true", "false", "null", "undefined", "NaN", "Infinity"};
constexpr const char* variableWords[] = {"this", "super"};
constexpr const char* supportWords[] = {
    "console", "Math", "JSON", "Object", "Array", "String", "Number", "Boolean", "Date", "Error",
    "Promise", "Map", "Set", "Symbol", "RegExp", "dovra"};
// The filters of the lists whose sets are looked up word by word.
constexpr auto controlFilter = CFamilyLanguage::WordFilter::of(controlWords);
// Derived from the same array that setWords lists for the set, so filter and set cannot drift
// apart when a word is added.
constexpr auto declarationFilter = CFamilyLanguage::WordFilter::of(declarationWords);
constexpr auto constantFilter = CFamilyLanguage::WordFilter::of(constantWords);
constexpr auto variableFilter = CFamilyLanguage::WordFilter::of(variableWords);
constexpr auto supportFilter = CFamilyLanguage::WordFilter::of(supportWords);

}  // namespace

const CFamilyLanguage& JsTokenizer::language() {
    // The lambda fills a local table on the first call; later calls return the same object. The
    // word sets are held by bare pointer, so they must stay the objects they were at that first
    // call.
    static const CFamilyLanguage table = [] {
        CFamilyLanguage js;
        js.dollarInWords = dollarInWords;
        js.numbers = CFamilyLanguage::NumberSyntax::Plain;
        js.blockComment = VX_STR("comment.block.js");
        js.lineComment = VX_STR("comment.line.double-slash.js");
        js.doubleQuoted = VX_STR("string.quoted.double.js");
        js.singleQuoted = VX_STR("string.quoted.single.js");
        // The scope for template literals, a kind of string the Java table leaves unset.
        js.backQuoted = VX_STR("string.template.js");
        js.number = VX_STR("constant.numeric.js");
        js.braces = VX_STR("punctuation.section.braces.js");
        js.function = VX_STR("entity.name.function.js");
        // The five lists share no word, so a word belongs to one slot at most. Keep it so when
        // adding words, or the scope will depend on which slot is tried first.
        js.wordClasses[0] = {JsTokenizer::controlKeywords.get(), &controlFilter,
                             VX_STR("keyword.control.js")};
        js.wordClasses[1] = {JsTokenizer::declarationKeywords.get(), &declarationFilter,
                             VX_STR("keyword.declaration.js")};
        js.wordClasses[2] = {JsTokenizer::languageConstants.get(), &constantFilter,
                             VX_STR("constant.language.js")};
        js.wordClasses[3] = {JsTokenizer::languageVariables.get(), &variableFilter,
                             VX_STR("variable.language.js")};
        js.wordClasses[4] = {JsTokenizer::supportTypes.get(), &supportFilter, VX_STR("support.type.js")};
        // Covers slots 0 to 4. No introducers are set, so the table names no scope for the word
        // after "class".
        js.wordClassCount = 5;
        CFamilyScanner::classifyCharacters(js);
        return js;
    }();
    return table;
}

const JsTokenizer::SetWords JsTokenizer::setWords[] = {
    {controlKeywords, controlWords},
    {declarationKeywords, declarationWords},
    {languageConstants, constantWords},
    {languageVariables, variableWords},
    {supportTypes, supportWords},
};

// Placed below setWords, whose size the header leaves open. Sources that see the header's extern
// declaration make no copy of their own and need this one to link.
template class CFamilyTokenizer<JsTokenizer>;

}  // namespace RiDir::Syntax
