// RiDir::AppStyler: gives the widgets that IDE views build the IDE's one dark look.
//
// A view that builds widgets makes a styler, which resolves its pens once, and passes each
// new widget through the matching style operation; the operation only copies pen numbers,
// flags and insets into the widget and hands the same widget back, so the styler may be
// dropped once the widgets are built. There is no shared instance.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/Ref.h"

namespace Vx::Uix {
class Button;
class CheckBox;
class DropDown;
class ImageButton;
class Label;
class MenuBar;
class PopupMenu;
class RadioButton;
class TableView;
class TextEditor;
class TextField;
class TreeView;
class View;
}  // namespace Vx::Uix

namespace RiDir {

class AppStyler : public Vx::Lang::Object {
    VX_OBJECT(AppStyler, "RiDir.AppStyler", Vx::Lang::Object)
public:
    // The top and bottom padding of a single-line widget.
    static constexpr double singleLinePadding = 4.0;

    AppStyler();

    // Keeps the left padding for left and right, makes top and bottom singleLinePadding.
    Vx::Ref<Vx::Uix::View> oneLiner(const Vx::Ref<Vx::Uix::View>& view) const;
    // The standard button: field face, accent while pressed, hover fill, no frame, padding 8
    // by 4 on one line.
    Vx::Ref<Vx::Uix::Button> styleButton(const Vx::Ref<Vx::Uix::Button>& button) const;
    // As styleButton with padding 14 by 8 (dialog buttons beside a primary one).
    Vx::Ref<Vx::Uix::Button> styleSecondaryButton(const Vx::Ref<Vx::Uix::Button>& button) const;
    // The accent face with a bright hover frame, padding 14 by 8.
    Vx::Ref<Vx::Uix::Button> stylePrimaryButton(const Vx::Ref<Vx::Uix::Button>& button) const;
    // The flat look of page and card buttons ("Browse...", "Remove"): field face also while
    // pressed, a muted frame on hover only, padding 8 by 4, no growth.
    Vx::Ref<Vx::Uix::Button> styleFlatButton(const Vx::Ref<Vx::Uix::Button>& button) const;
    Vx::Ref<Vx::Uix::ImageButton> styleImageButton(const Vx::Ref<Vx::Uix::ImageButton>& button) const;
    Vx::Ref<Vx::Uix::Label> styleLabel(const Vx::Ref<Vx::Uix::Label>& label) const;
    // A multi-line field: at least five lines, field background, selection pens.
    Vx::Ref<Vx::Uix::TextEditor> styleTextArea(const Vx::Ref<Vx::Uix::TextEditor>& editor) const;
    Vx::Ref<Vx::Uix::TableView> styleTable(const Vx::Ref<Vx::Uix::TableView>& table) const;
    Vx::Ref<Vx::Uix::TreeView> styleTree(const Vx::Ref<Vx::Uix::TreeView>& tree) const;
    Vx::Ref<Vx::Uix::TextField> styleTextField(const Vx::Ref<Vx::Uix::TextField>& field) const;
    Vx::Ref<Vx::Uix::CheckBox> styleCheckBox(const Vx::Ref<Vx::Uix::CheckBox>& box) const;
    Vx::Ref<Vx::Uix::RadioButton> styleRadioButton(const Vx::Ref<Vx::Uix::RadioButton>& button) const;
    // Field face, accent frame while focused, and the popup list's pens; the arrow is the
    // white chevron of the icon set.
    Vx::Ref<Vx::Uix::DropDown> styleDropDown(const Vx::Ref<Vx::Uix::DropDown>& dropDown) const;
    // Every menu looks alike, the menu bar's and the context menus: the menu pens below, with
    // disabled rows dimmer than enabled ones.
    Vx::Ref<Vx::Uix::MenuBar> styleMenuBar(const Vx::Ref<Vx::Uix::MenuBar>& bar) const;
    Vx::Ref<Vx::Uix::PopupMenu> stylePopupMenu(const Vx::Ref<Vx::Uix::PopupMenu>& menu) const;

    uint8_t hoverPen;
    uint8_t panelPen;
    uint8_t textPen;
    uint8_t fieldPen;
    uint8_t borderPen;
    uint8_t placeholderPen;
    uint8_t selectionPen;
    uint8_t selectedTextPen;
    uint8_t checkPen;
    uint8_t accentPen;
    uint8_t primaryTextPen;
    uint8_t primaryHoverPen;
    uint8_t menuPen;
    uint8_t menuFramePen;
    uint8_t menuTextPen;
    uint8_t menuDisabledTextPen;
    uint8_t menuHighlightPen;
    uint8_t menuHighlightTextPen;
    uint8_t mutedPen;
    // How far a pressed button's label moves down, in pixels.
    double pressOffset = 1.0;
};

}  // namespace RiDir
