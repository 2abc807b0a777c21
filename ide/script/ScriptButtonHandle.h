// RiDir::Script::ScriptButtonHandle: what a file-editor script's "Button" value carries: the
// form's button, or its image button, or neither (a view of another kind), whose methods then
// do nothing. Every Editor.button call makes a new one; two of the same id act alike.
#pragma once

#include "toolkit/controls/Button.h"
#include "toolkit/controls/ImageButton.h"

namespace RiDir::Script {

class ScriptButtonHandle : public Vx::Lang::Object {
    VX_OBJECT(ScriptButtonHandle, "RiDir.Script.ScriptButtonHandle", Vx::Lang::Object)
public:
    ScriptButtonHandle() = default;

    Vx::Ref<Vx::Uix::Button> button;
    Vx::Ref<Vx::Uix::ImageButton> imageButton;
};

}  // namespace RiDir::Script
