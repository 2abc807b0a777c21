// Vx::Uix::ScrollView: one content view moved vertically by a scroll offset inside a frame.
//
// The child is laid out at the scroll view's origin, never shorter than the view; when it is
// taller, it gets the width less the 10-pixel scroll bar strip and the offset `scrollY`
// (clamped to [0, contentHeight - height]) moves it up. Scrolling never lays the child out
// again: during the child's paint step its `y` is shifted by the offset, and for window
// coordinates the view answers childScrollY with the offset, so descendants' window
// rectangles follow. The scroll view paints at once (forceRepaintNow) when the offset or the
// thumb changes, so drags and wheel steps show within the same pass of the main loop. The
// layouts that only measure the child leave the content of nested scroll views alone (their
// own minimum size is 0 whatever they hold), so nesting costs one full layout per level.
//
// Input: a thumb drag is followed through a window-wide mouse listener (registered while
// attached), so the drag continues outside the view; track clicks page by the view's height;
// the wheel scrolls 30 pixels per unit; Up and Down scroll 40 pixels when the pointer is over
// the view and the keyboard focus is elsewhere. Thumb and drag arithmetic runs on whole
// pixels with 64-bit intermediates, so tall content cannot overflow it.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "toolkit/view/MouseEvent.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class ScrollView : public View {
    VX_OBJECT(ScrollView, "Vx.Uix.ScrollView", View)
public:
    using Callback = Lang::Function<void()>;

    static constexpr double keyScrollStep = 40.0;
    static constexpr double scrollbarWidth = 10.0;
    static constexpr double minThumbHeight = 16.0;
    static constexpr double thumbInset = 1.0;
    // Pixels per whole wheel unit.
    static constexpr int32_t wheelStep = 30;

    ScrollView();
    ~ScrollView() override;

    Ref<View> child;
    double scrollY = 0.0;
    Callback onScroll;
    Callback onTopReached;
    double lastNotifiedScrollY = -1.0;
    bool childShifted = false;
    bool narrowedForScrollbar = false;
    bool stickToBottom = false;
    bool atBottom = true;
    uint8_t thumbPen = 1;
    uint8_t trackPen = 0;
    uint8_t thumbActivePen = 1;
    uint8_t backgroundPen = 0;
    bool fillBackground = false;
    bool transparent = false;
    bool draggingThumb = false;
    double dragAnchorY = 0.0;
    double dragStartScrollY = 0.0;
    bool thumbHovered = false;
    Ref<MouseEventListener> windowMouseListener;

    // The content. The old child, when another view replaces it, is orphaned and detached.
    void setChild(const Ref<View>& view);
    const Ref<View>& getChild() const noexcept { return child; }
    double getScrollY() const noexcept { return scrollY; }
    // Only for content taller than the view; repaints at once when the offset moved.
    bool scrollByPixels(double dy);
    // No repaint, no test whether the content scrolls.
    bool adjustScrollY(double dy);
    void scrollToBottomNow();
    void refreshNow();

    void forceRepaintNow();
    void repaintBackdrop();
    bool notifyScrollOffset();
    void noteTopReached();
    void clampScrollY();
    void layoutChildren();
    // The part of a window rectangle that lies in the viewport, or (0, 0, 0, 0).
    Ref<Rectangle> toChildFrame(const Ref<Rectangle>& rect);

    double contentHeight();
    double viewportHeight() const noexcept { return height; }
    double viewportWidth();
    double maxScrollY();
    bool needsScrollbar();
    double scrollbarX() const noexcept { return width - scrollbarWidth; }
    double thumbHeight();
    double thumbY();
    bool isPointOverThumb(double px, double py);
    bool cursorIsOverThumbWindow(double wx, double wy);
    void setThumbHovered(bool hovered);
    void paintScrollbar(Graphics& g);
    void reportScrollbarBounds(Graphics& g);

    void onWindowMouse(const Ref<MouseEvent>& event);
    void updateDragFromWindow(double windowY);
    void updateHoverFromWindow(double wx, double wy);
    bool cursorIsOverMe();
    bool focusIsInsideMe();

    double minWidth() override;
    double minHeight() override;
    void setDefaultPadding() override;
    void setDefaultBorder() override;
    void onAttach(const Ref<ViewContext>& context) override;
    void onDetach() override;
    void paint(Graphics& g) override;
    void paintAll(Graphics& g) override;
    bool isOpaque() override;
    double childScrollY() override;
    void invalidateOverlapping(const Ref<Rectangle>& rect) override;
    void collectFocusable(const Ref<ViewList>& list) override;
    bool hasDirtyOverlapping(const Ref<Rectangle>& rect) override;
    void setRepaintFlagsTree() override;
    void layout(double newX, double newY, double newWidth, double newHeight) override;
    bool buildHitTree(const Ref<ViewList>& list, double px, double py) override;
    void onMouseExit() override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseWheel(double delta, double px, double py) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

private:
    // The drag target for a pointer travel of `travel` pixels since the press.
    void dragTo(double travel);
    // Takes the window-wide listener out of the window; disarming also drops its handler,
    // for a view that goes while still registered.
    void dropWindowListener() noexcept;
    void disarmWindowListener() noexcept;
};

}  // namespace Vx::Uix
