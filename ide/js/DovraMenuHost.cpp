/*
 * Passes a script's refresh call on to the function given at construction, and exposes no
 * properties.
 */
#include "ide/js/DovraMenuHost.h"

#include "ide/js/HostArgs.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

std::optional<JsValue> DovraMenuHost::getProperty(const Ref<String>&) { return std::nullopt; }

void DovraMenuHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraMenuHost::listPropertyNames() { return HostArgs::names({}); }

std::optional<JsValue> DovraMenuHost::invokeMethod(const Ref<String>& name, const std::vector<JsValue>&) {
    // noMethod raises, so only refresh gets past this line.
    if (!HostArgs::is(name, "refresh")) HostArgs::noMethod("dovra.menu", name);
    // Without a refresh function the call does nothing; its bool result is not passed to the
    // script.
    if (refreshMenus) refreshMenus(VX_STR("extensions"));
    return std::nullopt;
}

}  // namespace RiDir::Js
