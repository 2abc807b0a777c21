/*
 * Builds menu entries, each starting with an empty list of sub-items, and runs an entry's action
 * on demand.
 */
#include "toolkit/window/MenuItem.h"

#include <utility>

#include "foundation/lang/Exception.h"

namespace Vx::Uix {

MenuItem::MenuItem(Ref<Lang::String> title, Action action)
    : title(std::move(title)),
      action(std::move(action)),
      subItems(make<Collections::List<Ref<MenuItem>>>()) {}

Ref<MenuItem> MenuItem::separatorItem() {
    auto item = make<MenuItem>(VX_STR("-"), Action([](const Ref<MenuItem>&) { return true; }));
    item->separator = true;
    return item;
}

void MenuItem::addSubItem(Ref<MenuItem> item) {
    VX_FRAME();
    subItems->add(std::move(item));
}

bool MenuItem::invokeClick() {
    VX_FRAME();
    if (!enabled || !action) return false;
    // The reference passed along keeps the item alive while its action runs.
    return action(Ref<MenuItem>(this));
}

}  // namespace Vx::Uix
