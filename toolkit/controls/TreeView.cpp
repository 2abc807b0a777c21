/*
 * Keeps a tree as one flat depth-first list and picks from it the items not hidden under a
 * collapsed one. Lookups by id pass through ensureIndex, so direct edits by an owner are noticed
 * at the next lookup. Methods here that edit the list must correct the position hints and the id
 * map themselves and then call markIndexCurrent, or the next lookup pays for a full rebuild.
 * Adding and removing items leaves visibleItems as it was until refreshVisible or reloadTree runs.
 */
#include "toolkit/controls/TreeView.h"

#include "foundation/lang/Exception.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::String;

namespace {

// Makes a null id and an empty one the same key. The result may refer to the argument itself, so
// it must not outlive it.
const Ref<String>& keyOf(const Ref<String>& id) { return id ? id : String::empty(); }

bool sameText(const Ref<String>& a, const Ref<String>& b) { return keyOf(a)->equals(keyOf(b).get()); }

}  // namespace

TreeView::TreeView()
    : items(make<ItemList>()),
      visibleItems(make<ItemList>()),
      selectedId(String::empty()),
      firstById_(make<Collections::HashMap<Ref<String>, Ref<TreeItem>>>()) {
    markIndexCurrent();
}

// --- The index of items by id and position. ---

int32_t TreeView::positionOf(TreeItem* item) {
    // A negative hint is answered without a search. Callers therefore run ensureIndex first, since
    // rebuildIndex is what numbers items that an owner put in directly.
    int32_t p = item->positionHint_;
    if (p < 0) return -1;
    if (p < items->getSize() && items->get(p).get() == item) return p;
    // The list was changed behind the tree's back; number it again.
    renumberFrom(0);
    // An item that an owner took out keeps its old number after renumbering, so the slot is
    // compared once more.
    p = item->positionHint_;
    return p >= 0 && p < items->getSize() && items->get(p).get() == item ? p : -1;
}

void TreeView::renumberFrom(int32_t from) {
    int32_t n = items->getSize();
    for (int32_t i = from < 0 ? 0 : from; i < n; i++) items->get(i)->positionHint_ = i;
}

void TreeView::rebuildIndex() {
    VX_FRAME();
    firstById_->clear();
    for (int32_t i = 0; i < items->getSize(); i++) {
        const Ref<TreeItem>& item = items->get(i);
        item->positionHint_ = i;
        // When several items share an id, the first in list order stays in the map.
        if (!firstById_->containsKey(keyOf(item->id))) firstById_->set(keyOf(item->id), item);
    }
    markIndexCurrent();
}

void TreeView::markIndexCurrent() {
    // The list itself is remembered too, because a replacement list could have the same
    // modification count.
    indexedList_ = items;
    indexedModifications_ = items->getModificationCount();
    // This count covers items of all trees, so an id written elsewhere also makes this index
    // stale; that costs a rebuild, not a wrong answer.
    indexedIdChanges_ = TreeItem::idChangeCount();
}

void TreeView::ensureIndex() {
    VX_FRAME();
    // The tree's own changes keep the index up to date and mark it current again; anything
    // else (an owner adding to, removing from or replacing the list, or writing an item's id)
    // shows up here, and the index is built anew once.
    bool current = indexedList_.get() == items.get() && indexedModifications_ == items->getModificationCount() &&
                   indexedIdChanges_ == TreeItem::idChangeCount();
    if (!current) rebuildIndex();
}

Ref<TreeItem> TreeView::indexedItem(const Ref<String>& id) {
    VX_FRAME();
    ensureIndex();
    const Ref<String>& key = keyOf(id);
    return firstById_->containsKey(key) ? firstById_->get(key) : nullptr;
}

// --- Items. ---

void TreeView::clearItems() {
    VX_FRAME();
    for (const Ref<TreeItem>& item : *items) {
        // An owner may still hold the item: a leftover position would be wrong, and the child hint
        // would keep another item alive.
        item->positionHint_ = -1;
        item->lastChildHint_ = nullptr;
    }
    items->clear();
    visibleItems->clear();
    firstById_->clear();
    markIndexCurrent();
    selectedId = String::empty();
    itemCount = 0;
}

int32_t TreeView::indexOfItem(const Ref<String>& id) {
    VX_FRAME();
    Ref<TreeItem> item = indexedItem(id);
    return item ? positionOf(item.get()) : -1;
}

Ref<TreeItem> TreeView::findItem(const Ref<String>& id) {
    VX_FRAME();
    return indexedItem(id);
}

