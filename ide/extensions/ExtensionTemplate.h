// RiDir::Modules::Extensions::ExtensionTemplate: one workspace template that an extension's
// manifest declares under "templates". Picking it runs the script, a path inside the
// extension's folder, in the workspace terminal.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {

class ExtensionTemplate : public Vx::Lang::Object {
    VX_OBJECT(ExtensionTemplate, "RiDir.Modules.Extensions.ExtensionTemplate", Vx::Lang::Object)
public:
    ExtensionTemplate(const Vx::Ref<Vx::Lang::String>& id, const Vx::Ref<Vx::Lang::String>& name,
                      const Vx::Ref<Vx::Lang::String>& description,
                      const Vx::Ref<Vx::Lang::String>& script);

    Vx::Ref<Vx::Lang::String> id;
    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> description;
    Vx::Ref<Vx::Lang::String> script;
};

}  // namespace RiDir::Modules::Extensions
