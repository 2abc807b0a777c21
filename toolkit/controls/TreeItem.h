// Vx::Uix::TreeItem: one item of a TreeView, a plain record whose fields users read and write.
//
// The tree holds all items in one flat list in display (depth-first) order, each with its
// depth; there are no child lists. Besides the public fields the tree keeps two hints of its
// own in each item (its index in that list and the last child added under it), which let it
// build large trees without scanning from the start for every insertion.
//
// The id reads and is written like a String field, but it is a small field type of its own:
// every write is counted, so that a tree's index of items by id notices an item renamed
// directly by its owner.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {

class TreeView;

class TreeItem : public Lang::Object {
    VX_OBJECT(TreeItem, "Vx.Uix.TreeItem", Lang::Object)
public:
    // The item's id: converts to the String it holds; assigning it counts one id change.
    class IdField {
    public:
        explicit IdField(const Ref<Lang::String>& value) : value_(value) {}
        IdField(const IdField&) = delete;
        IdField& operator=(const IdField& other) { return *this = other.value_; }
        IdField& operator=(const Ref<Lang::String>& value) {
            value_ = value;
            idChanges_.fetch_add(1, std::memory_order_relaxed);
            return *this;
        }
        operator const Ref<Lang::String>&() const noexcept { return value_; }
        const Ref<Lang::String>& get() const noexcept { return value_; }
        Lang::String* operator->() const noexcept { return value_.get(); }
        explicit operator bool() const noexcept { return static_cast<bool>(value_); }

    private:
        Ref<Lang::String> value_;
    };

    TreeItem(const Ref<Lang::String>& id, const Ref<Lang::String>& label);

    // How many times the id of any item has been written since the process started.
    static uint64_t idChangeCount() noexcept { return idChanges_.load(std::memory_order_relaxed); }

    IdField id;
    Ref<Lang::String> label;
    int32_t depth = 0;
    Ref<Lang::String> parentId;
    bool hasChildren = false;
    bool expanded = false;
    bool loaded = false;
    Ref<Lang::String> kind;

private:
    friend class TreeView;
    static inline std::atomic<uint64_t> idChanges_{0};
    // Where the item stood in the tree's list when the tree last placed it; -1 when it left.
    int32_t positionHint_ = -1;
    // The child the tree inserted under this item last (checked before use).
    Ref<TreeItem> lastChildHint_;
};

}  // namespace Vx::Uix
