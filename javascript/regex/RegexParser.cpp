/*
 * Builds a RegexNode tree from pattern text in one left-to-right pass without a separate
 * tokenizer. Every parsing step takes the position by reference, starts on its construct's first
 * unit and leaves the position just past what it used. Control runs from parse through parseAlt,
 * parseConcat and parseQuantified to parseAtom, and a group re-enters parseAlt for its body. The
 * pattern, its length, the open-group depth and the next capture number live in members shared by
 * all levels. Errors leave by exception, so no level has to check a child for null.
 */
#include "javascript/regex/RegexParser.h"

#include <string>

#include "foundation/lang/Exception.h"

namespace Vx::Js::Regex {

using K = RegexNodeKind;

namespace {

bool isShorthandLetter(uint16_t c) noexcept {
    return c == 'd' || c == 'D' || c == 'w' || c == 'W' || c == 's' || c == 'S';
}

uint16_t lowerAscii(uint16_t c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<uint16_t>(c + 32) : c; }

}  // namespace

// A negative position leaves the number out; otherwise it is appended directly, so such messages
// must end in a space.
void RegexParser::fail(const char* message, int32_t position) {
    std::string text = message;
    if (position >= 0) text += std::to_string(position);
    VX_FAIL(Lang::String::fromUtf8(text));
}

Ref<RegexNode> RegexParser::parse(const Ref<Lang::String>& pattern) {
    pattern_ = pattern ? pattern : Lang::String::empty();
    length_ = pattern_->length();
    depth_ = 0;
    int32_t pos = 0;
    Ref<RegexNode> root = parseAlt(pos);
    // parseConcat stops at ')' or '|' and parseAlt consumes each '|', so only an unmatched ')' can
    // be left here: "a)b" fails at position 1.
    if (pos < length_) fail("SyntaxError: unexpected character in regex at position ", pos);
    // nextGroup starts at 1 and names the next free number, so "(a)(b)" leaves it at 3 and the
    // count is 2. It is not reset between calls, which is why a parser serves one pattern.
    groupCount = nextGroup - 1;
    return root;
}

Ref<RegexNode> RegexParser::parseAlt(int32_t& pos) {
    Ref<RegexNode> first = parseConcat(pos);
    // Without a '|' the single branch is returned as it is, so an ALTERNATION node has at least
    // two children.
    if (atEnd(pos) || peek(pos) != '|') return first;
    auto alternation = make<RegexNode>(K::ALTERNATION);
    alternation->children.push_back(first);
    while (!atEnd(pos) && peek(pos) == '|') {
        pos++;
        // An empty branch is legal: for "a|" parseConcat returns at once with an empty sequence,
        // which becomes the second child.
        alternation->children.push_back(parseConcat(pos));
    }
    return alternation;
}

Ref<RegexNode> RegexParser::parseConcat(int32_t& pos) {
    std::vector<Ref<RegexNode>> parts;
    while (!atEnd(pos) && peek(pos) != ')' && peek(pos) != '|') parts.push_back(parseQuantified(pos));
    // A lone part stands for itself, while zero parts still produce a SEQUENCE, so "()" gets a
    // non-null child that has no children.
    if (parts.size() == 1) return parts[0];
    auto sequence = make<RegexNode>(K::SEQUENCE);
    sequence->children = std::move(parts);
    return sequence;
}

// The position moves only if a digit was read. Callers must test that movement and not the
// returned value, because wrapping can also produce -1: 4294967295 does.
int32_t RegexParser::readDecimal(int32_t& pos) const noexcept {
    if (atEnd(pos) || peek(pos) < '0' || peek(pos) > '9') return -1;
    // 32-bit arithmetic that wraps, as the dialect defines it.
    uint32_t value = 0;
    while (!atEnd(pos) && peek(pos) >= '0' && peek(pos) <= '9') {
        value = value * 10u + static_cast<uint32_t>(peek(pos) - '0');
        pos++;
    }
    return static_cast<int32_t>(value);
}

Ref<RegexNode> RegexParser::makeQuantifier(const Ref<RegexNode>& atom, int32_t min, int32_t max, bool greedy) {
    auto node = make<RegexNode>(K::QUANTIFIER);
    node->child = atom;
    node->min = min;
    node->max = max;
    node->greedy = greedy;
    return node;
}

Ref<RegexNode> RegexParser::parseQuantified(int32_t& pos) {
    Ref<RegexNode> atom = parseAtom(pos);
    if (atEnd(pos)) return atom;
    uint16_t c = peek(pos);
    if (c == '*' || c == '+' || c == '?') {
        pos++;
        bool greedy = true;
        if (!atEnd(pos) && peek(pos) == '?') {
            pos++;
            greedy = false;
        }
        // Only '+' demands one repetition and only '?' sets an upper limit, so '*' becomes 0 to
        // -1, '+' 1 to -1 and '?' 0 to 1.
        return makeQuantifier(atom, c == '+' ? 1 : 0, c == '?' ? 1 : -1, greedy);
    }
    if (c != '{') return atom;
    // Remembered so that text which is not a well-formed count can be undone. Going back to the
    // brace lets the next parseAtom read '{' as an ordinary character, so "a{x}" matches those
    // four characters literally.
    int32_t brace = pos;
    pos++;
    int32_t min = readDecimal(pos);
    if (pos == brace + 1) {
        pos = brace;
        return atom;
    }
    // "{3}" keeps max equal to min, "{2,}" replaces it with -1 for no limit, and "{2,5}" reads a
    // second number.
    int32_t max = min;
    if (!atEnd(pos) && peek(pos) == ',') {
        pos++;
        if (!atEnd(pos) && peek(pos) == '}') {
            max = -1;
        } else {
            int32_t before = pos;
            max = readDecimal(pos);
            if (pos == before) {
                pos = brace;
                return atom;
            }
        }
    }
    if (atEnd(pos) || peek(pos) != '}') {
        pos = brace;
        return atom;
    }
    pos++;
    bool greedy = true;
    if (!atEnd(pos) && peek(pos) == '?') {
        pos++;
        greedy = false;
    }
    return makeQuantifier(atom, min, max, greedy);
}

Ref<RegexNode> RegexParser::parseAtom(int32_t& pos) {
    uint16_t c = peek(pos);
    switch (c) {
        case '(': {
            pos++;
            // The depth is raised before the body is parsed, so the check stops the recursion
            // itself: 500 open groups pass and the 501st fails. pos has already moved on, hence
            // pos - 1 to report the parenthesis.
            if (++depth_ > maxNesting) fail("SyntaxError: regex groups nested too deeply at position ", pos - 1);
            Ref<RegexNode> group;
            if (atEnd(pos) || peek(pos) != '?') {
                group = make<RegexNode>(K::GROUP);
                // The number is taken before the body is parsed, so groups count by their opening
                // parenthesis: in "((a)b)" the outer group is 1 and the inner one 2.
                group->groupIndex = nextGroup++;
            } else {
                pos++;
                // No separate end test is needed, since peek gives 0 past the end and "(?"
                // therefore fails here too.
                if (peek(pos) != ':') fail("SyntaxError: only (?:\u2026) groups supported at position ", pos);
                pos++;
                group = make<RegexNode>(K::NON_CAPTURING_GROUP);
            }
            group->child = parseAlt(pos);
            if (atEnd(pos) || peek(pos) != ')') fail("SyntaxError: missing ')' at position ", pos);
            pos++;
            depth_--;
            return group;
        }
        case '.': pos++; return make<RegexNode>(K::DOT);
        case '^':
        case '$': {
            pos++;
            auto node = make<RegexNode>(K::ANCHOR);
            node->anchor = c == '^' ? VX_STR("^") : VX_STR("$");
            return node;
        }
        case '[': return parseCharClass(pos);
        case '\\': return parseBackslash(pos);
        default: {
            pos++;
            auto node = make<RegexNode>(K::CHAR);
            node->ch = c;
            return node;
        }
    }
}

Ref<RegexNode> RegexParser::parseBackslash(int32_t& pos) {
    pos++;
    if (atEnd(pos)) fail("SyntaxError: trailing backslash", -1);
    uint16_t c = peek(pos);
    pos++;
    // The word boundary is added here and not in isShorthandLetter, because parseCharClass shares
    // that helper and a boundary cannot be a member of a class.
    if (isShorthandLetter(c) || c == 'b' || c == 'B') {
        auto node = make<RegexNode>(K::SHORTHAND);
        uint16_t lower = lowerAscii(c);
        node->shorthand = lower == 'd' ? VX_STR("d") : lower == 'w' ? VX_STR("w") : lower == 's' ? VX_STR("s") : VX_STR("b");
        node->negated = c != lower;
        return node;
    }
    auto node = make<RegexNode>(K::CHAR);
    node->ch = decodeEscapeChar(c);
    return node;
}

// Collects members until the closing ']'. Shorthands go to classShorthands and everything else to
// ranges as lo, hi pairs, so ranges must grow by an even number of units each time.
Ref<RegexNode> RegexParser::parseCharClass(int32_t& pos) {
    pos++;
    auto node = make<RegexNode>(K::CLASS);
    if (!atEnd(pos) && peek(pos) == '^') {
        pos++;
        node->classNegated = true;
    }
    for (;;) {
        if (atEnd(pos)) fail("SyntaxError: unterminated character class", -1);
        uint16_t c = peek(pos);
        if (c == ']') {
            pos++;
            return node;
        }
        uint16_t lo;
        pos++;
        if (c == '\\') {
            if (atEnd(pos)) fail("SyntaxError: unterminated character class", -1);
            uint16_t escaped = peek(pos);
            pos++;
            if (isShorthandLetter(escaped)) {
                node->classShorthands.push_back(escaped);
                // Skips the range test below, so a shorthand never starts a range: in "[\d-x]" the
                // hyphen is read on the next pass as a member of its own.
                continue;
            }
            lo = decodeEscapeChar(escaped);
        } else {
            lo = c;
        }
        // A single character is stored as a range of one, so "[ab]" gives a, a, b, b.
        if (atEnd(pos) || peek(pos) != '-') {
            node->ranges.push_back(lo);
            node->ranges.push_back(lo);
            continue;
        }
        pos++;
        if (atEnd(pos)) fail("SyntaxError: unterminated character class", -1);
        // A hyphen just before ']' is literal, so "[a-]" holds 'a' and '-'. The bracket is left
        // unread for the next pass, which closes the class.
        if (peek(pos) == ']') {
            node->ranges.insert(node->ranges.end(), {lo, lo, '-', '-'});
            continue;
        }
        uint16_t hi = peek(pos);
        pos++;
        if (hi == '\\') {
            if (atEnd(pos)) fail("SyntaxError: unterminated character class", -1);
            hi = decodeEscapeChar(peek(pos));
            pos++;
        }
        node->ranges.push_back(lo);
        node->ranges.push_back(hi);
    }
}

// Units without an entry stand for themselves, which is how an escaped '.', '*' or backslash
// becomes a literal.
uint16_t RegexParser::decodeEscapeChar(uint16_t c) noexcept {
    switch (c) {
        case '0': return 0;
        case 'f': return 0x0C;
        case 'n': return 0x0A;
        case 'r': return 0x0D;
        case 't': return 0x09;
        case 'v': return 0x0B;
        default: return c;
    }
}

}  // namespace Vx::Js::Regex
