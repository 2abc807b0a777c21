// Vx::Uix::RecyclingListView: the virtualised list of `itemCount` rows of one height.
//
// Only the rows that fit into the inner height, plus two, exist as views: a pool made by the
// subclass's createRow and bound to whichever items are visible by its bindRow. Rows are
// bound again only when the first visible item or the number of rows in use changes; a scroll
// by less than a row moves them without binding, and repeated layouts of an unchanged list
// bind nothing. Rows not in use stay children, hidden and parked below the list.
//
// The list draws its own scroll bar over its right edge, scrolls `wheelStep` pixels per wheel
// unit, pages by its inner height on track clicks, and follows a thumb drag anywhere in the
// window through a window-wide mouse listener. Thumb and drag arithmetic runs on whole pixels
// with 64-bit intermediates, so lists of hundreds of thousands of rows keep exact thumbs.
#pragma once

#include <cstdint>

#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/ViewGroup.h"

namespace Vx::Uix {

class RecyclingListView : public ViewGroup {
    VX_OBJECT(RecyclingListView, "Vx.Uix.RecyclingListView", ViewGroup)
public:
    static constexpr double minMeasuredRowHeight = 4.0;
    static constexpr double scrollbarWidth = 10.0;
    static constexpr double minThumbHeight = 16.0;
    static constexpr double thumbInset = 1.0;

    RecyclingListView();
    ~RecyclingListView() override;

    int32_t itemCount = 0;
    double rowHeight = 16.0;
    bool measureRowHeight = true;
    bool rowHeightMeasured = false;
    double scrollY = 0.0;
    // The item that pool row 0 was bound to at the last synchronisation; -1: nothing bound.
    int32_t boundFirst = -1;
    int32_t boundCount = 0;
    double wheelStep = 48.0;
    uint8_t backgroundPen = 0;
    bool paintBackground = true;
    uint8_t thumbPen = 1;
    uint8_t trackPen = 0;
    uint8_t thumbActivePen = 1;
    bool thumbHovered = false;
    Ref<MouseEventListener> windowMouseListener;
    bool draggingThumb = false;
    double dragStartY = 0.0;
    double dragStartScrollY = 0.0;

    // The subclass's row hooks: a new row view (or null to stop the pool growing), and the
    // binding of a pooled row to item `index`.
    virtual Ref<View> createRow();
    virtual void bindRow(const Ref<View>& row, int32_t index);

    // None of these binds; the next layout or scroll does.
    void reload();
    void rebind();
    void remeasureRows();
    void resetRows();

    void scrollTo(double newScrollY);
    void scrollToItem(int32_t index);
    double getScrollY() const noexcept { return scrollY; }

    double contentHeight() const noexcept { return rowHeight * itemCount; }
    double viewportHeight() const { return innerHeight(); }
    bool needsScrollbar() const { return contentHeight() > innerHeight(); }
    double maxScrollY() const;
    void clampScroll();
    int32_t visibleRowCount() const;
    double scrollbarX() const noexcept { return width - scrollbarWidth; }
    double thumbHeight() const;
    double thumbY() const;
    double thumbYForTest() const { return thumbY(); }

    void ensurePool(int32_t wanted);
    void syncRows();
    void paintScrollbar(Graphics& g);
    void updateDragFromWindow(double wx, double wy);
    void onWindowMouseMove(double wx, double wy);
    void setThumbHovered(bool hovered);
    void repaintScrollbarLane();

    double minHeight() override;
    void onAttach(const Ref<ViewContext>& context) override;
    void onDetach() override;
    void paint(Graphics& g) override;
    void paintAll(Graphics& g) override;
    void layout(double newX, double newY, double newWidth, double newHeight) override;
    void onMouseExit() override;
    bool onMouseWheel(double delta, double px, double py) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

private:
    void onWindowMouse(const Ref<MouseEvent>& event);
    bool inLane(double px, double py) const;
    // Takes the window-wide listener out of the window; disarming also drops its handler,
    // for a list that goes while still registered.
    void dropWindowListener() noexcept;
    void disarmWindowListener() noexcept;
};

}  // namespace Vx::Uix
