/*
 * Answers a script's calls about the edited file and hands out objects for drawing. invokeMethod
 * is the entry: it picks a branch by name, checks the arguments, then reads, writes or builds a
 * handle. The two whole-file writes end in writeBytes, which records a failure and raises it,
 * while the whole-file reads log a failure and return an empty result. New handles pass through
 * keep, into the list that the tracer and the destructor walk. The runtime must be set before a
 * call that makes an array, and the window before one that makes a bitmap.
 */
#include "ide/js/DovraEditorHost.h"

#include "foundation/io/AtomicFileWriter.h"
#include "ide/editing/SavePlace.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/imaging/PixelFormat.h"
#include "foundation/imaging/PngLoader.h"
#include "foundation/lang/LogLine.h"
#include "ide/forms/CanvasLimits.h"
#include "ide/js/ConfinedPath.h"
#include "ide/js/DovraBitmapHandleHost.h"
#include "ide/js/DovraButtonHandleHost.h"
#include "ide/js/DovraCanvasHandleHost.h"
#include "ide/js/DovraFsHost.h"
#include "ide/js/DovraJsCanvasHandleHost.h"
#include "ide/js/HostArgs.h"
#include "ide/js/ScriptNumbers.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "javascript/runtime/JsArray.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

DovraEditorHost::~DovraEditorHost() {
    // Detaching comes before the list drops its references, because a handle that something else
    // still holds goes on existing after this object.
    for (int32_t i = 0; i < handles_.getSize(); i++) handles_.get(i)->detach();
}

namespace {

Ref<String> orEmpty(const Ref<String>& text) { return text ? text : String::empty(); }

// Null, empty, missing and folder paths all give false, so the read calls answer with an empty
// result instead of raising.
bool isReadableFile(const Ref<String>& path) {
    if (String::isNullOrEmpty(path)) return false;
    Vx::IO::File file(path);
    return file.exists() && !file.isDirectory();
}

void say(const char* prefix, const Ref<String>& message) {
    Vx::Lang::LogLine::print(String::concat({String::fromUtf8(prefix).get(), message.get()}));
}

}  // namespace

std::optional<JsValue> DovraEditorHost::getProperty(const Ref<String>& name) {
    if (HostArgs::is(name, "path")) return JsValue::fromString(orEmpty(path));
    if (HostArgs::is(name, "projectRoot")) return JsValue::fromString(orEmpty(projectRoot));
    return std::nullopt;
}

// Assignments are dropped: a script can read path and projectRoot but cannot point the host at
// another file by setting them.
void DovraEditorHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraEditorHost::listPropertyNames() {
    return HostArgs::names({"path", "projectRoot"});
}

void DovraEditorHost::traceValues(Vx::Js::JsTracer& tracer) {
    // Marking the kept handles lets the collector reach script values they hold, even when the
    // script itself has let go of the handle.
    for (int32_t i = 0; i < handles_.getSize(); i++) tracer.markHostObject(handles_.get(i).get());
}

// The list's reference is what keeps the handle alive behind the raw pointer given to the script.
// Entries are not removed one by one, so each call that makes a handle adds one until the host
// goes.
JsValue DovraEditorHost::keep(const Ref<EditorHandle>& handle) {
    handles_.add(handle);
    return JsValue::fromHostObject(handle.get());
}

JsValue DovraEditorHost::readFileBytes() {
    auto* out = runtime->heap().make<Vx::Js::JsArray>();
    JsValue result = JsValue::fromArray(out);
    if (!isReadableFile(path)) return result;
    try {
        // The whole file is read before the first push, so a read that fails returns an empty
        // array and not a partial one.
        Ref<Vx::Lang::Array<uint8_t>> bytes = Vx::IO::readBytesFromFile(path);
        for (uint32_t i = 0; i < bytes->length(); i++) out->push(JsValue::fromNumber((*bytes)[i]));
    } catch (Vx::RaisedBase& e) {
        say("[js] readFileBytes failed: ", e.message());
    }
    return result;
}

// The file is replaced whole or left as it was; a failure is remembered for the tab and
// raised for the script.
void DovraEditorHost::writeBytes(const char* method, const Vx::Lang::Array<uint8_t>& bytes) {
    try {
        // An exception from the replacement is turned into one message that names the script
        // method, and that same text goes to the log, to writeFailure and to the script.
        SavePlace::replace(orEmpty(path), bytes, savesTo, SavePlace::realFolder(projectRoot));
    } catch (Vx::RaisedBase& e) {
        Ref<String> message = String::concat({VX_STR("[js] ").get(), String::fromUtf8(method).get(),
                                              VX_STR(" failed: ").get(), e.message().get()});
        Vx::Lang::LogLine::print(message);
        // Set before VX_FAIL, which leaves the method; the tab would otherwise not learn of the
        // failure when the script catches the error.
        writeFailure = message;
        VX_FAIL(message);
    }
}

