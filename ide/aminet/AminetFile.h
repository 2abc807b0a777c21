// RiDir::AminetFile: one archive of an Aminet listing, with the texts as arcfind's reply gives
// them.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace RiDir {

class AminetFile : public Vx::Lang::Object {
    VX_OBJECT(AminetFile, "RiDir.AminetFile", Vx::Lang::Object)
public:
    AminetFile() = default;

    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> path;
    Vx::Ref<Vx::Lang::String> size;
    Vx::Ref<Vx::Lang::String> description;
    Vx::Ref<Vx::Lang::String> version;
    Vx::Ref<Vx::Lang::String> date;
    Vx::Ref<Vx::Lang::String> arch;
    int32_t downloads = 0;
};

}  // namespace RiDir
