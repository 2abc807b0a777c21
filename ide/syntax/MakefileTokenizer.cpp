/*
 * Scopes one makefile line without carrying anything to the next. tokenizeLine settles tab lines,
 * blank lines and whole-line comments first, then tries the leading word as a directive and the
 * text before a colon as targets, and leaves the rest to a loop that walks along the line.
 * referenceEnd is shared by that loop and findTargetColon, so both step over a variable reference
 * by the same rule.
 */
#include "ide/syntax/MakefileTokenizer.h"

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;

namespace {

const Ref<String>& recipe() { return VX_STR("markup.raw.makefile"); }
const Ref<String>& comment() { return VX_STR("comment.line.number-sign.makefile"); }
const Ref<String>& directive() { return VX_STR("keyword.control.makefile"); }
const Ref<String>& target() { return VX_STR("entity.name.function.makefile"); }
const Ref<String>& variable() { return VX_STR("variable.other.makefile"); }
const Ref<String>& operatorScope() { return VX_STR("keyword.operator.makefile"); }
const Ref<String>& separator() { return VX_STR("punctuation.separator.makefile"); }
const Ref<String>& brace() { return VX_STR("punctuation.section.braces.makefile"); }

// The end of the reference "$(" or "${" at p: past the close that balances the opener, nested
// pairs counted, or the line's end.
int32_t referenceEnd(const LineText& text, int32_t p) {
    int32_t n = text.length();
    uint16_t open = text.at(p + 1);
    // Just the opener's own kind of bracket is counted. In $(a$(b)c) from 0, the depth becomes 2
    // at index 4, 1 at 6 and 0 at 8, so the result is 9.
    uint16_t close = open == '(' ? ')' : '}';
    int32_t depth = 1;
    for (int32_t e = p + 2; e < n; e++) {
        uint16_t u = text.at(e);
        if (u == open)
            depth++;
        else if (u == close && --depth == 0)
            return e + 1;
    }
    return n;
}

}  // namespace

ScanSteps::WordSet& MakefileTokenizer::directives() {
    static const Ref<ScanSteps::WordSet> set = Vx::make<ScanSteps::WordSet>();
    return *set;
}

void MakefileTokenizer::ensureSets() {
    if (setsReady) return;
    ScanSteps::addWords(directives(), {"include", "-include", "sinclude", "ifeq", "ifneq", "ifdef", "ifndef", "else",
                                       "endif", "define", "endef", "export", "unexport", "override", "vpath"});
    setsReady = true;
}

int32_t MakefileTokenizer::findTargetColon(const LineText& text, int32_t from) noexcept {
    int32_t n = text.length();
    for (int32_t i = from; i < n;) {
        uint16_t u = text.at(i);
        if (u == '$') {
            if (i + 1 >= n) return -1;
            uint16_t next = text.at(i + 1);
            // In "$(OBJ): x" this goes from 0 to 6 in one step, and the colon is found there. A
            // short reference such as $@ is two units.
            i = (next == '(' || next == '{') ? referenceEnd(text, i) : i + 2;
            continue;
        }
        if (u == '#') return -1;
        // "X := 1" ends here with -1, since the colon at 2 is followed by an equals sign.
        if (u == ':') return text.at(i + 1) == '=' ? -1 : i;
        i++;
    }
    return -1;
}

const SyntaxTokenizer::ScopeNames& MakefileTokenizer::scopeNames() {
    static const Ref<ScopeNames> names = ScanSteps::scopeList({
        &recipe(), &comment(), &directive(), &target(), &variable(), &operatorScope(), &separator(),
        &brace()});
    return *names;
}

Ref<TokenizedLine> MakefileTokenizer::tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const {
    ensureSets();
    bool nothingToScan = false;
    Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    LineText text(*line);
    int32_t n = text.length();
    // Tested ahead of everything else, so on a tab line a # or $ gets no run of its own.
    if (text.at(0) == '\t') {
        result->add(0, n, recipe());
        return result;
    }
    int32_t m = ScanSteps::skipBlanks(text, 0);
    if (m == n) return result;
    if (text.at(m) == '#') {
        result->add(m, n - m, comment());
        return result;
    }

    // The directive set holds "-include", so a word may also start with "-" before a letter.
    int32_t i = m;
    uint16_t first = text.at(m);
    // The minus needs a letter or underscore behind it, so a bare one is not taken as a word.
    if (isIdentStart(first) || (first == '-' && isIdentStart(text.at(m + 1)))) {
        int32_t o = ScanSteps::skipWhile(text, m + 1, isIdentCont);
        if (text.inSet(directives(), m, o - m)) {
            result->add(m, o - m, directive());
            i = o;
        }
    }
    // Searched from m and not from i, so the target run takes in the directive word when there is
    // one. Word characters include no colon, so t cannot lie before i.
    int32_t t = findTargetColon(text, m);
    if (t >= 0) {
        // A line that opens with a colon would otherwise give a run of length 0.
        if (t > m) result->add(m, t - m, target());
        // Stops on the colon, not past it, so the loop below scopes it as a separator.
        i = t;
    }

    while (i < n) {
        uint16_t ch = text.at(i);
        uint16_t next = text.at(i + 1);
        if (ch == '#') {
            result->add(i, n - i, comment());
            i = n;
        } else if (ch == '$') {
            // A lone $ at the end of the line refers to nothing and gets no run.
            if (i + 1 >= n) {
                i++;
                continue;
            }
            int32_t e = (next == '(' || next == '{') ? referenceEnd(text, i) : i + 2;
            result->add(i, e - i, variable());
            i = e;
        } else if (ch == ':') {
            bool assign = next == '=';
            result->add(i, assign ? 2 : 1, assign ? operatorScope() : separator());
            i += assign ? 2 : 1;
        } else if ((ch == '?' || ch == '+') && next == '=') {
            result->add(i, 2, operatorScope());
            i += 2;
        } else if (ch == '=') {
            result->add(i, 1, operatorScope());
            i++;
        } else if (ch == '{' || ch == '}') {
            result->add(i, 1, brace());
            i++;
        } else {
            i++;
        }
    }
    return result;
}

}  // namespace RiDir::Syntax
