// Vx::Uix::DropDown: the single-choice picker.
//
// A one-line framed control showing the selected label and an arrow ("v", or a bitmap). A
// left release on it, Return, Space or Ctrl-J/M opens the list of all items as a PopupMenu in
// a layer of `layerHost`, below the control or, without room there, above it. Without a named
// host the list goes to the nearest layered pane above the control, on a depth over the layer
// that holds the control, so a drop-down in a dialog opens wherever it is placed. A pick selects,
// closes the list and reports the index; a press anywhere outside control and list closes the
// list (through a window-wide listener, before the press reaches the view under the pointer);
// Up and Down step the selection without opening anything; Escape closes an open list.
//
// While its list is open the control holds the keyboard focus and takes every key (Up and Down
// step the selection, which the list shows highlighted; Return, Space and Escape close it), so
// none reaches a view behind it; closing the list gives the keys back to the view that held
// them before (for a list opened by a click, before that click took them from a field).
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class DropDown : public View {
    VX_OBJECT(DropDown, "Vx.Uix.DropDown", View)
public:
    DropDown();

    Ref<Collections::List<Ref<Lang::String>>> items;
    Ref<Lang::String> placeholder;
    int32_t selectedIndex = 0;
    Ref<Bitmap> arrowBitmap;
    uint8_t textPen = 1;
    uint8_t backgroundPen = 0;
    uint8_t borderPen = 1;
    uint8_t focusBorderPen = 1;
    uint8_t hoverBackgroundPen = 2;
    uint8_t listBackgroundPen = 0;
    uint8_t listTextPen = 1;
    uint8_t listHoverBackgroundPen = 2;
    uint8_t listHoverTextPen = 1;
    uint8_t listBorderPen = 1;
    // The pane that receives the list, named by the owner (which outlives the control).
    LayeredPane* layerHost = nullptr;
    int32_t layerDepth = 100;
    Lang::Function<void(int32_t)> onSelect;
    bool hovered = false;
    Ref<PopupMenu> openMenu;
    // The pane that holds the open list.
    Ref<LayeredPane> openPane;
    Ref<MouseEventListener> windowMouseListener;
    // While the list is open: the view that held the keys before, which gets them back.
    Ref<View> keysBefore;

    Ref<DropDown> addItem(const Ref<Lang::String>& label);
    Ref<DropDown> clearItems();
    int32_t getItemCount() const noexcept { return items->getSize(); }
    const Ref<Lang::String>& getItem(int32_t index) const { return items->get(index); }
    int32_t getSelectedIndex() const noexcept { return selectedIndex; }
    // Never null.
    Ref<Lang::String> getSelectedLabel() const;
    // Neither runs onSelect.
    void setSelectedIndex(int32_t index);
    void setSelectedLabel(const Ref<Lang::String>& label);
    bool isFocused() const;

    void togglePopup();
    void closePopup();
    void registerWindowListener();
    void unregisterWindowListener();
    void moveSelection(int32_t delta);
    void handleMenuPick(int32_t index);
    void handleMenuClose();

    double minWidth() override;
    double minHeight() override;
    void onDetach() override;
    void paint(Graphics& g) override;
    bool isFocusable() override;
    void onMouseEnter() override;
    void onMouseExit() override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

private:
    // The pane for the list and its depth (written to `depth`), or null when there is none.
    LayeredPane* listPane(int32_t& depth);
    void onWindowPress(const Ref<MouseEvent>& event);
    // The list opened: the control takes the keys. The list closed: it gives them back.
    void takeKeys();
    void giveKeysBack();
};

}  // namespace Vx::Uix
