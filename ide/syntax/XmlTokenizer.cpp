/*
 * Turns one line of XML into coloured runs in a single pass from left to right. tokenizeLine first
 * finishes a comment or CDATA section left open by the line before, then switches between text and
 * the inside of a tag, with a local flag that starts afresh on every line. What crosses lines is
 * held in the two flags of the result's end state, which the block helpers are given to update.
 */
#include "ide/syntax/XmlTokenizer.h"

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// scopeNames takes the address of what these functions return, so they have to return references
// to strings that outlive the call.
const Ref<String>& comment() { return VX_STR("comment.block.xml"); }
const Ref<String>& cdata() { return VX_STR("string.unquoted.cdata.xml"); }
const Ref<String>& declaration() { return VX_STR("keyword.other.xml"); }
const Ref<String>& element() { return VX_STR("entity.name.type.xml"); }
const Ref<String>& attribute() { return VX_STR("entity.name.function.xml"); }
const Ref<String>& doubleQuoted() { return VX_STR("string.quoted.double.xml"); }
const Ref<String>& singleQuoted() { return VX_STR("string.quoted.single.xml"); }
const Ref<String>& reference() { return VX_STR("constant.character.escape.xml"); }

// A reference from the "&" at p: up to and including the first ";", stopping before a blank,
// another "&" or a "<", and at the line's end.
int32_t referenceEnd(const LineText& text, int32_t p) {
    int32_t n = text.length();
    int32_t e = p + 1;
    while (e < n) {
        uint16_t u = text.at(e);
        // These units stop the scan before they are taken, while ";" is taken first and then stops
        // it. "&amp;x" gives 5 units and "& b" gives 1, so the caller moves on by at least one
        // unit.
        if (ScanSteps::isBlank(u) || u == '&' || u == '<') break;
        e++;
        if (u == ';') break;
    }
    return e;
}

// Up to and including the close text found at or after from, or the line's end.
int32_t endAfter(const LineText& text, int32_t from, const char* close, int32_t closeLength) {
    // closeLength must be the length of close: in "<?a?>" the text "?>" is found at 3, and 3 + 2
    // gives the end, 5.
    int32_t at = text.find(close, from);
    return at < 0 ? text.length() : at + closeLength;
}

}  // namespace

const SyntaxTokenizer::ScopeNames& XmlTokenizer::scopeNames() {
    // A scope used in tokenizeLine but missing from this list breaks the scope rule of
    // TokenRunCheck.
    static const Ref<ScopeNames> names = ScanSteps::scopeList({
        &comment(), &cdata(), &declaration(), &element(), &attribute(), &doubleQuoted(), &singleQuoted(),
        &reference()});
    return *names;
}

Ref<TokenizedLine> XmlTokenizer::tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const {
    bool nothingToScan = false;
    Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    // Refers to the result's own state, so a flag changed through it is what the next line starts
    // from.
    TokenizerState& end = *result->endState;
    LineText text(*line);
    int32_t n = text.length();
    int32_t i = 0;
    // Only one of the two is ever open at a line's end; should a given state hold both, the
    // CDATA part is looked for after the comment's close so the runs stay in order.
    if (end.inBlockComment) {
        // A negative answer means that nothing is left to scan on this line.
        i = ScanSteps::continueBlock(text, 0, "-->", end.inBlockComment, *result, comment());
        if (i < 0) return result;
    }
    if (end.inSecondBlock) {
        i = ScanSteps::continueBlock(text, i, "]]>", end.inSecondBlock, *result, cdata());
        if (i < 0) return result;
    }

    bool inTag = false;
    while (i < n) {
        uint16_t ch = text.at(i);
        uint16_t next = text.at(i + 1);
        if (inTag) {
            if (ch == '"' || ch == '\'') {
                int32_t e = ScanSteps::quotedEnd(text, i, ScanSteps::Escapes::None);
                result->add(i, e - i, ch == '"' ? doubleQuoted() : singleQuoted());
                i = e;
            } else if (ch == '/' && next == '>') {
                inTag = false;
                i += 2;
            } else if (ch == '>') {
                inTag = false;
                i++;
            } else if (isNameStart(ch)) {
                int32_t e = ScanSteps::skipWhile(text, i + 1, isNameCont);
                result->add(i, e - i, attribute());
                i = e;
            } else {
                i++;
            }
            continue;
        }
        if (ch == '&') {
            int32_t e = referenceEnd(text, i);
            result->add(i, e - i, reference());
            i = e;
        } else if (ch != '<' || i + 1 >= n) {
            i++;
        } else if (matchesAt(text, i, "<!--")) {
            // Comments and CDATA are tried before the plain "<!" case, which they would also
            // match. There they would end at the first ">" and leave no flag set for the next
            // line. The 4 and 9 are the lengths of the opening texts.
            i = ScanSteps::openBlock(text, i, 4, "-->", end.inBlockComment, *result, comment());
        } else if (matchesAt(text, i, "<![CDATA[")) {
            i = ScanSteps::openBlock(text, i, 9, "]]>", end.inSecondBlock, *result, cdata());
        } else if (next == '!') {
            int32_t e = endAfter(text, i, ">", 1);
            result->add(i, e - i, declaration());
            i = e;
        } else if (next == '?') {
            int32_t e = endAfter(text, i, "?>", 2);
            result->add(i, e - i, declaration());
            i = e;
        } else if (next == '/') {
            int32_t e = ScanSteps::skipWhile(text, i + 2, isNameCont);
            // "</>" has no name, and a run of length 0 would break the length rule; the tag is
            // still entered, so its ">" closes it.
            if (e > i + 2) result->add(i + 2, e - i - 2, element());
            inTag = true;
            i = e;
        } else if (isNameStart(next)) {
            // In <a id="5"> the element run is (1, 1); the scan then goes on inside the tag, where
            // the attribute run is (3, 2).
            int32_t e = ScanSteps::skipWhile(text, i + 2, isNameCont);
            result->add(i + 1, e - i - 1, element());
            inTag = true;
            i = e;
        } else {
            // A "<" that opens nothing, as in "a < b", is plain text and gets no run.
            i++;
        }
    }
    return result;
}

}  // namespace RiDir::Syntax
