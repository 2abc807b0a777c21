// Vx::Uix::PopupMenuItem: one entry of a PopupMenu: a label, an action and an optional
// submenu (an entry with a submenu opens it on hover, shows ">" and runs no action).
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {

class PopupMenu;

class PopupMenuItem : public Lang::Object {
    VX_OBJECT(PopupMenuItem, "Vx.Uix.PopupMenuItem", Lang::Object)
public:
    explicit PopupMenuItem(const Ref<Lang::String>& label);

    Ref<Lang::String> label;
    Lang::Function<void()> action;
    Ref<PopupMenu> submenu;
};

}  // namespace Vx::Uix
