// The PHP word lists, the tags, "#" comments and variables, and the table that makes the
// C-family scanner read PHP.
#include "ide/syntax/PhpTokenizer.h"

#include "ide/syntax/CFamilyScanner.h"

namespace RiDir::Syntax {

namespace {

// Gives the C-family scanner what it needs to read PHP: word lists, a hook for the tokens other
// C-like languages lack, and the table that joins them. Each word array is used twice, for a
// compile-time filter and, through setWords, for the set of the same words, so an edit to an array
// reaches both. language() builds the table once and puts phpToken into it; phpToken in turn
// fetches its scopes from that table while a line is scanned.
constexpr const char* controlWords[] = {
    "if", "else", "elseif", "endif", "for", "foreach", "endfor", "endforeach", "while", "endwhile",
    "do", "switch", "endswitch", "case", "default", "break", "continue", "return", "throw", "try",
    "catch", "finally", "goto", "match", "yield", "as", "instanceof", "insteadof", "new", "clone",
    "echo", "print", "isset", "unset", "empty", "list", "die", "exit", "require", "require_once",
    "include", "include_once"};
constexpr const char* declarationWords[] = {
    "function", "fn", "class", "interface", "trait", "enum", "extends", "implements", "namespace",
    "use", "public", "private", "protected", "static", "abstract", "final", "const", "var",
    "global", "readonly", "declare"};
constexpr const char* constantWords[] = {"true", "false", "null", "TRUE", "FALSE", "NULL"};
constexpr const char* supportWords[] = {
    "int", "float", "string", "bool", "array", "object", "callable", "iterable", "void", "mixed",
    "self", "parent", "static"};
// The filters of the lists whose sets are looked up word by word.
constexpr auto controlFilter = CFamilyLanguage::WordFilter::of(controlWords);
constexpr auto declarationFilter = CFamilyLanguage::WordFilter::of(declarationWords);
constexpr auto constantFilter = CFamilyLanguage::WordFilter::of(constantWords);
constexpr auto supportFilter = CFamilyLanguage::WordFilter::of(supportWords);

// Indexes into hookScopes: language() fills these slots and phpToken reads them, so a new
// enumerator also needs its scope set there.
enum HookScope { Tag, NumberSignComment, Variable, ThisVariable };

// Tries to read one PHP token at the scanner's position, where c stands. On true it has added a
// run and moved position to the run's end; on false it has changed neither.
bool phpToken(CFamilyScanner& scanner, uint16_t c) {
    const LineText& text = scanner.text();
    const int32_t p = scanner.position;
    const Vx::Ref<Vx::Lang::String>* scopes = PhpTokenizer::language().hookScopes;
    switch (c) {
        case '<': {
            if (text.at(p + 1) != '?') return false;
            // "<?=" is a run of three units; otherwise the word after "<?" belongs to the tag, so
            // "<?php" at 0 ends at 5.
            const int32_t e = text.at(p + 2) == '=' ? p + 3 : scanner.wordEnd(p + 2);
            scanner.add(p, e - p, scopes[Tag]);
            scanner.position = e;
            return true;
        }
        case '?':
            if (text.at(p + 1) != '>') return false;
            scanner.add(p, 2, scopes[Tag]);
            scanner.position = p + 2;
            return true;
        case '#':
            // A closing tag inside the comment is part of the comment.
            scanner.add(p, scanner.length() - p, scopes[NumberSignComment]);
            scanner.position = scanner.length();
            return true;
        case '$': {
            if (!scanner.wordStart(text.at(p + 1))) return false;
            const int32_t e = scanner.wordEnd(p + 2);
            // The length test keeps "$thisRow" an ordinary variable: "this" matches there too, but
            // the run is 8 units, not 5.
            const bool self = e - p == 5 && text.matches(p + 1, "this");
            scanner.add(p, e - p, scopes[self ? ThisVariable : Variable]);
            scanner.position = e;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

const CFamilyLanguage& PhpTokenizer::language() {
    static const CFamilyLanguage table = [] {
        CFamilyLanguage php;
        php.numbers = CFamilyLanguage::NumberSyntax::Php;
        php.blockComment = VX_STR("comment.block.php");
        php.lineComment = VX_STR("comment.line.double-slash.php");
        php.doubleQuoted = VX_STR("string.quoted.double.php");
        php.singleQuoted = VX_STR("string.quoted.single.php");
        php.backQuoted = VX_STR("string.interpolated.php");
        php.number = VX_STR("constant.numeric.php");
        php.braces = VX_STR("punctuation.section.braces.php");
        php.function = VX_STR("entity.name.function.php");
        // The table holds plain pointers to sets owned by the class's static references, so those
        // references must not be pointed at other sets once the table is built.
        php.wordClasses[0] = {PhpTokenizer::controlKeywords.get(), &controlFilter,
                              VX_STR("keyword.control.php")};
        php.wordClasses[1] = {PhpTokenizer::declarationKeywords.get(), &declarationFilter,
                              VX_STR("keyword.declaration.php")};
        php.wordClasses[2] = {PhpTokenizer::languageConstants.get(), &constantFilter,
                              VX_STR("constant.language.php")};
        php.wordClasses[3] = {PhpTokenizer::supportTypes.get(), &supportFilter, VX_STR("support.type.php")};
        php.wordClassCount = 4;
        php.startsToken = phpToken;
        php.hookScopes[Tag] = VX_STR("keyword.other.tag.php");
        php.hookScopes[NumberSignComment] = VX_STR("comment.line.number-sign.php");
        php.hookScopes[Variable] = VX_STR("variable.other.php");
        php.hookScopes[ThisVariable] = VX_STR("variable.language.php");
        // These are the units phpToken has cases for; keep the two in step.
        php.hookStarts = "<?#$";
        CFamilyScanner::classifyCharacters(php);
        return php;
    }();
    return table;
}

const PhpTokenizer::SetWords PhpTokenizer::setWords[] = {
    {controlKeywords, controlWords},
    {declarationKeywords, declarationWords},
    {languageConstants, constantWords},
    {supportTypes, supportWords},
};

// Matches the extern template declaration in the header, which keeps including files from
// instantiating the base implicitly; without this line they would have no definition to link to.
template class CFamilyTokenizer<PhpTokenizer>;

}  // namespace RiDir::Syntax
