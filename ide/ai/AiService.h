// RiDir::AiService: one configured AI service: provider id (its identity), display name, key,
// model and workspace id.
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
    // The key came from the configuration file (its older form kept keys there) and goes back
    // there, so that no save loses it; a key typed in this run is never written to the file.
    bool keyInFile = false;
};

}  // namespace RiDir
