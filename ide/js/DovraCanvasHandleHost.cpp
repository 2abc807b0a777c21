/*
 * Gives a script access to the pixels and drawing color of a form's canvas. getPixels copies the
 * buffer into a new script array, and setPixels copies an array back and flushes it, both bounded
 * by pixelCount; a script changing the array it got therefore alters nothing on screen until it
 * calls setPixels. Canvas, buffer and pixel storage may each be missing, which hasPixels tests
 * before any pixel is touched.
 */
#include "ide/js/DovraCanvasHandleHost.h"

#include <cmath>

#include "foundation/lang/Exception.h"
#include "ide/js/HostArgs.h"
#include "ide/js/ScriptNumbers.h"
#include "javascript/runtime/JsArray.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

namespace {

bool hasPixels(const Ref<Forms::PixelCanvas>& canvas) { return canvas && canvas->buffer && canvas->buffer->pixels; }

// The buffer's pixel count, never past the storage the view holds.
uint32_t pixelCount(const Ref<Forms::PixelCanvas>& canvas) {
    // The product is taken in 64 bits, since 65536 by 65536 would wrap to 0 in 32. It is then
    // capped by the stored length: a 10 by 10 buffer with 80 stored pixels counts 80.
    uint64_t w = ScriptNumbers::toUInt32(canvas->buffer->bufferWidth);
    uint64_t h = ScriptNumbers::toUInt32(canvas->buffer->bufferHeight);
    uint64_t n = w * h;
    return static_cast<uint32_t>(std::min<uint64_t>(n, canvas->buffer->pixels->length()));
}

}  // namespace

std::optional<JsValue> DovraCanvasHandleHost::getProperty(const Ref<String>& name) {
    if (!canvas) return std::nullopt;
    double width = canvas->buffer ? canvas->buffer->bufferWidth : 0.0;
    double height = canvas->buffer ? canvas->buffer->bufferHeight : 0.0;
    // The buffer's size is fractional, and scripts see it cut to whole pixels: 12.7 reads as 12.
    if (HostArgs::is(name, "width")) return JsValue::fromNumber(std::trunc(width));
    if (HostArgs::is(name, "height")) return JsValue::fromNumber(std::trunc(height));
    if (HostArgs::is(name, "color")) return JsValue::fromNumber(static_cast<double>(canvas->drawColor));
    return std::nullopt;
}

void DovraCanvasHandleHost::setProperty(const Ref<String>& name, const JsValue& value) {
    if (!canvas || !HostArgs::is(name, "color")) return;
    canvas->drawColor = ScriptNumbers::low32(value.toNumber());
}

Ref<Vx::Collections::List<Ref<String>>> DovraCanvasHandleHost::listPropertyNames() {
    return HostArgs::names({"width", "height", "color"});
}

JsValue DovraCanvasHandleHost::getPixels() {
    if (!runtime) return JsValue::fromUndefined();
    auto* out = runtime->heap().make<Vx::Js::JsArray>();
    // Without pixels the script gets an empty array; undefined is returned only when there is no
    // runtime to allocate an array in.
    if (!hasPixels(canvas)) return JsValue::fromArray(out);
    uint32_t n = pixelCount(canvas);
    for (uint32_t i = 0; i < n; i++) out->push(JsValue::fromNumber(static_cast<double>((*canvas->buffer->pixels)[i])));
    return JsValue::fromArray(out);
}

void DovraCanvasHandleHost::setPixels(const JsValue& value) {
    // The type is checked before the buffer, so a wrong argument raises even when there is nothing
    // to write to.
    if (!value.isArray()) VX_FAIL("canvas.setPixels: argument must be an array");
    if (!hasPixels(canvas)) return;
    uint32_t n = pixelCount(canvas);
    const Vx::Js::JsArray& array = *value.arrayValue;
    // The shorter side sets the limit. For 4 pixels, an array of 6 has its last two elements
    // ignored, and an array of 3 leaves the fourth pixel unchanged.
    for (uint32_t i = 0; i < n && static_cast<int64_t>(i) < array.length(); i++) {
        // An element that get reports as null is written as 0 rather than skipped.
        const JsValue* element = array.get(i);
        (*canvas->buffer->pixels)[i] = ScriptNumbers::low32(element ? element->toNumber() : 0.0);
    }
    // Flushed once after the whole copy, not for each pixel.
    canvas->buffer->flush();
}

std::optional<JsValue> DovraCanvasHandleHost::invokeMethod(const Ref<String>& name, const Args& args) {
    if (HostArgs::is(name, "getPixels")) return getPixels();
    if (HostArgs::is(name, "setPixels")) {
        if (args.empty()) VX_FAIL("pixelBuffer.setPixels: missing pixels arg");
        setPixels(args[0]);
        return std::nullopt;
    }
    if (HostArgs::is(name, "setColor")) {
        if (args.empty()) VX_FAIL("pixelBuffer.setColor: missing color arg");
        // Shares the property's path, so setColor without a canvas is ignored just as assigning
        // color is.
        setProperty(VX_STR("color"), args[0]);
        return std::nullopt;
    }
    HostArgs::noMethod("pixelBuffer", name);
}

}  // namespace RiDir::Js
