// Vx::Uix::TabBar: a horizontal strip of TabView tabs known by string ids, at most one active.
//
// The owner opens tabs by id and title, closes them by id and marks them dirty; the bar
// reports each activation and each closing through two callbacks carrying the id. A tab's
// close box asks `onTabCloseRequested` first when the owner set it: the owner then decides
// (and closes the tab itself, perhaps later, after asking the user). When the
// tabs together are wider than the bar, an 18-pixel arrow box appears at each end and the row
// scrolls by whole tabs: after any layout the offset is a tab start between 0 and the snapped
// limit, so the leftmost visible tab is never cut. Activating a tab reveals it at the next
// layout.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/controls/TabView.h"
#include "toolkit/view/ViewGroup.h"

namespace Vx::Uix {

class TabBar : public ViewGroup {
    VX_OBJECT(TabBar, "Vx.Uix.TabBar", ViewGroup)
public:
    using IdCallback = Lang::Function<void(const Ref<Lang::String>&)>;
    using TabList = Collections::List<Ref<TabView>>;

    static constexpr double arrowWidth = 18.0;
    static constexpr double scrollStep = 100.0;
    static constexpr double arrowGlyphHalfHeight = 4.0;

    TabBar();

    uint8_t backgroundPen = 6;
    uint8_t activeBackgroundPen = 0;
    uint8_t inactiveBackgroundPen = 6;
    uint8_t hoverBackgroundPen = 3;
    uint8_t activeIndicatorPen = 5;
    uint8_t textPen = 1;
    uint8_t closePen = 2;
    uint8_t separatorPen = 8;
    uint8_t arrowPen = 2;
    uint8_t arrowDisabledPen = 8;
    uint8_t arrowSeparatorPen = 8;
    uint8_t arrowHoverPen = 3;
    // 0 none, 1 left, 2 right.
    int32_t hoveredArrow = 0;
    IdCallback onTabActivated;
    IdCallback onTabClosed;
    IdCallback onTabCloseRequested;
    Ref<TabList> tabs;
    Ref<Lang::String> activeId;
    double scrollOffset = 0.0;
    Ref<Lang::String> pendingRevealId;

    // A known id is only activated (its title stays); a new one is appended and activated.
    void openTab(const Ref<Lang::String>& id, const Ref<Lang::String>& title);
    void setActive(const Ref<Lang::String>& id);
    void closeTab(const Ref<Lang::String>& id);
    // What a tab's close box does: onTabCloseRequested when set, else closeTab.
    void requestClose(const Ref<Lang::String>& id);
    // Gives the tab oldId a new id and title; its place, unsaved mark and activity stay, and
    // no callback runs. False when oldId is not open or newId is taken by another tab.
    bool renameTab(const Ref<Lang::String>& oldId, const Ref<Lang::String>& newId,
                   const Ref<Lang::String>& title);
    const Ref<Lang::String>& getActiveId() const noexcept { return activeId; }
    void setDirty(const Ref<Lang::String>& id, bool dirty);
    bool isDirty(const Ref<Lang::String>& id);
    Ref<TabView> findTab(const Ref<Lang::String>& id);
    int32_t indexOf(const Ref<Lang::String>& id);
    void requestStripRepaint();

    double totalTabWidth();
    bool isOverflowing();
    double scrollableAreaWidth() const noexcept { return width - 2.0 * arrowWidth; }
    double maxScrollOffset();
    double maxSnappedOffset();
    double snapOffset(bool towardLarger, double offset);
    void revealPending();
    void scrollBy(double delta);
    void paintArrows(Graphics& g);
    void paintLeftArrow(Graphics& g, uint8_t pen, double cx, double cy);
    void paintRightArrow(Graphics& g, uint8_t pen, double cx, double cy);

    double minHeight() override;
    void paint(Graphics& g) override;
    void paintAll(Graphics& g) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
    void layoutChildren() override;

private:
    void wireTab(const Ref<TabView>& tab);
    void repaintArrowBox(int32_t arrow);
};

}  // namespace Vx::Uix
