// RiDir::AminetFileDetail: what arcfind's "detail" reply tells of one archive.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace RiDir {

// Texts start empty and the count at zero, so a value the reply lacks needs no null check. The
// detail page leaves out an empty text field, but a count of 0 still shows as "Downloads: 0".
class AminetFileDetail : public Vx::Lang::Object {
    VX_OBJECT(AminetFileDetail, "RiDir.AminetFileDetail", Vx::Lang::Object)
public:
    AminetFileDetail() = default;

    Vx::Ref<Vx::Lang::String> name = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> path = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> shortDescription = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> author = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> uploader = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> fileType = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> version = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> architecture = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> date = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> url = Vx::Lang::String::empty();
    // The detail page's download link is built from path and name, not from this field.
    Vx::Ref<Vx::Lang::String> downloadPath = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> readmePath = Vx::Lang::String::empty();
    int32_t downloads = 0;
    // Holds the whole text; the detail page shortens only what it displays.
    Vx::Ref<Vx::Lang::String> readme = Vx::Lang::String::empty();
};

}  // namespace RiDir
