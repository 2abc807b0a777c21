// RiDir::Modules::ChatGpt::ToolCall: one tool the model asked to run in a reply. The arguments
// stay the service's own JSON text; the tool that runs them parses them.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir::Modules::ChatGpt {

class ToolCall : public Vx::Lang::Object {
    VX_OBJECT(ToolCall, "RiDir.Modules.ChatGpt.ToolCall", Vx::Lang::Object)
public:
    ToolCall(const Vx::Ref<Vx::Lang::String>& id, const Vx::Ref<Vx::Lang::String>& name,
             const Vx::Ref<Vx::Lang::String>& argumentsJson)
        : id(id), name(name), argumentsJson(argumentsJson) {}

    // The service's identifier; the tool message that answers the call quotes it.
    Vx::Ref<Vx::Lang::String> id;
    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> argumentsJson;
};

}  // namespace RiDir::Modules::ChatGpt
