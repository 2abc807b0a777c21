/*
 * Turns a parsed pattern into a flat instruction list and searches text with it by backtracking.
 * RegexProgram::compile lets Compiler walk the node tree, then works out which units can begin a
 * match of the whole pattern and of each quantifier's body. RegexMatcher::matchAt picks byte or
 * wide access to the text and hands over to search, which tries start positions from left to right
 * and runs Machine at each plausible one. Machine keeps its undo entries and capture spans in
 * vectors owned by the matcher, so one matcher serves one search at a time. The steps are charged
 * to a RegexBudget, and running out raises a RangeError.
 */
#include "javascript/regex/RegexMatcher.h"

#include <algorithm>
#include <string>

#include "foundation/lang/Exception.h"

namespace Vx::Js::Regex {

using K = RegexNodeKind;
using Instr = RegexProgram::Instr;

namespace {

// The operand `a` depends on the op: a target pc for OP_SPLIT and OP_JMP, a group number for
// OP_GROUP_START and OP_GROUP_END, an index into quants for OP_QUANT, OP_BODY_END and OP_STAR, and
// an index into classes for OP_CLASS. The ops from OP_CHAR to OP_SPACE consume one unit; the
// assertions after them consume nothing.
enum Op : uint8_t {
    OP_CHAR,
    OP_ANY,
    OP_CLASS,
    OP_DIGIT,
    OP_WORD,
    OP_SPACE,
    OP_BOUNDARY,
    OP_BOL,
    OP_EOL,
    OP_SPLIT,
    OP_JMP,
    OP_GROUP_START,
    OP_GROUP_END,
    OP_QUANT,
    OP_BODY_END,
    OP_STAR,
    OP_MATCH,
    OP_FAIL,
};

// ---- Compilation ----

void setBit(uint64_t* bits, uint16_t c) noexcept { bits[c >> 6] |= uint64_t{1} << (c & 63); }
// Both helpers address a table of two 64-bit words, so callers must keep c below 128. For 'a', 97,
// that is word 97 >> 6 = 1 and bit 97 & 63 = 33.
bool hasBit(const uint64_t* bits, uint16_t c) noexcept { return (bits[c >> 6] >> (c & 63)) & 1; }

// True for nodes that test exactly one unit. Their repetition needs no marker or body loop, since
// giving back one repetition is just moving back one position. The boundary shorthand "b" has no
// width and is left out.
bool isSingleUnitTest(const RegexNode* node) noexcept {
    switch (node->kind) {
        case K::CHAR:
        case K::DOT:
        case K::CLASS: return true;
        case K::SHORTHAND: return node->shorthand && node->shorthand->view() != "b";
        default: return false;
    }
}

// Appends code in pattern order and patches forward jumps once their target is known. Instructions
// refer to each other by index, because the code vector can move while it grows.
class Compiler {
public:
    explicit Compiler(RegexProgram& program) : program_(program) {}

    // A null node emits nothing and so matches the empty text. Node kinds the switch does not know
    // become OP_FAIL, and firstSetOf reports the same kinds as unknown, so the two must be
    // extended together.
    void compile(const RegexNode* node) {
        if (!node) return;
        switch (node->kind) {
            case K::CHAR:
            case K::DOT:
            case K::CLASS:
            case K::SHORTHAND: emitTest(node); return;
            case K::ANCHOR: emit(node->anchor && node->anchor->view() == "^" ? OP_BOL : OP_EOL); return;
            case K::SEQUENCE:
                for (const auto& child : node->children) compile(child.get());
                return;
            // Each branch but the last is preceded by a split pointing at the next branch and
            // followed by a jump to the end. For a|b from pc 0: 0 split to 3, 1 test a, 2 jump to
            // 4, 3 test b, and 4 is whatever follows. Branches are therefore tried from left to
            // right.
            case K::ALTERNATION: {
                std::vector<size_t> jumps;
                for (size_t i = 0; i < node->children.size(); i++) {
                    bool last = i + 1 == node->children.size();
                    size_t split = last ? 0 : emit(OP_SPLIT);
                    compile(node->children[i].get());
                    if (!last) {
                        jumps.push_back(emit(OP_JMP));
                        program_.code[split].a = pc();
                    }
                }
                for (size_t jump : jumps) program_.code[jump].a = pc();
                return;
            }
            case K::QUANTIFIER: {
                // Plain groups around the body are peeled off, so that (?:a)* gets the cheap
                // OP_STAR form just as a* does. Capturing groups stay, as they must record their
                // spans.
                const RegexNode* body = node->child.get();
                while (body && body->kind == K::NON_CAPTURING_GROUP) body = body->child.get();
                RegexProgram::Quant quant;
                quant.min = node->min;
                quant.max = node->max;
                quant.greedy = node->greedy;
                int32_t index = static_cast<int32_t>(program_.quants.size());
                program_.quants.push_back(quant);
                // Kept parallel to quants: both are pushed before the body is compiled, so a
                // nested quantifier gets a higher index in both.
                quantBodies.push_back(body);
                bool single = body && isSingleUnitTest(body);
                size_t entry = emit(single ? OP_STAR : OP_QUANT);
                program_.code[entry].a = index;
                // Looked up by index each time instead of held by reference: compiling the body
                // may add nested quantifiers and move the vector.
                program_.quants[static_cast<size_t>(index)].bodyPc = pc();
                if (single) {
                    // This instruction is data for the OP_STAR before it: the star applies it to
                    // the text itself and continues at exitPc, one past it.
                    emitTest(body);
                } else {
                    compile(body);
                    program_.code[emit(OP_BODY_END)].a = index;
                }
                program_.quants[static_cast<size_t>(index)].exitPc = pc();
                return;
            }
            case K::GROUP:
                program_.code[emit(OP_GROUP_START)].a = node->groupIndex;
                compile(node->child.get());
                program_.code[emit(OP_GROUP_END)].a = node->groupIndex;
                return;
            case K::NON_CAPTURING_GROUP: compile(node->child.get()); return;
            default: emit(OP_FAIL); return;
        }
    }

