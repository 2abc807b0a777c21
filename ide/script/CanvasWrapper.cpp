/*
 * Gives a script its drawing canvas: it can flush all or part of it and ask for its size. The
 * payload is the JsCanvas itself, with no handle between, so invoke casts it back and calls it
 * directly. The method index is the place in describe's list, and the cases must follow that
 * order.
 */
#include "ide/script/CanvasWrapper.h"

#include "foundation/lang/Exception.h"
#include "ide/forms/JsCanvas.h"
#include "ide/js/ScriptNumbers.h"
#include "script/program/WrappedObject.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Script::ScriptValue;

Ref<Vx::Script::ScriptClassDesc> CanvasWrapper::describe() {
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Canvas"));
    desc->addMethod("flush", "()", "Void");
    desc->addMethod("flushRect", "(x: Int, y: Int, w: Int, h: Int)", "Void");
    desc->addMethod("width", "()", "Int");
    desc->addMethod("height", "()", "Int");
    return desc;
}

ScriptValue CanvasWrapper::invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) {
    VX_FRAME();
    const Ref<Vx::Lang::Object>& payload = target.getPayload();
    if (!payload) VX_FAIL("NullCastError: cannot cast null Any to non-null JsCanvas");
    auto* canvas = dynamic_cast<Forms::JsCanvas*>(payload.get());
    if (!canvas) VX_FAIL("Can't cast Any to JsCanvas");
    // A missing argument counts as 0, so flushRect(5, 6) passes 5, 6, 0, 0. The integers are
    // widened because the canvas is given doubles.
    auto arg = [&](size_t i) { return i < args.size() ? static_cast<double>(args[i].asInt()) : 0.0; };
    switch (methodIndex) {
        case 0: canvas->flush(); break;
        case 1: canvas->flushRect(arg(0), arg(1), arg(2), arg(3)); break;
        case 2: return ScriptValue::ofInt(Js::ScriptNumbers::toInt32(canvas->canvasWidth));
        case 3: return ScriptValue::ofInt(Js::ScriptNumbers::toInt32(canvas->canvasHeight));
        default: break;
    }
    return ScriptValue::voidValue();
}

}  // namespace RiDir::Script
