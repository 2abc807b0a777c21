/*
 * Runs a tokenizer on one line, holds the result against a fixed series of rules and words the
 * first broken one as a message. check first asks whether the result is complete and the given
 * state untouched, then walks the runs once from left to right, and last tokenizes the line again
 * and hands both results to sameResult. That order matters, since the later steps dereference what
 * the earlier ones have found to be there.
 */
#include "ide/syntax/TokenRunCheck.h"

#include <string>

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;

namespace {

Ref<String> broken(const char* rule, const std::string& detail) {
    return String::fromUtf8(std::string(rule) + ": " + detail);
}

std::string runText(int32_t index, const TokenRun& run) {
    return "run " + std::to_string(index) + " (" + std::to_string(run.start) + ", " + std::to_string(run.length) +
           ", " + (run.scopeName ? run.scopeName->toStdString() : std::string("null")) + ")";
}

}  // namespace

bool TokenRunCheck::sameResult(const TokenizedLine& a, const TokenizedLine& b) {
    if (!a.runs || !b.runs || !a.endState || !b.endState) return false;
    if (!a.endState->equalsState(b.endState) || a.runs->getSize() != b.runs->getSize()) return false;
    for (int32_t i = 0; i < a.runs->getSize(); i++) {
        const TokenRun& x = *a.runs->get(i);
        const TokenRun& y = *b.runs->get(i);
        if (x.start != y.start || x.length != y.length) return false;
        // Two null scope names do not count as equal, so a run without a scope makes the results
        // differ.
        if (!x.scopeName || !y.scopeName || !x.scopeName->equals(y.scopeName.get())) return false;
    }
    return true;
}

Ref<TokenizedLine> TokenRunCheck::check(const SyntaxTokenizer& tokenizer, const Ref<String>& line,
                                        const Ref<TokenizerState>& state, Order order, Ref<String>& violation) {
    violation = nullptr;
    // Taken before the tokenizer runs, as it is the only record of the flags it was given; state
    // must not be null.
    const Ref<TokenizerState> before = state->copy();
    Ref<TokenizedLine> result = tokenizer.tokenizeLine(line, state);
    if (!result || !result->runs || !result->endState) {
        violation = broken("result", "no result, runs or end state");
        return result;
    }
    if (!state->equalsState(before)) {
        violation = broken("state", "the given state was changed");
        return result;
    }
    // The comparison above cannot notice this, because a state handed back unwritten still equals
    // its copy.
    if (result->endState.get() == state.get()) {
        violation = broken("state", "the end state is the given state object");
        return result;
    }

    const int32_t n = line ? line->length() : 0;
    const SyntaxTokenizer::ScopeNames& scopes = tokenizer.emittedScopes();
    int32_t end = 0;            // the end of the runs so far
    int32_t outerStart = -1;    // the last run that others may lie inside (InsideAllowed)
    int32_t outerEnd = -1;
    int32_t innerEnd = -1;      // the end of the last run inside it
    int32_t previousStart = -1;
    for (int32_t i = 0; i < result->runs->getSize(); i++) {
        const Ref<TokenRun>& run = result->runs->get(i);
        if (!run || !run->scopeName) {
            violation = broken("scope", "run " + std::to_string(i) + " has no scope name");
            return result;
        }
        if (run->length < 1) {
            violation = broken("length", runText(i, *run) + " is shorter than one unit");
            return result;
        }
        // Written as a subtraction because start + length could overflow; length is at least 1 by
        // now. In a line of 10 units a run of 4 can start at 6 at the latest.
        if (run->start < 0 || run->start > n - run->length) {
            violation = broken("inside", runText(i, *run) + " leaves the line of " + std::to_string(n) + " units");
            return result;
        }
        const int32_t runEnd = run->start + run->length;
        bool placed = run->start >= end;
        // With InsideAllowed the runs (0, 10), (2, 2), (6, 2) pass: the first becomes the outer
        // run, the second moves innerEnd from 0 to 4, and the third starts after that. With (3, 2)
        // in third place the check fails, as 3 lies before innerEnd.
        if (!placed && order == Order::InsideAllowed && run->start >= outerStart && runEnd <= outerEnd &&
            run->start >= innerEnd) {
            innerEnd = runEnd;
            placed = true;
        } else if (placed) {
            outerStart = run->start;
            outerEnd = runEnd;
            innerEnd = run->start;
        }
        if (!placed && order == Order::SharedStartAllowed && run->start == previousStart) placed = true;
        if (!placed) {
            violation = broken("order", runText(i, *run) + " starts before the end " + std::to_string(end) +
                                            " of the runs before it");
            return result;
        }
        // A run placed by one of the exceptions may end before an earlier one, so end only grows:
        // after (0, 8) and (0, 5) it is still 8.
        if (runEnd > end) end = runEnd;
        previousStart = run->start;
        if (!scopes.isEmpty() && !scopes.contains(run->scopeName)) {
            violation = broken("scope", runText(i, *run) + " is not a scope this tokenizer lists");
            return result;
        }
    }

    Ref<TokenizedLine> again = tokenizer.tokenizeLine(line, state);
    if (!again || !sameResult(*result, *again)) {
        violation = broken("deterministic", "a second tokenizing of the line gave another result");
        return result;
    }
    return result;
}

}  // namespace RiDir::Syntax
