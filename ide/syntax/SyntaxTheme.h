// RiDir::Syntax::SyntaxTheme: turns the scope name of a run into a screen pen.
//
// The theme maps scope names to pens and resolves a name it does not hold through its shorter
// dotted prefixes, so one entry "keyword" colours "keyword.control.c" and every other keyword
// scope. At most sixteen names are tried (the scope and its first fifteen prefixes); a name
// none of whose prefixes is held gets the default pen. "source" alone is special: it has a pen
// of its own and never reaches the map. Pens are screen pens, resolved by whoever fills the
// theme (the IDE's default lives in DefaultSyntaxTheme).
//
// The editor asks for a pen for every run it paints, so each distinct scope name's answer is
// remembered after its first walk; set() forgets what was remembered. The answer "default"
// is remembered as such, not as a pen, so defaultPen may still change afterwards.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/lang/String.h"

namespace RiDir::Syntax {

class SyntaxTheme : public Vx::Lang::Object {
    VX_OBJECT(SyntaxTheme, "RiDir.Syntax.SyntaxTheme", Vx::Lang::Object)
public:
    // textPen: the screen pen of the logical pen "text", which both defaultPen and sourcePen
    // start with.
    explicit SyntaxTheme(uint8_t textPen) : defaultPen(textPen), sourcePen(textPen) {}

    // Stores the pen for the exact scope name, replacing an earlier one.
    void set(const Vx::Ref<Vx::Lang::String>& scope, uint8_t pen);
    // The pen for a run's scope (null and "" give defaultPen).
    uint8_t lookupPen(const Vx::Ref<Vx::Lang::String>& scope) const;

    // How many prefixes lookupPen tries at most, the scope itself included.
    static constexpr int32_t maxLookups = 16;

    uint8_t defaultPen;
    uint8_t sourcePen;
    const Vx::Ref<Vx::Collections::HashMap<Vx::Ref<Vx::Lang::String>, uint8_t>> pens =
        Vx::make<Vx::Collections::HashMap<Vx::Ref<Vx::Lang::String>, uint8_t>>();

private:
    // The walk itself: the held pen, or -1 for "the default pen".
    int32_t resolve(const Vx::Ref<Vx::Lang::String>& scope) const;

    // Scope name to what resolve answered. Bounded, because a script may emit any names.
    static constexpr int32_t rememberedLimit = 4096;
    const Vx::Ref<Vx::Collections::HashMap<Vx::Ref<Vx::Lang::String>, int32_t>> remembered_ =
        Vx::make<Vx::Collections::HashMap<Vx::Ref<Vx::Lang::String>, int32_t>>();
};

}  // namespace RiDir::Syntax
