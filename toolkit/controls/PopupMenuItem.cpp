/*
 * Builds a menu entry from its label; `action` and `submenu` are separate fields.
 */
#include "toolkit/controls/PopupMenuItem.h"

#include "toolkit/controls/PopupMenu.h"

namespace Vx::Uix {

PopupMenuItem::PopupMenuItem(const Ref<Lang::String>& label) : label(label) {}

}  // namespace Vx::Uix
