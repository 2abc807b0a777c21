// Vx::Uix::View: the base of every widget and every view of the IDE.
//
// A view is a rectangle in its parent's coordinate space: `x` and `y` place its outer box's
// corner relative to the parent's outer corner (not its content), so a container moves the
// origin to its own corner before it paints or hit-tests its children. Inside the outer box
// lie the margin (outside what `paint` draws), then the border widths and the padding; the
// content box is what is left.
//
// A view is attached exactly while it holds a ViewContext; only then do its repaint requests,
// focus and input reach a window. Repainting is incremental: a request marks the view,
// marks every ancestor as having work below it (`repaintPending`) and tells the window which
// window area became dirty; the window's paint pass then walks only marked subtrees, and each
// painted view reports the window area it changed so that only that is presented.
//
// The virtual operations are declared in the order the rest of the toolkit relies on;
// subclasses override them. All of it runs on the UI thread.
//
// A subclass that overrides requestRepaint() hides the rectangle form for calls through its
// own type; such a class adds `using View::requestRepaint;`.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/view/Insets.h"
#include "toolkit/view/Rectangle.h"
#include "toolkit/view/ViewContext.h"

namespace Vx::Uix {

class BorderPens;
struct ClipRect;
class Graphics;
class TooltipPresenter;
class Window;

class View : public Lang::Object {
    VX_OBJECT(View, "Vx.Uix.View", Lang::Object)
public:
    using ViewList = Collections::List<Ref<View>>;
    using RectList = Collections::List<Ref<Rectangle>>;
    // A click callback gets the view and answers whether it consumed the click.
    using ClickHandler = Lang::Function<bool(const Ref<View>&)>;

    // The deepest ancestor chain that computeWindowRect (and the window's propagation) walks.
    static constexpr int32_t maxAncestorWalk = 256;

    View();
    ~View() override;

    // --- Fields, in the order of their declaration in the system. ---

    Ref<ViewContext> viewContext;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    // Non-owning back link, set and cleared by the container that holds the view.
    View* parentView = nullptr;
    // The painted box in window coordinates at the last paint: what to clear after a move.
    Ref<Rectangle> lastPaintedRect;
    Ref<Insets> padding;
    Ref<Insets> margin;
    Ref<Insets> borderWidths;
    // Shares of surplus width and height that a stack gives the view.
    uint8_t growX = 0;
    uint8_t growY = 0;
    // With an empty or absent dirtyRects the whole view is dirty; with rectangles, only they.
    bool repaintRequested = false;
    // Dirty areas in the view's own coordinates, in request order; made on first use.
    Ref<RectList> dirtyRects;
    bool visible = true;
    ClickHandler onClick;
    Ref<Lang::String> tooltip;
    bool mouseTransparent = false;
    // Inside a layered pane the view keeps its own position and natural size.
    bool floating = false;
    // Some descendant asked to be repainted.
    bool repaintPending = false;
    // Diagnostic call counters; nothing in the toolkit reads them.
    int32_t repaintTreeCount = 0;
    int32_t invalidateCount = 0;
    ClickHandler onSecondaryClick;

    // The shared tooltip: its owner (a plain link, cleared when the owner goes) and the
    // presenter that shows it (installed and kept alive by the area that owns the tooltip).
    static View* tooltipOwner;
    static TooltipPresenter* tooltipPresenter;

    // --- Virtual operations, in slot order. ---

    virtual double minWidth();
    virtual double minHeight();
    virtual void setDefaultPadding();
    virtual void setDefaultBorder();
    // Raises "View already attached" when the view already holds a context.
    virtual void onAttach(const Ref<ViewContext>& context);
    virtual void onDetach();
    // Draws with (0, 0) at the painted box's corner.
    virtual void paint(Graphics& g);
    virtual void paintAll(Graphics& g);
    virtual void requestRepaint();
    // True promises that paint covers every pixel of the painted box.
    virtual bool isOpaque();
    // How far a container shows its children scrolled up.
    virtual double childScrollY();
    // Queues the part of a window rectangle that the view covers.
    virtual void invalidateOverlapping(const Ref<Rectangle>& rect);
    virtual void propagateDirty(const Ref<Rectangle>& rect, View* source, bool sourceOpaque);
    virtual void onScrollOffsetChanged(double offsetY);
    virtual bool isFocusable();
    virtual bool requestInitialFocus();
    virtual bool canCopy();
    virtual bool canCut();
    virtual bool canPaste();
    virtual bool canSelectAll();
    virtual bool canToggleSelectMode();
    virtual bool editCopy();
    virtual bool editCut();
    virtual bool editPaste();
    virtual bool editSelectAll();
    virtual bool editToggleSelectMode();
    virtual void onIdleTick();
    // The time (Date::getMillis) at which onIdleTick next has something to do, so that an idle
    // main loop can sleep until then; -1 when only an event can give it work.
    virtual int64_t nextIdleTickMillis() const;
    virtual bool canUndo();
    virtual bool canRedo();
    virtual bool editUndo();
    virtual bool editRedo();
    virtual void collectFocusable(const Ref<ViewList>& list);
    // Whether the view will repaint something that overlaps a window rectangle.
    virtual bool hasDirtyOverlapping(const Ref<Rectangle>& rect);
    virtual Ref<Rectangle> getPaintedBounds();
    virtual void requestRepaintTree();
    virtual void setRepaintFlagsTree();
    virtual void applyScrollOffset(double dy);
    virtual void layout(double newX, double newY, double newWidth, double newHeight);
    // The point in the view's own coordinates; insets and flags are not looked at.
    virtual bool contains(double px, double py);
    virtual bool hitTest(double px, double py);
    // Appends the hit path under the point, outermost first; answers whether this was hit.
    virtual bool buildHitTree(const Ref<ViewList>& list, double px, double py);
    virtual void onMouseEnter();
    virtual void onMouseExit();
    virtual Ref<View> findViewAt(double px, double py);
    virtual bool onKeyboardEvent(int32_t type, int32_t code, int32_t character);
    virtual bool onMouseWheel(double delta, double px, double py);
    virtual bool onMouseEvent(int32_t type, int32_t button, double px, double py);
    // Whether the view, while it holds the keyboard focus, acts on this Ctrl or Cmd letter
    // itself (code Text or CtrlShift, character 1 to 26): the window then offers the key to it
    // before the menu bar's shortcuts. The base view claims none.
    virtual bool claimsControlKey(int32_t code, int32_t character);
    // Whether the keys stay inside this view while the focus is in it or below it (a dialog):
    // the window then hands it what its focused view declines instead of the root, and Tab
    // moves only among its own focusable views. The base view keeps nothing.
    virtual bool keepsKeysInside();
    // Another view holds the window's keyboard focus: a control that a container offers a key
    // the focused view declined leaves it alone then (false off a window or with no focus).
    bool focusIsElsewhere() const;

