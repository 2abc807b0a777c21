/*
 * Copies a menu item and its sub-items into entries, so later changes to the titles or enabled
 * states of the model do not reach an open menu.
 */
#include "toolkit/menu/MenuEntry.h"

#include "foundation/lang/Exception.h"

namespace Vx::Uix {

MenuEntry::MenuEntry() : children(make<EntryList>()) {}

Ref<MenuEntry> MenuEntry::fromItem(const Ref<MenuItem>& item, int32_t depth) {
    VX_FRAME();
    auto entry = make<MenuEntry>();
    entry->item = item;
    entry->title = item->title ? item->title : Lang::String::empty();
    entry->enabled = item->enabled;
    entry->separator = item->separator;
    if (!entry->separator && item->shortcut && !item->shortcut->isEmpty()) {
        uint16_t first = item->shortcut->characterAt(0);
        if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))
            entry->keyLetter = first;
    }
    // Entries at depths 0 to 15 copy their sub-items; one at depth 16 gets none and becomes an
    // ordinary row.
    if (item->subItems && !entry->separator && depth < maxDepth) {
        for (const Ref<MenuItem>& sub : *item->subItems)
            if (sub) entry->children->add(fromItem(sub, depth + 1));
    }
    return entry;
}

}  // namespace Vx::Uix
