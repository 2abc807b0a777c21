// Vx::Uix::Button: the push button.
//
// A bevelled box whose fill follows the pointer (normal, hover, pressed) with a centred
// caption drawn by a private Label, optionally with an icon before the text. The label is no
// child in the view tree: the button makes it on first need, keeps it in line with `text` and
// `leadingBitmap`, and forwards attaching, measuring, layout and painting to it. The action
// runs on a press inside followed by a release inside, with any mouse button; leaving while
// held shows the normal look, coming back shows the pressed look again.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class Button : public View {
    VX_OBJECT(Button, "Vx.Uix.Button", View)
public:
    // Read when a button is made; at 0 or more they replace the built-in hover and pressed
    // fills (the hover pen also turns hoverFill on).
    static int32_t defaultHoverPen;
    static int32_t defaultPressedPen;

    Button(const Ref<Lang::String>& text, ClickHandler action);

    Ref<Lang::String> text;
    ClickHandler action;
    Ref<Label> label;
    bool pressed = false;
    bool hovered = false;
    uint8_t backgroundPen = 0;
    uint8_t pressedBackgroundPen = 3;
    uint8_t textPen = 1;
    bool enabled = true;
    uint8_t disabledTextPen = 1;
    std::optional<uint32_t> backgroundColor;
    std::optional<uint32_t> pressedBackgroundColor;
    std::optional<uint32_t> hoverBackgroundColor;
    Ref<BorderPens> borderPens;
    Ref<BorderPens> pressedBorderPens;
    std::optional<uint32_t> borderColor;
    // The caption's colour in place of textPen while enabled.
    std::optional<uint32_t> textColor;
    bool drawBorder = true;
    bool hoverFrame = false;
    uint8_t hoverFramePen = 1;
    std::optional<uint32_t> hoverFrameColor;
    bool hoverFill = false;
    uint8_t hoverBackgroundPen = 12;
    double pressedOffset = 0.0;
    Ref<Bitmap> leadingBitmap;
    // While this view holds the window's keyboard focus, the button shows its hover frame (in
    // hoverFrameColor or hoverFramePen) also when it has no frame on hover: it is the button
    // that a key press there would press (a dialog's harmless default). The view
    // owns the button, so the plain link never outlives it.
    const View* outlinedWhileFocused = nullptr;

    const Ref<Label>& ensureLabel();
    bool hoverRepaintNeeded() const;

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
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
};

}  // namespace Vx::Uix
