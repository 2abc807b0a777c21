// Vx::Uix::MenuItem: one entry of a menu of the window's menu strip.
//
// An item runs its action with itself when it is picked; an item with sub-items is a submenu
// and has no action of its own in the menu bar. The menu bar reads the fields as they stand
// when it is rebuilt, so a change shows after the next setMenuStrip of the window.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {

class MenuItem : public Lang::Object {
    VX_OBJECT(MenuItem, "Vx.Uix.MenuItem", Lang::Object)
public:
    using Action = Lang::Function<bool(const Ref<MenuItem>&)>;

    MenuItem(Ref<Lang::String> title, Action action);

    // A new item titled "-" whose action does nothing and answers true, with `separator` set.
    // (Named apart from the field, which keeps the model's name.)
    static Ref<MenuItem> separatorItem();

    void addSubItem(Ref<MenuItem> item);
    // The action's answer for this item when the item is enabled and has an action; false
    // otherwise, without calling anything.
    bool invokeClick();

    Ref<Lang::String> title;
    Action action;
    bool enabled = true;
    // Its first character is the item's key equivalent; null for none.
    Ref<Lang::String> shortcut;
    Ref<Collections::List<Ref<MenuItem>>> subItems;
    bool separator = false;
};

}  // namespace Vx::Uix
