// RiDir::Js::DovraGraphicsHost: the drawing object a canvas's paint callback receives. It
// draws into the paint pass's graphics while that callback runs and does nothing at all (not
// even for an unknown name) before or after, so a copy kept by the script reaches no canvas.
#pragma once

#include "foundation/lang/String.h"
#include "javascript/runtime/JsHostObject.h"
#include "toolkit/graphics/Graphics.h"

namespace RiDir::Js {

class DovraGraphicsHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraGraphicsHost, "RiDir.Js.DovraGraphicsHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    DovraGraphicsHost() = default;

    void bind(Vx::Uix::Graphics* g) { graphics = g; }

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    // The argument converters: a missing argument gives 0 (null for text).
    static uint8_t argUByte(const Args& args, size_t index);
    static uint32_t argUInt(const Args& args, size_t index);
    static double argShort(const Args& args, size_t index);
    static StringRef argString(const Args& args, size_t index);

    // The drawing methods shared with anything else that draws for scripts; false when the
    // name is none of them.
    static bool draw(Vx::Uix::Graphics& g, const StringRef& name, const Args& args);

    static void drawBitmap(Vx::Uix::Graphics& g, const Args& args);

    // Only set during a paint callback.
    Vx::Uix::Graphics* graphics = nullptr;
};

}  // namespace RiDir::Js
