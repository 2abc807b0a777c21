/*
 * Makes the strip's empty menu list and appends menus to it in call order.
 */
#include "toolkit/window/MenuStrip.h"

#include <utility>

#include "foundation/lang/Exception.h"

namespace Vx::Uix {

MenuStrip::MenuStrip() : menus(make<Collections::List<Ref<Menu>>>()) {}

void MenuStrip::addMenu(Ref<Menu> menu) {
    VX_FRAME();
    menus->add(std::move(menu));
}

}  // namespace Vx::Uix
