// RiDir::Modules::Extensions::ExtensionResource: one downloadable part of an extension version:
// where its bytes come from ("registry", "aminet", "url"), the platform it is for (empty: every
// platform), the folder inside the extension it goes to, its archive format ("raw": used as
// downloaded) and the published size and SHA-256 the download must match.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {

class ExtensionResource : public Vx::Lang::Object {
    VX_OBJECT(ExtensionResource, "RiDir.Modules.Extensions.ExtensionResource", Vx::Lang::Object)
public:
    ExtensionResource();

    bool isRegistry() const;
    bool isAminet() const;
    bool isUrl() const;
    bool isRaw() const;
    bool appliesToPlatform(const Vx::Ref<Vx::Lang::String>& platform) const;
    // The registry's address of this resource of that extension version. Id, version,
    // platform and name each become one encoded path segment (RegistryAddress::segment).
    Vx::Ref<Vx::Lang::String> registryUrl(const Vx::Ref<Vx::Lang::String>& baseUrl,
                                          const Vx::Ref<Vx::Lang::String>& extensionId,
                                          const Vx::Ref<Vx::Lang::String>& version) const;

    Vx::Ref<Vx::Lang::String> source;
    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> platform;
    Vx::Ref<Vx::Lang::String> folder;
    Vx::Ref<Vx::Lang::String> format;
    Vx::Ref<Vx::Lang::String> remoteIdentifier;
    Vx::Ref<Vx::Lang::String> url;
    Vx::Ref<Vx::Lang::String> sha256;
    int32_t size = 0;
};

}  // namespace RiDir::Modules::Extensions
