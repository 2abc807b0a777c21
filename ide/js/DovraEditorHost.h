// RiDir::Js::DovraEditorHost: the script object "dovra.editor": the file a file-editor tab
// edits (whole-file reads and writes of its bytes or text), a save-as that retargets the tab,
// and handles on the tab form's pixel buffers and canvases. Menu scripts get one too, without
// a path, a form or a save-as.
//
// loadBitmapRegion cuts from a PNG of the extension's folder, opened beneath the folder's
// descriptor (ConfinedPath): a link that leads out is refused, also one swapped in meanwhile.
//
// Writes go through the crash-safe writer; one that fails is an error the script sees, and the
// tab remembers it (writeFailure) so that a save that did not reach the disk keeps its mark.
//
// Handles the object gives out are kept here for as long as the runtime lives (the script may
// hold them; the canvases call back into them). When the runtime goes, this object goes with
// it and cuts every handle loose, so a canvas that outlives its runtime calls into nothing.
#pragma once

#include <string>
#include <unordered_map>

#include "foundation/collections/List.h"
#include "foundation/imaging/Image.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/forms/FormBuildResult.h"
#include "ide/js/EditorHandle.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsHostObject.h"
#include "toolkit/window/Window.h"

namespace RiDir::Js {

class DovraEditorHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraEditorHost, "RiDir.Js.DovraEditorHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;
    // Writes the content at the new path and moves the tab there; raises when the write fails.
    using SaveAs = Vx::Lang::Function<void(const StringRef&, const StringRef&)>;

    DovraEditorHost() = default;
    ~DovraEditorHost() override;

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;
    void traceValues(Vx::Js::JsTracer& tracer) override;

    StringRef path;
    // The real path of the edited file when its tab opened: writes to it land there (or
    // beneath projectRoot), never where a link put in its place since would lead them.
    StringRef savesTo;
    Vx::Ref<Forms::FormBuildResult> formResult;
    // Not owned: the runtime owns this object (through "dovra").
    Vx::Js::JsRuntime* runtime = nullptr;
    StringRef projectRoot;
    SaveAs saveAsHandler;
    Vx::Ref<Vx::Uix::Window> window;
    StringRef rootDir;
    // The extension whose grants saveAs checks.
    StringRef extensionName;
    // The message of the last write that failed; the tab reads and clears it around a save.
    StringRef writeFailure;

    static bool isAbsoluteOrVolume(const StringRef& path);
    static Vx::Ref<Vx::Imaging::Image> cropToARGB(const Vx::Ref<Vx::Imaging::Image>& image, int32_t sx, int32_t sy,
                                                 int32_t sw, int32_t sh);

private:
    Vx::Js::JsValue loadBitmapRegion(const StringRef& path, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
    Vx::Js::JsValue readFileBytes();
    void writeBytes(const char* method, const Vx::Lang::Array<uint8_t>& bytes);
    Vx::Js::JsValue keep(const Vx::Ref<EditorHandle>& handle);

    Vx::Collections::List<Vx::Ref<EditorHandle>> handles_;
    // Decoded sources of loadBitmapRegion by full path; a file changed on disk is not read again.
    std::unordered_map<std::string, Vx::Ref<Vx::Imaging::Image>> cache;
};

}  // namespace RiDir::Js
