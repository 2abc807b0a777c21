// Vx::Uix::TreeView: a hierarchy of items shown as a scrolling list of one-line rows.
//
// All items are one flat list in display order, each with its depth; a collapsed item with
// children hides the run of deeper items that follows it. One row is shown for each item not
// hidden under a collapsed ancestor, indented by depth, with a marker: "+" collapsed, "-"
// expanded, a blank for a leaf. The tree is a RecyclingListView: it makes the row labels and
// binds them; scrolling, the pool and the scroll bar are the list's. A click on a row selects
// its item; a click on the marker toggles it. The expand callback runs before the rebuild, so
// an owner can add an item's children at the moment it is first expanded.
//
// Items are found by id through an index of the first item of each id, and the insertion
// point of a child is found from the parent's last inserted child, so building a large tree
// costs no scan from the start per item. The index stays right when owners change things
// directly: a change of the item list that the tree did not make (its modification count) or
// a write of any item's id makes the next lookup index the list again.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/controls/RecyclingListView.h"
#include "toolkit/controls/TreeItem.h"
#include "toolkit/controls/TreeRowLabel.h"

namespace Vx::Uix {

class TreeView : public RecyclingListView {
    VX_OBJECT(TreeView, "Vx.Uix.TreeView", RecyclingListView)
public:
    using ItemList = Collections::List<Ref<TreeItem>>;
    using IdCallback = Lang::Function<void(const Ref<Lang::String>&)>;

    TreeView();

    Ref<ItemList> items;
    Ref<ItemList> visibleItems;
    uint8_t textPen = 1;
    uint8_t backgroundPen = 0;
    uint8_t selectedBackgroundPen = 1;
    uint8_t selectedTextPen = 0;
    uint8_t hoverPen = 0;
    double indent = 12.0;
    double rowPaddingX = 4.0;
    double rowPaddingY = 1.0;
    Ref<Lang::String> selectedId;
    IdCallback onSelect;
    IdCallback onExpand;

    int32_t itemTotal() const noexcept { return items->getSize(); }
    void clearItems();
    int32_t indexOfItem(const Ref<Lang::String>& id);
    const Ref<TreeItem>& getItem(int32_t index) const { return items->get(index); }
    Ref<TreeItem> findItem(const Ref<Lang::String>& id);
    // Null, and nothing changed, when the parent id is not empty and no item has it.
    Ref<TreeItem> addItem(const Ref<Lang::String>& parentId, const Ref<Lang::String>& id,
                          const Ref<Lang::String>& label, bool hasChildren);
    void removeChildrenOf(const Ref<Lang::String>& id);
    void setExpanded(const Ref<Lang::String>& id, bool expanded);
    void toggleItem(const Ref<Lang::String>& id);
    void reloadTree();
    void refreshVisible();
    Ref<TreeItem> visibleItem(int32_t index) const;
    void relayout();
    void selectItem(const Ref<Lang::String>& id);
    void onRowClicked(const Ref<Lang::String>& id);

    Ref<View> createRow() override;
    void bindRow(const Ref<View>& row, int32_t index) override;

private:
    // The item's index in `items`, or -1 when it is not there.
    int32_t positionOf(TreeItem* item);
    // Gives every item from `from` on its current index.
    void renumberFrom(int32_t from);
    // Builds the first-item-by-id index anew from `items`.
    void rebuildIndex();
    // Rebuilds the index unless it still describes `items` as they are.
    void ensureIndex();
    // After the tree's own change to `items`, with the index brought up to date.
    void markIndexCurrent();
    Ref<TreeItem> indexedItem(const Ref<Lang::String>& id);

    Ref<Collections::HashMap<Ref<Lang::String>, Ref<TreeItem>>> firstById_;
    // What the index describes: the list, its modification count and the count of id writes.
    Ref<ItemList> indexedList_;
    uint32_t indexedModifications_ = 0;
    uint64_t indexedIdChanges_ = 0;
};

}  // namespace Vx::Uix
