/*
 * Places one panel between two optional bounding views and gives side bars a splitter for
 * resizing. A drag travels from onMouseEvent through the splitter's callback to onSplitterDrag,
 * which changes the panel's preferredSize; the layout it then requests reads that size back
 * through minWidth. Points outside the panel and splitter fail hitTest, and the dragging flag
 * links mouse handling to the painted bounds.
 */
#include "ide/apps/OverlayHost.h"

#include <algorithm>

#include "ide/apps/AppPlacement.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Uix::MouseEventType;
using Vx::Uix::Rectangle;
using Vx::Uix::SplitterView;

OverlayHost::OverlayHost() : link_(make<Backlink<OverlayHost>>(this)) {}

OverlayHost::~OverlayHost() { link_->target = nullptr; }

void OverlayHost::setPanel(const Ref<AppPanel>& p) {
    VX_FRAME();
    if (panel) removeChild(panel);
    panel = p;
    if (!p) return;
    addChild(p);
    if (p->placement == AppPlacement::LEFT_SIDEBAR || p->placement == AppPlacement::RIGHT_SIDEBAR) {
        // One splitter serves every later side panel, and its pens are read only when it is made.
        if (!splitter) {
            splitter = make<SplitterView>();
            splitter->normalPen = splitterPen;
            splitter->activePen = splitterActivePen;
            Ref<Backlink<OverlayHost>> link = link_;
            splitter->onDrag = [link](double dx) {
                return link->target ? link->target->onSplitterDrag(dx) : false;
            };
        }
        // A host that gets a second panel moves its one splitter above it.
        if (children->contains(splitter)) removeChild(splitter);
        addChild(splitter);
    }
}

void OverlayHost::layoutChildren() {
    VX_FRAME();
    if (!panel) return;
    double w = width, h = height;
    double top = topBoundView ? topBoundView->y + topBoundView->height : 0.0;
    double bottom = bottomBoundView ? bottomBoundView->y : h;
    // Bounding views that overlap give a height of 0 instead of a negative one.
    bottom = std::max(bottom, top);
    double avail = bottom - top;
    double pw = panel->minWidth();
    double ph = panel->minHeight();
    double px = 0.0, py = top, pWidth = pw, pHeight = ph;
    switch (panel->placement) {
        case AppPlacement::LEFT_SIDEBAR: pHeight = avail; break;
        case AppPlacement::RIGHT_SIDEBAR: px = w - pw; pHeight = avail; break;
        case AppPlacement::TOP_BAR: pWidth = w; break;
        case AppPlacement::BOTTOM_BAR: py = bottom - ph; pWidth = w; break;
        default: break;
    }
    panel->layout(px, py, pWidth, pHeight);
    if (splitter) {
        double sw = splitter->minWidth();
        // The splitter lies inside the panel's inner edge: for a left bar 300 wide and a splitter
        // 4 wide it starts at 296.
        double sx = panel->placement == AppPlacement::LEFT_SIDEBAR ? px + pWidth - sw : px;
        splitter->layout(sx, py, sw, pHeight);
    }
}

bool OverlayHost::onSplitterDrag(double dx) {
    VX_FRAME();
    if (!panel) return false;
    double candidate;
    // dx counts to the right, so a right bar grows on a negative value: 300 with dx -20 becomes
    // 320.
    if (panel->placement == AppPlacement::LEFT_SIDEBAR)
        candidate = panel->preferredSize + dx;
    else if (panel->placement == AppPlacement::RIGHT_SIDEBAR)
        candidate = panel->preferredSize - dx;
    else
        return false;
    double lower = std::max(candidate, minPanelWidth);
    double room = width - windowRoomKept;
    // The upper limit is applied last, so in a narrow window it wins over minPanelWidth. When no
    // room is left, maxPanelWidth is the limit.
    double upper = room > 0.0 && room < maxPanelWidth ? room : maxPanelWidth;
    double size = std::min(lower, upper);
    if (size == panel->preferredSize) return true;
    panel->preferredSize = size;
    if (Vx::Uix::Window* window = getWindow()) {
        window->layout();
        window->requestFullRepaint();
        window->repaint();
    }
    return true;
}

bool OverlayHost::hitTest(double px, double py) {
    if (!panel || !visible) return false;
    if (panel->contains(px - panel->x, py - panel->y)) return true;
    return splitter && splitter->contains(px - splitter->x, py - splitter->y);
}

bool OverlayHost::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (!panel) return false;
    if (type == MouseEventType::Move) {
        // While dragging, moves left of the host are kept from the splitter.
        if (splitter && !(dragging && px < 0.0))
            splitter->onMouseEvent(type, button, px - splitter->x, py - splitter->y);
        return panel->onMouseEvent(type, button, px - panel->x, py - panel->y);
    }
    if (type == MouseEventType::ButtonDown && splitter &&
        splitter->contains(px - splitter->x, py - splitter->y)) {
        // A press on the splitter stops here, so it does not activate the panel underneath.
        dragging = true;
        splitter->onMouseEvent(type, button, px - splitter->x, py - splitter->y);
        return true;
    }
    if (type == MouseEventType::ButtonUp && splitter) {
        // The splitter gets the release wherever the pointer is, so a drag can end away from its
        // strip.
        dragging = false;
        if (splitter->onMouseEvent(type, button, px - splitter->x, py - splitter->y)) return true;
    }
    if (panel->contains(px - panel->x, py - panel->y)) {
        // The panel's own answer is ignored: a press or release over it counts as handled either
        // way.
        panel->onMouseEvent(type, button, px - panel->x, py - panel->y);
        return true;
    }
    return false;
}

void OverlayHost::onMouseExit() {
    if (splitter) splitter->onMouseExit();
}

Ref<Rectangle> OverlayHost::getPaintedBounds() {
    if (!panel) return make<Rectangle>(0.0, 0.0, 0.0, 0.0);
    // During a drag the panel may shrink and uncover pixels outside its new bounds, so the whole
    // host area is reported.
    if (dragging) return make<Rectangle>(0.0, 0.0, width, height);
    return make<Rectangle>(panel->x, panel->y, panel->width, panel->height);
}

}  // namespace RiDir
