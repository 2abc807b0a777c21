/*
 * Connects a script's button handle to a text button or an image button. The creator sets one of
 * the two pointers and the runtime, then calls attach, which routes clicks through invokeClick to
 * the stored onClick value. The setters in invokeMethod act on whichever button is present, and
 * detach empties the handle, after which clicks and most setters do nothing.
 */
#include "ide/js/DovraButtonHandleHost.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/js/DovraBitmapHandleHost.h"
#include "ide/js/HostArgs.h"
#include "ide/js/ScriptNumbers.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

namespace {

[[noreturn]] void notImageButton(const char* method) {
    VX_FAIL(String::concat({VX_STR("button.").get(), String::fromUtf8(method).get(),
                            VX_STR(": target is a <Button>, not <ImageButton>").get()}));
}

}  // namespace

void DovraButtonHandleHost::attach() {
    // The lambda holds a counted reference, so the handle outlives the script's interest in it for
    // as long as the button keeps this action.
    Ref<DovraButtonHandleHost> self(this);
    auto click = [self](const Ref<Vx::Uix::View>&) {
        self->invokeClick();
        // The click is reported as handled even when invokeClick found no handler and returned
        // false.
        return true;
    };
    if (button)
        button->action = click;
    else if (imageButton)
        imageButton->action = click;
}

void DovraButtonHandleHost::detach() {
    // The action stays installed on the button, so it may still fire; the null runtime and empty
    // onClick make invokeClick return at once.
    runtime = nullptr;
    onClick = std::nullopt;
    button = nullptr;
    imageButton = nullptr;
}

bool DovraButtonHandleHost::invokeClick() {
    if (!onClick || !runtime) return false;
    try {
        runtime->callFunction(*onClick, JsValue::fromUndefined(), {});
    } catch (Vx::RaisedBase& e) {
        // The runtime sees the exception first. If passStop returns, the error is only logged, so
        // a throwing handler does not reach the view code that delivered the click.
        runtime->passStop(e);
        Vx::Lang::LogLine::print(
            String::concat({VX_STR("button.onClick threw: ").get(), HostArgs::errorMessage(e).get()}));
    }
    return true;
}

std::optional<JsValue> DovraButtonHandleHost::getProperty(const Ref<String>&) { return std::nullopt; }

void DovraButtonHandleHost::setProperty(const Ref<String>& name, const JsValue& value) {
    // Anything that is not a function clears the handler, so a script can assign null to stop
    // receiving clicks. Other property names are ignored.
    if (HostArgs::is(name, "onClick")) onClick = value.isFunction() ? std::optional<JsValue>(value) : std::nullopt;
}

Ref<Vx::Collections::List<Ref<String>>> DovraButtonHandleHost::listPropertyNames() { return HostArgs::names({}); }

void DovraButtonHandleHost::traceValues(Vx::Js::JsTracer& tracer) {
    // onClick is held outside the script's objects and must be marked, or the function could be
    // collected while the button can still call it.
    if (onClick) tracer.mark(*onClick);
}

std::optional<JsValue> DovraButtonHandleHost::invokeMethod(const Ref<String>& name, const Args& args) {
    if (HostArgs::is(name, "setText")) {
        // On an image button, or with no argument, setText does nothing, whereas setImage and the
        // tint methods raise on a text button.
        if (button && !args.empty()) {
            button->text = HostArgs::text(args, 0, String::empty());
            button->requestRepaint();
        }
        return std::nullopt;
    }
    if (HostArgs::is(name, "setImage")) {
        if (!imageButton) notImageButton("setImage");
        if (args.empty()) VX_FAIL("button.setImage: missing image-handle argument");
        // The cast gives null for any other kind of host object, and a bitmap handle whose image
        // is unset is refused as well.
        auto* bitmap = args[0].isHostObject() ? dynamic_cast<DovraBitmapHandleHost*>(args[0].hostObjectValue) : nullptr;
        if (!bitmap || !bitmap->image) VX_FAIL("button.setImage: argument is not an image handle");
        imageButton->setImage(bitmap->image);
        imageButton->requestRepaint();
        return std::nullopt;
    }
    if (HostArgs::is(name, "setBackgroundPen")) {
        if (args.empty()) VX_FAIL("button.setBackgroundPen: missing pen argument");
        uint8_t pen = ScriptNumbers::low8(args[0].toNumber());
        if (button) {
            button->backgroundPen = pen;
            button->requestRepaint();
        } else if (imageButton) {
            imageButton->backgroundPen = pen;
            imageButton->requestRepaint();
        }
        return std::nullopt;
    }
    if (HostArgs::is(name, "setHoverBackgroundPen")) {
        if (args.empty()) VX_FAIL("button.setHoverBackgroundPen: missing pen argument");
        int32_t p = ScriptNumbers::toInt32(args[0].toNumber());
        // The sign is read from p before this masking, since the low byte alone cannot show it: -1
        // would become 255. A value of 300 becomes pen 44.
        auto pen = static_cast<uint8_t>(static_cast<uint32_t>(p) & 0xFFu);
        if (button) {
            // A negative number switches the hover fill off and leaves the previous hover pen as
            // it was; zero or more switches it on and sets the pen.
            button->hoverFill = p >= 0;
            if (p >= 0) button->hoverBackgroundPen = pen;
            button->requestRepaint();
        } else if (imageButton) {
            imageButton->hoverFill = p >= 0;
            if (p >= 0) imageButton->hoverBackgroundPen = pen;
            imageButton->requestRepaint();
        }
        return std::nullopt;
    }
    if (HostArgs::is(name, "setTintColor")) {
        if (!imageButton) notImageButton("setTintColor");
        if (args.empty()) VX_FAIL("button.setTintColor: missing color argument");
        imageButton->setTintColor(ScriptNumbers::low32(args[0].toNumber()));
        return std::nullopt;
    }
    if (HostArgs::is(name, "clearTint")) {
        if (!imageButton) notImageButton("clearTint");
        imageButton->clearTint();
        return std::nullopt;
    }
    HostArgs::noMethod("button", name);
}

}  // namespace RiDir::Js
