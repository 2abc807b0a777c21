// RiDir::Syntax::GrammarStringRule: one string rule of a JSON grammar.
//
// The same unit opens and closes the string; the escape unit, when there is one, takes the
// unit after it into the string whatever it is. A rule whose "start" is missing or empty has
// no start unit and never opens a string (a zero start unit would otherwise match NUL units).
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace RiDir::Syntax {

class GrammarStringRule : public Vx::Lang::Object {
    VX_OBJECT(GrammarStringRule, "RiDir.Syntax.GrammarStringRule", Vx::Lang::Object)
public:
    GrammarStringRule() = default;

    bool hasStart = false;
    uint16_t startChar = 0;
    bool hasEscape = false;
    uint16_t escapeChar = 0;
    Vx::Ref<Vx::Lang::String> scope = VX_STR("string");
};

}  // namespace RiDir::Syntax
