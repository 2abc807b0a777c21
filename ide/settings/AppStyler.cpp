#include "ide/settings/AppStyler.h"

#include "foundation/lang/Exception.h"
#include "ide/settings/Pens.h"
#include "ide/settings/IconSet.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/controls/RadioButton.h"
#include "toolkit/controls/TableView.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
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
      menuHighlightTextPen(Pens::resolvePen(AppPen::textBright)),
      mutedPen(Pens::resolvePen(AppPen::muted)) {}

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
    // No frame on hover, but the frame that marks a dialog's key button is the bright one.
    button->hoverFramePen = primaryHoverPen;
    button->pressedOffset = pressOffset;
    button->setPadding(8.0, 4.0);
    oneLiner(button);
    return button;
}

Ref<Vx::Uix::Button> AppStyler::styleSecondaryButton(const Ref<Vx::Uix::Button>& button) const {
    VX_FRAME();
    styleButton(button);
    button->setPadding(14.0, 8.0);
    return button;
}

Ref<Vx::Uix::Button> AppStyler::stylePrimaryButton(const Ref<Vx::Uix::Button>& button) const {
    VX_FRAME();
    button->backgroundPen = accentPen;
    button->pressedBackgroundPen = accentPen;
    button->textPen = primaryTextPen;
    button->drawBorder = false;
    button->setBorderWidths(0.0);
    button->hoverFill = false;
    button->hoverFrame = true;
    button->hoverFramePen = primaryHoverPen;
    button->pressedOffset = pressOffset;
    button->setPadding(14.0, 8.0);
    return button;
}

Ref<Vx::Uix::Button> AppStyler::styleFlatButton(const Ref<Vx::Uix::Button>& button) const {
    VX_FRAME();
    button->backgroundPen = fieldPen;
    button->pressedBackgroundPen = fieldPen;
    button->textPen = textPen;
    button->drawBorder = false;
    button->setBorderWidths(0.0);
    button->hoverFrame = true;
    button->hoverFramePen = mutedPen;
    button->pressedOffset = pressOffset;
    button->setPadding(8.0, 4.0);
    button->growX = 0;
    button->growY = 0;
    return button;
}

Ref<Vx::Uix::ImageButton> AppStyler::styleImageButton(const Ref<Vx::Uix::ImageButton>& button) const {
    VX_FRAME();
    button->backgroundPen = fieldPen;
    button->pressedBackgroundPen = accentPen;
    button->drawBorder = false;
    button->setBorderWidths(0.0);
    button->hoverFill = true;
    button->hoverBackgroundPen = hoverPen;
    button->hoverFrame = false;
    button->pressedOffset = pressOffset;
    button->setPadding(6.0, 4.0);
    return button;
}

Ref<Vx::Uix::Label> AppStyler::styleLabel(const Ref<Vx::Uix::Label>& label) const {
    label->textPen = textPen;
    label->backgroundPen = panelPen;
    return label;
}

Ref<Vx::Uix::TextEditor> AppStyler::styleTextArea(const Ref<Vx::Uix::TextEditor>& editor) const {
    VX_FRAME();
    editor->minVisibleLines = 5;
    editor->alwaysFullRepaint = true;
    editor->fillLineBackgrounds = true;
    editor->textPen = textPen;
    editor->cursorPen = textPen;
    editor->backgroundPen = fieldPen;
    editor->selectionPen = selectionPen;
    editor->selectedTextPen = selectedTextPen;
    editor->thumbPen = borderPen;
    editor->scrollbarTrackPen = fieldPen;
    editor->thumbActivePen = textPen;
    editor->growX = 1;
    editor->growY = 0;
    return editor;
}

