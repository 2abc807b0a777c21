/*
 * Keeps the one object a provider script registers and marks it for the script engine's collector;
 * properties read as null and writes are ignored.
 */
#include "ide/js/DovraAiHost.h"

#include "foundation/lang/Exception.h"
#include "ide/js/HostArgs.h"
#include "javascript/runtime/JsTracer.h"

namespace RiDir::Js {

using Vx::Js::JsValue;

std::optional<JsValue> DovraAiHost::getProperty(const StringRef&) { return JsValue::fromNull(); }

void DovraAiHost::setProperty(const StringRef&, const JsValue&) {}

Vx::Ref<Vx::Collections::List<DovraAiHost::StringRef>> DovraAiHost::listPropertyNames() { return HostArgs::names({}); }

void DovraAiHost::traceValues(Vx::Js::JsTracer& tracer) {
    // The descriptor is held outside the script's own objects, so it has to be reported here to
    // stay alive.
    if (descriptor) tracer.mark(*descriptor);
}

std::optional<JsValue> DovraAiHost::invokeMethod(const StringRef& name, const std::vector<JsValue>& args) {
    if (!HostArgs::is(name, "register")) HostArgs::noMethod("dovra.ai", name);
    if (args.empty()) VX_FAIL("dovra.ai.register(descriptor): needs the descriptor object");
    if (!args[0].isObject()) VX_FAIL("dovra.ai.register(descriptor): descriptor must be an object");
    // Stored only after every check, so a refused register leaves the earlier descriptor in place.
    descriptor = args[0];
    return std::nullopt;
}

}  // namespace RiDir::Js
