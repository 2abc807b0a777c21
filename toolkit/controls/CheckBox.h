// Vx::Uix::CheckBox: a two-state box followed by a text label.
//
// A primary-button press inside followed by a primary release inside flips the state, and so
// does a Space key-down that reaches the check box (focused, or passed down the tree by the
// window). Every change of `checked`, from the user or from setChecked, runs `onChange` after
// the state changed. The text is drawn by a private Label that the check box drives itself.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class CheckBox : public View {
    VX_OBJECT(CheckBox, "Vx.Uix.CheckBox", View)
public:
    using ChangeHandler = Lang::Function<void(const Ref<CheckBox>&)>;

    CheckBox(const Ref<Lang::String>& text, bool checked, ChangeHandler onChange);

    Ref<Lang::String> text;
    bool checked;
    ChangeHandler onChange;
    bool hovered = false;
    bool pressed = false;
    Ref<Label> label;
    uint8_t textPen = 1;
    uint8_t backgroundPen = 0;
    uint8_t checkPen = 1;
    uint8_t checkedFillPen = 0;
    Ref<BorderPens> uncheckedBorderPens;
    Ref<BorderPens> checkedBorderPens;
    bool fillBackground = false;
    uint8_t fillPen = 0;

    bool isChecked() const noexcept { return checked; }
    void setChecked(bool value);
    void toggle();
    Ref<Lang::String> getDisplayedText();
    const Ref<Label>& ensureLabel();
    // The side of the box: the label's font size plus 4, or 16 without a font.
    double getCheckBoxSize();

    double minWidth() override;
    double minHeight() override;
    void setDefaultPadding() override;
    void setDefaultBorder() override;
    void onAttach(const Ref<ViewContext>& context) override;
    void onDetach() override;
    void paint(Graphics& g) override;
    void layout(double newX, double newY, double newWidth, double newHeight) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
};

}  // namespace Vx::Uix