Ref<Vx::Uix::TableView> AppStyler::styleTable(const Ref<Vx::Uix::TableView>& table) const {
    VX_FRAME();
    table->textPen = textPen;
    table->headerTextPen = selectedTextPen;
    table->headerBackgroundPen = fieldPen;
    table->rowBackgroundPen = panelPen;
    table->alternateRowBackgroundPen = fieldPen;
    table->selectedBackgroundPen = selectionPen;
    table->selectedTextPen = selectedTextPen;
    table->applyBodyPens();
    return table;
}

Ref<Vx::Uix::TreeView> AppStyler::styleTree(const Ref<Vx::Uix::TreeView>& tree) const {
    VX_FRAME();
    tree->textPen = textPen;
    tree->backgroundPen = panelPen;
    tree->selectedBackgroundPen = selectionPen;
    tree->selectedTextPen = selectedTextPen;
    tree->hoverPen = hoverPen;
    tree->Vx::Uix::RecyclingListView::backgroundPen = panelPen;
    tree->thumbPen = borderPen;
    tree->trackPen = panelPen;
    tree->thumbActivePen = textPen;
    return tree;
}

Ref<Vx::Uix::TextField> AppStyler::styleTextField(const Ref<Vx::Uix::TextField>& field) const {
    VX_FRAME();
    field->textPen = textPen;
    field->backgroundPen = fieldPen;
    field->focusedBackgroundPen = fieldPen;
    field->placeholderPen = placeholderPen;
    field->selectionPen = selectionPen;
    field->selectedTextPen = selectedTextPen;
    field->borderPens = Vx::make<Vx::Uix::BorderPens>(borderPen, borderPen, borderPen, borderPen);
    field->focusedBorderPens = Vx::make<Vx::Uix::BorderPens>(borderPen, borderPen, borderPen, borderPen);
    field->innerBorderPens = Vx::make<Vx::Uix::BorderPens>(borderPen, borderPen, borderPen, borderPen);
    field->focusedInnerBorderPens = Vx::make<Vx::Uix::BorderPens>(borderPen, borderPen, borderPen, borderPen);
    field->growX = 1;
    oneLiner(field);
    return field;
}

Ref<Vx::Uix::CheckBox> AppStyler::styleCheckBox(const Ref<Vx::Uix::CheckBox>& box) const {
    VX_FRAME();
    box->textPen = textPen;
    if (box->label) box->label->textPen = textPen;
    box->backgroundPen = fieldPen;
    box->checkedFillPen = fieldPen;
    box->checkPen = checkPen;
    box->uncheckedBorderPens = Vx::make<Vx::Uix::BorderPens>(borderPen, borderPen, borderPen, borderPen);
    box->checkedBorderPens = Vx::make<Vx::Uix::BorderPens>(borderPen, borderPen, borderPen, borderPen);
    box->growX = 1;
    return box;
}

Ref<Vx::Uix::RadioButton> AppStyler::styleRadioButton(const Ref<Vx::Uix::RadioButton>& button) const {
    VX_FRAME();
    button->textPen = textPen;
    if (button->label) button->label->textPen = textPen;
    button->backgroundPen = fieldPen;
    button->ringPen = borderPen;
    button->dotPen = checkPen;
    button->growX = 1;
    button->growY = 0;
    return button;
}

Ref<Vx::Uix::DropDown> AppStyler::styleDropDown(const Ref<Vx::Uix::DropDown>& dropDown) const {
    VX_FRAME();
    dropDown->textPen = textPen;
    dropDown->backgroundPen = fieldPen;
    dropDown->borderPen = borderPen;
    dropDown->focusBorderPen = accentPen;
    dropDown->hoverBackgroundPen = hoverPen;
    dropDown->listBackgroundPen = fieldPen;
    dropDown->listTextPen = textPen;
    dropDown->listHoverBackgroundPen = hoverPen;
    dropDown->listHoverTextPen = textPen;
    dropDown->listBorderPen = borderPen;
    dropDown->arrowBitmap = IconSet::chevronDownWhite();
    dropDown->growX = 1;
    dropDown->growY = 0;
    oneLiner(dropDown);
    return dropDown;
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
