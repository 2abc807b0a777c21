#include "toolkit/layers/SharedTooltip.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/layers/TooltipLabel.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

Ref<LayeredPane> SharedTooltip::tooltipHost;
int32_t SharedTooltip::tooltipLayerZ = 900;
uint8_t SharedTooltip::tooltipTextPen = 1;
uint8_t SharedTooltip::tooltipBackgroundPen = 0;
Ref<Label> SharedTooltip::activeTooltip;

SharedTooltip& SharedTooltip::instance() {
    // Never released: views may reach the presenter until the process ends.
    static SharedTooltip* presenter = [] {
        auto* made = new SharedTooltip();
        made->vxRetain();
        return made;
    }();
    return *presenter;
}

void SharedTooltip::setHost(const Ref<LayeredPane>& host) {
    tooltipHost = host;
    View::tooltipPresenter = &instance();
}

void SharedTooltip::showTooltipText(View* owner, const Ref<Lang::String>& text, double x,
                                    double y) {
    VX_FRAME();
    if (!tooltipHost || !text || text->isEmpty()) return;
    if (View::tooltipOwner == owner && activeTooltip) return;
    View::hideTooltip();
    Ref<Label> label = make<TooltipLabel>(text);
    label->setPadding(4.0, 2.0);
    label->textPen = tooltipTextPen;
    label->backgroundPen = tooltipBackgroundPen;
    label->mouseTransparent = true;
    label->floating = true;
    label->x = x;
    label->y = y;
    // Recorded first, so that a failure below still leaves a tooltip that hideTooltip removes.
    activeTooltip = label;
    View::tooltipOwner = owner;
    Ref<LayeredPane> host = tooltipHost;
    host->addLayer(label, tooltipLayerZ);
    // Pushed back inside the host's right and bottom edges at once, as the host's own layout
    // would do later, so that a tooltip near an edge is never cut off meanwhile.
    double w = label->minWidth();
    double h = label->minHeight();
    double lx = std::min(x, host->innerWidth() - w);
    double ly = std::min(y, host->innerHeight() - h);
    label->layout(std::max(lx, 0.0), std::max(ly, 0.0), w, h);
    host->requestRepaintTree();
}

void SharedTooltip::hideTooltip() {
    VX_FRAME();
    Ref<Label> label = activeTooltip;
    Ref<LayeredPane> host = tooltipHost;
    if (label && host) {
        host->removeLayer(label);
        host->requestRepaintTree();
    }
    activeTooltip = nullptr;
}

}  // namespace Vx::Uix
