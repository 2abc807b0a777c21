/*
 * Cuts one line of a style sheet into scoped runs in a single pass from left to right.
 * tokenizeLine first finishes a comment left open by the line before, then picks a rule from the
 * current unit and often the one after it. The branches find the end of their token, mostly with a
 * ScanSteps helper, add a run and move on; text that no rule claims gets no run. The open-comment
 * flag in the end state is what links lines, so they must be tokenized in order, each with the
 * state the previous one ended in.
 */
#include "ide/syntax/CssTokenizer.h"

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// scopeNames takes the address of what these functions return, so each must hand out a reference
// to a lasting string and not to a temporary.
const Ref<String>& blockComment() { return VX_STR("comment.block.css"); }
const Ref<String>& lineComment() { return VX_STR("comment.line.css"); }
const Ref<String>& quoted() { return VX_STR("string.quoted.css"); }
const Ref<String>& atRule() { return VX_STR("keyword.control.at-rule.css"); }
const Ref<String>& variable() { return VX_STR("variable.other.scss"); }
const Ref<String>& flag() { return VX_STR("keyword.other.css"); }
const Ref<String>& number() { return VX_STR("constant.numeric.css"); }
const Ref<String>& selector() { return VX_STR("entity.name.type.css"); }
const Ref<String>& property() { return VX_STR("support.type.property-name.css"); }
const Ref<String>& function() { return VX_STR("entity.name.function.css"); }
const Ref<String>& brace() { return VX_STR("punctuation.section.braces.css"); }

// Digits are not unit parts, so a unit stops at the first digit.
constexpr bool isUnitPart(uint16_t u) noexcept { return ScanSteps::isAsciiLetter(u) || u == '_' || u == '-'; }

// A number from p (a digit, or a "." before a digit): digits, a fraction, the unit, one "%".
int32_t numberEnd(const LineText& text, int32_t p) {
    // For "1.5em;" the steps reach 1, 3 and then 5, where the semicolon stops them. For ".5" there
    // are no leading digits and the fraction step takes the point.
    int32_t e = ScanSteps::skipWhile(text, p, ScanSteps::isDigit);
    if (text.at(e) == '.') e = ScanSteps::skipWhile(text, e + 1, ScanSteps::isDigit);
    e = ScanSteps::skipWhile(text, e, isUnitPart);
    if (text.at(e) == '%') e++;
    return e;
}

}  // namespace

bool CssTokenizer::isColorHex(const LineText& text, int32_t start, int32_t count) noexcept {
    // Shape alone decides, so a word such as "face" passes too: four units, all of them hex
    // digits.
    if (count != 3 && count != 4 && count != 6 && count != 8) return false;
    for (int32_t k = start; k < start + count; k++)
        if (!ScanSteps::isHexDigit(text.at(k))) return false;
    return true;
}

const SyntaxTokenizer::ScopeNames& CssTokenizer::scopeNames() {
    // Each scope that tokenizeLine gives a run has to be in this list, which emittedScopes hands
    // out. It is built once and shared.
    static const Ref<ScopeNames> names = ScanSteps::scopeList({
        &blockComment(), &lineComment(), &quoted(), &atRule(), &variable(), &flag(), &number(), &selector(),
        &property(), &function(), &brace()});
    return *names;
}

Ref<TokenizedLine> CssTokenizer::tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const {
    bool nothingToScan = false;
    Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    // A reference into the result, so a change to the flag below is what the caller receives as
    // the state for the next line.
    TokenizerState& end = *result->endState;
    LineText text(*line);
    int32_t n = text.length();
    int32_t i = 0;
    if (end.inBlockComment) {
        i = ScanSteps::continueBlock(text, 0, "*/", end.inBlockComment, *result, blockComment());
        // A negative position means the comment covers the whole line and nothing is left to scan.
        if (i < 0) return result;
    }

    while (i < n) {
        uint16_t ch = text.at(i);
        uint16_t next = text.at(i + 1);
        if (ch == '/' && next == '*') {
            i = ScanSteps::openBlock(text, i, 2, "*/", end.inBlockComment, *result, blockComment());
        } else if (ch == '/' && next == '/') {
            result->add(i, n - i, lineComment());
            i = n;
        } else if (ch == '"' || ch == '\'') {
            int32_t e = ScanSteps::quotedEnd(text, i, ScanSteps::Escapes::Backslash);
            result->add(i, e - i, quoted());
            i = e;
        } else if (ch == '@' || ch == '$' || ch == '!') {
            // The search starts after the sign, so a sign with no word behind it still makes a run
            // of one unit and the scan moves on.
            int32_t e = ScanSteps::skipWhile(text, i + 1, isIdentCont);
            result->add(i, e - i, ch == '@' ? atRule() : ch == '$' ? variable() : flag());
            i = e;
        } else if (ch == '&') {
            result->add(i, 1, flag());
            i++;
        } else if (ch == '#') {
            // "#{" opens SCSS interpolation: the brace gets its own run on the next step.
            if (next == '{') {
                i++;
                continue;
            }
            int32_t e = ScanSteps::skipWhile(text, i + 1, isIdentCont);
            // The count leaves out the "#". "#fff" ends at 4 and tests three units, a colour;
            // "#header" has six, but "h" is no hex digit, so it is a selector.
            result->add(i, e - i, isColorHex(text, i + 1, e - i - 1) ? number() : selector());
            i = e;
        } else if (ch == '.' && isIdentStart(next)) {
            int32_t e = ScanSteps::skipWhile(text, i + 1, isIdentCont);
            result->add(i, e - i, selector());
            i = e;
        } else if (ScanSteps::isDigit(ch) || (ch == '.' && ScanSteps::isDigit(next))) {
            int32_t e = numberEnd(text, i);
            result->add(i, e - i, number());
            i = e;
        } else if (isIdentStart(ch)) {
            int32_t m = ScanSteps::skipWhile(text, i + 1, isIdentCont);
            // Blanks before the deciding unit are skipped, so "color : red" still makes "color" a
            // property. "red" is followed by neither sign and gets no run.
            uint16_t after = text.at(ScanSteps::skipBlanks(text, m));
            if (after == ':')
                result->add(i, m - i, property());
            else if (after == '(')
                result->add(i, m - i, function());
            i = m;
        } else if (ch == '{' || ch == '}') {
            result->add(i, 1, brace());
            i++;
        } else {
            // Blanks and other signs are passed one unit at a time, which keeps the loop moving.
            i++;
        }
    }
    return result;
}

}  // namespace RiDir::Syntax
