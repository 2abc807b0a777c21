// Vx::Uix::ViewGroup: the general container, a view with an ordered list of children.
//
// Index 0 is painted first (lowest), the last child last (topmost). Children are placed
// relative to the group's outer corner, not its content box; placing them is left to
// subclasses through layoutChildren. Adding and removing children attach and detach them
// with the group but never lay out or repaint: the code that changes a visible tree asks the
// window for both.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class Font;

class ViewGroup : public View {
    VX_OBJECT(ViewGroup, "Vx.Uix.ViewGroup", View)
public:
    ViewGroup();
    ~ViewGroup() override;

    Ref<ViewList> children;
    // A font that some groups hand to the views they make; null by default.
    Ref<Font> font;

    void onAttach(const Ref<ViewContext>& context) override;
    void onDetach() override;
    void paintAll(Graphics& g) override;
    void invalidateOverlapping(const Ref<Rectangle>& rect) override;
    void collectFocusable(const Ref<ViewList>& list) override;
    bool hasDirtyOverlapping(const Ref<Rectangle>& rect) override;
    void setRepaintFlagsTree() override;
    void applyScrollOffset(double dy) override;
    void layout(double newX, double newY, double newWidth, double newHeight) override;
    bool buildHitTree(const Ref<ViewList>& list, double px, double py) override;
    Ref<View> findViewAt(double px, double py) override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseWheel(double delta, double px, double py) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

    // Places the children; the base places nothing.
    virtual void layoutChildren();
    // Whether the group paints itself before its children; a group that answers false has
    // nothing of its own to show, so a repaint of it repaints the children in its area.
    virtual bool paintsSelf();

    // The live list, not a copy.
    const Ref<ViewList>& getChildren() const noexcept { return children; }
    // Raises "View already attached" when the group is attached and the child already is;
    // the child then stays in the list.
    void addChild(const Ref<View>& child);
    // Detaches the child even when it was not in the list.
    void removeChild(const Ref<View>& child);
    void removeChildren();
    // Paints the children that meet the current clip, first to last.
    virtual void paintChildren(Graphics& g);

    // Runs `setup` with the group and answers the group, for building trees in one expression.
    template <class F>
    Ref<ViewGroup> setupGroup(F&& setup) {
        Ref<ViewGroup> self(this);
        setup(self);
        return self;
    }
};

}  // namespace Vx::Uix
