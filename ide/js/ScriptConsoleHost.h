// RiDir::Js::ScriptConsoleHost: the global "console". Its five methods all write one line (the
// arguments' texts joined by a space) to the run's sink, when it has one, and then to standard
// output; an error of the sink reaches the script and the line is not printed.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class ScriptConsoleHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(ScriptConsoleHost, "RiDir.Js.ScriptConsoleHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Sink = Vx::Lang::Function<void(const StringRef&)>;

    explicit ScriptConsoleHost(Sink sink) : sink(std::move(sink)) {}

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const std::vector<Vx::Js::JsValue>& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    const Sink sink;
};

}  // namespace RiDir::Js
