/*
 * Draws the tooltip's box and then lets Label paint over it.
 */
#include "toolkit/layers/TooltipLabel.h"

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"

namespace Vx::Uix {

TooltipLabel::TooltipLabel(const Ref<Lang::String>& text) : Label(text) {}

TooltipLabel::~TooltipLabel() = default;

void TooltipLabel::paint(Graphics& g) {
    VX_FRAME();
    // The fill comes before Label::paint, since afterwards it would cover the text.
    g.setForegroundPen(backgroundPen);
    g.fillRect(0, 0, width - 1, height - 1);
    Label::paint(g);
}

}  // namespace Vx::Uix
