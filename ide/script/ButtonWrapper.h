// RiDir::Script::ButtonWrapper: the host class "Button" of file-editor scripts, instance
// methods on one of the form's buttons (a ScriptButtonHandle, from Editor.button):
//
// | Index | Method                | Parameters     | Returns |
// |-------|-----------------------|----------------|---------|
// | 0     | setBackgroundPen      | (pen: Int)     | Void    |
// | 1     | setHoverBackgroundPen | (pen: Int)     | Void    |
// | 2     | setText               | (text: String) | Void    |
//
// A negative hover pen switches the hover background off. An image button has no caption:
// setText leaves it alone.
#pragma once

#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class ButtonWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(ButtonWrapper, "RiDir.Script.ButtonWrapper", Vx::Script::ScriptWrapperClass)
public:
    using Args = std::vector<Vx::Script::ScriptValue>;

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) override;
};

}  // namespace RiDir::Script
