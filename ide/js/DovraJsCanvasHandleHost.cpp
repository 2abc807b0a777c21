/*
 * Carries paint and mouse events from a canvas to the functions a script assigned, and the
 * script's size queries and repaint requests back to the canvas. attach puts two hooks on the
 * canvas; each looks up the stored callback when an event arrives, so a newly assigned function
 * takes effect with the next event. One graphics object serves every paint and is bound to a real
 * drawing surface only while onPaint runs. After detach the handle stays usable but inert:
 * properties read as absent, assignments are dropped and repaint requests do nothing.
 */
#include "ide/js/DovraJsCanvasHandleHost.h"

#include <cmath>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/js/HostArgs.h"
#include "toolkit/view/MouseEventType.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

DovraJsCanvasHandleHost::DovraJsCanvasHandleHost(const Ref<Forms::JsCanvas>& canvas, Vx::Js::JsRuntime* runtime)
    : canvas(canvas), runtime(runtime), graphics(Vx::make<DovraGraphicsHost>()) {}

namespace {

// Scripts get whole numbers, cut toward zero: 10.7 becomes 10 and -10.7 becomes -10.
JsValue whole(double value) { return JsValue::fromNumber(std::trunc(value)); }

void report(const char* prefix, Vx::RaisedBase& e) {
    Vx::Lang::LogLine::print(String::concat({String::fromUtf8(prefix).get(), HostArgs::errorMessage(e).get()}));
}

}  // namespace

void DovraJsCanvasHandleHost::attach() {
    if (!canvas) return;
    // The canvas keeps these hooks and they keep this handle; detach breaks the ring.
    Ref<DovraJsCanvasHandleHost> self(this);
    canvas->paintHook = [self](Vx::Uix::Graphics& g, double width, double height, double x, double y, double w,
                               double h) { self->invokePaint(g, width, height, x, y, w, h); };
    canvas->mouseHook = [self](int32_t type, int32_t button, double x, double y) {
        return self->invokeMouse(type, button, x, y);
    };
}

void DovraJsCanvasHandleHost::detach() {
    // With no runtime and no callbacks, an event that still reaches this handle returns early.
    runtime = nullptr;
    onPaint = onMouseDown = onMouseMove = onMouseUp = std::nullopt;
    if (!canvas) return;
    // The hooks hold references to this handle, so clearing them may release the last one. From
    // here on only the local view is used, and it also keeps the canvas alive until both hooks are
    // gone.
    Ref<Forms::JsCanvas> view = canvas;
    canvas = nullptr;
    view->paintHook = nullptr;
    view->mouseHook = nullptr;
}

void DovraJsCanvasHandleHost::invokePaint(Vx::Uix::Graphics& g, double width, double height, double x, double y,
                                          double w, double h) {
    if (!onPaint || !runtime) return;
    // The surface belongs to this one paint. A script may keep the graphics object, so it is
    // unbound on both ways out.
    graphics->bind(&g);
    try {
        runtime->callFunction(*onPaint, JsValue::fromUndefined(),
                              {JsValue::fromHostObject(graphics.get()), whole(width), whole(height), whole(x), whole(y),
                               whole(w), whole(h)});
    } catch (Vx::RaisedBase& e) {
        // Unbinding comes before passStop, which may not return here when the error is a stop.
        graphics->bind(nullptr);
        runtime->passStop(e);
        report("canvas.onPaint threw: ", e);
    }
    graphics->bind(nullptr);
}

bool DovraJsCanvasHandleHost::invokeMouse(int32_t type, int32_t button, double x, double y) {
    // False means that no callback took the event; true is returned even when the callback threw.
    if (!runtime) return false;
    std::optional<JsValue> callback;
    if (type == Vx::Uix::MouseEventType::ButtonDown) callback = onMouseDown;
    else if (type == Vx::Uix::MouseEventType::Move) callback = onMouseMove;
    else if (type == Vx::Uix::MouseEventType::ButtonUp) callback = onMouseUp;
    if (!callback) return false;
    // Buttons 1 to 3 go through as they are and anything else is reported as 0, so 4 arrives as 0.
    int32_t number = button >= 1 && button <= 3 ? button : 0;
    try {
        runtime->callFunction(*callback, JsValue::fromUndefined(),
                              {JsValue::fromNumber(number), whole(x), whole(y)});
    } catch (Vx::RaisedBase& e) {
        runtime->passStop(e);
        report("canvas.onMouse threw: ", e);
    }
    return true;
}

std::optional<JsValue> DovraJsCanvasHandleHost::getProperty(const Ref<String>& name) {
    if (!canvas) return std::nullopt;
    if (HostArgs::is(name, "width")) return whole(canvas->canvasWidth);
    if (HostArgs::is(name, "height")) return whole(canvas->canvasHeight);
    return std::nullopt;
}

void DovraJsCanvasHandleHost::setProperty(const Ref<String>& name, const JsValue& value) {
    if (!canvas) return;
    std::optional<JsValue>* hook = nullptr;
    if (HostArgs::is(name, "onPaint")) hook = &onPaint;
    else if (HostArgs::is(name, "onMouseDown")) hook = &onMouseDown;
    else if (HostArgs::is(name, "onMouseMove")) hook = &onMouseMove;
    else if (HostArgs::is(name, "onMouseUp")) hook = &onMouseUp;
    if (!hook) return;
    // Anything but a function clears the hook.
    if (value.isFunction()) *hook = value;
    else hook->reset();
}

Ref<Vx::Collections::List<Ref<String>>> DovraJsCanvasHandleHost::listPropertyNames() {
    return HostArgs::names({"width", "height"});
}

// The callbacks are held in plain fields, so the collector learns of them only through this
// marking.
void DovraJsCanvasHandleHost::traceValues(Vx::Js::JsTracer& tracer) {
    for (const auto* value : {&onPaint, &onMouseDown, &onMouseMove, &onMouseUp})
        if (*value) tracer.mark(**value);
}

std::optional<JsValue> DovraJsCanvasHandleHost::invokeMethod(const Ref<String>& name, const Args& args) {
    if (HostArgs::is(name, "flush")) {
        if (canvas) canvas->flush();
        return std::nullopt;
    }
    if (HostArgs::is(name, "flushRect")) {
        // With fewer than four arguments the call is quietly ignored; extra ones are not read.
        if (canvas && args.size() >= 4)
            canvas->flushRect(std::trunc(args[0].toNumber()), std::trunc(args[1].toNumber()),
                              std::trunc(args[2].toNumber()), std::trunc(args[3].toNumber()));
        return std::nullopt;
    }
    HostArgs::noMethod("canvas", name);
}

}  // namespace RiDir::Js
