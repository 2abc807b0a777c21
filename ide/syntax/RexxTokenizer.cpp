/*
 * Splits a line of REXX into scoped runs in one forward pass, choosing a branch by the unit at the
 * current position. tokenizeLine first finishes a comment carried in from the line before, then
 * lets each branch record its run and move to the token's end. Words are looked up in two sets
 * shared by the whole class, so ensureSets() has to run before the first lookup. Plain symbols,
 * blanks and operators get no run.
 */
#include "ide/syntax/RexxTokenizer.h"

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// These answer references, not copies, so that scopeNames() can take their addresses. A scope
// added for a new kind of run belongs in that table too, since emittedScopes() hands it out.
const Ref<String>& blockComment() { return VX_STR("comment.block.rexx"); }
const Ref<String>& doubleQuoted() { return VX_STR("string.quoted.double.rexx"); }
const Ref<String>& singleQuoted() { return VX_STR("string.quoted.single.rexx"); }
const Ref<String>& number() { return VX_STR("constant.numeric.rexx"); }
const Ref<String>& control() { return VX_STR("keyword.control.rexx"); }
const Ref<String>& constantWord() { return VX_STR("constant.language.rexx"); }
const Ref<String>& function() { return VX_STR("entity.name.function.rexx"); }

// A number from the digit at p: digits, a "." with the digits after it (the "." also alone,
// as in "12."), and an exponent only when a digit follows the letter and its sign.
int32_t numberEnd(const LineText& text, int32_t p) {
    int32_t e = ScanSteps::skipWhile(text, p + 1, ScanSteps::isDigit);
    if (text.at(e) == '.') e = ScanSteps::skipWhile(text, e + 1, ScanSteps::isDigit);
    // In "2e+" no digit follows the sign, so the number ends at 1 and the "e" is scanned next as a
    // word.
    return ScanSteps::exponentEnd(text, e);
}

}  // namespace

ScanSteps::WordSet& RexxTokenizer::controlKeywords() {
    static const Ref<ScanSteps::WordSet> set = Vx::make<ScanSteps::WordSet>();
    return *set;
}
ScanSteps::WordSet& RexxTokenizer::languageConstants() {
    static const Ref<ScanSteps::WordSet> set = Vx::make<ScanSteps::WordSet>();
    return *set;
}

void RexxTokenizer::ensureSets() {
    if (setsReady) return;
    // The lookup lowers the line's word first, so an entry with a capital letter would never
    // match.
    ScanSteps::addWords(controlKeywords(),
                        {"address", "arg", "break", "call", "do", "drop", "else", "end", "exit", "expose", "for",
                         "forever", "if", "interpret", "iterate", "leave", "nop", "numeric", "options",
                         "otherwise", "parse", "procedure", "pull", "push", "queue", "return", "say", "select",
                         "signal", "then", "to", "by", "until", "when", "while", "trace"});
    ScanSteps::addWords(languageConstants(),
                        {"on", "off", "value", "var", "with", "source", "version", "upper", "lower", "external",
                         "numeric", "digits", "fuzz", "form", "error", "failure", "halt", "novalue", "syntax",
                         "command", "results"});
    setsReady = true;
}

const SyntaxTokenizer::ScopeNames& RexxTokenizer::scopeNames() {
    static const Ref<ScopeNames> names = ScanSteps::scopeList({
        &blockComment(), &doubleQuoted(), &singleQuoted(), &number(), &control(), &constantWord(),
        &function()});
    return *names;
}

Ref<TokenizedLine> RexxTokenizer::tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const {
    ensureSets();
    bool nothingToScan = false;
    Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    TokenizerState& end = *result->endState;
    LineText text(*line);
    int32_t n = text.length();
    int32_t i = 0;
    // The end state began as a copy of the given state, so this flag still tells how the line
    // before ended.
    if (end.inBlockComment) {
        i = ScanSteps::continueBlock(text, 0, "*/", end.inBlockComment, *result, blockComment());
        if (i < 0) return result;
    }

    while (i < n) {
        uint16_t ch = text.at(i);
        if (ch == '/' && text.at(i + 1) == '*') {
            i = ScanSteps::openBlock(text, i, 2, "*/", end.inBlockComment, *result, blockComment());
        } else if (ch == '"' || ch == '\'') {
            int32_t e = ScanSteps::quotedEnd(text, i, ScanSteps::Escapes::None);
            // A doubled quote, as in 'it''s', gives two touching runs: 0 to 4 and 4 to 7.
            result->add(i, e - i, ch == '"' ? doubleQuoted() : singleQuoted());
            i = e;
        } else if (ScanSteps::isDigit(ch)) {
            int32_t e = numberEnd(text, i);
            result->add(i, e - i, number());
            i = e;
        } else if (isIdentStart(ch)) {
            int32_t e = ScanSteps::skipWhile(text, i + 1, isIdentCont);
            // The whole word is compared, so "end.1" is no keyword. "numeric" is in both sets and
            // gets the control scope because this test comes first.
            if (text.inSetLowered(controlKeywords(), i, e - i)) {
                result->add(i, e - i, control());
            } else if (text.inSetLowered(languageConstants(), i, e - i)) {
                result->add(i, e - i, constantWord());
            } else {
                uint16_t after = text.at(ScanSteps::skipBlanks(text, e));
                if (after == '(' || after == ':') result->add(i, e - i, function());
            }
            // Only the word is consumed; a "(" or ":" seen by the look ahead is still scanned on
            // its own.
            i = e;
        } else {
            i++;
        }
    }
    return result;
}

}  // namespace RiDir::Syntax