    size_t emit(uint8_t op) {
        Instr instr;
        instr.op = op;
        program_.code.push_back(instr);
        return program_.code.size() - 1;
    }

    int32_t pc() const noexcept { return static_cast<int32_t>(program_.code.size()); }

    // The body of each quantifier, by its index.
    std::vector<const RegexNode*> quantBodies;

private:
    // Emits one instruction and then fills it in place. The reference stays valid because nothing
    // else is emitted before the return.
    void emitTest(const RegexNode* node) {
        Instr& instr = program_.code[emit(OP_CHAR)];
        switch (node->kind) {
            case K::CHAR:
                instr.flag = program_.ignoreCase;
                // Folded here once, so that matching has to fold just the input unit.
                instr.ch = program_.ignoreCase ? RegexMatcher::toLower(node->ch) : node->ch;
                return;
            case K::DOT: instr.op = OP_ANY; return;
            case K::CLASS: {
                instr.op = OP_CLASS;
                instr.a = static_cast<int32_t>(program_.classes.size());
                RegexProgram::CharClass cls;
                cls.negated = node->classNegated;
                // Answers for the 128 ASCII units are worked out in advance, which makes testing
                // one of them a single bit lookup.
                for (uint16_t c = 0; c < 128; c++) {
                    // The hit before negation; negation is applied when testing.
                    bool hit = false;
                    for (size_t i = 0; i + 1 < node->ranges.size() && !hit; i += 2) hit = node->ranges[i] <= c && c <= node->ranges[i + 1];
                    for (size_t i = 0; i < node->classShorthands.size() && !hit; i++) {
                        // Case carries the negation: an uppercase letter is below 'a' and stands
                        // for the negated form. 'D' becomes name 'd' with negated true, so '5' is
                        // no hit and 'x' is one.
                        uint16_t letter = node->classShorthands[i];
                        hit = RegexMatcher::matchesShorthand(RegexMatcher::toLower(letter), letter < 'a', c);
                    }
                    if (hit) setBit(cls.ascii, c);
                }
                // A pair is kept whole if its upper end reaches 128. A range from 97 to 233 sets
                // the bits 97 to 127 above and is also stored here; its low part does no harm,
                // since the wide list is consulted just for units from 128 up.
                for (size_t i = 0; i + 1 < node->ranges.size(); i += 2) {
                    if (node->ranges[i + 1] >= 128) {
                        cls.wideRanges.push_back(node->ranges[i]);
                        cls.wideRanges.push_back(node->ranges[i + 1]);
                    }
                }
                // One negated shorthand in the class is enough to make every unit from 128 up a
                // hit, before the negation of the class itself.
                for (uint16_t letter : node->classShorthands) cls.wideShorthandHit |= letter < 'a';
                program_.classes.push_back(std::move(cls));
                return;
            }
            default: {
                std::string_view name = node->shorthand ? node->shorthand->view() : std::string_view();
                instr.op = name == "d" ? OP_DIGIT : name == "w" ? OP_WORD : name == "s" ? OP_SPACE : OP_BOUNDARY;
                instr.flag = node->negated;
                return;
            }
        }
    }

