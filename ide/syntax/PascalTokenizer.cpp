/*
 * Scopes one line of Pascal and hands the open-comment state on to the next. tokenizeLine first
 * finishes a comment left open by the line before, then walks the line and takes strings,
 * comments, numbers and words whole. The two block comment forms have a flag apiece in the end
 * state, and openBlock and continueBlock are given the one that belongs to the form. ensureSets
 * must have run before a word is looked up.
 */
#include "ide/syntax/PascalTokenizer.h"

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;

namespace {

const Ref<String>& blockComment() { return VX_STR("comment.block.pascal"); }
const Ref<String>& directive() { return VX_STR("keyword.control.directive.pascal"); }
const Ref<String>& lineComment() { return VX_STR("comment.line.pascal"); }
const Ref<String>& stringScope() { return VX_STR("string.quoted.single.pascal"); }
const Ref<String>& number() { return VX_STR("constant.numeric.pascal"); }
const Ref<String>& control() { return VX_STR("keyword.control.pascal"); }
const Ref<String>& operatorWord() { return VX_STR("keyword.operator.pascal"); }
const Ref<String>& constantWord() { return VX_STR("constant.language.pascal"); }
const Ref<String>& typeWord() { return VX_STR("support.type.pascal"); }
const Ref<String>& function() { return VX_STR("entity.name.function.pascal"); }

// A string from the apostrophe at p: a doubled apostrophe stands for one inside the string,
// and an unclosed string ends with the line.
int32_t stringEnd(const LineText& text, int32_t p) {
    int32_t n = text.length();
    int32_t e = p + 1;
    while (e < n) {
        // For 'it''s' from 0, the quote at 3 is followed by another at 4, so both are passed; the
        // one at 6 stands alone and the result is 7.
        uint16_t u = text.at(e++);
        if (u != '\'') continue;
        if (e < n && text.at(e) == '\'') {
            e++;
            continue;
        }
        break;
    }
    return e;
}

// A decimal number from the digit at p, with a fraction only when a digit follows the "."
// (so "1..10" is two numbers) and an exponent only when digits follow the letter and sign.
int32_t numberEnd(const LineText& text, int32_t p) {
    int32_t e = ScanSteps::skipWhile(text, p + 1, ScanSteps::isDigit);
    // Reading past the end gives 0, so a line ending in "12." holds the number 12 and a dot left
    // over. In "3.14" a digit follows the dot and the number runs on to 4.
    if (text.at(e) == '.' && ScanSteps::isDigit(text.at(e + 1)))
        e = ScanSteps::skipWhile(text, e + 1, ScanSteps::isDigit);
    return ScanSteps::exponentEnd(text, e);
}

}  // namespace

// Like the three below, this set is made on the first call, shared by the whole class, and empty
// until ensureSets fills it.
ScanSteps::WordSet& PascalTokenizer::controlKeywords() {
    static const Ref<ScanSteps::WordSet> set = Vx::make<ScanSteps::WordSet>();
    return *set;
}
ScanSteps::WordSet& PascalTokenizer::operatorKeywords() {
    static const Ref<ScanSteps::WordSet> set = Vx::make<ScanSteps::WordSet>();
    return *set;
}
ScanSteps::WordSet& PascalTokenizer::languageConstants() {
    static const Ref<ScanSteps::WordSet> set = Vx::make<ScanSteps::WordSet>();
    return *set;
}
ScanSteps::WordSet& PascalTokenizer::supportTypes() {
    static const Ref<ScanSteps::WordSet> set = Vx::make<ScanSteps::WordSet>();
    return *set;
}

void PascalTokenizer::ensureSets() {
    if (setsReady) return;
    // The words are in lower case because the lookups lower the line's text and not the set's; a
    // capital here would never match. No word stands in two of the four lists.
    ScanSteps::addWords(controlKeywords(),
                        {"program", "unit", "library", "uses", "interface", "implementation", "initialization",
                         "finalization", "begin", "end", "var", "const", "type", "procedure", "function",
                         "constructor", "destructor", "class", "object", "record", "array", "set", "file",
                         "packed", "property", "published", "private", "protected", "public", "inherited", "if",
                         "then", "else", "for", "to", "downto", "do", "while", "repeat", "until", "case", "of",
                         "with", "goto", "label", "try", "except", "finally", "raise", "exit", "break",
                         "continue", "asm"});
    ScanSteps::addWords(operatorKeywords(),
                        {"and", "or", "not", "xor", "div", "mod", "in", "is", "as", "shl", "shr"});
    ScanSteps::addWords(languageConstants(), {"nil", "true", "false"});
    ScanSteps::addWords(supportTypes(),
                        {"integer", "boolean", "char", "real", "string", "byte", "word", "longint",
                         "cardinal", "double", "single", "extended", "pointer", "shortint", "smallint",
                         "int64", "qword", "ansistring", "widestring", "variant", "longword", "comp",
                         "currency"});
    setsReady = true;
}

