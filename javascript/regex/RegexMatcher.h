// Vx::Js::Regex::RegexMatcher: searches an input with a backtracking walk over a parsed
// pattern.
//
// The walk follows the dialect's rules exactly: alternatives are tried in written order with
// the rest of the pattern as their continuation, and every repetition of a quantifier's body
// is matched on its own and keeps the first way in which the body matches (the quantifier
// backtracks only by giving up or adding whole repetitions; a repetition that matches the
// empty string ends the loop and is not counted). Captures are kept in one span list per
// start position; a group restores its span only when it fails.
//
// The tree is compiled once into a RegexProgram, a flat list of instructions whose program
// counters stand for the continuations, and run on an explicit backtracking stack, so the
// native stack never grows with the input. A search is bounded: every instruction and every
// backtracking step counts against a budget proportional to the input, and the backtracking
// stack against a size proportional to it; a search that exceeds either raises a plain
// exception beginning "RangeError: " instead of tying up the thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/regex/MatchResult.h"
#include "javascript/regex/RegexNode.h"
#include "javascript/runtime/JsRunDeadline.h"

namespace Vx::Js::Regex {

// The steps one operation over one input may take. A search from one start position may take
// a fixed allowance plus so many steps per unit of input from there on, so that a pattern that
// backtracks exponentially stops early; all the searches of the operation together (every start
// position, and every search of a string operation that searches repeatedly, a global replace or
// split) may take as much again plus so many steps for every pair of units, so that a search
// whose cost is merely quadratic in the input (a failing /\w+=/ over a long line) completes.
class RegexBudget {
public:
    static constexpr int64_t baseSteps = 10000000;
    static constexpr int64_t stepsPerUnit = 512;
    static constexpr int64_t stepsPerPair = 4;

    explicit RegexBudget(int32_t inputLength) noexcept
        : limit_(baseSteps + stepsPerUnit * units(inputLength) + stepsPerPair * pairs(inputLength)),
          remaining_(limit_),
          startRemaining_(limit_),
          length_(inputLength) {}

    // A search from this start position begins: its own allowance starts afresh.
    void startAt(int32_t position) noexcept {
        startLimit_ = baseSteps + stepsPerUnit * units(length_ - position);
        startRemaining_ = startLimit_;
    }
    bool spend(int64_t steps) noexcept { return (remaining_ -= steps) >= 0 && (startRemaining_ -= steps) >= 0; }
    // The run whose deadline a long search must heed; checked each time steps are settled.
    void watch(JsRunDeadline& deadline) noexcept { deadline_ = &deadline; }
    void checkDeadline() {
        if (deadline_) deadline_->check();
    }
    // The allowance that ran out (of the start position, or of the whole operation).
    int64_t limit() const noexcept { return remaining_ < 0 ? limit_ : startLimit_; }
    int64_t spent() const noexcept { return limit_ - remaining_; }
    int32_t inputLength() const noexcept { return length_; }

private:
    static int64_t units(int32_t count) noexcept { return static_cast<int64_t>(count > 0 ? count : 0) + 1; }
    // Capped where the limit would overflow; no search gets that far anyway.
    static int64_t pairs(int32_t count) noexcept {
        int64_t n = units(count);
        return n < (int64_t{1} << 29) ? n * n : int64_t{1} << 58;
    }

    JsRunDeadline* deadline_ = nullptr;
    int64_t limit_;
    int64_t remaining_;
    int64_t startLimit_ = limit_;
    int64_t startRemaining_;
    int32_t length_;
};

class RegexProgram : public Lang::Object {
    VX_OBJECT(RegexProgram, "Vx.Js.Regex.RegexProgram", Lang::Object)
public:
    struct Instr {
        uint8_t op = 0;
        bool flag = false;
        uint16_t ch = 0;
        int32_t a = 0;
    };
    struct Quant {
        int32_t min = 0;
        int32_t max = -1;
        bool greedy = true;
        int32_t bodyPc = 0;
        int32_t exitPc = 0;
        // Units that can begin a repetition (every repetition consumes one), when that set is
        // known: at any other unit the body fails without being tried.
        bool hasFirstSet = false;
        uint64_t firstAscii[2] = {0, 0};
        bool firstWide = false;
    };
    struct CharClass {
        uint64_t ascii[2] = {0, 0};
        // Ranges reaching above U+007F, tested for units outside ASCII.
        std::vector<uint16_t> wideRanges;
        // A negated shorthand (\D \W \S) matches every unit outside ASCII.
        bool wideShorthandHit = false;
        bool negated = false;
    };

    // The program of a parsed tree. The flags are fixed here, so a program serves one
    // regular expression.
    static Ref<RegexProgram> compile(const Ref<RegexNode>& root, int32_t groupCount, bool ignoreCase, bool multiline);

    std::vector<Instr> code;
    std::vector<Quant> quants;
    std::vector<CharClass> classes;
    int32_t groupCount = 0;
    bool ignoreCase = false;
    bool multiline = false;
    // Units that can begin a match (every match consumes one), when that set is known.
    bool hasFirstSet = false;
    uint64_t firstAscii[2] = {0, 0};
    bool firstWide = false;
};

class RegexMatcher : public Lang::Object {
    VX_OBJECT(RegexMatcher, "Vx.Js.Regex.RegexMatcher", Lang::Object)
public:
    // One pending alternative of a search (what to do, and where).
    struct BacktrackEntry {
        int32_t type;
        int32_t a;
        int32_t b;
        int32_t c;
        int32_t d;
    };

    RegexMatcher() = default;

    // The first match found by trying the start positions start, start + 1, ... up to and
    // including the input's length; none when every one fails or start is past the end. A
    // negative start counts as 0.
    std::optional<MatchResult> matchAt(const Ref<RegexNode>& root, const Ref<Lang::String>& input, int32_t start,
                                       int32_t groupCount, bool ignoreCase, bool multiline);
    // The same over a compiled program, spending from the budget. Without withGroups the
    // result's groups stay empty (for callers that read only where the match is).
    std::optional<MatchResult> matchAt(const RegexProgram& program, const Ref<Lang::String>& input, int32_t start,
                                       RegexBudget& budget, bool withGroups = true);

    static bool isWordChar(uint16_t c) noexcept {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool isSpaceChar(uint16_t c) noexcept { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }
    static uint16_t toLower(uint16_t c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<uint16_t>(c + 32) : c; }
    static bool matchesShorthand(uint16_t name, bool negated, uint16_t c) noexcept;
    static bool matchesCharClass(const RegexNode& node, uint16_t c) noexcept;

private:
    // The backtracking stack and the capture spans, kept between searches of one matcher so that a loop of searches
    // does not allocate it afresh each time. Nothing else survives a search.
    std::vector<BacktrackEntry> stack_;
    std::vector<MatchSpan> spans_;
};

}  // namespace Vx::Js::Regex