    RegexProgram& program_;
};

// The units a match of a node can begin with. `known` false: any unit may begin one.
struct FirstSet {
    bool known = true;
    // The node may match without consuming a unit, so what follows it can also supply the first
    // unit. A caller that filters by the set must not do so while this is true.
    bool canBeEmpty = false;
    uint64_t ascii[2] = {0, 0};
    // Stands for all units from 128 up together; they are not told apart.
    bool wide = false;

    // Leaves canBeEmpty alone, because the callers combine it differently: a sequence can be empty
    // if all its parts can, an alternation if one branch can.
    void add(const FirstSet& other) {
        ascii[0] |= other.ascii[0];
        ascii[1] |= other.ascii[1];
        wide |= other.wide;
        known &= other.known;
    }
};

// The set may hold too much but must not miss a unit: an extra one costs a failed try, a missing
// one loses matches. For a*b the star gives {a} and may be empty, so b is added and the result is
// {a, b}, not empty.
FirstSet firstSetOf(const RegexNode* node, const RegexProgram& program) {
    FirstSet set;
    if (!node) {
        set.canBeEmpty = true;
        return set;
    }
    switch (node->kind) {
        case K::CHAR:
            if (node->ch < 128) {
                setBit(set.ascii, node->ch);
                // Both cases are entered, because the lookup uses the input unit unfolded. For 'K'
                // these are 'K', 'k' and 'K' again from 107 - 32 = 75.
                if (program.ignoreCase) {
                    uint16_t lower = RegexMatcher::toLower(node->ch);
                    setBit(set.ascii, lower);
                    if (lower >= 'a' && lower <= 'z') setBit(set.ascii, static_cast<uint16_t>(lower - 32));
                }
            } else {
                set.wide = true;
            }
            return set;
        case K::CLASS:
        case K::SHORTHAND: {
            if (node->kind == K::SHORTHAND && node->shorthand && node->shorthand->view() == "b") {
                // Zero width: the unit after the assertion is the first one the match consumes.
                set.canBeEmpty = true;
                return set;
            }
            for (uint16_t c = 0; c < 128; c++) {
                bool hit;
                if (node->kind == K::CLASS) hit = RegexMatcher::matchesCharClass(*node, c);
                else hit = RegexMatcher::matchesShorthand(node->shorthand->unitAt(0), node->negated, c);
                if (hit) setBit(set.ascii, c);
            }
            // An overestimate: whether the test accepts a given unit from 128 up is left to the
            // match itself.
            set.wide = true;
            return set;
        }
        case K::DOT:
            for (uint16_t c = 0; c < 128; c++)
                if (c != '\n') setBit(set.ascii, c);
            set.wide = true;
            return set;
        // Zero width, as the word boundaries above.
        case K::ANCHOR: set.canBeEmpty = true; return set;
        case K::SEQUENCE: {
            set.canBeEmpty = true;
            for (const auto& child : node->children) {
                FirstSet part = firstSetOf(child.get(), program);
                set.add(part);
                if (!set.known) return set;
                // The first part that must consume a unit settles the set; later parts cannot
                // supply the first unit.
                if (!part.canBeEmpty) {
                    set.canBeEmpty = false;
                    break;
                }
            }
            return set;
        }
        case K::ALTERNATION:
            for (const auto& child : node->children) {
                FirstSet part = firstSetOf(child.get(), program);
                set.add(part);
                set.canBeEmpty |= part.canBeEmpty;
                if (!set.known) return set;
            }
            return set;
        case K::QUANTIFIER: {
            set = firstSetOf(node->child.get(), program);
            // Zero repetitions are allowed, so the body's units stay in the set but the next part
            // may begin the match too.
            if (node->min <= 0 || (node->max != -1 && node->max <= 0)) set.canBeEmpty = true;
            return set;
        }
        case K::GROUP:
        case K::NON_CAPTURING_GROUP: return firstSetOf(node->child.get(), program);
        default: set.known = false; return set;
    }
}

// Whether a capturing group lies inside a repetition within the node (`repeated`: the node
// itself is inside one). A repetition's body keeps the first way it matched and drops what it
// would restore, so the groups it set keep their spans even when the pattern around it fails.
bool holdsRepeatedGroup(const RegexNode* node, bool repeated) {
    if (!node) return false;
    // With the body of (?:(a)+b)* the walk passes the inner + before it meets the group, so the
    // answer is true. With the body of (a)+ the group itself is met first, outside any inner
    // repetition, and the answer is false.
    if (node->kind == K::GROUP && repeated) return true;
    if (node->kind == K::QUANTIFIER) repeated = true;
    for (const auto& child : node->children)
        if (holdsRepeatedGroup(child.get(), repeated)) return true;
    return holdsRepeatedGroup(node->child.get(), repeated);
}

// ---- Matching ----

enum Frame : int32_t {
    // What the fields a, b, c of an entry hold: BT_SPLIT target pc and position; BT_GROUP group
    // number, old start and old end; BT_MARKER, BT_GREEDY and BT_LAZY quantifier, position and
    // repetition count; BT_STAR quantifier, lowest and current end; BT_LAZY_STAR quantifier,
    // position and count. BT_MARKER also keeps the index of the enclosing marker in d.
    BT_SPLIT,
    BT_GROUP,
    BT_MARKER,
    BT_GREEDY,
    BT_LAZY,
    BT_STAR,
    BT_LAZY_STAR,
};

using Entry = RegexMatcher::BacktrackEntry;

// Reading through uint8_t keeps bytes from 128 up positive: 0xE9 becomes unit 233.
struct ByteUnits {
    const uint8_t* bytes;
    uint16_t operator[](int32_t i) const noexcept { return bytes[i]; }
};

struct WideUnits {
    const Lang::String* text;
    uint16_t operator[](int32_t i) const noexcept { return text->unitAt(static_cast<uint32_t>(i)); }
};

[[noreturn]] void failBudget(const RegexBudget& budget) {
    VX_FAIL(Lang::String::fromUtf8("RangeError: regular expression search gave up after " + std::to_string(budget.limit()) +
                                   " steps on an input of " + std::to_string(budget.inputLength()) +
                                   " characters (the pattern backtracks too much)"));
}

[[noreturn]] void failStack(size_t limit, int32_t length) {
    VX_FAIL(Lang::String::fromUtf8("RangeError: regular expression search gave up after " + std::to_string(limit) +
                                   " pending alternatives on an input of " + std::to_string(length) +
                                   " characters (the pattern backtracks too much)"));
}

// Runs one program over one text. It is a template over the unit access, so the choice between
// bytes and wide units is made once per search and not at each unit.
template <class Units>
class Machine {
public:
    Machine(const RegexProgram& program, Units units, int32_t length, RegexBudget& budget, std::vector<MatchSpan>& spans,
            std::vector<Entry>& stack)
        : p_(program), u_(units), n_(length), budget_(budget), spans_(spans), stack_(stack),
          stackLimit_((static_cast<size_t>(length) + program.code.size()) * 4 + 65536) {}

