#include "ide/ai/AiProviderRegistry.h"

#include "ide/registry/ExtensionCatalog.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {
Ref<AiProviderRegistry::IdList>& ids() {
    static Ref<AiProviderRegistry::IdList> list = Vx::make<AiProviderRegistry::IdList>();
    return list;
}
}  // namespace

void AiProviderRegistry::rebuild(const Ref<Modules::Extensions::ExtensionCatalog>&, const Ref<String>&) {
    // Providers that extensions declare run as scripts; without the script host there are none
    // to offer, and a stale list from an earlier rebuild must not survive.
    ids() = Vx::make<IdList>();
}

Ref<AiProviderRegistry::IdList> AiProviderRegistry::providerIds() { return ids(); }

int32_t AiProviderRegistry::getSize() { return ids()->getSize(); }

// Until the script host declares providers, an entry's display name is its id.
Ref<String> AiProviderRegistry::idAt(int32_t index) { return ids()->get(index); }
Ref<String> AiProviderRegistry::nameAt(int32_t index) { return ids()->get(index); }
Ref<String> AiProviderRegistry::firstModelOf(const Ref<String>&) { return String::empty(); }

}  // namespace RiDir
