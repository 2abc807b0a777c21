// The run rules that the token tool and the fuzz targets enforce: each fault of a made-up
// tokenizer is caught under its rule, and the two allowed exceptions pass only where allowed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/syntax/TokenRunCheck.h"

using namespace RiDir::Syntax;
using Vx::Ref;
using Vx::Lang::String;
using Order = TokenRunCheck::Order;

namespace {

struct ScriptedRun {
    int32_t start;
    int32_t length;
    // A null scope is passed on as a null scope name, which the "null scope" row needs.
    const char* scope;
};

// Answers the given runs for every line; can be told to misbehave in the other ways.
class ScriptedRuns : public SyntaxTokenizer {
public:
    // WritesState changes the caller's state, ReturnsGivenState hands that same object back as the
    // end state, and Alternates gives a different end state on every second call.
    enum class Fault { None, WritesState, ReturnsGivenState, Alternates };

    ScriptedRuns(std::vector<ScriptedRun> runs, Fault fault, std::vector<const char*> listed)
        : runs_(std::move(runs)), fault_(fault) {
        // An empty list leaves the set of scopes empty. The "clean runs" row passes that way with
        // scopes "a" and "b", so the check takes an empty set as no restriction.
        for (const char* name : listed) scopes_->add(String::fromUtf8(name));
    }

    Ref<TokenizedLine> tokenizeLine(const Ref<String>& line, const Ref<TokenizerState>& state) const override {
        bool nothing = false;
        // The flag is ignored on purpose: the scripted runs are added whatever the line is. The
        // end state used below is the one that beginLine puts into the result.
        Ref<TokenizedLine> result = beginLine(line, state, nothing);
        for (const ScriptedRun& run : runs_) result->add(run.start, run.length, run.scope ? String::fromUtf8(run.scope) : nullptr);
        if (fault_ == Fault::WritesState) state->inBlockComment = !state->inBlockComment;
        if (fault_ == Fault::ReturnsGivenState) result->endState = state;
        // The counter starts at 0, so the first call leaves the end state alone and the second
        // sets inSecondBlock. The fault can therefore be seen only by a check that tokenizes the
        // same line twice.
        if (fault_ == Fault::Alternates && (calls_++ % 2)) result->endState->inSecondBlock = true;
        return result;
    }
    const ScopeNames& emittedScopes() const override { return *scopes_; }

private:
    std::vector<ScriptedRun> runs_;
    Fault fault_;
    Ref<ScopeNames> scopes_ = Vx::make<ScopeNames>();
    mutable int calls_ = 0;
};

TEST(TokenRunCheck, NamesTheRuleEachFaultBreaks) {
    using Fault = ScriptedRuns::Fault;
    struct Case {
        const char* what;
        std::vector<ScriptedRun> runs;
        Fault fault;
        std::vector<const char*> listed;
        // With InsideAllowed, {1,2} and {3,1} may lie in {0,5}, but {2,2} may not follow {1,2},
        // which ends at 3. With SharedStartAllowed, {0,4} may follow {0,2}, and the next run must
        // then start at 4 or later, so one at 3 breaks the order.
        Order order;
        const char* rule;  // "" when the line passes
    } cases[] = {
        {"clean runs", {{0, 2, "a"}, {2, 3, "b"}}, Fault::None, {}, Order::Ascending, ""},
        {"listed scopes", {{0, 2, "a"}}, Fault::None, {"a", "b"}, Order::Ascending, ""},
        {"unlisted scope", {{0, 2, "a"}, {3, 1, "c"}}, Fault::None, {"a", "b"}, Order::Ascending, "scope"},
        {"null scope", {{0, 2, nullptr}}, Fault::None, {}, Order::Ascending, "scope"},
        {"empty run", {{1, 0, "a"}}, Fault::None, {}, Order::Ascending, "length"},
        {"past the end", {{4, 3, "a"}}, Fault::None, {}, Order::Ascending, "inside"},
        {"before the start", {{-1, 2, "a"}}, Fault::None, {}, Order::Ascending, "inside"},
        {"overlap", {{0, 3, "a"}, {2, 2, "b"}}, Fault::None, {}, Order::Ascending, "order"},
        {"backwards", {{3, 1, "a"}, {0, 1, "b"}}, Fault::None, {}, Order::Ascending, "order"},
        {"inside, strict", {{0, 5, "s"}, {1, 2, "e"}}, Fault::None, {}, Order::Ascending, "order"},
        {"inside, allowed", {{0, 5, "s"}, {1, 2, "e"}, {3, 1, "e"}, {5, 1, "x"}}, Fault::None, {},
         Order::InsideAllowed, ""},
        {"inside runs overlapping", {{0, 5, "s"}, {1, 2, "e"}, {2, 2, "e"}}, Fault::None, {}, Order::InsideAllowed,
         "order"},
        {"sticking out of the outer run", {{0, 3, "s"}, {2, 2, "e"}}, Fault::None, {}, Order::InsideAllowed, "order"},
        {"shared start, allowed", {{0, 2, "d"}, {0, 4, "t"}, {4, 1, "x"}}, Fault::None, {}, Order::SharedStartAllowed,
         ""},
        {"shared start, strict", {{0, 2, "d"}, {0, 4, "t"}}, Fault::None, {}, Order::Ascending, "order"},
        {"after a shared start, inside the longer run", {{0, 2, "d"}, {0, 4, "t"}, {3, 1, "x"}}, Fault::None, {},
         Order::SharedStartAllowed, "order"},
        {"writes the given state", {}, Fault::WritesState, {}, Order::Ascending, "state"},
        {"returns the given state", {}, Fault::ReturnsGivenState, {}, Order::Ascending, "state"},
        {"differs the second time", {{0, 1, "a"}}, Fault::Alternates, {}, Order::Ascending, "deterministic"},
    };
    // Six units long, so the run {4,3} would end at 7 and breaks the "inside" rule.
    Ref<String> line = VX_STR("abcdef");
    for (const Case& c : cases) {
        // Each row gets its own tokenizer and its own initial state, because one fault counts
        // calls and another writes to the state it is given.
        ScriptedRuns tokenizer(c.runs, c.fault, c.listed);
        Ref<String> violation;
        TokenRunCheck::check(tokenizer, line, TokenizerState::initial(), c.order, violation);
        std::string got = violation ? violation->toStdString() : "";
        // The rule is the text before the first colon, and the rest is detail for the failure
        // message. A line that passes leaves violation null, which becomes "" here and matches the
        // empty rule.
        EXPECT_EQ(got.substr(0, got.find(':')), c.rule) << c.what << ": " << got;
    }
}

}  // namespace
