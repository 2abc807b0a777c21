// Vx::Uix::PopupMenu: the pop-up list of commands, a layer of a LayeredPane.
//
// The opener fills in entries, position, pens, host, layer depth and close callback, adds the
// menu as a layer and lays it out over the host's whole inner area; the menu draws only its
// box at (menuX, menuY) and narrows its repaints to that box. Because it covers the host, it
// sees every press while it is open. A press does nothing, inside the box or outside, and is
// taken either way, so the views under the menu are never pressed through it; the menu acts on
// the release. A left release on an entry runs the entry's action and then the close callback,
// which must remove the layer; a left release outside the box closes as well. Other buttons
// never close it: their releases are left to the layers below, which saw no press to finish.
//
// Submenus open beside their row while the pointer rests on it, as layers of the same host at
// the same depth; a submenu that closes takes its whole chain of menus with it.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "toolkit/controls/PopupMenuItem.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class PopupMenu : public View {
    VX_OBJECT(PopupMenu, "Vx.Uix.PopupMenu", View)
public:
    using View::requestRepaint;

    static constexpr double horizontalPadding = 8.0;
    static constexpr double verticalPadding = 4.0;
    static constexpr double rowTextOffset = 2.0;
    static constexpr double submenuMarkGap = 8.0;

    PopupMenu();

    Ref<Collections::List<Ref<PopupMenuItem>>> items;
    double menuX = 0.0;
    double menuY = 0.0;
    double minMenuWidth = 0.0;
    uint8_t backgroundPen = 13;
    uint8_t textPen = 4;
    uint8_t hoverBackgroundPen = 9;
    uint8_t hoverTextPen = 6;
    uint8_t borderPen = 12;
    int32_t hoverIndex = -1;
    Ref<PopupMenu> sub;
    int32_t subIndex = -1;
    // Plain back link to the menu that opened this one, while it is open.
    PopupMenu* parentMenu = nullptr;
    Lang::Function<void()> onClose;
    // The pane the menu lives in, named by the opener (which outlives its popups).
    LayeredPane* host = nullptr;
    int32_t layerDepth = 100;

    Ref<PopupMenu> addItem(const Ref<PopupMenuItem>& item);
    const Ref<Collections::List<Ref<PopupMenuItem>>>& getItems() const noexcept { return items; }

    double rowHeight();
    Ref<Font> getUsedFont() const;
    double menuWidth();
    double menuHeight();
    bool isPointInMenu(double px, double py);
    int32_t itemIndexAt(double px, double py);
    void swapToSubmenu(const Ref<PopupMenu>& submenu, int32_t index);
    void closeActiveSubmenu();
    void fireClose();

    void paint(Graphics& g) override;
    void requestRepaint() override;
    Ref<Rectangle> getPaintedBounds() override;
    void onMouseExit() override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

private:
    // The width of a text as the window measures it with the menu's font.
    double textWidth(const Ref<Lang::String>& text);
};

}  // namespace Vx::Uix
