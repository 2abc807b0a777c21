// Vx::Uix::RadioButton: a one-of-many choice, a round indicator followed by a text label.
//
// The indicator is a ring (a dot inside while selected) rasterised row by row in palette
// pens, or one of two bitmaps when both are set. A primary click or Space only ever selects:
// inside a group, selecting goes through the group, which clears the other members. Unlike
// the check box the radio button is focusable, so Tab stops on it. The text is drawn by a
// private Label that the button drives itself.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class RadioGroup;

class RadioButton : public View {
    VX_OBJECT(RadioButton, "Vx.Uix.RadioButton", View)
public:
    using ChangeHandler = Lang::Function<void(const Ref<RadioButton>&)>;

    RadioButton(const Ref<Lang::String>& text, bool checked);

    Ref<Lang::String> text;
    bool checked;
    bool hovered = false;
    bool pressed = false;
    Ref<Label> label;
    // Plain back link to the group that holds the button; the group clears it.
    RadioGroup* group = nullptr;
    ChangeHandler onChange;
    uint8_t textPen = 1;
    uint8_t backgroundPen = 0;
    uint8_t ringPen = 1;
    uint8_t dotPen = 1;
    bool fillBackground = false;
    uint8_t fillPen = 0;
    Ref<Bitmap> selectedBitmap;
    Ref<Bitmap> unselectedBitmap;

    bool isChecked() const noexcept { return checked; }
    void setChecked(bool value);
    bool usesBitmaps() const noexcept { return selectedBitmap && unselectedBitmap; }
    double indicatorSize();
    const Ref<Label>& ensureLabel();

    // The half width of the disc of radius r on row dy: the largest c from r down to 1 with
    // c² + dy² <= r², or 0.
    static int32_t spanFor(int32_t dy, int32_t r);
    static void fillDisc(Graphics& g, int32_t r, double cx, double cy);
    static void drawRing(Graphics& g, int32_t r, double cx, double cy);

    double minWidth() override;
    double minHeight() override;
    void setDefaultPadding() override;
    void setDefaultBorder() override;
    void onAttach(const Ref<ViewContext>& context) override;
    void onDetach() override;
    void paint(Graphics& g) override;
    bool isFocusable() override;
    void layout(double newX, double newY, double newWidth, double newHeight) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
};

}  // namespace Vx::Uix
