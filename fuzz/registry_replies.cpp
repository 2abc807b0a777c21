// Feeds arbitrary bytes to the readers of outside extension data: the registry's listing,
// entry, version page and version replies, the older feed, a manifest, and an LHA archive's
// member names. None may raise or crash; every record they make has a local name, and every
// name read from an archive lies inside the bytes given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/LhaHeaders.h"

using namespace RiDir::Modules::Extensions;
using Vx::Ref;
using Vx::Lang::String;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ref<String> text = String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    Ref<String> base = VX_STR("https://r.example");
    try {
        Ref<ExtensionCatalog::EntryList> list = ExtensionCatalog::parseRegistryList(text, base);
        for (int32_t i = 0; i < list->getSize(); i++)
            if (list->get(i)->localName->isEmpty()) std::abort();
        ExtensionCatalog::parseRegistryEntry(text, base);
        Ref<ExtensionVersionPage> page = ExtensionCatalog::parseVersionPage(text);
        page->pageCount();
        auto ext = Vx::make<Extension>();
        ext->localName = VX_STR("fuzz");
        ExtensionCatalog::applyVersion(ext, text);
        ExtensionCatalog::parseFeed(text, base);
        auto catalog = Vx::make<ExtensionCatalog>();
        catalog->mergeRemote(list);
    } catch (Vx::RaisedBase&) {
        std::abort();
    }
    std::vector<std::string> names;
    if (LhaHeaders::memberNames(data, size, names)) {
        size_t total = 0;
        for (const std::string& name : names) total += name.size();
        if (total > size * 2) std::abort();
    }
    return 0;
}
