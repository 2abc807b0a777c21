/*
 * Gives the toolkit's controls a common look by copying pen numbers into their fields. The
 * constructor resolves the logical colours once, and the style methods read only those stored
 * pens. Constant tables pair a field of a control with a pen of the styler, and one template walks
 * them, so a colour is changed in a table and not in a method. The style methods then set the
 * flags, insets and growth that their kind needs. They change the widget in place and return the
 * same one, so a call can be wrapped around its creation.
 */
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

// Several roles share a logical colour but have a pen each, so one can change without the others:
// borderPen, placeholderPen and mutedPen are all muted. Note that borderPen, the edge of fields
// and boxes, is not AppPen::border; that colour goes to menuFramePen. No initializer reads another
// member, so their order does not matter.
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

using Vx::Uix::BorderPens;
using Vx::Uix::Button;
using Vx::Uix::CheckBox;
using Vx::Uix::DropDown;
using Vx::Uix::ImageButton;
using Vx::Uix::Label;
using Vx::Uix::MenuBar;
using Vx::Uix::PopupMenu;
using Vx::Uix::RadioButton;
using Vx::Uix::RecyclingListView;
using Vx::Uix::TableView;
using Vx::Uix::TextEditor;
using Vx::Uix::TextField;
using Vx::Uix::TreeView;
using Vx::Uix::View;

