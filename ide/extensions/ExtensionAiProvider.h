// RiDir::Modules::Extensions::ExtensionAiProvider: an AI service that an extension implements
// in a script. `fieldKeys` and `fieldLabels` run in parallel: entry i of both describes the
// i-th setting the provider asks the user for.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {

class ExtensionAiProvider : public Vx::Lang::Object {
    VX_OBJECT(ExtensionAiProvider, "RiDir.Modules.Extensions.ExtensionAiProvider", Vx::Lang::Object)
public:
    using TextList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    ExtensionAiProvider(const Vx::Ref<Vx::Lang::String>& id, const Vx::Ref<Vx::Lang::String>& name,
                        const Vx::Ref<Vx::Lang::String>& script)
        : id(id), name(name), script(script) {}

    Vx::Ref<Vx::Lang::String> id;
    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> script;
    Vx::Ref<TextList> models = Vx::make<TextList>();
    int32_t contextWindow = 0;
    Vx::Ref<TextList> fieldKeys = Vx::make<TextList>();
    Vx::Ref<TextList> fieldLabels = Vx::make<TextList>();
};

}  // namespace RiDir::Modules::Extensions
