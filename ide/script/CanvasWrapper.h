// RiDir::Script::CanvasWrapper: the host class "Canvas" of file-editor scripts, instance
// methods on one of the form's script canvases (a JsCanvas, from Editor.canvas):
//
// | Index | Method    | Parameters                         | Returns |
// |-------|-----------|------------------------------------|---------|
// | 0     | flush     | ()                                 | Void    |
// | 1     | flushRect | (x: Int, y: Int, w: Int, h: Int)   | Void    |
// | 2     | width     | ()                                 | Int     |
// | 3     | height    | ()                                 | Int     |
//
// The size is the one the form gave the canvas, not its laid-out size.
#pragma once

#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class CanvasWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(CanvasWrapper, "RiDir.Script.CanvasWrapper", Vx::Script::ScriptWrapperClass)
public:
    using Args = std::vector<Vx::Script::ScriptValue>;

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) override;
};

}  // namespace RiDir::Script
