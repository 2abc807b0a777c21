// RiDir::Modules::ChatGpt::ToolSpec: a tool offered to the model. The schema is JSON text that
// each provider parses into its own request body.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir::Modules::ChatGpt {

class ToolSpec : public Vx::Lang::Object {
    VX_OBJECT(ToolSpec, "RiDir.Modules.ChatGpt.ToolSpec", Vx::Lang::Object)
public:
    ToolSpec(const Vx::Ref<Vx::Lang::String>& name, const Vx::Ref<Vx::Lang::String>& description,
             const Vx::Ref<Vx::Lang::String>& parametersJson)
        : name(name), description(description), parametersJson(parametersJson) {}

    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> description;
    // A JSON schema of the arguments object.
    Vx::Ref<Vx::Lang::String> parametersJson;
};

}  // namespace RiDir::Modules::ChatGpt
