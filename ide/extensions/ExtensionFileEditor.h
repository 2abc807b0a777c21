// RiDir::Modules::Extensions::ExtensionFileEditor: a form document that an extension offers as
// the editor of files whose name ends in `extension`, with optional scripts run on open and
// on save.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {

class ExtensionFileEditor : public Vx::Lang::Object {
    VX_OBJECT(ExtensionFileEditor, "RiDir.Modules.Extensions.ExtensionFileEditor", Vx::Lang::Object)
public:
    ExtensionFileEditor(const Vx::Ref<Vx::Lang::String>& extension, const Vx::Ref<Vx::Lang::String>& viewTemplate)
        : extension(extension), viewTemplate(viewTemplate) {}

    Vx::Ref<Vx::Lang::String> extension;
    Vx::Ref<Vx::Lang::String> viewTemplate;
    Vx::Ref<Vx::Lang::String> onOpen;
    Vx::Ref<Vx::Lang::String> onSave;
};

}  // namespace RiDir::Modules::Extensions
