// RiDir::AiProviderRegistry: the AI services that installed extensions contribute, from the
// "aiProviders" of their manifests, in catalog order. The chat panel lists them after the two
// built-in services and asks `create` for a client (a JsAiProvider, a new one every time).
// Main thread only.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {
class ExtensionCatalog;
}

namespace RiDir {

class JsAiProvider;

class AiProviderRegistry : public Vx::Lang::Object {
    VX_OBJECT(AiProviderRegistry, "RiDir.AiProviderRegistry", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using IdList = Vx::Collections::List<StringRef>;

    // Replaces the table; a null catalog leaves it empty. A taken or built-in id is logged
    // and skipped.
    static void rebuild(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog, const StringRef& extensionsDir);
    static int32_t indexOf(const StringRef& id);
    static bool has(const StringRef& id) { return indexOf(id) >= 0; }
    static int32_t getSize();
    static StringRef idAt(int32_t index);
    static StringRef nameAt(int32_t index);
    static Vx::Ref<IdList> modelsOf(const StringRef& id);
    // "" when the entry declares none or the id is unknown.
    static StringRef firstModelOf(const StringRef& id);
    static int32_t contextWindowOf(const StringRef& id);
    static StringRef scriptPath(const StringRef& extensionsDir, const StringRef& localName, const StringRef& script);
    static StringRef join(const Vx::Ref<IdList>& items);
    // Null for an id that is not registered (the built-in ones included).
    static Vx::Ref<JsAiProvider> create(const StringRef& id, const StringRef& apiKey, const StringRef& model);

    static inline const char* openAiId = "openai";
    static inline const char* anthropicId = "anthropic";
};

}  // namespace RiDir
