// The C# word lists, the prefixed strings and verbatim identifiers, and the table that makes
// the C-family scanner read C#.
#include "ide/syntax/CsharpTokenizer.h"

#include "ide/syntax/CFamilyScanner.h"

namespace RiDir::Syntax {

namespace {

// The lists overlap: "new" and "using" also stand in declarationWords, "default" also in
// constantWords, and "this" and "base" in both declarationWords and variableWords. Taking a word
// out of one list therefore leaves its other entry in force.
constexpr const char* controlWords[] = {
    "if", "else", "for", "foreach", "while", "do", "switch", "case", "default", "break", "continue",
    "return", "goto", "try", "catch", "finally", "throw", "new", "is", "as", "in", "out", "checked",
    "unchecked", "lock", "using", "yield", "await", "nameof", "typeof", "sizeof", "when", "with",
    "from", "select", "where", "group", "orderby", "join", "let", "into", "ascending", "descending",
    "equals", "by", "on", "stackalloc"};
constexpr const char* declarationWords[] = {
    "public", "private", "protected", "internal", "static", "readonly", "const", "sealed",
    "abstract", "virtual", "override", "new", "partial", "extern", "unsafe", "ref", "volatile",
    "class", "interface", "enum", "struct", "record", "delegate", "event", "namespace", "using",
    "get", "set", "init", "add", "remove", "async", "required", "file", "global", "var", "operator",
    "implicit", "explicit", "params", "this", "base"};
constexpr const char* constantWords[] = {"true", "false", "null", "default"};
constexpr const char* variableWords[] = {"this", "base"};
constexpr const char* typeWords[] = {
    "void", "bool", "byte", "sbyte", "char", "short", "ushort", "int", "uint", "long", "ulong",
    "nint", "nuint", "float", "double", "decimal", "string", "object", "dynamic", "String",
    "Object", "Int32", "Int64", "Int16", "UInt32", "UInt64", "UInt16", "Byte", "SByte", "Boolean",
    "Char", "Double", "Single", "Decimal", "Math", "Console", "DateTime", "TimeSpan", "Guid",
    "Task", "Action", "Func", "List", "Dictionary", "HashSet", "IEnumerable", "IList",
    "IDictionary", "Exception", "ArgumentException", "NullReferenceException"};
// Each word here, and in the namespace list after it, is also in declarationWords. That entry
// gives the word its own colour, while this one is about the name that follows it.
constexpr const char* typeIntroducerWords[] = {
    "class", "interface", "enum", "struct", "record", "delegate"};
constexpr const char* namespaceIntroducerWords[] = {"namespace", "using"};
// The filters of the lists whose sets are looked up word by word.
constexpr auto controlFilter = CFamilyLanguage::WordFilter::of(controlWords);
// Built at compile time from the same array that setWords pairs with the set, so a word added to
// the array reaches both. A filter made from another list would disagree with its set.
constexpr auto declarationFilter = CFamilyLanguage::WordFilter::of(declarationWords);
constexpr auto constantFilter = CFamilyLanguage::WordFilter::of(constantWords);
constexpr auto variableFilter = CFamilyLanguage::WordFilter::of(variableWords);
constexpr auto typeFilter = CFamilyLanguage::WordFilter::of(typeWords);

// The end of a verbatim string whose text begins at `from`: a doubled quote stands for one
// quote, the first single quote closes it, and the backslash is an ordinary character.
int32_t verbatimEnd(const LineText& text, int32_t from) {
    const int32_t n = text.length();
    int32_t e = from;
    while (e < n) {
        const uint16_t ch = text.at(e++);
        if (ch != '"') continue;
        // With the text a""b" and from = 0, the quote at 1 sees another at 2 and e moves to 3. The
        // quote at 4 has no partner, so the loop stops and 5 is returned, just past the closing
        // quote. At the line end this reads one position past the last unit, which must not answer
        // a quote.
        if (text.at(e) != '"') break;
        e++;
    }
    // Without a closing quote this is the line length, so the run reaches the end of the line.
    return e;
}

// "$" and the at sign directly before a double quote open an interpolated and a verbatim
// string; the at sign before a word makes a verbatim identifier, stepped over unclassified.
// Neither sign starts anything else.
bool prefixed(CFamilyScanner& scanner, uint16_t c) {
    if (c != '$' && c != '@') return false;
    const LineText& text = scanner.text();
    const int32_t p = scanner.position;
    const uint16_t next = text.at(p + 1);
    if (next == '"') {
        // The run starts at the sign, so the text of the string begins two units on. For @"a\" at
        // 0, verbatimEnd starts at 2, passes the backslash as plain text and returns 5, which
        // makes a run of five units.
        const int32_t e = c == '$' ? scanner.literalEnd(p + 2, '"') : verbatimEnd(text, p + 2);
        scanner.add(p, e - p, CsharpTokenizer::language().doubleQuoted);
        scanner.position = e;
        return true;
    }
    // Moving past the whole word without adding a run keeps a name such as @class from being
    // looked up as the keyword "class".
    if (c == '@' && scanner.wordStart(next)) {
        scanner.position = scanner.wordEnd(p + 1);
        return true;
    }
    // No run was added and the position is unchanged, so the sign is still the scanner's to deal
    // with.
    return false;
}

}  // namespace

const CFamilyLanguage& CsharpTokenizer::language() {
    // Built once, on the first call, and shared from then on. The set Refs must already hold their
    // sets by then, because the pointers taken from them below are not fetched again.
    static const CFamilyLanguage table = [] {
        using PendingName = CFamilyLanguage::PendingName;
        CFamilyLanguage cs;
        cs.directives = true;
        cs.numbers = CFamilyLanguage::NumberSyntax::Separated;
        cs.blockComment = VX_STR("comment.block.cs");
        cs.lineComment = VX_STR("comment.line.double-slash.cs");
        cs.directive = VX_STR("keyword.control.directive.cs");
        cs.doubleQuoted = VX_STR("string.quoted.double.cs");
        cs.singleQuoted = VX_STR("string.quoted.single.cs");
        cs.number = VX_STR("constant.numeric.cs");
        cs.braces = VX_STR("punctuation.section.braces.cs");
        cs.function = VX_STR("entity.name.function.cs");
        cs.pendingScopes[static_cast<int>(PendingName::Type)] = VX_STR("entity.name.type.cs");
        cs.pendingScopes[static_cast<int>(PendingName::Namespace)] = VX_STR("support.namespace.cs");
        cs.wordClasses[0] = {CsharpTokenizer::controlKeywords.get(), &controlFilter,
                             VX_STR("keyword.control.cs")};
        cs.wordClasses[1] = {CsharpTokenizer::declarationKeywords.get(), &declarationFilter,
                             VX_STR("keyword.declaration.cs"), true, true};
        cs.wordClasses[2] = {CsharpTokenizer::languageConstants.get(), &constantFilter,
                             VX_STR("constant.language.cs")};
        cs.wordClasses[3] = {CsharpTokenizer::languageVariables.get(), &variableFilter,
                             VX_STR("variable.language.cs")};
        cs.wordClasses[4] = {CsharpTokenizer::builtinTypes.get(), &typeFilter, VX_STR("storage.type.cs")};
        // Must equal the number of wordClasses entries filled above, 0 to 4. A new class needs
        // both its entry and a higher count; introducerCount goes with introducers in the same
        // way.
        cs.wordClassCount = 5;
        cs.introducers[0] = {CsharpTokenizer::typeIntroducers.get(), PendingName::Type};
        cs.introducers[1] = {CsharpTokenizer::namespaceIntroducers.get(), PendingName::Namespace};
        cs.introducerCount = 2;
        cs.startsToken = prefixed;
        // The same two signs that prefixed accepts in its first test. Change both together when a
        // prefix is added.
        cs.hookStarts = "$@";
        // Called after the other fields are set, so that it works on the finished table.
        CFamilyScanner::classifyCharacters(cs);
        return cs;
    }();
    return table;
}

// Pairs all seven sets with their lists, including the two introducer sets that have no filter. A
// new set needs a row here to be tied to its words. The sets are inline members defined before
// this array, so they are constructed first.
const CsharpTokenizer::SetWords CsharpTokenizer::setWords[] = {
    {controlKeywords, controlWords},
    {declarationKeywords, declarationWords},
    {languageConstants, constantWords},
    {languageVariables, variableWords},
    {builtinTypes, typeWords},
    {typeIntroducers, typeIntroducerWords},
    {namespaceIntroducers, namespaceIntroducerWords},
};

// The header declares this instantiation extern, so the template's code for C# is produced here,
// once for the program. Without this line the users of the header would not link.
template class CFamilyTokenizer<CsharpTokenizer>;

}  // namespace RiDir::Syntax