const SyntaxTokenizer::ScopeNames& PascalTokenizer::scopeNames() {
    // These are the scopes tokenizeLine gives out, so one added there has to be added here too.
    static const Ref<ScopeNames> names = ScanSteps::scopeList({
        &blockComment(), &directive(), &lineComment(), &stringScope(), &number(), &control(),
        &operatorWord(), &constantWord(), &typeWord(), &function()});
    return *names;
}

Ref<TokenizedLine> PascalTokenizer::tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const {
    ensureSets();
    bool nothingToScan = false;
    Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    // beginLine has put the incoming state into endState, so the flags read below tell how this
    // line starts. Changing them through this reference changes what the next line is given.
    TokenizerState& end = *result->endState;
    LineText text(*line);
    int32_t n = text.length();
    int32_t p = 0;

    // A continued comment is always a comment, also when it opened as a directive.
    if (end.inBlockComment) {
        p = ScanSteps::continueBlock(text, 0, "}", end.inBlockComment, *result, blockComment());
        // A negative position means the comment takes up the rest of the line, so nothing is left
        // to scan.
        if (p < 0) return result;
    } else if (end.inSecondBlock) {
        // A form closes by its own mark: a } inside a (* comment does not end it.
        p = ScanSteps::continueBlock(text, 0, "*)", end.inSecondBlock, *result, blockComment());
        if (p < 0) return result;
    }

    while (p < n) {
        uint16_t c = text.at(p);
        uint16_t next = text.at(p + 1);
        if (c == '\'') {
            // Taking the string whole keeps a { or // inside it from opening a comment.
            int32_t e = stringEnd(text, p);
            result->add(p, e - p, stringScope());
            p = e;
        } else if (c == '(' && next == '*') {
            p = ScanSteps::openBlock(text, p, 2, "*)", end.inSecondBlock, *result, blockComment());
        } else if (c == '/' && next == '/') {
            result->add(p, n - p, lineComment());
            p = n;
        } else if (c == '{') {
            // The 1 is the opener's length, against 2 for the other form. The $ is looked for
            // after a brace alone, so a comment opened by (*$ gets the plain comment scope.
            p = ScanSteps::openBlock(text, p, 1, "}", end.inBlockComment, *result,
                                     next == '$' ? directive() : blockComment());
        } else if (c == '$' && ScanSteps::isHexDigit(next)) {
            int32_t e = ScanSteps::skipWhile(text, p + 1, ScanSteps::isHexDigit);
            result->add(p, e - p, number());
            p = e;
        } else if (c == '#' && ScanSteps::isDigit(next)) {
            // "#13#10" gives two runs of three units, since the digits stop at the second #.
            int32_t e = ScanSteps::skipWhile(text, p + 1, ScanSteps::isDigit);
            result->add(p, e - p, number());
            p = e;
        } else if (ScanSteps::isDigit(c)) {
            int32_t e = numberEnd(text, p);
            result->add(p, e - p, number());
            p = e;
        } else if (isIdentStart(c)) {
            int32_t e = ScanSteps::skipWhile(text, p + 1, isIdentCont);
            // Stays null for a plain name, which then gets no run. Known words are tried before
            // the bracket test, so the if of "if (x)" is a keyword, while Foo in "Foo (x)" is a
            // function, the blank being passed over.
            const Ref<String>* scope = nullptr;
            if (text.inSetLowered(controlKeywords(), p, e - p))
                scope = &control();
            else if (text.inSetLowered(operatorKeywords(), p, e - p))
                scope = &operatorWord();
            else if (text.inSetLowered(languageConstants(), p, e - p))
                scope = &constantWord();
            else if (text.inSetLowered(supportTypes(), p, e - p))
                scope = &typeWord();
            else if (text.at(ScanSteps::skipBlanks(text, e)) == '(')
                scope = &function();
            if (scope) result->add(p, e - p, *scope);
            p = e;
        } else {
            p++;
        }
    }
    return result;
}

}  // namespace RiDir::Syntax
