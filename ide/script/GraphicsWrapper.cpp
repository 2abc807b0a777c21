/*
 * Forwards a script's drawing calls to the Graphics of the paint in progress. The script's value
 * wraps a ScriptGraphicsPass, not the Graphics itself; once the pass holds no graphics pointer, a
 * drawing call raises instead of reaching a stale context. invoke unwraps and checks the pass,
 * converts the arguments and then draws.
 */
#include "ide/script/GraphicsWrapper.h"

#include "foundation/lang/Exception.h"
#include "ide/script/ScriptGraphicsPass.h"
#include "script/program/WrappedObject.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Script::ScriptValue;

// The order of these calls gives the method indexes 0 to 6 that invoke switches on, so a new
// method belongs at the end, with the range check there widened.
Ref<Vx::Script::ScriptClassDesc> GraphicsWrapper::describe() {
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Graphics"));
    desc->addMethod("setForegroundPen", "(pen: Int)", "Void");
    desc->addMethod("setBackgroundPen", "(pen: Int)", "Void");
    desc->addMethod("setForegroundColor", "(argb: Int)", "Void");
    desc->addMethod("setBackgroundColor", "(argb: Int)", "Void");
    desc->addMethod("drawLine", "(x1: Int, y1: Int, x2: Int, y2: Int)", "Void");
    desc->addMethod("fillRect", "(x: Int, y: Int, w: Int, h: Int)", "Void");
    desc->addMethod("drawString", "(text: String, x: Int, y: Int)", "Void");
    return desc;
}

ScriptValue GraphicsWrapper::invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) {
    VX_FRAME();
    const Ref<Vx::Lang::Object>& payload = target.getPayload();
    if (!payload) VX_FAIL("NullCastError: cannot cast null Any to non-null Graphics");
    auto* pass = dynamic_cast<ScriptGraphicsPass*>(payload.get());
    if (!pass) VX_FAIL("Can't cast Any to Graphics");
    // Tested before the graphics pointer, so an unknown index answers void even after the paint
    // has ended.
    if (methodIndex < 0 || methodIndex > 6) return ScriptValue::voidValue();
    if (!pass->graphics) VX_FAIL("Graphics used after its paint ended: draw only while onPaint runs");
    Vx::Uix::Graphics& g = *pass->graphics;
    // A missing argument counts as 0, so a short argument list never reads past its end.
    auto arg = [&](size_t i) { return i < args.size() ? args[i].asInt() : 0; };
    // Going through unsigned keeps the low byte of negative numbers too: 257 gives pen 1 and -1
    // gives pen 255.
    auto pen = [&](size_t i) { return static_cast<uint8_t>(static_cast<uint32_t>(arg(i)) & 0xFFu); };
    switch (methodIndex) {
        case 0: g.setForegroundPen(pen(0)); break;
        case 1: g.setBackgroundPen(pen(0)); break;
        case 2: g.setForegroundColor(opaque(arg(0))); break;
        case 3: g.setBackgroundColor(opaque(arg(0))); break;
        case 4: g.drawLine(arg(0), arg(1), arg(2), arg(3)); break;
        case 5: {
            int32_t x = arg(0), y = arg(1), w = arg(2), h = arg(3);
            if (w < 1 || h < 1) break;
            // The far corner in the language's wrapping Int arithmetic.
            auto far = [](int32_t from, int32_t length) {
                // Unsigned sums wrap where signed overflow would be undefined. The 1 comes off
                // because the corner is inclusive: from 10 with length 5 gives 14, and length 1
                // gives the start itself.
                return static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(length) - 1u);
            };
            g.fillRect(x, y, far(x, w), far(y, h));
            break;
        }
        default: {
            Ref<Vx::Lang::String> text = args.empty() ? Vx::Lang::String::empty() : args[0].asString();
            g.drawString(text, arg(1), arg(2));
            break;
        }
    }
    return ScriptValue::voidValue();
}

}  // namespace RiDir::Script