    // --- Geometry. ---

    void setPadding(double all);
    void setPadding(double horizontal, double vertical);
    void setBorderWidths(double all);
    void setBorderWidths(double horizontal, double vertical);
    void setMargin(double all);
    void setMargin(double horizontal, double vertical);
    double innerX() const;
    double innerY() const;
    // Both may be negative.
    double innerWidth() const;
    double innerHeight() const;
    // The outer box in window coordinates, less each ancestor's childScrollY.
    Ref<Rectangle> computeWindowRect();

    const Ref<ViewContext>& getViewContext() const noexcept { return viewContext; }
    Window* getWindow() const;

    // --- Repaint bookkeeping (non-virtual). ---

    bool getRepaintRequested() const noexcept { return repaintRequested; }
    // A part of the view, in its own coordinates; an empty size repaints the whole view
    // without marking any window area.
    void requestRepaint(double rx, double ry, double rw, double rh);
    // Adds a dirty rectangle without telling the window which window area changed.
    void queueDirtyRect(double rx, double ry, double rw, double rh);
    void bubbleRepaintPending();
    void beginPaintCycle() noexcept { repaintRequested = false; }
    void markAsPainted();
    // Called while g is translated to the painted box's corner.
    void reportPaintedBounds(Graphics& g, double paintedWidth, double paintedHeight);
    bool hasDirtyRects() const;
    const Ref<RectList>& getDirtyRects() const noexcept { return dirtyRects; }
    // The bounding box of the dirty rectangles; raises the list's index error when there are
    // none.
    Ref<Rectangle> dirtyRectUnion() const;
    // The container holding this view painted its own box over `area` (absolute pixels) in
    // the pass now running; g is translated to the container's outer corner. The part of this
    // view under that area paints again in the same pass, since the container's fill covered
    // it. Nothing reaches the window: the container has reported the area already.
    void repaintWhereCovered(Graphics& g, const ClipRect& area);
    // A common area of positive size; touching edges do not count.
    static bool rectsOverlap(const Ref<Rectangle>& a, const Ref<Rectangle>& b);
    // After a move or resize: repaint at the new place and what lay under the old one.
    void dirtyOldFootprint(const Ref<Rectangle>& oldRect);
    // A bevelled frame along the painted box, two pixels wide at the left and right.
    void paintNativeBorder(Graphics& g, const Ref<BorderPens>& pens);
    // Four filled bands of the border widths.
    void paintBorder(Graphics& g, const Ref<BorderPens>& pens);

    // After the view's natural size changed while it is shown: the nearest container that
    // still has room for its children's natural sizes lays them out again in its own box (one
    // that has become too small passes the work up), so that the view gets its new room.
    void layOutAgainInContainer();

    // --- Input. ---

    // Whether the current button press began on this view (always, while detached).
    bool pressedHere();

    // --- The shared tooltip. ---

    void showTooltip(double tx, double ty);
    void showTooltipText(const Ref<Lang::String>& text, double tx, double ty);
    void hideOwnTooltip();
    static void hideTooltip();
    void updateTooltipHover(bool inside, double tx, double ty);

protected:
    // The painted box (the outer box less the margin) in the parent's coordinates.
    double paintedX() const;
    double paintedY() const;
    double paintedWidth() const;
    double paintedHeight() const;

    // The painted-box clip narrowed to the union of the dirty rectangles (which count from the
    // painted box's corner), unless the pass repaints everything or the whole view is dirty.
    // The origin stays the painted box's corner, which paint's own clip arithmetic expects.
    ClipRect narrowedToDirty(Graphics& g, const ClipRect& own) const;
    // The own step of a container's paintAll: under `clip`, paints the view at its painted
    // box when `paintSelf` is set, then marks it painted; the clip goes even when paint raises.
    // Answers whether it painted anything, so that the container repaints its children there.
    bool paintOwnBox(Graphics& g, const ClipRect& clip, bool paintSelf);
    // paintAll of a view that hosts one content view: when the view or anything below it
    // waits, the own step inside the painted box, then `content` inside the outer box.
    void paintAllWithContent(Graphics& g, const Ref<View>& content);
};

}  // namespace Vx::Uix