std::optional<JsValue> DovraEditorHost::invokeMethod(const Ref<String>& name, const Args& args) {
    VX_FRAME();
    if (HostArgs::is(name, "readFileBytes")) return readFileBytes();
    if (HostArgs::is(name, "writeFileBytes")) {
        if (args.empty()) VX_FAIL("dovra.editor.writeFileBytes: missing array argument");
        if (!args[0].isArray()) VX_FAIL("dovra.editor.writeFileBytes: argument must be an array");
        const Vx::Js::JsArray& array = *args[0].arrayValue;
        auto bytes = Vx::make<Vx::Lang::Array<uint8_t>>(static_cast<uint32_t>(array.length()));
        // Each element is reduced to a byte by low8, and a position without a value is written as
        // 0. The bytes are gathered in full first, so the file is not touched while elements are
        // still being converted.
        for (int32_t i = 0; i < array.length(); i++) {
            const JsValue* element = array.get(i);
            (*bytes)[static_cast<uint32_t>(i)] = ScriptNumbers::low8(element ? element->toNumber() : 0.0);
        }
        writeBytes("writeFileBytes", *bytes);
        return std::nullopt;
    }
    if (HostArgs::is(name, "readFileText")) {
        // A missing file, a folder and a failed read all give "", the same answer as for an empty
        // file.
        if (!isReadableFile(path)) return JsValue::fromString(String::empty());
        try {
            return JsValue::fromString(DovraFsHost::readAll(path));
        } catch (Vx::RaisedBase& e) {
            say("[js] readFileText failed: ", e.message());
            return JsValue::fromString(String::empty());
        }
    }
    if (HostArgs::is(name, "writeFileText")) {
        if (args.empty()) VX_FAIL("dovra.editor.writeFileText: missing string argument");
        Ref<String> text = HostArgs::text(args, 0, String::empty());
        // The text is encoded as UTF-8 and then takes the same path as raw bytes, so both writes
        // share the replacement and the error handling.
        writeBytes("writeFileText", *text->toBytes(VX_STR("UTF-8")));
        return std::nullopt;
    }
    // The argument count and the handler are checked before the permission, and all three before
    // the try block. A refusal there raises without setting writeFailure, which is kept for
    // failures of the save itself.
    if (HostArgs::is(name, "saveAs")) {
        if (args.size() < 2) VX_FAIL("dovra.editor.saveAs: needs (newPath, content)");
        if (!saveAsHandler) VX_FAIL("dovra.editor.saveAs: no host handler bound");
        // Another path on disk is a write outside the edited file.
        Modules::Extensions::ExtensionPermissionChecker::require(orEmpty(extensionName), VX_STR("system.write"));
        try {
            saveAsHandler(HostArgs::text(args, 0, String::empty()), HostArgs::text(args, 1, String::empty()));
        } catch (Vx::RaisedBase& e) {
            // The message is noted for the tab and the same exception goes on to the script.
            writeFailure = e.message();
            throw;
        }
        return std::nullopt;
    }
    if (HostArgs::is(name, "pixelBuffer")) {
        if (args.empty()) VX_FAIL("dovra.editor.pixelBuffer: missing id argument");
        // No form, as in a menu script, and an id the form does not know both give null; just the
        // missing argument is an error. The canvas and button branches follow the same rule, so
        // scripts must test the result before using it.
        if (!formResult) return JsValue::fromNull();
        Ref<Forms::PixelCanvas> view = formResult->getPixelCanvas(HostArgs::text(args, 0, String::empty()));
        if (!view) return JsValue::fromNull();
        return keep(Vx::make<DovraCanvasHandleHost>(view, runtime));
    }
    if (HostArgs::is(name, "canvas")) {
        if (args.empty()) VX_FAIL("dovra.editor.canvas: missing id argument");
        if (!formResult) return JsValue::fromNull();
        Ref<Forms::JsCanvas> view = formResult->getJsCanvas(HostArgs::text(args, 0, String::empty()));
        if (!view) return JsValue::fromNull();
        auto handle = Vx::make<DovraJsCanvasHandleHost>(view, runtime);
        // Attached before it is kept and returned, so the script never receives a canvas handle
        // that is not yet connected to its view.
        handle->attach();
        return keep(handle);
    }
    if (HostArgs::is(name, "button")) {
        if (args.empty()) VX_FAIL("dovra.editor.button: missing id argument");
        if (!formResult) return JsValue::fromNull();
        Ref<Vx::Uix::View> view = formResult->getButton(HostArgs::text(args, 0, String::empty()));
        if (!view) return JsValue::fromNull();
        auto handle = Vx::make<DovraButtonHandleHost>();
        // The form returns a plain view, so both button types are tried; a cast that does not
        // match yields null, and the handle can tell the kinds apart by which field is set.
        handle->button = Vx::Ref<Vx::Uix::Button>(dynamic_cast<Vx::Uix::Button*>(view.get()));
        handle->imageButton = Vx::Ref<Vx::Uix::ImageButton>(dynamic_cast<Vx::Uix::ImageButton*>(view.get()));
        handle->runtime = runtime;
        handle->attach();
        return keep(handle);
    }
    if (HostArgs::is(name, "createBitmap")) {
        if (args.size() < 2) VX_FAIL("dovra.editor.createBitmap: missing width / height args");
        int32_t w = ScriptNumbers::toInt32(args[0].toNumber()), h = ScriptNumbers::toInt32(args[1].toNumber());
        if (w < 1 || h < 1) VX_FAIL("dovra.editor.createBitmap: width / height must be positive");
        if (!window) VX_FAIL("dovra.editor.createBitmap: no window bound");
        auto handle = Vx::make<DovraBitmapHandleHost>();
        // The low 16 bits are kept, so 65536 passes the test for positive numbers but becomes 0
        // here, which is why zero is tested once more below.
        handle->width = static_cast<uint16_t>(w & 0xFFFF);
        handle->height = static_cast<uint16_t>(h & 0xFFFF);
        // Checked before anything is allocated: a script's numbers are outside input.
        if (handle->width == 0 || handle->height == 0)
            VX_FAIL("dovra.editor.createBitmap: width / height must be positive");
        if (handle->width > Forms::CanvasLimits::maxSide || handle->height > Forms::CanvasLimits::maxSide ||
            static_cast<double>(handle->width) * handle->height > Forms::CanvasLimits::maxPixels)
            VX_FAIL("dovra.editor.createBitmap: bitmap too large");
        // By now both sides are between 1 and maxSide. The area was compared as a double because
        // 65535 * 65535 is 4294836225, more than a 32-bit int holds.
        handle->bitmap = Vx::Uix::RenderableBitmap::empty(window.get(), handle->width, handle->height);
        handle->graphics = handle->bitmap->createGraphics();
        return keep(handle);
    }
    if (HostArgs::is(name, "loadBitmapRegion")) {
        if (args.size() < 5) VX_FAIL("dovra.editor.loadBitmapRegion: expected (path, sx, sy, sw, sh)");
        // The four numbers are converted to 32-bit integers here, so the bounds checks that follow
        // work on whole pixels.
        return loadBitmapRegion(HostArgs::text(args, 0, String::empty()), ScriptNumbers::toInt32(args[1].toNumber()),
                                ScriptNumbers::toInt32(args[2].toNumber()), ScriptNumbers::toInt32(args[3].toNumber()),
                                ScriptNumbers::toInt32(args[4].toNumber()));
    }
    // Nothing is returned after this call, so noMethod has to leave by raising; a new method needs
    // its branch above it.
    HostArgs::noMethod("dovra.editor", name);
}