Ref<TreeItem> TreeView::addItem(const Ref<String>& parentId, const Ref<String>& id,
                                const Ref<String>& label, bool hasChildren) {
    VX_FRAME();
    // With an empty parentId no lookup runs below, so the check is needed here: markIndexCurrent
    // at the end would otherwise pass off an index that missed an owner's edit.
    ensureIndex();
    const Ref<String>& parentKey = keyOf(parentId);
    Ref<TreeItem> parent;
    if (!parentKey->isEmpty()) {
        parent = indexedItem(parentKey);
        if (!parent) return nullptr;
    }
    auto item = make<TreeItem>(keyOf(id), label);
    item->hasChildren = hasChildren;
    item->parentId = parentKey;
    int32_t q;
    if (!parent) {
        q = items->getSize();
        items->add(item);
        item->positionHint_ = q;
    } else {
        int32_t p = positionOf(parent.get());
        item->depth = parent->depth + 1;
        parent->hasChildren = true;
        // Every item between the parent and its last inserted child is deeper than the
        // parent, so the walk may start after that child.
        q = p + 1;
        // Take depths 0, 1, 2, 0 and a new child for the first item: a hint at index 1 gives q =
        // 2, the walk passes the item of depth 2 and stops at 3.
        if (parent->lastChildHint_) {
            int32_t h = positionOf(parent->lastChildHint_.get());
            if (h > p) q = h + 1;
            // A child taken out of the list directly is no hint any more.
            if (h < 0) parent->lastChildHint_ = nullptr;
        }
        while (q < items->getSize() && items->get(q)->depth > parent->depth) q++;
        items->insertAt(q, item);
        renumberFrom(q);
        parent->lastChildHint_ = item;
    }
    const Ref<String>& key = item->id;
    if (!firstById_->containsKey(key)) {
        firstById_->set(key, item);
    } else {
        // The map must keep the earliest item of an id. If the known one stood at 5 and the new
        // one went in at 3, the known one is now at 6, and 6 > 3 gives the entry to the new item.
        int32_t head = positionOf(firstById_->get(key).get());
        if (head < 0 || head > q) firstById_->set(key, item);
    }
    markIndexCurrent();
    return item;
}

void TreeView::removeChildrenOf(const Ref<String>& id) {
    VX_FRAME();
    Ref<TreeItem> item = indexedItem(id);
    if (!item) return;
    // With p = 2, depth 1 and depths 2, 3, 1 after it, end becomes 5 and two items go.
    int32_t p = positionOf(item.get());
    int32_t end = p + 1;
    int32_t n = items->getSize();
    while (end < n && items->get(end)->depth > item->depth) end++;
    int32_t removed = end - p - 1;
    if (removed > 0) {
        bool headRemoved = false;
        for (int32_t i = p + 1; i < end; i++) {
            const Ref<TreeItem>& gone = items->get(i);
            gone->positionHint_ = -1;
            gone->lastChildHint_ = nullptr;
            const Ref<String>& key = keyOf(gone->id);
            // The map entry of such an item has to go, and a later item with the same id may have
            // to take its place; rebuildIndex does both.
            if (firstById_->containsKey(key) && firstById_->get(key) == gone) headRemoved = true;
        }
        // One pass moves the tail over the removed run, instead of one shift per entry.
        for (int32_t i = end; i < n; i++) items->set(i - removed, items->get(i));
        // With p = 0, end = 3 and n = 5, entries 3 and 4 have moved to 1 and 2, and the two
        // leftover slots at the end are dropped.
        for (int32_t i = 0; i < removed; i++) items->removeLast();
        renumberFrom(p + 1);
        if (headRemoved)
            rebuildIndex();
        else
            markIndexCurrent();
    }
    item->lastChildHint_ = nullptr;
    item->loaded = false;
}

void TreeView::setExpanded(const Ref<String>& id, bool expand) {
    VX_FRAME();
    // Holds its own reference, since id may refer to a field that the callback changes.
    Ref<String> key = keyOf(id);
    Ref<TreeItem> item = findItem(key);
    if (!item || item->expanded == expand) return;
    // Set before the callback, so a nested call with the same value returns early instead of
    // recursing.
    item->expanded = expand;
    if (expand && onExpand) {
        // Runs a copy, so the handler may assign onExpand while it is running.
        IdCallback run = onExpand;
        run(key);
    }
    reloadTree();
}

