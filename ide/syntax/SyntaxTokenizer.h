// RiDir::Syntax::SyntaxTokenizer: the line tokenizer every highlighter is.
//
// Given one line (without its line break, possibly null) and the state the line before ended
// in, tokenizeLine answers the line's scoped runs and the state this line ends in. It never
// writes to the state it is given and keeps nothing between calls, so one instance serves any
// number of editors in any order of lines. Every tokenizer follows the same skeleton: the
// result's end state starts as a copy of the given state; a null or empty line has no runs.
//
// tokenizeLineInto gives the same line's runs to a sink and its end state into a state the
// caller owns, for callers that store runs their own way; by default it runs tokenizeLine and
// hands its result on, and a tokenizer that can scan straight into the sink overrides both.
//
// The base class is the plain tokenizer: a non-empty line is one "source" run.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/syntax/RunSink.h"
#include "ide/syntax/TokenizedLine.h"
#include "ide/syntax/TokenizerState.h"

namespace RiDir::Syntax {

class SyntaxTokenizer : public Vx::Lang::Object {
    VX_OBJECT(SyntaxTokenizer, "RiDir.Syntax.SyntaxTokenizer", Vx::Lang::Object)
public:
    using ScopeNames = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    SyntaxTokenizer() = default;

    virtual Vx::Ref<TokenizerState> defaultState() const { return TokenizerState::initial(); }
    virtual Vx::Ref<TokenizedLine> tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                                const Vx::Ref<TokenizerState>& state) const;
    // The runs of tokenizeLine, in its order, into `runs`, and its end state into `end`. A
    // missing result counts as no runs ending in the given state, a missing run is left out,
    // a missing end state is the given state (the initial one when that is null too).
    virtual void tokenizeLineInto(const Vx::Ref<Vx::Lang::String>& line, const Vx::Ref<TokenizerState>& state,
                                  RunSink& runs, TokenizerState& end) const;

    // Every scope name this tokenizer can give a run, for the tools that check its output
    // (a built-in scanner answers its class's static scopeNames() table). Empty means "not
    // listed": the checks then accept any name. The base class lists nothing, so a subclass
    // that does not override it is not held to the plain tokenizer's "source".
    virtual const ScopeNames& emittedScopes() const;

    // The caller is about to tokenize the lines one paint, one edit or one idle tick needs. A
    // tokenizer that counts the time of its calls counts afresh from here; the others ignore it.
    virtual void beginPass() const {}
    // The time in seconds this tokenizer's calls took since beginPass, for a caller that spreads
    // a long pass over frames (a user's script, whose lines may cost what they like). A negative
    // answer means that the tokenizer does not count: it is fast enough for any pass to run
    // whole, as the built-in ones are.
    virtual double passSeconds() const { return -1; }
    // Whether the tokenizer gave up on its file, which it goes on giving as plain text.
    virtual bool hasStopped() const { return false; }

protected:
    // Steps 1 and 2 of every tokenizeLine: a result whose end state copies the start state.
    // Answers true when the line is null or empty, so there is nothing to scan.
    static Vx::Ref<TokenizedLine> beginLine(const Vx::Ref<Vx::Lang::String>& line,
                                            const Vx::Ref<TokenizerState>& state, bool& nothingToScan);
};

// Behaves exactly like the base class; named for the places that pick "no highlighting".
class NullTokenizer : public SyntaxTokenizer {
    VX_OBJECT(NullTokenizer, "RiDir.Syntax.NullTokenizer", SyntaxTokenizer)
public:
    NullTokenizer() = default;

    // "source" alone.
    static const ScopeNames& scopeNames();
    const ScopeNames& emittedScopes() const override { return scopeNames(); }
};

}  // namespace RiDir::Syntax
