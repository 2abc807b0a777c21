// RiDir::Js::DovraAccountHost: `dovra.account`: whether the user is signed in to the extension
// registry and as whom (read afresh from the account on every access), the Account dialog, and
// the quoted command line with which a script runs the bundled `extshelf` to create or publish
// an extension. It never runs that command itself.
#pragma once

#include "foundation/lang/String.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class DovraAccountHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraAccountHost, "RiDir.Js.DovraAccountHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    explicit DovraAccountHost(const StringRef& extensionName);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    StringRef registryCommand(const Args& arguments);

    const StringRef extensionName;
};

}  // namespace RiDir::Js
