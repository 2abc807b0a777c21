// RiDir::Modules::Extensions::ExtensionVersionInfo: one published version as a registry's
// version page lists it. The release date is kept as published, never interpreted.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {

class ExtensionVersionInfo : public Vx::Lang::Object {
    VX_OBJECT(ExtensionVersionInfo, "RiDir.Modules.Extensions.ExtensionVersionInfo", Vx::Lang::Object)
public:
    using TextList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    ExtensionVersionInfo(const Vx::Ref<Vx::Lang::String>& version, const Vx::Ref<Vx::Lang::String>& releaseDate)
        : version(version), releaseDate(releaseDate) {}

    Vx::Ref<Vx::Lang::String> version;
    Vx::Ref<Vx::Lang::String> releaseDate;
    bool approved = false;
    Vx::Ref<TextList> platforms = Vx::make<TextList>();
};

}  // namespace RiDir::Modules::Extensions
