/*
 * Answers a provider script's use of `dovra` by comparing names. The two known names give the AI
 * host and the platform text, other reads give null, writes are dropped without an error, and a
 * method call raises.
 */
#include "ide/js/ProviderDovraHost.h"

#include "foundation/lang/Exception.h"
#include "ide/cli/CommandPath.h"
#include "ide/js/HostArgs.h"

namespace RiDir::Js {

using Vx::Js::JsValue;
using Vx::Lang::String;

std::optional<JsValue> ProviderDovraHost::getProperty(const StringRef& name) {
    // The value is made from a plain pointer; the aiHost reference held here keeps its target
    // alive as long as this object lives.
    if (HostArgs::is(name, "ai")) return JsValue::fromHostObject(aiHost.get());
    if (HostArgs::is(name, "platform")) {
        StringRef platform = CommandPath::platform();
        return JsValue::fromString(platform ? platform : String::empty());
    }
    // Null instead of an error lets a script test for a member such as `dovra.fs`.
    return JsValue::fromNull();
}

void ProviderDovraHost::setProperty(const StringRef&, const JsValue&) {}

Vx::Ref<Vx::Collections::List<ProviderDovraHost::StringRef>> ProviderDovraHost::listPropertyNames() {
    return HostArgs::names({"ai", "platform"});
}

std::optional<JsValue> ProviderDovraHost::invokeMethod(const StringRef& name, const std::vector<JsValue>&) {
    VX_FAIL(String::concat({VX_STR("dovra has no method '").get(), name.get(), VX_STR("' in a provider script").get()}));
}

}  // namespace RiDir::Js
