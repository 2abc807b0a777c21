// RiDir::AllowedCommand: one shell command the AI agent may run, with a description for the
// agent ("" or null when none).
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class AllowedCommand : public Vx::Lang::Object {
    VX_OBJECT(AllowedCommand, "RiDir.AllowedCommand", Vx::Lang::Object)
public:
    AllowedCommand(const Vx::Ref<Vx::Lang::String>& command, const Vx::Ref<Vx::Lang::String>& description)
        : command(command), description(description) {}

    Vx::Ref<Vx::Lang::String> command;
    Vx::Ref<Vx::Lang::String> description;
};

}  // namespace RiDir
