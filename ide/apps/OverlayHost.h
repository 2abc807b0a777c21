// RiDir::OverlayHost: one AppPanel floating over the main window's content.
//
// The root layered pane lays the host out over its whole area; the host draws nothing itself
// and places its panel against one edge between the bottom of `topBoundView` and the top of
// `bottomBoundView` (the top and bottom dock slots). A side panel gets a 2-pixel splitter on
// its inner edge to drag it wider or narrower. Outside the panel and the splitter the host
// takes no hits, so the editor underneath stays usable while the overlay is open.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ide/apps/AppPanel.h"
#include "ide/apps/Backlink.h"
#include "toolkit/controls/SplitterView.h"
#include "toolkit/view/ViewGroup.h"

namespace RiDir {

class OverlayHost : public Vx::Uix::ViewGroup {
    VX_OBJECT(OverlayHost, "RiDir.OverlayHost", Vx::Uix::ViewGroup)
public:
    // How narrow and how wide a side overlay can be dragged.
    static constexpr double minPanelWidth = 120.0;
    static constexpr double maxPanelWidth = 900.0;
    // A side overlay keeps at least this much of the window beside it while dragged.
    static constexpr double windowRoomKept = 60.0;

    OverlayHost();
    ~OverlayHost() override;

    Vx::Ref<AppPanel> panel;
    Vx::Ref<Vx::Uix::SplitterView> splitter;
    // Copied into the splitter when setPanel makes it.
    uint8_t splitterPen = 8;
    uint8_t splitterActivePen = 5;
    bool dragging = false;
    Vx::Ref<Vx::Uix::View> topBoundView;
    Vx::Ref<Vx::Uix::View> bottomBoundView;

    void setPanel(const Vx::Ref<AppPanel>& p);
    const Vx::Ref<AppPanel>& getPanel() const noexcept { return panel; }
    // The splitter's drag callback: the offset since the grab, in the splitter's coordinates.
    bool onSplitterDrag(double dx);

    Vx::Ref<Vx::Uix::Rectangle> getPaintedBounds() override;
    bool hitTest(double px, double py) override;
    void onMouseExit() override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
    void layoutChildren() override;

private:

    // Handed to the closures that this object's own tree or window keeps.
    Vx::Ref<Backlink<OverlayHost>> link_;
};

}  // namespace RiDir
