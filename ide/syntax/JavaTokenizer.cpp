// The Java word lists, the annotation step and the table that makes the C-family scanner
// read Java.
#include "ide/syntax/JavaTokenizer.h"

#include "ide/syntax/CFamilyScanner.h"

namespace RiDir::Syntax {

namespace {

// The array feeds both controlFilter below and, through setWords, the controlKeywords set, so one
// edit to the words reaches both. The other filtered lists work the same way.
constexpr const char* controlWords[] = {
    "if", "else", "for", "while", "do", "switch", "case", "default", "break", "continue", "return",
    "goto", "try", "catch", "finally", "throw", "throws", "new", "instanceof", "yield", "assert",
    "synchronized"};
constexpr const char* declarationWords[] = {
    "public", "private", "protected", "static", "final", "abstract", "native", "strictfp",
    "transient", "volatile", "class", "interface", "enum", "record", "extends", "implements",
    "permits", "sealed", "non-sealed", "package", "import", "module", "requires", "exports",
    "opens", "uses", "provides", "to", "with", "var"};
constexpr const char* constantWords[] = {"true", "false", "null"};
constexpr const char* variableWords[] = {"this", "super"};
constexpr const char* typeWords[] = {
    "void", "boolean", "byte", "char", "short", "int", "long", "float", "double", "String",
    "Object", "Integer", "Long", "Short", "Byte", "Boolean", "Character", "Float", "Double",
    "Number", "Math", "System", "Thread", "Runnable", "Throwable", "Exception", "RuntimeException",
    "Error", "Class"};
// These four words, like the three in the next list, also stand in declarationWords: the word
// itself is coloured as a declaration keyword, while this list marks that a type name may follow
// it.
constexpr const char* typeIntroducerWords[] = {"class", "interface", "enum", "record"};
constexpr const char* namespaceIntroducerWords[] = {"package", "import", "module"};
// The filters of the lists whose sets are looked up word by word.
constexpr auto controlFilter = CFamilyLanguage::WordFilter::of(controlWords);
constexpr auto declarationFilter = CFamilyLanguage::WordFilter::of(declarationWords);
constexpr auto constantFilter = CFamilyLanguage::WordFilter::of(constantWords);
constexpr auto variableFilter = CFamilyLanguage::WordFilter::of(variableWords);
constexpr auto typeFilter = CFamilyLanguage::WordFilter::of(typeWords);

// An at sign directly followed by a word character (a digit too) is an annotation: the at sign
// and the word after it. Any other at sign starts nothing.
bool annotation(CFamilyScanner& scanner, uint16_t c) {
    const int32_t p = scanner.position;
    if (c != '@' || !scanner.wordPart(scanner.text().at(p + 1))) return false;
    // The unit at p + 1 has just been tested, so the search for the word's end starts one further.
    // For "@Override" at 0 it starts at 2 and gives 9, a run of nine units with the at sign.
    const int32_t e = scanner.wordEnd(p + 2);
    scanner.add(p, e - p, JavaTokenizer::language().hookScopes[0]);
    scanner.position = e;
    return true;
}

}  // namespace

const CFamilyLanguage& JavaTokenizer::language() {
    // Built once, on the first call, and then shared by reference. It keeps bare pointers to the
    // word sets, which the static Refs own, so a set must be filled in place: giving a Ref a new
    // set would leave the table pointing at the old one.
    static const CFamilyLanguage table = [] {
        using PendingName = CFamilyLanguage::PendingName;
        CFamilyLanguage java;
        java.dollarInWords = dollarInWords;
        java.numbers = CFamilyLanguage::NumberSyntax::Separated;
        java.blockComment = VX_STR("comment.block.java");
        java.lineComment = VX_STR("comment.line.double-slash.java");
        java.doubleQuoted = VX_STR("string.quoted.double.java");
        java.singleQuoted = VX_STR("string.quoted.single.java");
        java.number = VX_STR("constant.numeric.java");
        java.braces = VX_STR("punctuation.section.braces.java");
        java.function = VX_STR("entity.name.function.java");
        // Indexed by the PendingName values the introducers carry below: "class" is in
        // typeIntroducers, which carries Type, so the Foo of "class Foo" gets this scope.
        java.pendingScopes[static_cast<int>(PendingName::Type)] = VX_STR("entity.name.type.java");
        java.pendingScopes[static_cast<int>(PendingName::Namespace)] = VX_STR("support.namespace.java");
        java.wordClasses[0] = {JavaTokenizer::controlKeywords.get(), &controlFilter,
                               VX_STR("keyword.control.java")};
        java.wordClasses[1] = {JavaTokenizer::declarationKeywords.get(), &declarationFilter,
                               VX_STR("keyword.declaration.java"), true, true};
        java.wordClasses[2] = {JavaTokenizer::languageConstants.get(), &constantFilter,
                               VX_STR("constant.language.java")};
        java.wordClasses[3] = {JavaTokenizer::languageVariables.get(), &variableFilter,
                               VX_STR("variable.language.java")};
        java.wordClasses[4] = {JavaTokenizer::builtinTypes.get(), &typeFilter, VX_STR("storage.type.java")};
        // Must equal the slots filled above, 0 to 4; a class added to wordClasses needs this
        // raised as well.
        java.wordClassCount = 5;
        java.introducers[0] = {JavaTokenizer::typeIntroducers.get(), PendingName::Type};
        java.introducers[1] = {JavaTokenizer::namespaceIntroducers.get(), PendingName::Namespace};
        java.introducerCount = 2;
        java.startsToken = annotation;
        java.hookScopes[0] = VX_STR("entity.name.annotation.java");
        // The same character annotation() tests for; the two must agree.
        java.hookStarts = "@";
        // Comes after the assignments so that it is given the finished table, dollarInWords and
        // hookStarts included.
        CFamilyScanner::classifyCharacters(java);
        return java;
    }();
    return table;
}

const JavaTokenizer::SetWords JavaTokenizer::setWords[] = {
    {controlKeywords, controlWords},
    {declarationKeywords, declarationWords},
    {languageConstants, constantWords},
    {languageVariables, variableWords},
    {builtinTypes, typeWords},
    {typeIntroducers, typeIntroducerWords},
    {namespaceIntroducers, namespaceIntroducerWords},
};

// The header declares setWords without a bound, so its size is known only below the definition
// above, where this stands. The header's extern declaration keeps other sources from instantiating
// the template and leaves them to link to this one.
template class CFamilyTokenizer<JavaTokenizer>;

}  // namespace RiDir::Syntax
