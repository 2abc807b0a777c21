/*
 * Builds an item from id and label; parent and kind start empty, not null.
 */
#include "toolkit/controls/TreeItem.h"

namespace Vx::Uix {

TreeItem::TreeItem(const Ref<Lang::String>& id, const Ref<Lang::String>& label)
    : id(id), label(label), parentId(Lang::String::empty()), kind(Lang::String::empty()) {}

}  // namespace Vx::Uix