    // Tests one unit against a single-unit instruction, without bounds checks: the caller makes
    // sure the position lies inside the text. Ops of other kinds answer false.
    bool test(const Instr& in, uint16_t c) const noexcept {
        switch (in.op) {
            case OP_CHAR: return (in.flag ? RegexMatcher::toLower(c) : c) == in.ch;
            case OP_ANY: return c != '\n';
            case OP_CLASS: {
                const RegexProgram::CharClass& cls = p_.classes[static_cast<size_t>(in.a)];
                bool hit;
                if (c < 128) {
                    hit = hasBit(cls.ascii, c);
                } else {
                    hit = cls.wideShorthandHit;
                    for (size_t i = 0; i + 1 < cls.wideRanges.size() && !hit; i += 2) hit = cls.wideRanges[i] <= c && c <= cls.wideRanges[i + 1];
                }
                return hit != cls.negated;
            }
            case OP_DIGIT: return (c >= '0' && c <= '9') != in.flag;
            case OP_WORD: return RegexMatcher::isWordChar(c) != in.flag;
            case OP_SPACE: return RegexMatcher::isSpaceChar(c) != in.flag;
            default: return false;
        }
    }

    // How many units from `from` on, at most `most`, the single-unit test matches one after another.
    int32_t scan(const Instr& in, int32_t from, int32_t most) const noexcept {
        // Compares the remaining length first, because from + most would overflow when most is
        // INT32_MAX. With 10 units, from 4 and no maximum, 6 is less than most and end is 10.
        int32_t end = n_ - from < most ? n_ : from + most;
        int32_t i = from;
        switch (in.op) {
            case OP_CLASS: {
                const RegexProgram::CharClass& cls = p_.classes[static_cast<size_t>(in.a)];
                while (i < end) {
                    uint16_t c = u_[i];
                    // Stops where the class refuses the unit, or at a unit outside ASCII, which
                    // the general loop below then judges by the wide ranges and goes on from.
                    if (c >= 128 || hasBit(cls.ascii, c) == cls.negated) break;
                    i++;
                }
                break;
            }
            case OP_DIGIT:
                if (!in.flag) {
                    while (i < end && u_[i] >= '0' && u_[i] <= '9') i++;
                }
                break;
            case OP_WORD:
                if (!in.flag) {
                    while (i < end && RegexMatcher::isWordChar(u_[i])) i++;
                }
                break;
            default: break;
        }
        // The general test for what the loops above leave (a unit outside ASCII, other tests).
        while (i < end && test(in, u_[i])) i++;
        return i - from;
    }

