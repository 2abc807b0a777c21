// Vx::Uix::TreeItem: one item of a TreeView, a plain record whose fields users read and write.
//
// The tree holds all items in one flat list in display (depth-first) order, each with its
// depth; there are no child lists. Besides the public fields the tree keeps two hints of its
// own in each item (its index in that list and the last child added under it), which let it
// build large trees without scanning from the start for every insertion.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {

class TreeView;

class TreeItem : public Lang::Object {
    VX_OBJECT(TreeItem, "Vx.Uix.TreeItem", Lang::Object)
public:
    TreeItem(const Ref<Lang::String>& id, const Ref<Lang::String>& label);

    Ref<Lang::String> id;
    Ref<Lang::String> label;
    int32_t depth = 0;
    Ref<Lang::String> parentId;
    bool hasChildren = false;
    bool expanded = false;
    bool loaded = false;
    Ref<Lang::String> kind;

private:
    friend class TreeView;
    // Where the item stood in the tree's list when the tree last placed it; -1 when it left.
    int32_t positionHint_ = -1;
    // The child the tree inserted under this item last (checked before use).
    Ref<TreeItem> lastChildHint_;
};

}  // namespace Vx::Uix
