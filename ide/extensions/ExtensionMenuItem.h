// RiDir::Modules::Extensions::ExtensionMenuItem: one entry an extension adds to the Extensions
// menu. The optional parts (form, submenu, script, new file) stay null when the manifest does
// not name them, so a consumer can tell "absent" from "empty".
#pragma once

#include "foundation/lang/String.h"
#include "ide/extensions/ExtensionMenuFrom.h"

namespace RiDir::Modules::Extensions {

class ExtensionMenuItem : public Vx::Lang::Object {
    VX_OBJECT(ExtensionMenuItem, "RiDir.Modules.Extensions.ExtensionMenuItem", Vx::Lang::Object)
public:
    ExtensionMenuItem(const Vx::Ref<Vx::Lang::String>& name, const Vx::Ref<Vx::Lang::String>& command)
        : name(name), command(command) {}

    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> command;
    bool interactive = false;
    Vx::Ref<Vx::Lang::String> viewTemplate;
    Vx::Ref<ExtensionMenuFrom> menuFrom;
    Vx::Ref<Vx::Lang::String> script;
    Vx::Ref<Vx::Lang::String> newFile;
};

}  // namespace RiDir::Modules::Extensions
