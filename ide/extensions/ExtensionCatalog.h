// RiDir::Modules::Extensions::ExtensionCatalog: the known extensions, from the local catalog file
// (a JSON array of manifests) and the installed extension folders (those with an ".installed"
// marker). Reading never reports an error: bad content leaves the entries as far as they got.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/String.h"
#include "ide/extensions/Extension.h"

namespace RiDir::Modules::Extensions {

class ExtensionCatalog : public Vx::Lang::Object {
    VX_OBJECT(ExtensionCatalog, "RiDir.Modules.Extensions.ExtensionCatalog", Vx::Lang::Object)
public:
    using EntryList = Vx::Collections::List<Vx::Ref<Extension>>;

    // "extensions/all-extensions.json", relative to the start-up folder.
    static Vx::Ref<Vx::Lang::String> localCatalogPath();

    ExtensionCatalog();

    void clear();
    // Replaces the entries with the records of the file that are available on this platform,
    // each merged with its installed folder's manifest.
    void load(const Vx::Ref<Vx::Lang::String>& path);
    // Appends a record for every installed folder not yet in the catalog ("extensions" for a
    // null or empty folder).
    void loadInstalled(const Vx::Ref<Vx::Lang::String>& dir);
    int32_t indexOfLocalName(const Vx::Ref<Vx::Lang::String>& name) const;
    Vx::Ref<Extension> findByLocalName(const Vx::Ref<Vx::Lang::String>& name) const;

    // The manifest reader; null only for a null object.
    static Vx::Ref<Extension> parseExtension(const Vx::Ref<Vx::Json::JsonObject>& object);
    // Merges the extension's own "extension.json" found under `dir`.
    static void mergeFolderManifest(const Vx::Ref<Extension>& ext, const Vx::Ref<Vx::Lang::String>& dir);
    // The string value of the key; "" when it is missing or not a string.
    static Vx::Ref<Vx::Lang::String> strOf(const Vx::Ref<Vx::Json::JsonObject>& object,
                                           const Vx::Ref<Vx::Lang::String>& key);

    Vx::Ref<EntryList> entries;
};

}  // namespace RiDir::Modules::Extensions
