/*
 * Builds the IDE's colour theme for code from a fixed table that pairs scope names with logical
 * pens.
 */
#include "ide/syntax/DefaultSyntaxTheme.h"

#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"

namespace RiDir::Syntax {

namespace {

// Holds the logical pen and not a resolved one, so the table does not depend on the palette in
// force when it is set up.
struct ScopeRow {
    const char* scope;
    AppPen::Value pen;
};

// In the order they are set; paleYellow, orchid and skyBlue are the pens forms cannot name.
const ScopeRow ideScopes[] = {
    {"comment", AppPen::muted},
    {"string", AppPen::linkOrange},
    {"constant.character.escape", AppPen::linkOrange},
    {"constant.numeric", AppPen::textBright},
    {"constant.language", AppPen::textBright},
    {"keyword", AppPen::accent},
    {"storage.modifier", AppPen::accent},
    {"variable.language", AppPen::accent},
    {"variable.other", AppPen::skyBlue},
    {"storage.type", AppPen::gitGreen},
    {"support.type", AppPen::gitGreen},
    {"entity.name.type", AppPen::gitGreen},
    {"entity.name.annotation", AppPen::gitGreen},
    {"entity.name.tag", AppPen::gitGreen},
    {"entity.name.function", AppPen::paleYellow},
    {"punctuation.section.braces", AppPen::orchid},
    {"support.type.property-name", AppPen::skyBlue},
};

}  // namespace

Vx::Ref<SyntaxTheme> DefaultSyntaxTheme::makeIdeDefault() {
    auto theme = Vx::make<SyntaxTheme>(Pens::resolvePen(AppPen::text));
    // Pens are resolved on each call, so a change of the pen base shows in the next theme made. A
    // scope without a row here is left to the text pen given at construction.
    for (const ScopeRow& row : ideScopes)
        theme->set(Vx::Lang::String::fromUtf8(row.scope), Pens::resolvePen(row.pen));
    return theme;
}

}  // namespace RiDir::Syntax