namespace {

// One pen field of a control kind and the styler's pen it takes.
template <class W>
struct PenOf {
    // Pointers to members: they say which field is meant, not of which object. applyPens supplies
    // the widget and the styler.
    uint8_t W::*field;
    uint8_t AppStyler::*pen;
};

// The control kinds and their pens. Each kind's flags, insets and growth stay with its style
// operation below; every colour is here.
constexpr PenOf<Button> buttonPens[] = {
    {&Button::backgroundPen, &AppStyler::fieldPen},
    {&Button::pressedBackgroundPen, &AppStyler::accentPen},
    {&Button::textPen, &AppStyler::textPen},
    {&Button::hoverBackgroundPen, &AppStyler::hoverPen},
    // No frame on hover, but the frame that marks a dialog's key button is the bright one.
    {&Button::hoverFramePen, &AppStyler::primaryHoverPen},
};
// Has no hover background, because stylePrimaryButton turns the hover fill off and shows the frame
// instead.
constexpr PenOf<Button> primaryButtonPens[] = {
    {&Button::backgroundPen, &AppStyler::accentPen},
    {&Button::pressedBackgroundPen, &AppStyler::accentPen},
    {&Button::textPen, &AppStyler::primaryTextPen},
    {&Button::hoverFramePen, &AppStyler::primaryHoverPen},
};
// The pressed background equals the normal one, so a press does not change the fill; pressedOffset
// still applies.
constexpr PenOf<Button> flatButtonPens[] = {
    {&Button::backgroundPen, &AppStyler::fieldPen},
    {&Button::pressedBackgroundPen, &AppStyler::fieldPen},
    {&Button::textPen, &AppStyler::textPen},
    {&Button::hoverFramePen, &AppStyler::mutedPen},
};
constexpr PenOf<ImageButton> imageButtonPens[] = {
    {&ImageButton::backgroundPen, &AppStyler::fieldPen},
    {&ImageButton::pressedBackgroundPen, &AppStyler::accentPen},
    {&ImageButton::hoverBackgroundPen, &AppStyler::hoverPen},
};
constexpr PenOf<Label> labelPens[] = {
    {&Label::textPen, &AppStyler::textPen},
    {&Label::backgroundPen, &AppStyler::panelPen},
};
// The scrollbar track has the same pen as the editor's background, so the thumb alone stands out,
// and it changes from the muted pen to the text pen while active.
constexpr PenOf<TextEditor> textAreaPens[] = {
    {&TextEditor::textPen, &AppStyler::textPen},
    {&TextEditor::cursorPen, &AppStyler::textPen},
    {&TextEditor::backgroundPen, &AppStyler::fieldPen},
    {&TextEditor::selectionPen, &AppStyler::selectionPen},
    {&TextEditor::selectedTextPen, &AppStyler::selectedTextPen},
    {&TextEditor::thumbPen, &AppStyler::borderPen},
    {&TextEditor::scrollbarTrackPen, &AppStyler::fieldPen},
    {&TextEditor::thumbActivePen, &AppStyler::textPen},
};
// Rows alternate between the panel and field pens. The header shares the field pen with the
// alternate rows and is told apart by its brighter text.
constexpr PenOf<TableView> tablePens[] = {
    {&TableView::textPen, &AppStyler::textPen},
    {&TableView::headerTextPen, &AppStyler::selectedTextPen},
    {&TableView::headerBackgroundPen, &AppStyler::fieldPen},
    {&TableView::rowBackgroundPen, &AppStyler::panelPen},
    {&TableView::alternateRowBackgroundPen, &AppStyler::fieldPen},
    {&TableView::selectedBackgroundPen, &AppStyler::selectionPen},
    {&TableView::selectedTextPen, &AppStyler::selectedTextPen},
};
// The entry for RecyclingListView fits in this table because a pointer to a base class member
// converts to one of the derived class. Naming the base is what reaches its field rather than
// TreeView's.
constexpr PenOf<TreeView> treePens[] = {
    {&TreeView::textPen, &AppStyler::textPen},
    {&TreeView::backgroundPen, &AppStyler::panelPen},
    {&TreeView::selectedBackgroundPen, &AppStyler::selectionPen},
    {&TreeView::selectedTextPen, &AppStyler::selectedTextPen},
    {&TreeView::hoverPen, &AppStyler::hoverPen},
    // The list under the rows has a background of its own.
    {&RecyclingListView::backgroundPen, &AppStyler::panelPen},
    {&TreeView::thumbPen, &AppStyler::borderPen},
    {&TreeView::trackPen, &AppStyler::panelPen},
    {&TreeView::thumbActivePen, &AppStyler::textPen},
};
// Both backgrounds take the same pen, so gaining the focus does not change the fill.
constexpr PenOf<TextField> textFieldPens[] = {
    {&TextField::textPen, &AppStyler::textPen},
    {&TextField::backgroundPen, &AppStyler::fieldPen},
    {&TextField::focusedBackgroundPen, &AppStyler::fieldPen},
    {&TextField::placeholderPen, &AppStyler::placeholderPen},
    {&TextField::selectionPen, &AppStyler::selectionPen},
    {&TextField::selectedTextPen, &AppStyler::selectedTextPen},
};
// The fill is the same whether checked or not, so the check mark alone shows the state.
constexpr PenOf<CheckBox> checkBoxPens[] = {
    {&CheckBox::textPen, &AppStyler::textPen},
    {&CheckBox::backgroundPen, &AppStyler::fieldPen},
    {&CheckBox::checkedFillPen, &AppStyler::fieldPen},
    {&CheckBox::checkPen, &AppStyler::checkPen},
};
constexpr PenOf<RadioButton> radioButtonPens[] = {
    {&RadioButton::textPen, &AppStyler::textPen},
    {&RadioButton::backgroundPen, &AppStyler::fieldPen},
    {&RadioButton::ringPen, &AppStyler::borderPen},
    {&RadioButton::dotPen, &AppStyler::checkPen},
};
// The closed control and its open list have separate fields. The border turns from muted to the
// accent colour on focus, while the list's border has no such second pen.
constexpr PenOf<DropDown> dropDownPens[] = {
    {&DropDown::textPen, &AppStyler::textPen},
    {&DropDown::backgroundPen, &AppStyler::fieldPen},
    {&DropDown::borderPen, &AppStyler::borderPen},
    {&DropDown::focusBorderPen, &AppStyler::accentPen},
    {&DropDown::hoverBackgroundPen, &AppStyler::hoverPen},
    {&DropDown::listBackgroundPen, &AppStyler::fieldPen},
    {&DropDown::listTextPen, &AppStyler::textPen},
    {&DropDown::listHoverBackgroundPen, &AppStyler::hoverPen},
    {&DropDown::listHoverTextPen, &AppStyler::textPen},
    {&DropDown::listBorderPen, &AppStyler::borderPen},
};
// Menus take the menu pens, not the general ones, so the bar and the popups can be recoloured
// together without touching other controls.
constexpr PenOf<MenuBar> menuBarPens[] = {
    {&MenuBar::barPen, &AppStyler::menuPen},
    {&MenuBar::framePen, &AppStyler::menuFramePen},
    {&MenuBar::textPen, &AppStyler::menuTextPen},
    {&MenuBar::disabledTextPen, &AppStyler::menuDisabledTextPen},
    {&MenuBar::highlightPen, &AppStyler::menuHighlightPen},
    {&MenuBar::highlightTextPen, &AppStyler::menuHighlightTextPen},
};
constexpr PenOf<PopupMenu> popupMenuPens[] = {
    {&PopupMenu::backgroundPen, &AppStyler::menuPen},
    {&PopupMenu::borderPen, &AppStyler::menuFramePen},
    {&PopupMenu::textPen, &AppStyler::menuTextPen},
    {&PopupMenu::hoverBackgroundPen, &AppStyler::menuHighlightPen},
    {&PopupMenu::hoverTextPen, &AppStyler::menuHighlightTextPen},
};

// The bevels that take the border pen on all four sides.
constexpr Ref<BorderPens> TextField::*textFieldBevels[] = {
    &TextField::borderPens, &TextField::focusedBorderPens, &TextField::innerBorderPens,
    &TextField::focusedInnerBorderPens,
};
constexpr Ref<BorderPens> CheckBox::*checkBoxBevels[] = {&CheckBox::uncheckedBorderPens, &CheckBox::checkedBorderPens};

// The table length is deduced, so entries can be added without updating a count. The widget type
// must match the table's exactly: an ImageButton with a Button table does not compile. The widget
// must not be null, as it is dereferenced unchecked. The result is the caller's own reference,
// which the style methods copy when they return it.
template <class W, size_t N>
const Ref<W>& applyPens(const AppStyler& styler, const Ref<W>& widget, const PenOf<W> (&pens)[N]) {
    // Member access with a dot binds tighter than the pointer-to-member operator, so p.field and
    // p.pen are read first and then applied to the widget and the styler.
    for (const PenOf<W>& p : pens) (*widget).*p.field = styler.*p.pen;
    return widget;
}

template <class W, size_t N>
void applyBevels(const AppStyler& styler, W& widget, Ref<BorderPens> W::* const (&bevels)[N]) {
    uint8_t pen = styler.borderPen;
    // Each field gets a new BorderPens object, so a later change to one bevel does not show in
    // another. The old object is replaced and not written to, as other widgets might share it.
    for (Ref<BorderPens> W::*bevel : bevels) widget.*bevel = Vx::make<BorderPens>(pen, pen, pen, pen);
}

}  // namespace

