// RiDir::Modules::Extensions::ExtensionVersionPage: one page of a registry's version list.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "ide/extensions/ExtensionVersionInfo.h"

namespace RiDir::Modules::Extensions {

class ExtensionVersionPage : public Vx::Lang::Object {
    VX_OBJECT(ExtensionVersionPage, "RiDir.Modules.Extensions.ExtensionVersionPage", Vx::Lang::Object)
public:
    using VersionList = Vx::Collections::List<Vx::Ref<ExtensionVersionInfo>>;

    ExtensionVersionPage() = default;

    // The number of pages the whole list takes; 0 while the page size is unknown.
    int32_t pageCount() const;

    int32_t page = 1;
    int32_t size = 0;
    int32_t total = 0;
    Vx::Ref<VersionList> items = Vx::make<VersionList>();
};

}  // namespace RiDir::Modules::Extensions
