// RiDir::Modules::Extensions::ExtensionCatalog: the IDE's list of known extensions, and the one
// reader of every extension document: the manifest "extension.json", the local catalog file
// "all-extensions.json" (an array of manifests), the "path" of an installed "version.json",
// and the registry's replies (listing, one entry, a version page, one version, the older feed).
//
// Readers never raise for bad content: a missing key, a null or a value of another JSON kind
// reads as the empty text, an empty list or the default; elements of the wrong kind are
// skipped; a local file that cannot be parsed is passed over silently; a registry reply that
// cannot be parsed prints one "[catalog] " line. Every local file is read with a bound
// (Extension::maxManifestBytes for manifests and "version.json", Extension::maxFileBytes for
// the local catalog) and measured before it is read, so a package's huge manifest costs
// nothing: an installed one past it contributes nothing and says so in one "[catalog] " line,
// a staged release's fails its install (mergeManifestOf). The readers without an instance
// keep no state and may run on a worker on records no other thread sees; the instance itself
// belongs to the main thread.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/String.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionVersionPage.h"

namespace RiDir::Modules::Extensions {

class ExtensionCatalog : public Vx::Lang::Object {
    VX_OBJECT(ExtensionCatalog, "RiDir.Modules.Extensions.ExtensionCatalog", Vx::Lang::Object)
public:
    using EntryList = Vx::Collections::List<Vx::Ref<Extension>>;
    using TextList = Extension::TextList;
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // "extensions/all-extensions.json", relative to the start-up folder.
    static StringRef localCatalogPath();

    ExtensionCatalog();

    void clear();
    // Replaces the entries with the records of the catalog file available on this platform,
    // each merged with its installed folder's manifest.
    void load(const StringRef& path);
    // Appends a record for every installed folder (one with an ".installed" file) that the
    // catalog does not hold yet; "extensions" for a null or empty folder. A folder whose
    // manifest is past the bound is left out with a "[catalog] " line.
    void loadInstalled(const StringRef& dir);
    // First entry whose local name equals the name exactly; -1 when none.
    int32_t indexOfLocalName(const StringRef& name) const;
    // Null for a null or empty name.
    Vx::Ref<Extension> findByLocalName(const StringRef& name) const;
    // Puts registry records into the catalog: an installed one first takes its installed
    // manifest's contributions; a record replaces the catalog's of the same local name in
    // place, or is appended. The records themselves go in, not copies. Answers how many.
    int32_t mergeRemote(const Vx::Ref<EntryList>& list);

    // The manifest reader; null only for a null object. A manifest that names command lines
    // (namesCommands) asks for "system.execute" whether its "permissions" list it or not.
    static Vx::Ref<Extension> parseExtension(const Vx::Ref<Vx::Json::JsonObject>& object);
    // Whether the record names command lines the IDE runs on the extension's behalf: a menu
    // item's own (not "/cli"; also what its form's OK runs), a menu file's, and on the Amiga
    // family its install lines.
    static bool namesCommands(const Vx::Ref<Extension>& ext);
    // Merges dir/<localName>/extension.json into the record (contributions always, path and
    // permissions when the folder names some, name and description only where empty). A
    // manifest past Extension::maxManifestBytes (never read) or one that is there but cannot
    // be read leaves the record with no contributions at all and answers why; otherwise null.
    static StringRef mergeFolderManifest(const Vx::Ref<Extension>& ext, const StringRef& dir);
    // The same for the manifest "extension.json" of this very folder (a staged release's), but
    // a manifest that is past the bound, cannot be read, is no JSON or no object raises with
    // the reason: a release whose manifest was not read is never installed.
    static void mergeManifestOf(const Vx::Ref<Extension>& ext, const StringRef& folder);
    // Adds the entries of dir/<localName>/version.json's "path" not yet in the record's path
    // (read within Extension::maxManifestBytes).
    static void mergeFolderVersionPath(const Vx::Ref<Extension>& ext, const StringRef& dir);
    // The records available on the running platform, in order.
    static Vx::Ref<EntryList> filterForPlatform(const Vx::Ref<EntryList>& list);

    // Registry replies; `baseUrl` is the registry the reply came from.
    static Vx::Ref<EntryList> parseRegistryList(const StringRef& text, const StringRef& baseUrl);
    static Vx::Ref<Extension> registryEntryFrom(const Vx::Ref<Vx::Json::JsonObject>& object,
                                                const StringRef& baseUrl);
    static Vx::Ref<Extension> parseRegistryEntry(const StringRef& text, const StringRef& baseUrl);
    static Vx::Ref<ExtensionVersionPage> parseVersionPage(const StringRef& text);
    // Fills the record with one version's reply; false when it could not be used.
    static bool applyVersion(const Vx::Ref<Extension>& ext, const StringRef& text);
    static Vx::Ref<EntryList> parseFeed(const StringRef& text, const StringRef& baseUrl);

    // The readers' shared rules.
    static StringRef strOf(const Vx::Ref<Vx::Json::JsonObject>& object, const StringRef& key);
    static StringRef strAt(const Vx::Ref<Vx::Json::JsonArray>& array, int32_t index);
    static StringRef safeString(const StringRef& text);
    // The non-empty string elements.
    static Vx::Ref<TextList> stringList(const Vx::Ref<Vx::Json::JsonArray>& array);
    // One entry per element; a non-string element gives an empty entry.
    static Vx::Ref<TextList> pathList(const Vx::Ref<Vx::Json::JsonArray>& array);
    static Vx::Ref<Extension::ResourceList> parseResources(const Vx::Ref<Vx::Json::JsonArray>& array);
    // The text before the last "/"; empty when there is none.
    static StringRef dirNameOf(const StringRef& path);

    Vx::Ref<EntryList> entries;
};

}  // namespace RiDir::Modules::Extensions
