// RiDir::AiProviderRegistry: the AI providers that installed extensions declare.
//
// Extension-script providers need the script host; until it exists the registry holds none, and
// a rebuild says so rather than pretending to have read any.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {
class ExtensionCatalog;
}

namespace RiDir {

class AiProviderRegistry : public Vx::Lang::Object {
    VX_OBJECT(AiProviderRegistry, "RiDir.AiProviderRegistry", Vx::Lang::Object)
public:
    using IdList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    static void rebuild(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog,
                        const Vx::Ref<Vx::Lang::String>& extensionsDir);
    // The provider ids of the last rebuild.
    static Vx::Ref<IdList> providerIds();
    // The entries by index, as the service dialogs list them.
    static int32_t getSize();
    static Vx::Ref<Vx::Lang::String> idAt(int32_t index);
    static Vx::Ref<Vx::Lang::String> nameAt(int32_t index);
    // The first model the entry of that id declares; "" when none.
    static Vx::Ref<Vx::Lang::String> firstModelOf(const Vx::Ref<Vx::Lang::String>& providerId);
};

}  // namespace RiDir
