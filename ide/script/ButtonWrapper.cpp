/*
 * Lets a script recolour one form button or change its caption. describe lists the methods and
 * invoke answers them by their place in that list, so both must keep the same order. The target
 * carries a ScriptButtonHandle that may refer to a plain button or an image button; a change is
 * written straight to that view, followed by a repaint request.
 */
#include "ide/script/ButtonWrapper.h"

#include "foundation/lang/Exception.h"
#include "ide/script/ScriptButtonHandle.h"
#include "script/program/WrappedObject.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Script::ScriptValue;

Ref<Vx::Script::ScriptClassDesc> ButtonWrapper::describe() {
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Button"));
    desc->addMethod("setBackgroundPen", "(pen: Int)", "Void");
    desc->addMethod("setHoverBackgroundPen", "(pen: Int)", "Void");
    desc->addMethod("setText", "(text: String)", "Void");
    return desc;
}

namespace {

// The same pens on either kind of button.
template <typename View>
void setButtonPens(View& view, int32_t methodIndex, int32_t pen) {
    // Keeps the low byte: pen 260 is stored as 4, and -1 as 255. The unsigned cast makes the mask
    // work on plain bits for a negative pen.
    auto low = static_cast<uint8_t>(static_cast<uint32_t>(pen) & 0xFFu);
    if (methodIndex == 0) {
        view.backgroundPen = low;
    } else {
        view.hoverFill = pen >= 0;
        // With a negative pen the earlier hover pen stays stored; just the fill flag goes off.
        if (pen >= 0) view.hoverBackgroundPen = low;
    }
    view.requestRepaint();
}

}  // namespace

ScriptValue ButtonWrapper::invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) {
    VX_FRAME();
    const Ref<Vx::Lang::Object>& payload = target.getPayload();
    if (!payload) VX_FAIL("NullCastError: cannot cast null Any to non-null ScriptButtonHandle");
    auto* handle = dynamic_cast<ScriptButtonHandle*>(payload.get());
    if (!handle) VX_FAIL("Can't cast Any to ScriptButtonHandle");
    int32_t number = args.empty() ? 0 : args[0].asInt();
    switch (methodIndex) {
        case 0:
        case 1:
            if (handle->button) setButtonPens(*handle->button, methodIndex, number);
            else if (handle->imageButton) setButtonPens(*handle->imageButton, methodIndex, number);
            break;
        case 2:
            if (handle->button) {
                handle->button->text = args.empty() ? Vx::Lang::String::empty() : args[0].asString();
                handle->button->requestRepaint();
            }
            break;
        default: break;
    }
    return ScriptValue::voidValue();
}

}  // namespace RiDir::Script
