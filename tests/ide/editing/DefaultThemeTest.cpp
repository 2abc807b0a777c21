// The IDE's default syntax colours: which logical pen each scope family paints in.
#include <gtest/gtest.h>

#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/syntax/DefaultSyntaxTheme.h"

using RiDir::AppPen;
using RiDir::Pens;
using RiDir::Syntax::DefaultSyntaxTheme;
using Vx::Ref;
using Vx::Lang::String;

namespace {

// The more specific entry wins over its family: support.type.asm is green, but
// support.type.property-name.json is sky blue. Scopes without an entry, such as source.c, fall
// back to the text pen.
TEST(DefaultSyntaxTheme, ColoursScopesThroughTheirFamilies) {
    Ref<RiDir::Syntax::SyntaxTheme> theme = DefaultSyntaxTheme::makeIdeDefault();
    // Neighbouring rows show where a family splits, as with storage.modifier and storage.type, or
    // braces and brackets. "Keyword" gets the text pen because matching respects case.
    struct Case {
        const char* scope;
        AppPen::Value pen;
    } cases[] = {
        {"comment.line.double-slash.c", AppPen::muted},
        {"comment", AppPen::muted},
        {"string.quoted.double.json", AppPen::linkOrange},
        {"constant.character.escape.json", AppPen::linkOrange},
        {"constant.numeric.pascal", AppPen::textBright},
        {"constant.language.js", AppPen::textBright},
        {"keyword.other.tag.php", AppPen::accent},
        {"storage.modifier.java", AppPen::accent},
        {"variable.language.js", AppPen::accent},
        {"variable.other.makefile", AppPen::skyBlue},
        {"storage.type.c", AppPen::gitGreen},
        {"support.type.asm", AppPen::gitGreen},
        {"entity.name.type.cs", AppPen::gitGreen},
        {"entity.name.annotation.java", AppPen::gitGreen},
        {"entity.name.tag", AppPen::gitGreen},
        {"entity.name.function.c", AppPen::paleYellow},
        {"punctuation.section.braces.css", AppPen::orchid},
        {"support.type.property-name.json", AppPen::skyBlue},
        {"support.namespace.c", AppPen::text},
        {"markup.raw.makefile", AppPen::text},
        {"punctuation.separator.json", AppPen::text},
        {"punctuation.section.brackets.json", AppPen::text},
        {"source", AppPen::text},
        {"source.c", AppPen::text},
        {"Keyword", AppPen::text},
        {"", AppPen::text},
    };
    // The theme hands out resolved pens, so the logical pen of each row is resolved before the
    // comparison.
    for (const Case& c : cases)
        EXPECT_EQ(theme->lookupPen(String::fromUtf8(c.scope)), Pens::resolvePen(c.pen)) << c.scope;
    // A null scope must give the default pen, just as the empty string does.
    EXPECT_EQ(theme->lookupPen(nullptr), Pens::resolvePen(AppPen::text));
    EXPECT_EQ(theme->defaultPen, Pens::resolvePen(AppPen::text));
    EXPECT_EQ(theme->sourcePen, Pens::resolvePen(AppPen::text));
}

// Callers may change the theme they get, so no two calls may share one.
TEST(DefaultSyntaxTheme, EveryCallMakesANewTheme) {
    Ref<RiDir::Syntax::SyntaxTheme> first = DefaultSyntaxTheme::makeIdeDefault();
    // Recolouring the first theme before making the second would show up there if both used the
    // same table.
    first->set(VX_STR("comment"), Pens::resolvePen(AppPen::errorRed));
    Ref<RiDir::Syntax::SyntaxTheme> second = DefaultSyntaxTheme::makeIdeDefault();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->lookupPen(VX_STR("comment")), Pens::resolvePen(AppPen::muted));
}

}  // namespace
