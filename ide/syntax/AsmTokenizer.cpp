/*
 * Splits one assembler line into coloured runs in a single pass from left to right, choosing each
 * token from the character at the cursor and the one after it. Text that fits no token gets no
 * run. The block comment flag in the end state links a line to the next, while firstWord lasts for
 * one line and separates mnemonics from operands. The register set is shared by all instances and
 * must be filled before the first lookup.
 */
#include "ide/syntax/AsmTokenizer.h"

#include <string>

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;

namespace {

const Ref<String>& blockComment() { return VX_STR("comment.block.asm"); }
const Ref<String>& lineComment() { return VX_STR("comment.line.asm"); }
const Ref<String>& number() { return VX_STR("constant.numeric.asm"); }
const Ref<String>& singleQuoted() { return VX_STR("string.quoted.single.asm"); }
const Ref<String>& doubleQuoted() { return VX_STR("string.quoted.double.asm"); }
const Ref<String>& mnemonic() { return VX_STR("keyword.control.asm"); }
const Ref<String>& registerName() { return VX_STR("support.type.asm"); }
const Ref<String>& label() { return VX_STR("entity.name.function.asm"); }

constexpr bool isImmediateStart(uint16_t u) noexcept {
    return ScanSteps::isDigit(u) || u == '$' || u == '+' || u == '-';
}
// Takes no sign, so tokenizeLine steps over a leading one itself. "$" and "x" are accepted so that
// "#$1F" and "#0x1F" each stay one run.
constexpr bool isImmediatePart(uint16_t u) noexcept { return ScanSteps::isHexDigit(u) || u == 'x' || u == '$'; }
constexpr bool isBinaryDigit(uint16_t u) noexcept { return u == '0' || u == '1'; }

// A number from the digit at p: "0x" hex, "0b" binary, or a run of hex digits with an
// optional "h" suffix (so "0FFh" and "12ab" are one number each).
int32_t numberEnd(const LineText& text, int32_t p) {
    uint16_t next = text.at(p + 1);
    if (text.at(p) == '0' && (next == 'x' || next == 'X'))
        return ScanSteps::skipWhile(text, p + 2, ScanSteps::isHexDigit);
    // "b" is a hex digit too, so this test must come before the hex run below. In "0b1012" the
    // number ends before the 2.
    if (text.at(p) == '0' && (next == 'b' || next == 'B')) return ScanSteps::skipWhile(text, p + 2, isBinaryDigit);
    // Plain decimals pass through here as well, their digits being hex digits. For "0FFh" the run
    // stops at the "h", which the next line adds, giving four characters.
    int32_t e = ScanSteps::skipWhile(text, p + 1, ScanSteps::isHexDigit);
    if (text.at(e) == 'h' || text.at(e) == 'H') e++;
    return e;
}

}  // namespace

ScanSteps::WordSet& AsmTokenizer::registers() {
    static const Ref<ScanSteps::WordSet> set = Vx::make<ScanSteps::WordSet>();
    return *set;
}

void AsmTokenizer::addRange(ScanSteps::WordSet& set, const char* prefix, int32_t from, int32_t to) {
    for (int32_t k = from; k <= to; k++) set.add(String::fromUtf8(std::string(prefix) + std::to_string(k)));
}

void AsmTokenizer::ensureSets() {
    if (setsReady) return;
    ScanSteps::WordSet& set = registers();
    // x86
    ScanSteps::addWords(set, {"al",  "ah",  "bl",  "bh",  "cl",  "ch",  "dl",  "dh",  "ax",  "bx",
                              "cx",  "dx",  "si",  "di",  "sp",  "bp",  "eax", "ebx", "ecx", "edx",
                              "esi", "edi", "esp", "ebp", "eip", "rax", "rbx", "rcx", "rdx", "rsi",
                              "rdi", "rsp", "rbp", "rip", "cs",  "ds",  "es",  "fs",  "gs",  "ss"});
    // The ARM range below names r8 to r15 again, and "sp" stands in two lists; in a set the
    // repeats change nothing.
    addRange(set, "r", 8, 15);
    addRange(set, "xmm", 0, 15);
    addRange(set, "ymm", 0, 15);
    // ARM
    addRange(set, "r", 0, 15);
    // The ranges end at 30 because register number 31 has no numbered name: it is the zero
    // register or the stack pointer, listed by name below.
    addRange(set, "x", 0, 30);
    addRange(set, "w", 0, 30);
    ScanSteps::addWords(set, {"sp", "lr", "pc", "fp", "xzr", "wzr", "cpsr", "spsr"});
    // 68k
    addRange(set, "d", 0, 7);
    addRange(set, "a", 0, 7);
    ScanSteps::addWords(set, {"sr", "ccr", "usp", "ssp"});
    setsReady = true;
}

