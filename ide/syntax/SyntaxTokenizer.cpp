#include "ide/syntax/SyntaxTokenizer.h"

namespace RiDir::Syntax {

Vx::Ref<TokenizedLine> SyntaxTokenizer::beginLine(const Vx::Ref<Vx::Lang::String>& line,
                                                  const Vx::Ref<TokenizerState>& state,
                                                  bool& nothingToScan) {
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

const SyntaxTokenizer::ScopeNames& SyntaxTokenizer::emittedScopes() const {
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
