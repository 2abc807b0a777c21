// Vx::Uix::Menu: one titled menu of the window's menu strip, its items in order.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/window/MenuItem.h"

namespace Vx::Uix {

class Menu : public Lang::Object {
    VX_OBJECT(Menu, "Vx.Uix.Menu", Lang::Object)
public:
    explicit Menu(Ref<Lang::String> title);

    void addItem(Ref<MenuItem> item);

    Ref<Lang::String> title;
    Ref<Collections::List<Ref<MenuItem>>> items;
};

}  // namespace Vx::Uix
