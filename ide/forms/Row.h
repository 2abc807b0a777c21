// RiDir::Forms::Row: one row of a form list, built from the list's row template.
//
// A row with a command and an activation is interactive: it paints its background (selected,
// hovered or plain), follows the pointer and runs onActivate on a click, which is a press and a
// release both inside the row with any button. A row without them is plain content.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/view/ViewGroup.h"

namespace RiDir::Forms {

class Row : public Vx::Uix::ViewGroup {
    VX_OBJECT(Row, "RiDir.Forms.Row", Vx::Uix::ViewGroup)
public:
    using Activate = Vx::Lang::Function<bool(const Vx::Ref<Vx::Lang::String>&, bool)>;

    explicit Row(const Vx::Ref<Vx::Uix::View>& content);

    Vx::Ref<Vx::Uix::View> content;
    Vx::Ref<Vx::Lang::String> command;
    bool interactive = false;
    Activate onActivate;
    uint8_t bgPen = 0;
    uint8_t hoverBgPen = 0;
    bool selected = false;
    uint8_t selectedBgPen = 0;
    uint8_t textPen = 0;
    uint8_t selectedTextPen = 0;
    bool hovered = false;
    bool pressed = false;

    double minWidth() override;
    double minHeight() override;
    void paint(Vx::Uix::Graphics& g) override;
    void layout(double newX, double newY, double newWidth, double newHeight) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

    void setSelected(bool flag);
    void applyContentPens();
    static void paintTextPen(const Vx::Ref<Vx::Uix::View>& view, uint8_t textPen, uint8_t bgPen);
    bool isInteractive() const;
};

}  // namespace RiDir::Forms
