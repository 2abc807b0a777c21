// RiDir::Modules::Extensions::ExtensionMenuFrom: a submenu that a menu item builds from the
// output of a command: `source` is run, each line becomes an entry captioned by `label`, and
// picking one runs `command`.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {

class ExtensionMenuFrom : public Vx::Lang::Object {
    VX_OBJECT(ExtensionMenuFrom, "RiDir.Modules.Extensions.ExtensionMenuFrom", Vx::Lang::Object)
public:
    ExtensionMenuFrom(const Vx::Ref<Vx::Lang::String>& source, const Vx::Ref<Vx::Lang::String>& label,
                      const Vx::Ref<Vx::Lang::String>& command)
        : source(source), label(label), command(command) {}

    Vx::Ref<Vx::Lang::String> source;
    Vx::Ref<Vx::Lang::String> label;
    Vx::Ref<Vx::Lang::String> command;
    bool interactive = false;
};

}  // namespace RiDir::Modules::Extensions
