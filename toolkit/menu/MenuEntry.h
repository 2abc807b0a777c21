// Vx::Uix::MenuEntry: the menu bar's copy of one menu or menu item, taken when it is rebuilt.
//
// The bar shows the strip as it was at the last rebuild: an item's title, shortcut, enabled
// state and sub-items changed later show after the owner's next setMenuStrip, as the model
// promises. A menu of the strip is an entry with children and no item.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "toolkit/window/MenuItem.h"

namespace Vx::Uix {

class MenuEntry : public Lang::Object {
    VX_OBJECT(MenuEntry, "Vx.Uix.MenuEntry", Lang::Object)
public:
    using EntryList = Collections::List<Ref<MenuEntry>>;

    MenuEntry();

    // Sub-menus deeper than this are not copied (an item that holds itself would never end).
    static constexpr int32_t maxDepth = 16;

    // The entry of a menu item and, recursively, of its sub-items.
    static Ref<MenuEntry> fromItem(const Ref<MenuItem>& item, int32_t depth = 0);

    // The item it runs; null for a menu.
    Ref<MenuItem> item;
    Ref<Lang::String> title;
    bool enabled = true;
    bool separator = false;
    // The first unit of the shortcut when it is an ASCII letter (in its own case); 0 for none:
    // only letters have a Ctrl key equivalent on this host.
    uint16_t keyLetter = 0;
    // What the row shows beside the title ("Ctrl+S", "Ctrl+Shift+Z"); null for none. The bar
    // fills it in once it knows which letters the strip holds in both cases.
    Ref<Lang::String> keyText;
    Ref<EntryList> children;

    bool hasChildren() const { return children->getSize() > 0; }
    // An entry that a pick can run: no separator, no submenu, enabled.
    bool isRunnable() const { return item && !separator && !hasChildren() && enabled; }
};

}  // namespace Vx::Uix
