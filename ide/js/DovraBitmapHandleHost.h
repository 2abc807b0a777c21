// RiDir::Js::DovraBitmapHandleHost: an offscreen bitmap a script made: a blank one it draws on
// (createBitmap) or a region cut from a PNG of its extension (loadBitmapRegion), which it can
// blit but not draw on. Its size cannot be changed.
#pragma once

#include "foundation/imaging/Image.h"
#include "ide/js/EditorHandle.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/RenderableBitmap.h"

namespace RiDir::Js {

class DovraBitmapHandleHost : public EditorHandle {
    VX_OBJECT(DovraBitmapHandleHost, "RiDir.Js.DovraBitmapHandleHost", EditorHandle)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    DovraBitmapHandleHost() = default;

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    Vx::Ref<Vx::Uix::RenderableBitmap> bitmap;
    // Null for a loaded region, which swallows every call.
    Vx::Ref<Vx::Uix::LayerGraphics> graphics;
    uint16_t width = 0;
    uint16_t height = 0;
    Vx::Ref<Vx::Imaging::Image> image;
};

}  // namespace RiDir::Js
