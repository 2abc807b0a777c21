// RiDir::Js::ImageHandleHost: a script's handle of one image view of a mounted form (what the
// form handle's `image` answers). It shows a PNG from a file or from an http(s) address in the
// view, or empties it. A picture that cannot be found, fetched or decoded is reported on
// standard output and leaves the view as it was, so a broken picture never stops a handler.
//
// A relative path is taken in the form's folder; a file outside that folder (by real path)
// needs the extension's "system.read", an address its "internet". A file inside is opened
// beneath the folder's descriptor and decoded from what was opened (ConfinedPath). A download waits at most
// downloadSeconds, is bounded by maxDownloadBytes before anything is allocated for it, and is
// staged in a private temporary file that is removed again; the decoder bounds the picture's
// size before it makes its pixels.
#pragma once

#include "foundation/imaging/Image.h"
#include "foundation/lang/String.h"
#include "javascript/runtime/JsHostObject.h"
#include "toolkit/controls/ImageView.h"

namespace RiDir::Js {

class ImageHandleHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(ImageHandleHost, "RiDir.Js.ImageHandleHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    static constexpr int32_t downloadSeconds = 30;
    static constexpr int64_t maxDownloadBytes = 32LL << 20;

    ImageHandleHost(const Vx::Ref<Vx::Uix::ImageView>& view, const StringRef& baseDir, const StringRef& extensionName);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    static bool isHttpUrl(const StringRef& text);
    static bool isAbsolute(const StringRef& path);
    static StringRef joinPath(const StringRef& base, const StringRef& path);
    // The picture at the address, or null (every failure is printed).
    static Vx::Ref<Vx::Imaging::Image> downloadAndDecode(const StringRef& address);

    // Null when the form has no such view; every call then does nothing.
    const Vx::Ref<Vx::Uix::ImageView> view;
    const StringRef baseDir;
    const StringRef extensionName;

private:
    void setImage(const StringRef& source);
    void setFromFile(StringRef path);
};

}  // namespace RiDir::Js
