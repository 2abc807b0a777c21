/*
 * Turns a script's drawing calls into calls on the Graphics of the running paint pass.
 * invokeMethod sends drawBitmap to its own method, which checks the handle, and all other names to
 * draw, whose false result becomes an unknown-method error. The arg converters turn script values
 * into pens, colours, coordinates and text. The one piece of state is the graphics pointer, which
 * bind must set before a callback and clear after it.
 */
#include "ide/js/DovraGraphicsHost.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "ide/js/DovraBitmapHandleHost.h"
#include "ide/js/HostArgs.h"
#include "ide/js/ScriptNumbers.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

uint8_t DovraGraphicsHost::argUByte(const Args& args, size_t index) {
    if (index >= args.size()) return 0;
    // Out-of-range pens are clamped, not wrapped: 300 gives 255 and -5 gives 0.
    return static_cast<uint8_t>(std::clamp(ScriptNumbers::toInt32(args[index].toNumber()), 0, 255));
}

uint32_t DovraGraphicsHost::argUInt(const Args& args, size_t index) {
    // Unlike argUByte this does not clamp, because a colour may use all 32 bits.
    return index >= args.size() ? 0u : ScriptNumbers::low32(args[index].toNumber());
}

double DovraGraphicsHost::argShort(const Args& args, size_t index) {
    // Whatever the name suggests, nothing is cut to 16 bits: the value becomes a 32-bit integer,
    // so fractions are dropped, and is returned as a double for the Graphics calls.
    return index >= args.size() ? 0.0 : static_cast<double>(ScriptNumbers::toInt32(args[index].toNumber()));
}

Ref<String> DovraGraphicsHost::argString(const Args& args, size_t index) {
    return index >= args.size() ? nullptr : HostArgs::text(args, index, String::empty());
}

bool DovraGraphicsHost::draw(Vx::Uix::Graphics& g, const Ref<String>& name, const Args& args) {
    if (HostArgs::is(name, "setForegroundPen")) {
        g.setForegroundPen(argUByte(args, 0));
    } else if (HostArgs::is(name, "setBackgroundPen")) {
        g.setBackgroundPen(argUByte(args, 0));
    } else if (HostArgs::is(name, "setForegroundColor")) {
        g.setForegroundColor(argUInt(args, 0));
    } else if (HostArgs::is(name, "setBackgroundColor")) {
        g.setBackgroundColor(argUInt(args, 0));
    } else if (HostArgs::is(name, "drawLine")) {
        g.drawLine(argShort(args, 0), argShort(args, 1), argShort(args, 2), argShort(args, 3));
    } else if (HostArgs::is(name, "fillRect")) {
        double x = argShort(args, 0), y = argShort(args, 1), w = argShort(args, 2), h = argShort(args, 3);
        // fillRect takes the corners, both inside the rectangle: x 10 and w 5 fill columns 10 to
        // 14. Without the test, a width of 0 would give a right edge left of x.
        if (w > 0 && h > 0) g.fillRect(x, y, x + w - 1, y + h - 1);
    } else if (HostArgs::is(name, "drawString")) {
        Ref<String> text = argString(args, 0);
        // A missing text draws nothing, yet the name still counts as handled.
        if (text) g.drawString(text, argShort(args, 1), argShort(args, 2));
    } else {
        return false;
    }
    return true;
}

std::optional<JsValue> DovraGraphicsHost::getProperty(const Ref<String>&) { return std::nullopt; }

void DovraGraphicsHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraGraphicsHost::listPropertyNames() { return HostArgs::names({}); }

void DovraGraphicsHost::drawBitmap(Vx::Uix::Graphics& g, const Args& args) {
    if (args.size() < 5) VX_FAIL("graphics.drawBitmap: expected (bitmap, x, y, w, h)");
    if (!args[0].isHostObject()) VX_FAIL("graphics.drawBitmap: first arg must be a bitmap handle");
    // A host object of another kind, or a null pointer, comes out of the cast as null and is
    // refused on the next line.
    auto* handle = dynamic_cast<DovraBitmapHandleHost*>(args[0].hostObjectValue);
    if (!handle) VX_FAIL("graphics.drawBitmap: bitmap handle is null / wrong type");
    if (!handle->bitmap) VX_FAIL("graphics.drawBitmap: bitmap handle has no backing bitmap");
    double x = argShort(args, 1), y = argShort(args, 2), w = argShort(args, 3), h = argShort(args, 4);
    // Here the size itself is passed, not the far corner as in draw. An empty or negative size is
    // skipped without an error.
    if (w > 0 && h > 0) g.drawBitmap(handle->bitmap->getBitmap(), x, y, w, h);
}

std::optional<JsValue> DovraGraphicsHost::invokeMethod(const Ref<String>& name, const Args& args) {
    // Tested before the name and the arguments, so outside a paint pass even a malformed call
    // raises nothing.
    if (!graphics) return std::nullopt;
    if (HostArgs::is(name, "drawBitmap")) {
        drawBitmap(*graphics, args);
        return std::nullopt;
    }
    if (!draw(*graphics, name, args)) HostArgs::noMethod("graphics", name);
    return std::nullopt;
}

}  // namespace RiDir::Js
