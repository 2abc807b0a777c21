/*
 * Starts a menu with its title and an empty item list, and appends items in call order.
 */
#include "toolkit/window/Menu.h"

#include <utility>

#include "foundation/lang/Exception.h"

namespace Vx::Uix {

Menu::Menu(Ref<Lang::String> title)
    : title(std::move(title)), items(make<Collections::List<Ref<MenuItem>>>()) {}

void Menu::addItem(Ref<MenuItem> item) {
    VX_FRAME();
    items->add(std::move(item));
}

}  // namespace Vx::Uix