// A colon counts at any position, not just after a volume name: "img/a.png" gives false, "/a.png"
// and "img/a:b.png" give true. Null and empty give false, so the caller tests for an empty path
// separately.
bool DovraEditorHost::isAbsoluteOrVolume(const Ref<String>& path) {
    return !String::isNullOrEmpty(path) && (path->startsWith(VX_STR("/")) || path->indexOf(VX_STR(":")) >= 0);
}

// Copies the region pixel by pixel into a new image: with sx 10, column 2 of the result comes from
// column 12 of the source. Indexed images are looked up in their palette, so the result holds
// colours whatever the source format. Nothing is checked here; the caller must make sure that the
// region lies inside the image and that the sizes are positive and fit 16 bits.
Ref<Vx::Imaging::Image> DovraEditorHost::cropToARGB(const Ref<Vx::Imaging::Image>& image, int32_t sx, int32_t sy,
                                                    int32_t sw, int32_t sh) {
    Ref<Vx::Imaging::Image> out = Vx::Imaging::Image::createARGB(static_cast<uint16_t>(sw), static_cast<uint16_t>(sh));
    bool indexed = image->getPixelFormat() == Vx::Imaging::PixelFormat::INDEXED;
    for (int32_t y = 0; y < sh; y++)
        for (int32_t x = 0; x < sw; x++) {
            auto px = static_cast<uint16_t>(sx + x), py = static_cast<uint16_t>(sy + y);
            uint32_t color = indexed ? image->getPaletteColor(image->getPixelIndex(px, py)) : image->getPixelColor(px, py);
            out->setPixelColor(static_cast<uint16_t>(x), static_cast<uint16_t>(y), color);
        }
    return out;
}