bool AsmTokenizer::colonFollows(const LineText& text, int32_t from, int32_t end) noexcept {
    while (from < end && ScanSteps::isBlank(text.at(from))) from++;
    // A word that ends the line leaves `from` equal to `end` and is no label. In "loop :" the scan
    // moves from 4 to 5 and finds the colon.
    return from < end && text.at(from) == ':';
}

const SyntaxTokenizer::ScopeNames& AsmTokenizer::scopeNames() {
    // A scope that tokenizeLine starts to use has to be added here too, or emittedScopes no longer
    // covers its runs.
    static const Ref<ScopeNames> names = ScanSteps::scopeList({
        &blockComment(), &lineComment(), &number(), &singleQuoted(), &doubleQuoted(), &mnemonic(),
        &registerName(), &label()});
    return *names;
}

Ref<TokenizedLine> AsmTokenizer::tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const {
    ensureSets();
    bool nothingToScan = false;
    Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    // A reference into the result, so what the block comment steps write to inBlockComment is the
    // state handed back with the line.
    TokenizerState& end = *result->endState;
    LineText text(*line);
    int32_t n = text.length();
    int32_t i = 0;
    if (end.inBlockComment) {
        i = ScanSteps::continueBlock(text, 0, "*/", end.inBlockComment, *result, blockComment());
        if (i < 0) return result;
    }

    bool firstWord = true;
    while (i < n) {
        uint16_t ch = text.at(i);
        uint16_t next = text.at(i + 1);
        if (ch == '/' && next == '*') {
            i = ScanSteps::openBlock(text, i, 2, "*/", end.inBlockComment, *result, blockComment());
        } else if (ch == ';' || ch == '@' || (ch == '/' && next == '/')) {
            result->add(i, n - i, lineComment());
            i = n;
        } else if (ch == '#') {
            if (i + 1 < n && isImmediateStart(next)) {
                // For "#-$1F", e starts at 1, passes the sign to 2 and stops at 5, so the run
                // covers all five characters.
                int32_t e = i + 1;
                if (next == '+' || next == '-') e++;
                e = ScanSteps::skipWhile(text, e, isImmediatePart);
                result->add(i, e - i, number());
                i = e;
            } else {
                result->add(i, n - i, lineComment());
                i = n;
            }
        } else if (ch == '$') {
            // A "$" without a hex digit after it gets no run; in "$loop" the scan goes on at
            // "loop" as an ordinary word.
            if (ScanSteps::isHexDigit(next)) {
                int32_t e = ScanSteps::skipWhile(text, i + 1, ScanSteps::isHexDigit);
                result->add(i, e - i, number());
                i = e;
            } else {
                i++;
            }
        } else if (ch == '\'' || ch == '"') {
            int32_t e = ScanSteps::quotedEnd(text, i, ScanSteps::Escapes::Backslash);
            result->add(i, e - i, ch == '\'' ? singleQuoted() : doubleQuoted());
            i = e;
        } else if (ScanSteps::isDigit(ch)) {
            // Only a digit that begins a token gets here: the 0 of "r0" was already taken with its
            // word, and "FFh" without a leading digit is read as a word.
            int32_t e = numberEnd(text, i);
            result->add(i, e - i, number());
            i = e;
        } else if (ch == '.' && isIdentStart(next)) {
            int32_t e = ScanSteps::skipWhile(text, i + 1, isIdentCont);
            if (colonFollows(text, e, n)) {
                result->add(i, e - i, label());
            } else {
                // A dotted word gets this scope wherever it stands, not just as the first word. It
                // also uses up the first place, so "main" in ".globl main" is not taken for an
                // instruction.
                result->add(i, e - i, mnemonic());
                firstWord = false;
            }
            i = e;
        } else if (isIdentStart(ch)) {
            // Dots count as part of the word, so "move.l" is one mnemonic.
            int32_t e = ScanSteps::skipWhile(text, i + 1, isIdentCont);
            if (colonFollows(text, e, n)) {
                result->add(i, e - i, label());
            } else {
                // The position is tested before the register set, so a register name standing
                // first is coloured as a mnemonic. In "loop: mov eax, count", "loop" is a label,
                // "mov" the mnemonic, "eax" a register, and "count" gets no run.
                if (firstWord)
                    result->add(i, e - i, mnemonic());
                else if (text.inSetLowered(registers(), i, e - i))
                    result->add(i, e - i, registerName());
                firstWord = false;
            }
            i = e;
        } else {
            // Blanks, commas, brackets and the colon after a label end up here. Each branch has to
            // move i forward, or the loop would not end.
            i++;
        }
    }
    return result;
}

}  // namespace RiDir::Syntax
