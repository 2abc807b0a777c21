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

}  // namespace RiDir
