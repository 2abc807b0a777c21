// The title-strip icons of the dialogs (and of the find bar): a label that shows the white
// close or minimize icon, or its kind as text when there is no such icon.
#include <utility>

#include "foundation/lang/Exception.h"
#include "ide/program/Program.h"
#include "ide/settings/IconSet.h"
#include "ide/settings/Pens.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/text/Label.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Uix::Bitmap;
using Vx::Uix::Label;

Ref<Label> Program::makeDialogIconButton(const StringRef& kind, ClickAction onClick) {
    VX_FRAME();
    StringRef text = kind ? kind : VX_STR("");
    auto label = make<Label>(text);
    label->textPen = Pens::resolvePen(AppPen::textBright);
    label->backgroundPen = Pens::resolvePen(AppPen::statusBg);
    label->hoverEnabled = true;
    label->hoverBackgroundPen = Pens::resolvePen(AppPen::hoverBg);
    label->setPadding(10.0, 3.0);
    label->onClick = std::move(onClick);
    Ref<Bitmap> icon;
    if (text->equals(VX_STR("X").get()))
        icon = IconSet::closeWhite();
    else if (text->equals(VX_STR("_").get()))
        icon = IconSet::minimizeWhite();
    if (icon) {
        label->text = VX_STR("");
        label->leadingBitmap = icon;
    }
    return label;
}

}  // namespace RiDir
