// RiDir::Js::DovraCliHost: `dovra.cli`: runs a command line in the IDE's command line (run,
// runInteractive) or captures its standard output (capture, which blocks until it ends). All
// three need the extension's "system.execute", checked before any argument is looked at. A
// capture runs under the calling script's remaining time: at its limit the command is stopped
// and the script with it. None of the three gets the variables that may hold secrets.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir {
class CliApp;
}

namespace Vx::Js {
class JsRuntime;
}

namespace RiDir::Js {

class DovraCliHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraCliHost, "RiDir.Js.DovraCliHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    DovraCliHost(const Vx::Ref<CliApp>& cli, const StringRef& extensionName);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const std::vector<Vx::Js::JsValue>& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    const Vx::Ref<CliApp> cli;
    const StringRef extensionName;
    Vx::Lang::Function<bool()> mountTerminalAction;
    // The runtime the calls come from: capture runs under its script's remaining time.
    Vx::Js::JsRuntime* runtime = nullptr;
};

}  // namespace RiDir::Js