    // Whether a repetition of the quantifier's body may begin at the position.
    bool canBegin(const RegexProgram::Quant& quant, int32_t at) const noexcept {
        if (!quant.hasFirstSet) return true;
        // A first set is stored just for bodies that must consume a unit, and at the end of the
        // text none is left.
        if (at >= n_) return false;
        uint16_t c = u_[at];
        return c < 128 ? hasBit(quant.firstAscii, c) : quant.firstWide;
    }

    bool wordAt(int32_t i) const noexcept { return i >= 0 && i < n_ && RegexMatcher::isWordChar(u_[i]); }

    // The sole way onto the stack, so the limit holds for all entry types. Going over it raises an
    // error instead of letting memory grow.
    void push(int32_t type, int32_t a, int32_t b, int32_t c = 0, int32_t d = 0) {
        if (stack_.size() >= stackLimit_) failStack(stackLimit_, n_);
        stack_.push_back(Entry{type, a, b, c, d});
    }

    // Charges the steps to the shared budget and raises when it refuses them, then lets the budget
    // check its deadline. Both can end the search from here.
    void spend(int64_t steps) {
        if (!budget_.spend(steps)) failBudget(budget_);
        budget_.checkDeadline();
    }

    // The end of a match that starts at `start`, or -1.
    int32_t run(int32_t start) {
        stack_.clear();
        // Index of the topmost BT_MARKER on the stack, or -1: the repetition body being matched
        // right now. Markers are chained through d, so both finishing a body and backtracking out
        // of it restore the enclosing one.
        int32_t topMarker = -1;
        int32_t pos = start;
        int32_t pc = 0;
        int32_t q = 0;
        int32_t k = 0;
        int64_t steps = 0;
        const Instr* code = p_.code.data();
        for (;;) {
            // Steps are counted locally and settled with the budget now and then.
            if (++steps >= 4096) {
                spend(steps);
                steps = 0;
            }
            const Instr& in = code[pc];
            switch (in.op) {
                case OP_CHAR:
                case OP_ANY:
                case OP_CLASS:
                case OP_DIGIT:
                case OP_WORD:
                case OP_SPACE:
                    if (pos < n_ && test(in, u_[pos])) {
                        pos++;
                        pc++;
                        continue;
                    }
                    goto backtrack;
                case OP_BOUNDARY:
                    // The flag is the negation. At position 0 of "ab" the left side is no word
                    // unit and the right side is one; they differ, so the plain form passes and
                    // the negated one fails.
                    if ((wordAt(pos - 1) != wordAt(pos)) == in.flag) goto backtrack;
                    pc++;
                    continue;
                case OP_BOL:
                    if (pos == 0 || (p_.multiline && u_[pos - 1] == '\n')) {
                        pc++;
                        continue;
                    }
                    goto backtrack;
                case OP_EOL:
                    if (pos == n_ || (p_.multiline && u_[pos] == '\n')) {
                        pc++;
                        continue;
                    }
                    goto backtrack;
                // Goes on with the next instruction and remembers the other branch together with
                // the position to retry it from.
                case OP_SPLIT:
                    push(BT_SPLIT, in.a, pos);
                    pc++;
                    continue;
                case OP_JMP: pc = in.a; continue;
                case OP_GROUP_START: {
                    MatchSpan& span = spans_[static_cast<size_t>(in.a)];
                    // Saves the end as well as the start, so undoing this entry also undoes the
                    // matching OP_GROUP_END, which pushes nothing itself.
                    push(BT_GROUP, in.a, span.start, span.end);
                    span.start = pos;
                    pc++;
                    continue;
                }
                case OP_GROUP_END:
                    spans_[static_cast<size_t>(in.a)].end = pos;
                    pc++;
                    continue;
                case OP_QUANT:
                    q = in.a;
                    k = 0;
                    if (p_.quants[static_cast<size_t>(q)].greedy) goto enterGreedy;
                    goto enterLazy;
                case OP_BODY_END: {
                    // The body matched on its own: keep that way of matching it.
                    Entry marker = stack_[static_cast<size_t>(topMarker)];
                    // Drops the marker and all that the body pushed above it, so from now on the
                    // repetition is undone as a whole. The marker is copied first because its slot
                    // goes away here. In the greedy case the BT_GREEDY entry is now on top.
                    stack_.resize(static_cast<size_t>(topMarker));
                    topMarker = marker.d;
                    q = marker.a;
                    k = marker.c;
                    const RegexProgram::Quant& quant = p_.quants[static_cast<size_t>(q)];
                    if (quant.greedy) {
                        // Going round again needs progress. Without this test a body that matches
                        // the empty text would repeat at the same position forever.
                        if (pos != marker.b) {
                            k++;
                            goto enterGreedy;
                        }
                        // An empty repetition ends the loop uncounted: on to the fallback
                        // pushed just below the marker.
                        stack_.pop_back();
                        pos = marker.b;
                        goto greedyFallback;
                    }
                    if (pos != marker.b) {
                        k++;
                        goto enterLazy;
                    }
                    goto backtrack;
                }
                case OP_STAR: {
                    const RegexProgram::Quant& quant = p_.quants[static_cast<size_t>(in.a)];
                    const Instr& body = code[quant.bodyPc];
                    int32_t least = std::max(quant.min, 0);
                    if (quant.greedy) {
                        int32_t count = scan(body, pos, quant.max == -1 ? INT32_MAX : quant.max);
                        // The units run over in the scan are charged like ordinary steps, so a
                        // long scan is not free for the budget.
                        steps += count;
                        if (count < quant.min) goto backtrack;
                        // Nothing after the repetition can fail when the match ends there.
                        if (count > least && code[quant.exitPc].op != OP_MATCH) push(BT_STAR, in.a, pos + least, pos + count);
                        pos += count;
                    } else {
                        // Takes the required units first, then leaves at once for what follows;
                        // more are taken one at a time from the BT_LAZY_STAR entry when that
                        // fails.
                        int32_t count = 0;
                        while (count < least) {
                            if (!((quant.max == -1 || count < quant.max) && pos < n_ && test(body, u_[pos]))) goto backtrack;
                            pos++;
                            count++;
                        }
                        steps += count;
                        if (code[quant.exitPc].op != OP_MATCH) push(BT_LAZY_STAR, in.a, pos, count);
                    }
                    pc = quant.exitPc;
                    continue;
                }
                case OP_MATCH:
                    spend(steps);
                    return pos;
                default: goto backtrack;
            }

        enterGreedy: {
            const RegexProgram::Quant& quant = p_.quants[static_cast<size_t>(q)];
            // A body that cannot begin here fails at once: straight on to what its failure does.
            if ((quant.max == -1 || k < quant.max) && canBegin(quant, pos)) {
                // The order matters: BT_GREEDY lies below the marker, so it survives the cut in
                // OP_BODY_END and is reached when the body fails. For (?:ab)* on "abac" the second
                // body fails at 'c'; the marker is popped, then BT_GREEDY brings back position 2
                // and count 1, and the loop is left there.
                push(BT_GREEDY, q, pos, k);
                push(BT_MARKER, q, pos, k, topMarker);
                topMarker = static_cast<int32_t>(stack_.size()) - 1;
                pc = quant.bodyPc;
                continue;
            }
        }
        greedyFallback: {
            const RegexProgram::Quant& quant = p_.quants[static_cast<size_t>(q)];
            // Reached when no further repetition matched; k counts the completed ones. Below the
            // minimum the loop may not be left, so an older entry has to help.
            if (k < quant.min) goto backtrack;
            pc = quant.exitPc;
            continue;
        }
        enterLazy: {
            const RegexProgram::Quant& quant = p_.quants[static_cast<size_t>(q)];
            // With enough repetitions the exit is tried first, and BT_LAZY leads to lazyBody for
            // one more if that fails. Below the minimum control falls straight into the body.
            if (k >= quant.min) {
                push(BT_LAZY, q, pos, k);
                pc = quant.exitPc;
                continue;
            }
        }
        lazyBody: {
            const RegexProgram::Quant& quant = p_.quants[static_cast<size_t>(q)];
            if ((quant.max == -1 || k < quant.max) && canBegin(quant, pos)) {
                push(BT_MARKER, q, pos, k, topMarker);
                topMarker = static_cast<int32_t>(stack_.size()) - 1;
                pc = quant.bodyPc;
                continue;
            }
            goto backtrack;
        }

        backtrack:
            for (;;) {
                if (stack_.empty()) {
                    spend(steps);
                    return -1;
                }
                // Entries are charged too, so that a pattern which mostly backtracks uses up its
                // budget as well.
                steps++;
                Entry& top = stack_.back();
                switch (top.type) {
                    case BT_SPLIT:
                        pc = top.a;
                        pos = top.b;
                        stack_.pop_back();
                        goto resume;
                    case BT_GROUP:
                        spans_[static_cast<size_t>(top.a)] = MatchSpan{top.b, top.c};
                        stack_.pop_back();
                        continue;
                    case BT_MARKER:
                        // The body has failed in every way it had; the enclosing body becomes the
                        // current one again.
                        topMarker = top.d;
                        stack_.pop_back();
                        continue;
                    case BT_GREEDY:
                        q = top.a;
                        pos = top.b;
                        k = top.c;
                        stack_.pop_back();
                        goto greedyFallback;
                    case BT_LAZY:
                        q = top.a;
                        pos = top.b;
                        k = top.c;
                        stack_.pop_back();
                        goto lazyBody;
                    case BT_STAR: {
                        const RegexProgram::Quant& quant = p_.quants[static_cast<size_t>(top.a)];
                        // Gives back one unit per visit and changes the entry in place. For a*
                        // over "aaa" from 0 the entry starts with 0 and 3; the exit was tried at 3
                        // and is now retried at 2, 1 and 0, with the entry popped at 0.
                        pos = --top.c;
                        if (top.c <= top.b) stack_.pop_back();
                        pc = quant.exitPc;
                        goto resume;
                    }
                    case BT_LAZY_STAR: {
                        const RegexProgram::Quant& quant = p_.quants[static_cast<size_t>(top.a)];
                        int32_t at = top.b;
                        int32_t count = top.c;
                        // Takes one more unit and tries the exit again, keeping the same entry
                        // with its new position and count. At the maximum, the end of the text or
                        // a refused unit the entry is spent.
                        if ((quant.max == -1 || count < quant.max) && at < n_ && test(code[quant.bodyPc], u_[at])) {
                            top.b = at + 1;
                            top.c = count + 1;
                            pos = at + 1;
                            pc = quant.exitPc;
                            goto resume;
                        }
                        stack_.pop_back();
                        continue;
                    }
                    default: stack_.pop_back(); continue;
                }
            }
        resume:;
        }
    }

private:
    const RegexProgram& p_;
    Units u_;
    int32_t n_;
    RegexBudget& budget_;
    std::vector<MatchSpan>& spans_;
    std::vector<Entry>& stack_;
    size_t stackLimit_;
};

// Tries each start from `start` up to and including the length, since an empty match can sit at
// the very end, and returns the first that succeeds. The leftmost start therefore wins over a
// longer match further right.
template <class Units>
std::optional<MatchResult> search(const RegexProgram& program, Units units, int32_t length, int32_t start, RegexBudget& budget,
                                  std::vector<Entry>& stack, std::vector<MatchSpan>& spans, bool withGroups) {
    // One span for the whole match and one per capture number, so a group's number is its index.
    // The group instructions index this vector without a check.
    spans.assign(static_cast<size_t>(program.groupCount) + 1, MatchSpan());
    Machine<Units> machine(program, units, length, budget, spans, stack);
    for (int32_t s = start; s <= length; s++) {
        if (program.hasFirstSet) {
            while (s < length) {
                uint16_t c = units[s];
                if (c < 128 ? hasBit(program.firstAscii, c) : program.firstWide) break;
                s++;
            }
            // Every match consumes a unit, so none starts at the end.
            if (s >= length) break;
        }
        // A failed run can leave spans behind, because the restore entries inside a finished
        // repetition were dropped. They must not show up in a match from a later start.
        for (size_t g = 1; g < spans.size(); g++) spans[g] = MatchSpan();
        spans[0] = MatchSpan{s, -1};
        budget.startAt(s);
        machine.spend(1);
        int32_t end = machine.run(s);
        if (end >= 0) {
            spans[0].end = end;
            MatchResult result;
            result.index = s;
            result.end = end;
            // The copy is the costly part of a result, so callers that need just the position can
            // leave it out.
            if (withGroups) result.groups = spans;
            return result;
        }
    }
    return std::nullopt;
}

}  // namespace

// The flags must be set before compiling, as the compiler and firstSetOf read ignoreCase from the
// program. The quantifiers' first sets come last, when all quantifiers and their bodies are known.
Ref<RegexProgram> RegexProgram::compile(const Ref<RegexNode>& root, int32_t groupCount, bool ignoreCase, bool multiline) {
    auto program = make<RegexProgram>();
    program->groupCount = groupCount;
    program->ignoreCase = ignoreCase;
    program->multiline = multiline;
    Compiler compiler(*program);
    compiler.compile(root.get());
    // Must follow the whole pattern: jumps and exits at the pattern's end point here, and OP_STAR
    // looks for it at its exit to save an entry.
    compiler.emit(OP_MATCH);
    FirstSet first = firstSetOf(root.get(), *program);
    // If an empty match is possible, each position has to be tried, the end of the text included,
    // so no filter is stored. Repeated groups need no check here, unlike below, since search
    // clears the spans before each start.
    if (first.known && !first.canBeEmpty) {
        program->hasFirstSet = true;
        program->firstAscii[0] = first.ascii[0];
        program->firstAscii[1] = first.ascii[1];
        program->firstWide = first.wide;
    }
    for (size_t i = 0; i < program->quants.size(); i++) {
        // A body that fails leaves behind the spans of the groups inside its own repetitions,
        // which the walk then reports: such a body is always tried, so they are the same.
        if (holdsRepeatedGroup(compiler.quantBodies[i], false)) continue;
        FirstSet body = firstSetOf(compiler.quantBodies[i], *program);
        // A body that can match nothing may begin anywhere, even at the end of the text, where
        // canBegin would refuse it.
        if (!body.known || body.canBeEmpty) continue;
        Quant& quant = program->quants[i];
        quant.hasFirstSet = true;
        quant.firstAscii[0] = body.ascii[0];
        quant.firstAscii[1] = body.ascii[1];
        quant.firstWide = body.wide;
    }
    return program;
}

// Expects the lowercase name. An unknown name matches nothing, or everything when negated.
bool RegexMatcher::matchesShorthand(uint16_t name, bool negated, uint16_t c) noexcept {
    bool hit;
    switch (name) {
        case 'd': hit = c >= '0' && c <= '9'; break;
        case 'w': hit = isWordChar(c); break;
        case 's': hit = isSpaceChar(c); break;
        default: hit = false; break;
    }
    return hit != negated;
}

// Answers from the node directly, negation included, where the compiled class keeps hits and
// negation apart. firstSetOf relies on the two agreeing for ASCII units, so a change to class
// rules belongs in both.
bool RegexMatcher::matchesCharClass(const RegexNode& node, uint16_t c) noexcept {
    bool hit = false;
    for (size_t i = 0; i + 1 < node.ranges.size() && !hit; i += 2) hit = node.ranges[i] <= c && c <= node.ranges[i + 1];
    for (size_t i = 0; i < node.classShorthands.size() && !hit; i++) {
        uint16_t letter = node.classShorthands[i];
        hit = matchesShorthand(toLower(letter), letter < 'a', c);
    }
    return hit != node.classNegated;
}

// Compiles the pattern anew on each call and gives the search a budget of its own. For repeated
// searches, compile once and use the overload that takes a program.
std::optional<MatchResult> RegexMatcher::matchAt(const Ref<RegexNode>& root, const Ref<Lang::String>& input, int32_t start,
                                                 int32_t groupCount, bool ignoreCase, bool multiline) {
    Ref<RegexProgram> program = RegexProgram::compile(root, groupCount, ignoreCase, multiline);
    RegexBudget budget(input ? input->length() : 0);
    return matchAt(*program, input, start, budget);
}

std::optional<MatchResult> RegexMatcher::matchAt(const RegexProgram& program, const Ref<Lang::String>& input, int32_t start,
                                                 RegexBudget& budget, bool withGroups) {
    // A null input is searched as the empty text, so a pattern that can match nothing still
    // succeeds on it.
    const Lang::String& text = input ? *input : *Lang::String::empty();
    int32_t length = text.length();
    // A negative start counts as 0. A start equal to the length is still searched, as an empty
    // match may lie there; one beyond it finds nothing.
    if (start < 0) start = 0;
    if (start > length) return std::nullopt;
    // A search that needed a deep stack does not keep it.
    struct Trim {
        // The work is done in a destructor so that it happens however the search ends. Swapping
        // with a new vector releases the memory, which clear() would keep; up to 65536 entries
        // stay allocated for the next search.
        std::vector<BacktrackEntry>& stack;
        ~Trim() {
            if (stack.capacity() > 65536) std::vector<BacktrackEntry>().swap(stack);
        }
    } trim{stack_};
    if (text.isBytePath()) {
        return search(program, ByteUnits{reinterpret_cast<const uint8_t*>(text.bytes())}, length, start, budget, stack_,
                      spans_, withGroups);
    }
    return search(program, WideUnits{&text}, length, start, budget, stack_, spans_, withGroups);
}

}  // namespace Vx::Js::Regex
