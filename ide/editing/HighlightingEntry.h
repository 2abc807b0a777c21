// RiDir::HighlightingEntry: how the highlighting configuration treats one file type.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class HighlightingEntry : public Vx::Lang::Object {
    VX_OBJECT(HighlightingEntry, "RiDir.HighlightingEntry", Vx::Lang::Object)
public:
    HighlightingEntry() = default;

    // "custom-rules" loads a grammar from sourcePath, "custom-script" a highlighter script;
    // anything else keeps the built-in tokenizer.
    Vx::Ref<Vx::Lang::String> mode = VX_STR("internal");
    // The entry's "rules", else its "script"; null when it has neither.
    Vx::Ref<Vx::Lang::String> sourcePath;
    // The behaviour stem for files of this type; null for the detected language's own.
    Vx::Ref<Vx::Lang::String> language;
};

}  // namespace RiDir