void TreeView::toggleItem(const Ref<String>& id) {
    VX_FRAME();
    Ref<String> key = keyOf(id);
    Ref<TreeItem> item = findItem(key);
    if (!item) return;
    setExpanded(key, !item->expanded);
}

void TreeView::reloadTree() {
    VX_FRAME();
    // bindRow reads visibleItems, so this list has to be current before rows are bound.
    refreshVisible();
    rebind();
    relayout();
}

void TreeView::refreshVisible() {
    VX_FRAME();
    visibleItems->clear();
    // Depth of the collapsed item whose run is being skipped, or -1. For depths 0, 1, 2, 1 with
    // only the second item collapsed, it becomes 1, the third item is skipped, and the fourth ends
    // the run because 1 > 1 is false.
    int32_t hideDepth = -1;
    for (const Ref<TreeItem>& item : *items) {
        if (hideDepth >= 0 && item->depth > hideDepth) continue;
        hideDepth = -1;
        visibleItems->add(item);
        if (item->hasChildren && !item->expanded) hideDepth = item->depth;
    }
    itemCount = visibleItems->getSize();
}

Ref<TreeItem> TreeView::visibleItem(int32_t index) const {
    if (index < 0 || index >= visibleItems->getSize()) return nullptr;
    return visibleItems->get(index);
}

void TreeView::relayout() {
    VX_FRAME();
    Window* window = viewContext ? getWindow() : nullptr;
    if (window) {
        window->layout();
        window->requestFullRepaint();
    } else {
        requestRepaintTree();
    }
}

void TreeView::selectItem(const Ref<String>& id) {
    VX_FRAME();
    Ref<String> chosen = keyOf(id);
    // The id is not looked up, so one that no item has is stored as well. onSelect runs last, also
    // when the same id is chosen again.
    selectedId = chosen;
    rebind();
    relayout();
    if (onSelect) {
        IdCallback run = onSelect;
        run(chosen);
    }
}

void TreeView::onRowClicked(const Ref<String>& id) {
    VX_FRAME();
    // A row bound to no item has an empty id, and a click on it selects nothing.
    if (!id || id->isEmpty()) return;
    selectItem(id);
}

// --- Rows. ---

Ref<View> TreeView::createRow() {
    VX_FRAME();
    auto row = make<TreeRowLabel>(VX_STR("M"));
    row->truncate = true;
    row->textPen = textPen;
    row->backgroundPen = backgroundPen;
    row->hoverEnabled = true;
    row->hoverBackgroundPen = hoverPen;
    row->leadingTextPen = textPen;
    row->setPadding(rowPaddingX, rowPaddingY);
    row->growX = 1;
    row->growY = 0;
    // Rows are the tree's own children: plain links to both, and the id is copied before
    // the handler runs, since selecting or toggling binds the rows again.
    TreeView* tree = this;
    // A counted reference to the row inside its own handler would form a cycle and keep the row
    // alive.
    TreeRowLabel* shown = row.get();
    row->onClick = [tree, shown](const Ref<View>&) {
        Ref<String> id = shown->itemId;
        tree->onRowClicked(id);
        return true;
    };
    row->onLeadingTextClick = [tree, shown](const Ref<Label>&) {
        Ref<String> id = shown->itemId;
        tree->toggleItem(id);
        return true;
    };
    return row;
}

void TreeView::bindRow(const Ref<View>& view, int32_t index) {
    VX_FRAME();
    auto* row = dynamic_cast<TreeRowLabel*>(view.get());
    if (!row) VX_FAIL("Can't cast View to TreeRowLabel");
    Ref<TreeItem> item = visibleItem(index);
    if (!item) {
        // A reused row must lose its old id, or a click would still act on the item it showed
        // before.
        row->itemId = String::empty();
        row->text = String::empty();
        row->leadingText = nullptr;
        return;
    }
    row->itemId = item->id;
    row->text = item->label;
    if (item->hasChildren)
        row->leadingText = item->expanded ? VX_STR("-") : VX_STR("+");
    else
        row->leadingText = VX_STR(" ");
    // Compared by text, so the highlight carries over to a new item with the same id.
    bool selected = sameText(item->id, selectedId);
    uint8_t pen = selected ? selectedTextPen : textPen;
    row->backgroundPen = selected ? selectedBackgroundPen : backgroundPen;
    row->textPen = pen;
    row->leadingTextPen = pen;
    // With the default indent of 12 and padding of 4, an item of depth 2 starts at 28.
    row->padding->left = indent * item->depth + rowPaddingX;
}

}  // namespace Vx::Uix
