// Vx::Uix::MenuStrip: the menus of a window, left to right. The owner hands a strip to the
// window with setMenuStrip; the window's menu bar is rebuilt from it at the next event drain.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Object.h"
#include "toolkit/window/Menu.h"

namespace Vx::Uix {

class MenuStrip : public Lang::Object {
    VX_OBJECT(MenuStrip, "Vx.Uix.MenuStrip", Lang::Object)
public:
    MenuStrip();

    void addMenu(Ref<Menu> menu);

    Ref<Collections::List<Ref<Menu>>> menus;
};

}  // namespace Vx::Uix
