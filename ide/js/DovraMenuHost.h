// RiDir::Js::DovraMenuHost: `dovra.menu`, whose one method asks the IDE to rebuild the
// Extensions menu (after a script changed what an extension contributes). Needs no permission.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class DovraMenuHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraMenuHost, "RiDir.Js.DovraMenuHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Refresh = Vx::Lang::Function<bool(const StringRef&)>;

    explicit DovraMenuHost(Refresh refreshMenus) : refreshMenus(std::move(refreshMenus)) {}

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const std::vector<Vx::Js::JsValue>& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    const Refresh refreshMenus;
};

}  // namespace RiDir::Js