// Changes the vertical inset and keeps the horizontal one by reading the left inset back. It must
// therefore run after any setPadding that chooses the horizontal inset.
Ref<View> AppStyler::oneLiner(const Ref<View>& view) const {
    view->setPadding(view->padding->left, singleLinePadding);
    return view;
}

Ref<Button> AppStyler::styleButton(const Ref<Button>& button) const {
    VX_FRAME();
    applyPens(*this, button, buttonPens);
    button->drawBorder = false;
    button->setBorderWidths(0.0);
    button->hoverFill = true;
    button->hoverFrame = false;
    button->pressedOffset = pressOffset;
    // The 8.0 survives as the horizontal inset, while oneLiner replaces the 4.0 with
    // singleLinePadding.
    button->setPadding(8.0, 4.0);
    oneLiner(button);
    return button;
}

Ref<Button> AppStyler::styleSecondaryButton(const Ref<Button>& button) const {
    VX_FRAME();
    styleButton(button);
    // Set after styleButton to override its insets; the taller 8.0 here also replaces the
    // single-line height.
    button->setPadding(14.0, 8.0);
    return button;
}

Ref<Button> AppStyler::stylePrimaryButton(const Ref<Button>& button) const {
    VX_FRAME();
    applyPens(*this, button, primaryButtonPens);
    button->drawBorder = false;
    button->setBorderWidths(0.0);
    button->hoverFill = false;
    // Hovering shows as a bright frame around the accent fill, which itself stays the same.
    button->hoverFrame = true;
    button->pressedOffset = pressOffset;
    button->setPadding(14.0, 8.0);
    return button;
}

