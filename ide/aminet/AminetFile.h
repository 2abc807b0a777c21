// RiDir::AminetFile: one archive of an Aminet listing, with the texts as arcfind's reply gives
// them. `path` is the archive's Aminet folder without the name; `size` is the tool's own text.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace RiDir {

class AminetFile : public Vx::Lang::Object {
    VX_OBJECT(AminetFile, "RiDir.AminetFile", Vx::Lang::Object)
public:
    AminetFile() = default;

    Vx::Ref<Vx::Lang::String> name = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> path = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> size = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> description = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> version = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> date = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> arch = Vx::Lang::String::empty();
    int32_t downloads = 0;
};

}  // namespace RiDir
