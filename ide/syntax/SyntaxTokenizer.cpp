/*
 * Supplies the plain tokenizer and the default path from a returned line to a run sink. That path
 * calls the virtual tokenizeLine, so a subclass that overrides only that method feeds sinks as
 * well. beginLine gives a scanner its result object and tells it whether to go on.
 */
#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

Vx::Ref<TokenizedLine> SyntaxTokenizer::beginLine(const Vx::Ref<Vx::Lang::String>& line,
                                                  const Vx::Ref<TokenizerState>& state,
                                                  bool& nothingToScan) {
    // The copy lets a scanner change the end state while the caller's state stays as it was.
    auto result = Vx::make<TokenizedLine>(state ? state->copy() : TokenizerState::initial());
    nothingToScan = !line || line->isEmpty();
    return result;
}

Vx::Ref<TokenizedLine> SyntaxTokenizer::tokenizeLine(const Vx::Ref<Vx::Lang::String>& line,
                                                     const Vx::Ref<TokenizerState>& state) const {
    bool nothingToScan = false;
    Vx::Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    result->add(0, line->length(), VX_STR("source"));
    return result;
}

void SyntaxTokenizer::tokenizeLineInto(const Vx::Ref<Vx::Lang::String>& line, const Vx::Ref<TokenizerState>& state,
                                       RunSink& runs, TokenizerState& end) const {
    Vx::Ref<TokenizedLine> result = tokenizeLine(line, state);
    const TokenizerState* last = result && result->endState ? result->endState.get() : state.get();
    // Both flags are written before the return below, so the caller's state is set even for a line
    // without runs.
    end.inBlockComment = last && last->inBlockComment;
    end.inSecondBlock = last && last->inSecondBlock;
    if (!result || !result->runs) return;
    for (const Vx::Ref<TokenRun>& run : *result->runs)
        if (run) runs.addRun(run->start, run->length, run->scopeName);
}

const SyntaxTokenizer::ScopeNames& SyntaxTokenizer::emittedScopes() const {
    // The answer is a reference, so the empty list is static and outlives the call.
    static const Vx::Ref<ScopeNames> none = Vx::make<ScopeNames>();
    return *none;
}

const SyntaxTokenizer::ScopeNames& NullTokenizer::scopeNames() {
    static const Vx::Ref<ScopeNames> names = [] {
        auto list = Vx::make<ScopeNames>();
        list->add(VX_STR("source"));
        return list;
    }();
    return *names;
}

}  // namespace RiDir::Syntax
