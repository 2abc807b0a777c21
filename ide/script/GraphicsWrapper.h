// RiDir::Script::GraphicsWrapper: the host class "Graphics" of file-editor scripts, instance
// methods on the drawing context that onPaint receives (a ScriptGraphicsPass):
//
// | Index | Method             | Parameters                            | Returns |
// |-------|--------------------|---------------------------------------|---------|
// | 0     | setForegroundPen   | (pen: Int)                            | Void    |
// | 1     | setBackgroundPen   | (pen: Int)                            | Void    |
// | 2     | setForegroundColor | (argb: Int)                           | Void    |
// | 3     | setBackgroundColor | (argb: Int)                           | Void    |
// | 4     | drawLine           | (x1: Int, y1: Int, x2: Int, y2: Int)  | Void    |
// | 5     | fillRect           | (x: Int, y: Int, w: Int, h: Int)      | Void    |
// | 6     | drawString         | (text: String, x: Int, y: Int)        | Void    |
//
// Pens are the low 8 bits of the number; colours are always opaque (the alpha byte is not
// read). fillRect's w by h pixels start at (x, y); nothing when either is below 1. A value
// kept past its paint raises.
#pragma once

#include <cstdint>

#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class GraphicsWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(GraphicsWrapper, "RiDir.Script.GraphicsWrapper", Vx::Script::ScriptWrapperClass)
public:
    using Args = std::vector<Vx::Script::ScriptValue>;

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) override;

    // The colour with its alpha byte set.
    static uint32_t opaque(int32_t argb) noexcept { return static_cast<uint32_t>(argb) | 0xFF000000u; }
};

}  // namespace RiDir::Script
