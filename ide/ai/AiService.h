// RiDir::AiService: one configured AI service: provider id (its identity), display name, key,
// model and workspace id. The key lives in the credential store, not in the configuration file.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir {

class AiService : public Vx::Lang::Object {
    VX_OBJECT(AiService, "RiDir.AiService", Vx::Lang::Object)
public:
    AiService(const Vx::Ref<Vx::Lang::String>& provider, const Vx::Ref<Vx::Lang::String>& name,
              const Vx::Ref<Vx::Lang::String>& apiKey, const Vx::Ref<Vx::Lang::String>& model);

    Vx::Ref<Vx::Lang::String> provider;
    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> apiKey;
    // Empty: the provider's default model.
    Vx::Ref<Vx::Lang::String> model;
    Vx::Ref<Vx::Lang::String> workspaceId;

    // What the configuration knows of where the key came from, so that a save touches the
    // credential store only for a key that changed, and moves a key that an older file held
    // into the store (that file keeps it only while no Secret Service takes it).
    Vx::Ref<Vx::Lang::String> loadedKey;
    bool keyInFile = false;
};

}  // namespace RiDir
