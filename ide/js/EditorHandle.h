// RiDir::Js::EditorHandle: what every handle dovra.editor gives out shares: the collector
// reaches its callbacks through the editor, and the editor cuts it loose when the runtime ends.
#pragma once

#include "foundation/lang/Object.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class EditorHandle : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(EditorHandle, "RiDir.Js.EditorHandle", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    // The runtime is gone: drop its values and unhook the view.
    virtual void detach() {}
};

}  // namespace RiDir::Js
