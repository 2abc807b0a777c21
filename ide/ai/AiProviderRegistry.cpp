/*
 * Keeps one process-wide table of the AI services declared by installed extensions and answers
 * lookups from it. rebuild throws the old table away and fills a new one from the catalog; until
 * it has run, the table is empty and every id is unknown. The lookups by id go through indexOf,
 * whose position then selects the matching item in each of the table's lists. create uses the same
 * position to make a client from the stored id, name, script path and models.
 */
#include "ide/ai/AiProviderRegistry.h"

#include <vector>

#include "foundation/lang/LogLine.h"
#include "ide/ai/JsAiProvider.h"
#include "ide/js/HostArgs.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Modules::Extensions::Extension;
using Modules::Extensions::ExtensionManager;

namespace {

// Five lists in step: position i in each describes the same service, so an entry must be added to
// all of them or to none. The initialisers give every new Table its own lists.
struct Table {
    Ref<AiProviderRegistry::IdList> ids = Vx::make<AiProviderRegistry::IdList>();
    Ref<AiProviderRegistry::IdList> names = Vx::make<AiProviderRegistry::IdList>();
    Ref<AiProviderRegistry::IdList> scriptPaths = Vx::make<AiProviderRegistry::IdList>();
    Ref<AiProviderRegistry::IdList> modelLists = Vx::make<AiProviderRegistry::IdList>();
    std::vector<int32_t> contextWindows;
};

// Made on first use and handed out by reference, so an assignment through it replaces the table
// for every lookup.
Table& table() {
    static Table current;
    return current;
}


}  // namespace

void AiProviderRegistry::rebuild(const Ref<Modules::Extensions::ExtensionCatalog>& catalog, const StringRef& extensionsDir) {
    VX_FRAME();
    // Cleared before the catalog is tested, so services from an earlier catalog do not linger when
    // the new one is null.
    table() = Table();
    if (!catalog || !catalog->entries) return;
    Table& t = table();
    for (int32_t e = 0; e < catalog->entries->getSize(); e++) {
        const Ref<Extension>& extension = catalog->entries->get(e);
        if (!extension || !extension->aiProviders || extension->aiProviders->isEmpty()) continue;
        if (!ExtensionManager::isInstalled(extension)) continue;
        for (int32_t p = 0; p < extension->aiProviders->getSize(); p++) {
            const auto& entry = extension->aiProviders->get(p);
            StringRef id = String::orEmpty(entry->id);
            // indexOf searches the table being filled, so the first declaration of an id wins,
            // also when one extension declares it twice.
            if (indexOf(id) >= 0 || Js::HostArgs::is(id, openAiId) || Js::HostArgs::is(id, anthropicId)) {
                Vx::Lang::LogLine::print(
                    String::concat({VX_STR("[ai] extension '").get(), String::orEmpty(extension->localName).get(),
                                    VX_STR("' declares provider id '").get(), id.get(),
                                    VX_STR("' which is already taken -- ignoring").get()}));
                continue;
            }
            t.ids->add(id);
            t.names->add(String::isNullOrEmpty(entry->name) ? id : entry->name);
            t.scriptPaths->add(scriptPath(extensionsDir, String::orEmpty(extension->localName), String::orEmpty(entry->script)));
            // The models are stored as one comma-separated text, which modelsOf takes apart again.
            t.modelLists->add(join(entry->models));
            t.contextWindows.push_back(entry->contextWindow);
        }
    }
}

int32_t AiProviderRegistry::indexOf(const StringRef& id) {
    if (!id) return -1;
    const Ref<IdList>& ids = table().ids;
    for (int32_t i = 0; i < ids->getSize(); i++)
        if (ids->get(i)->equals(id.get())) return i;
    return -1;
}

int32_t AiProviderRegistry::getSize() { return table().ids->getSize(); }

// The index must lie from 0 to getSize() - 1. Positions hold only until the next rebuild, so keep
// the id rather than the index.
AiProviderRegistry::StringRef AiProviderRegistry::idAt(int32_t index) { return table().ids->get(index); }

AiProviderRegistry::StringRef AiProviderRegistry::nameAt(int32_t index) { return table().names->get(index); }

// Builds a new list on each call, so a caller may change it without touching the table; an unknown
// id gives an empty list.
Ref<AiProviderRegistry::IdList> AiProviderRegistry::modelsOf(const StringRef& id) {
    auto models = Vx::make<IdList>();
    int32_t at = indexOf(id);
    if (at < 0) return models;
    std::string joined = table().modelLists->get(at)->toStdString();
    size_t start = 0;
    // Empty pieces are dropped: "a,,b" gives "a" and "b", and an empty text gives no models. The
    // comma set to the text's end lets the last piece through, and start then passes the end and
    // stops the loop.
    while (start <= joined.size()) {
        size_t comma = joined.find(',', start);
        if (comma == std::string::npos) comma = joined.size();
        if (comma > start) models->add(String::fromUtf8(joined.substr(start, comma - start)));
        start = comma + 1;
    }
    return models;
}

AiProviderRegistry::StringRef AiProviderRegistry::firstModelOf(const StringRef& id) {
    Ref<IdList> models = modelsOf(id);
    return models->isEmpty() ? String::empty() : models->get(0);
}

int32_t AiProviderRegistry::contextWindowOf(const StringRef& id) {
    int32_t at = indexOf(id);
    // 0 stands for an unknown id.
    return at < 0 ? 0 : table().contextWindows[static_cast<size_t>(at)];
}

AiProviderRegistry::StringRef AiProviderRegistry::scriptPath(const StringRef& extensionsDir, const StringRef& localName,
                                                             const StringRef& script) {
    // Without a folder the path is relative and has no leading slash, which would otherwise make
    // it start at the root.
    if (String::isNullOrEmpty(extensionsDir)) return String::concat({localName.get(), VX_STR("/").get(), script.get()});
    return String::concat(
        {extensionsDir.get(), VX_STR("/").get(), localName.get(), VX_STR("/").get(), script.get()});
}

AiProviderRegistry::StringRef AiProviderRegistry::join(const Ref<IdList>& items) {
    std::string out;
    // A null list gives "". A null item keeps its comma, so "a", null, "b" becomes "a,,b".
    for (int32_t i = 0; items && i < items->getSize(); i++) {
        if (i > 0) out += ",";
        out += String::orEmpty(items->get(i))->toStdString();
    }
    return String::fromUtf8(out);
}

Ref<JsAiProvider> AiProviderRegistry::create(const StringRef& id, const StringRef& apiKey, const StringRef& model) {
    int32_t at = indexOf(id);
    if (at < 0) return nullptr;
    auto provider = Vx::make<JsAiProvider>(table().ids->get(at), table().names->get(at), table().scriptPaths->get(at),
                                           modelsOf(id));
    // Key and model are set just as given, an empty model included; no default is chosen here.
    provider->apiKey = apiKey;
    provider->model = model;
    return provider;
}

}  // namespace RiDir