// Unlike the other button styles, this one leaves hoverFill as the button had it and also stops
// the button from growing, so it keeps its natural size in a stack.
Ref<Button> AppStyler::styleFlatButton(const Ref<Button>& button) const {
    VX_FRAME();
    applyPens(*this, button, flatButtonPens);
    button->drawBorder = false;
    button->setBorderWidths(0.0);
    button->hoverFrame = true;
    button->pressedOffset = pressOffset;
    button->setPadding(8.0, 4.0);
    button->growX = 0;
    button->growY = 0;
    return button;
}

Ref<ImageButton> AppStyler::styleImageButton(const Ref<ImageButton>& button) const {
    VX_FRAME();
    applyPens(*this, button, imageButtonPens);
    button->drawBorder = false;
    button->setBorderWidths(0.0);
    button->hoverFill = true;
    button->hoverFrame = false;
    button->pressedOffset = pressOffset;
    // The vertical inset stays at 4.0, as oneLiner is not applied to image buttons.
    button->setPadding(6.0, 4.0);
    return button;
}

Ref<Label> AppStyler::styleLabel(const Ref<Label>& label) const { return applyPens(*this, label, labelPens); }

Ref<TextEditor> AppStyler::styleTextArea(const Ref<TextEditor>& editor) const {
    VX_FRAME();
    // With growY at 0 the editor does not take spare height, so this minimum is what keeps it at a
    // useful size.
    editor->minVisibleLines = 5;
    editor->alwaysFullRepaint = true;
    editor->fillLineBackgrounds = true;
    applyPens(*this, editor, textAreaPens);
    editor->growX = 1;
    editor->growY = 0;
    return editor;
}

Ref<TableView> AppStyler::styleTable(const Ref<TableView>& table) const {
    VX_FRAME();
    applyPens(*this, table, tablePens);
    // Comes after applyPens so that it runs with the new pens already in the table's fields.
    table->applyBodyPens();
    return table;
}

// Sets colours alone; growth and insets stay as the caller chose them.
Ref<TreeView> AppStyler::styleTree(const Ref<TreeView>& tree) const {
    VX_FRAME();
    return applyPens(*this, tree, treePens);
}

Ref<TextField> AppStyler::styleTextField(const Ref<TextField>& field) const {
    VX_FRAME();
    applyPens(*this, field, textFieldPens);
    // The focused bevels take the same pen as the normal ones, so the border keeps its colour when
    // the field gains the focus.
    applyBevels(*this, *field, textFieldBevels);
    field->growX = 1;
    // No padding is set here, so the field keeps the horizontal inset it came with.
    oneLiner(field);
    return field;
}

Ref<CheckBox> AppStyler::styleCheckBox(const Ref<CheckBox>& box) const {
    VX_FRAME();
    applyPens(*this, box, checkBoxPens);
    // The caption is a separate Label with its own text pen, which the table does not reach. A box
    // may have no label.
    if (box->label) box->label->textPen = textPen;
    applyBevels(*this, *box, checkBoxBevels);
    box->growX = 1;
    return box;
}

Ref<RadioButton> AppStyler::styleRadioButton(const Ref<RadioButton>& button) const {
    VX_FRAME();
    applyPens(*this, button, radioButtonPens);
    // As with the check box, the caption is a Label of its own and may be null.
    if (button->label) button->label->textPen = textPen;
    button->growX = 1;
    button->growY = 0;
    return button;
}

Ref<DropDown> AppStyler::styleDropDown(const Ref<DropDown>& dropDown) const {
    VX_FRAME();
    applyPens(*this, dropDown, dropDownPens);
    dropDown->arrowBitmap = IconSet::chevronDownWhite();
    dropDown->growX = 1;
    dropDown->growY = 0;
    // Keeps the control's own horizontal inset and gives it the same vertical inset as text fields
    // and plain buttons, so they match in a row.
    oneLiner(dropDown);
    return dropDown;
}

Ref<MenuBar> AppStyler::styleMenuBar(const Ref<MenuBar>& bar) const {
    VX_FRAME();
    return applyPens(*this, bar, menuBarPens);
}

// Shares its highlight pens with the menu bar, so a chosen entry looks the same in both.
Ref<PopupMenu> AppStyler::stylePopupMenu(const Ref<PopupMenu>& menu) const {
    VX_FRAME();
    return applyPens(*this, menu, popupMenuPens);
}

}  // namespace RiDir
