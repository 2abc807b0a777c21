/*
 * Shows a script the size of an offscreen bitmap and passes every method call on to
 * DovraGraphicsHost::draw with the bitmap's own graphics.
 */
#include "ide/js/DovraBitmapHandleHost.h"

#include "ide/js/DovraGraphicsHost.h"
#include "ide/js/HostArgs.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

std::optional<JsValue> DovraBitmapHandleHost::getProperty(const Ref<String>& name) {
    if (HostArgs::is(name, "width")) return JsValue::fromNumber(width);
    if (HostArgs::is(name, "height")) return JsValue::fromNumber(height);
    return std::nullopt;
}

void DovraBitmapHandleHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraBitmapHandleHost::listPropertyNames() {
    return HostArgs::names({"width", "height"});
}

std::optional<JsValue> DovraBitmapHandleHost::invokeMethod(const Ref<String>& name, const Args& args) {
    // Tested before the name, so without graphics even an unknown method returns quietly.
    if (!graphics) return std::nullopt;
    // A false result from draw is reported as an unknown bitmap method.
    if (!DovraGraphicsHost::draw(*graphics, name, args)) HostArgs::noMethod("bitmap", name);
    return std::nullopt;
}

}  // namespace RiDir::Js
