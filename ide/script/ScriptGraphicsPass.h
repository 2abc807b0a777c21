// RiDir::Script::ScriptGraphicsPass: what a file-editor script's "Graphics" value carries: the
// drawing context of one paint of one canvas, bound only while that paint's onPaint runs. A
// script that keeps the value and draws with it later gets an error instead of drawing into
// a pass that is over.
#pragma once

#include "toolkit/graphics/Graphics.h"

namespace RiDir::Script {

class ScriptGraphicsPass : public Vx::Lang::Object {
    VX_OBJECT(ScriptGraphicsPass, "RiDir.Script.ScriptGraphicsPass", Vx::Lang::Object)
public:
    explicit ScriptGraphicsPass(Vx::Uix::Graphics* graphics) noexcept : graphics(graphics) {}

    // Not owned: the paint that made the pass owns the context and outlives the binding.
    Vx::Uix::Graphics* graphics;
};

}  // namespace RiDir::Script