// Refuses bad paths by their text first, then finds or decodes the source, and tests the region
// last because that needs the image's size. The region's end is summed in 64 bits: sx 2147483647
// with sw 1 gives 2147483648 and is refused, where a 32-bit sum would overflow.
JsValue DovraEditorHost::loadBitmapRegion(const Ref<String>& file, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (file->isEmpty()) VX_FAIL("dovra.editor.loadBitmapRegion: empty path");
    if (isAbsoluteOrVolume(file))
        VX_FAIL(String::concat(
            {VX_STR("dovra.editor.loadBitmapRegion: refusing absolute path '").get(), file.get(), VX_STR("'").get()}));
    // Any two dots in a row are refused, so a plain name such as "a..b.png" is turned down as
    // well.
    if (file->indexOf(VX_STR("..")) >= 0)
        VX_FAIL(String::concat(
            {VX_STR("dovra.editor.loadBitmapRegion: refusing '..' path '").get(), file.get(), VX_STR("'").get()}));
    if (sw < 1 || sh < 1) VX_FAIL("dovra.editor.loadBitmapRegion: width / height must be positive");
    if (!window) VX_FAIL("dovra.editor.loadBitmapRegion: no window bound");
    // A separator is added just where one is needed: "/ext" and "a.png" give "/ext/a.png", while a
    // folder ending in "/" or ":" is joined as it is.
    Ref<String> base = orEmpty(rootDir);
    if (!base->isEmpty() && !base->endsWith(VX_STR("/")) && !base->endsWith(VX_STR(":")))
        base = String::concat({base.get(), VX_STR("/").get()});
    Ref<String> full = String::concat({base.get(), file.get()});
    // count is asked first because indexing the map with an unknown key would insert an empty
    // entry. Cutting many regions from one picture therefore opens and decodes it once.
    Ref<Vx::Imaging::Image> source = cache.count(full->toStdString()) ? cache[full->toStdString()] : nullptr;
    if (!source) {
        // Opened beneath the extension's folder and decoded from what was opened: a link that
        // leads out, there before or swapped in meanwhile, is refused like an absolute path.
        ConfinedPath::Descriptor opened;
        int error = ConfinedPath::openInside(base, full, opened);
        if (error == Vx::IO::ConfinedFolder::outside)
            VX_FAIL(String::concat({VX_STR("dovra.editor.loadBitmapRegion: refusing absolute path '").get(), file.get(),
                                    VX_STR("'").get()}));
        // ENOTDIR means that a part of the path is not a folder, which for the script is the same
        // as a file that is not there.
        if (error == ENOENT || error == ENOTDIR)
            VX_FAIL(String::concat({VX_STR("dovra.editor.loadBitmapRegion: not found: ").get(), full.get()}));
        if (error) ConfinedPath::failRead(full, error);
        source = Vx::Imaging::Png::PngLoader::loadFromDescriptor(opened.get());
        if (!source) VX_FAIL(String::concat({VX_STR("dovra.editor.loadBitmapRegion: decode failed: ").get(), full.get()}));
        // Stored after a successful decode, so a file that failed is tried again on the next call.
        cache[full->toStdString()] = source;
    }
    // Whole-number bounds, checked before the region is allocated.
    if (sx < 0 || sy < 0 || int64_t{sx} + sw > source->getWidth() || int64_t{sy} + sh > source->getHeight())
        VX_FAIL("dovra.editor.loadBitmapRegion: region out of bounds");
    auto handle = Vx::make<DovraBitmapHandleHost>();
    // The region is copied out of the cached source, so the handle has pixels of its own and the
    // shared image stays unchanged.
    handle->image = cropToARGB(source, sx, sy, sw, sh);
    handle->bitmap = Vx::Uix::RenderableBitmap::fromImageWithMask(handle->image, window.get());
    handle->width = static_cast<uint16_t>(sw);
    handle->height = static_cast<uint16_t>(sh);
    return keep(handle);
}

}  // namespace RiDir::Js
