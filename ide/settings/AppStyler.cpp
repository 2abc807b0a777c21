#include "ide/settings/AppStyler.h"

#include "foundation/lang/Exception.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/menu/MenuBar.h"

namespace RiDir {

using Vx::Ref;

AppStyler::AppStyler()
    : hoverPen(Pens::resolvePen(AppPen::hoverBg)),
      panelPen(Pens::resolvePen(AppPen::sidebarBg)),
      textPen(Pens::resolvePen(AppPen::text)),
      fieldPen(Pens::resolvePen(AppPen::statusBg)),
      borderPen(Pens::resolvePen(AppPen::muted)),
      placeholderPen(Pens::resolvePen(AppPen::muted)),
      selectionPen(Pens::resolvePen(AppPen::selection)),
      selectedTextPen(Pens::resolvePen(AppPen::textBright)),
      checkPen(Pens::resolvePen(AppPen::text)),
      accentPen(Pens::resolvePen(AppPen::accent)),
      primaryTextPen(Pens::resolvePen(AppPen::text)),
      primaryHoverPen(Pens::resolvePen(AppPen::textBright)),
      menuPen(Pens::resolvePen(AppPen::sidebarBg)),
      menuFramePen(Pens::resolvePen(AppPen::border)),
      menuTextPen(Pens::resolvePen(AppPen::text)),
      menuDisabledTextPen(Pens::resolvePen(AppPen::muted)),
      menuHighlightPen(Pens::resolvePen(AppPen::accent)),
      menuHighlightTextPen(Pens::resolvePen(AppPen::textBright)) {}

Ref<Vx::Uix::View> AppStyler::oneLiner(const Ref<Vx::Uix::View>& view) const {
    view->setPadding(view->padding->left, singleLinePadding);
    return view;
}

Ref<Vx::Uix::Button> AppStyler::styleButton(const Ref<Vx::Uix::Button>& button) const {
    VX_FRAME();
    button->backgroundPen = fieldPen;
    button->pressedBackgroundPen = accentPen;
    button->textPen = textPen;
    button->drawBorder = false;
    button->setBorderWidths(0.0);
    button->hoverFill = true;
    button->hoverBackgroundPen = hoverPen;
    button->hoverFrame = false;
    button->pressedOffset = pressOffset;
    button->setPadding(8.0, 4.0);
    oneLiner(button);
    return button;
}

Ref<Vx::Uix::MenuBar> AppStyler::styleMenuBar(const Ref<Vx::Uix::MenuBar>& bar) const {
    VX_FRAME();
    bar->barPen = menuPen;
    bar->framePen = menuFramePen;
    bar->textPen = menuTextPen;
    bar->disabledTextPen = menuDisabledTextPen;
    bar->highlightPen = menuHighlightPen;
    bar->highlightTextPen = menuHighlightTextPen;
    return bar;
}

Ref<Vx::Uix::PopupMenu> AppStyler::stylePopupMenu(const Ref<Vx::Uix::PopupMenu>& menu) const {
    VX_FRAME();
    menu->backgroundPen = menuPen;
    menu->borderPen = menuFramePen;
    menu->textPen = menuTextPen;
    menu->hoverBackgroundPen = menuHighlightPen;
    menu->hoverTextPen = menuHighlightTextPen;
    return menu;
}

}  // namespace RiDir
