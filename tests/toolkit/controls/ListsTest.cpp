// The recycling list (pooling, binding counts, thumb arithmetic for very long lists), the tree
// (insertion order, expansion keeping expanded descendants, lazy children, a seeded model run
// against a plain re-statement of the rules) and the table's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/toolkit/controls/FixedView.h"
#include "toolkit/controls/RecyclingListView.h"
#include "toolkit/controls/TableView.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

using namespace Vx;
using namespace Vx::Uix;
using Lang::String;
using VxTest::FixedView;

namespace {

// Drives the list, tree and table controls without a window: a test builds a control, sets its
// public fields, calls layout or binds a row by hand, and then reads back fields, child views and
// recorded callbacks. The list tests share listOf and CountingList, which turn pooling into
// numbers. The tree tests compare the full list in items with the filtered one in visibleItems,
// and a seeded run holds the tree against ModelTree. A test that sets an expanded flag directly
// calls refreshVisible before it relies on visibleItems, and new table columns are followed by
// reload and layout before body rows are read.
Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// A list whose rows are fixed views; it counts rows made and bindings.
class CountingList : public RecyclingListView {
public:
    // FixedView copies this height when it is constructed, so a change reaches only rows created
    // afterwards; rows already in the pool keep the old one.
    double rowMinHeight = 20;
    int created = 0;
    // Row indices in the order they were bound. Tests clear it before a step, so that what remains
    // shows the bindings of that step alone.
    std::vector<int32_t> bound;
    Ref<View> createRow() override {
        created++;
        return make<FixedView>(10, rowMinHeight);
    }
    void bindRow(const Ref<View>&, int32_t index) override { bound.push_back(index); }
};

// Sets the fields before the one layout call, because the layout fills the pool from them.
// Measuring is switched off so that rowHeight stays as given instead of being taken from a row.
// The width of 300 matters to the mouse tests, which press at x 295 to hit the scroll lane.
Ref<CountingList> listOf(int32_t items, double height, double rowHeight = 20) {
    auto list = make<CountingList>();
    list->measureRowHeight = false;
    list->rowHeight = rowHeight;
    list->itemCount = items;
    list->layout(0, 0, 300, height);
    return list;
}

}  // namespace

TEST(RecyclingList, PoolsOnlyVisibleRowsAndBindsOnlyOnChange) {
    auto list = listOf(100000, 200);
    // 200 / 20 gives 10 rows and the pool holds two more, so 12 views serve 100,000 items.
    EXPECT_EQ(list->created, 12);
    EXPECT_EQ(list->children->getSize(), 12);
    EXPECT_EQ(list->bound.size(), 12u);
    list->bound.clear();
    // The same bounds again: neither the top row nor the pool size changes, so no row may be bound
    // a second time.
    list->layout(0, 0, 300, 200);
    EXPECT_TRUE(list->bound.empty());
    list->scrollTo(5);  // less than a row: moved, not bound
    EXPECT_TRUE(list->bound.empty());
    EXPECT_DOUBLE_EQ(list->children->get(0)->y, -5);
    // 45 / 20 puts row 2 at the top, so the first view goes from index 0 to 2 and the whole pool
    // is bound anew.
    list->scrollTo(45);
    EXPECT_EQ(list->bound.size(), 12u);
    EXPECT_EQ(list->bound.front(), 2);
    list->bound.clear();
    // The range ends at 100,000 × 20 − 200 = 1,999,800, whose top row is 99,990. Twelve rows from
    // there would run past the last item, so binding starts at 99,988.
    list->scrollTo(1e12);  // clamped to the end: the pool is bound from itemCount - count
    EXPECT_EQ(list->bound.front(), 100000 - 12);
    EXPECT_EQ(list->created, 12);
    list->bound.clear();
    // Neither the scroll position nor the bounds move here, so the layout would bind nothing
    // without the rebind before it.
    list->rebind();
    list->layout(0, 0, 300, 200);
    EXPECT_EQ(list->bound.size(), 12u);
}

TEST(RecyclingList, SmallAndEmptyLists) {
    struct Case {
        const char* name;
        int32_t items;
        double height;
        int rows;
        double rowWidth;
    };
    // The pool is height / rowHeight rounded down plus 2, but no more than the item count: 5 / 20
    // gives 0 + 2 = 2, and 200 / 20 gives 12, cut to 10 items. Rows lose 10 pixels of width once
    // the content is taller than the view: 5 × 20 = 100 against a height of 5 leaves 290, while 10
    // × 20 = 200 just fits and keeps 300.
    const std::vector<Case> cases = {
        {"no items", 0, 200, 0, 300},
        {"fewer than fit", 3, 200, 3, 300},
        {"shorter than a row", 5, 5, 2, 290},
        {"exactly full", 10, 200, 10, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = listOf(c.items, c.height);
        EXPECT_EQ(list->created, c.rows);
        for (int32_t i = 0; i < list->children->getSize(); i++) {
            EXPECT_TRUE(list->children->get(i)->visible);
            EXPECT_DOUBLE_EQ(list->children->get(i)->width, c.rowWidth);
        }
    }
    auto empty = listOf(0, 200);
    EXPECT_FALSE(empty->onMouseWheel(1, 10, 10));
    // The row count comes from dividing by the row height, so a height of 0 has to yield no rows
    // at all.
    auto none = listOf(10, 100, 0);
    EXPECT_EQ(none->created, 0);
}

TEST(RecyclingList, MeasuresRowHeightFromTheFirstTallEnoughRow) {
    auto list = make<CountingList>();
    // A row of 3.5 pixels is not accepted as a measurement: rowHeight reads 16 and
    // rowHeightMeasured stays false, so a later row can still decide.
    list->rowMinHeight = 3.5;
    list->itemCount = 50;
    list->layout(0, 0, 100, 100);
    EXPECT_DOUBLE_EQ(list->rowHeight, 16);
    EXPECT_FALSE(list->rowHeightMeasured);
    list->rowMinHeight = 25;
    // Both calls are made because the pooled rows were built with 3.5: the height has to be
    // measured again, and on new rows, which alone have the 25. The pool then holds 100 / 25 + 2 =
    // 6.
    list->remeasureRows();
    list->resetRows();
    list->layout(0, 0, 100, 100);
    EXPECT_DOUBLE_EQ(list->rowHeight, 25);
    EXPECT_TRUE(list->rowHeightMeasured);
    EXPECT_EQ(list->visibleRowCount(), 6);
}

TEST(RecyclingList, ThumbArithmeticHoldsForVeryLongLists) {
    struct Case {
        int32_t items;
        double height;
        double scroll;
        double thumb;
        double thumbY;
    };
    // Thumb height is height × height / content height, but at least 16: 200 × 200 / 2000 = 20,
    // while 200 × 200 / 200,000 = 0.2 becomes 16. Its position is scroll × (height − thumb) /
    // (content − height): 900 × 180 / 1800 = 90, and half of the 3,999,200 range gives half of the
    // 784 travel, 392.
    const std::vector<Case> cases = {
        {100, 200, 900, 20, 90},
        {10000, 200, 0, 16, 0},
        // 200,000 rows of 20 pixels: 3,999,200 × 784 does not fit 32 bits.
        {200000, 800, 3999200, 16, 784},
        {200000, 800, 1999600, 16, 392},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " rows at " << c.scroll);
        auto list = listOf(c.items, c.height);
        list->scrollTo(c.scroll);
        EXPECT_DOUBLE_EQ(list->thumbHeight(), c.thumb);
        EXPECT_DOUBLE_EQ(list->thumbY(), c.thumbY);
    }
    // A drag of 700 pixels on a 784-pixel travel with a 3,999,200-pixel range.
    auto list = listOf(200000, 800);
    // At scroll 0 the 16-pixel thumb starts at the top, so a press at y 5 grabs it. The drag below
    // means nothing without the grab, hence ASSERT.
    ASSERT_TRUE(list->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 295, 5));
    EXPECT_TRUE(list->draggingThumb);
    // The press was at y 5 and the list sits at the origin, so window y 705 is a drag of 700. 700
    // × 3,999,200 / 784 = 3,570,714.29, and the scroll position drops the fraction.
    list->updateDragFromWindow(0, 705);
    EXPECT_DOUBLE_EQ(list->scrollY, 3570714);
    // 800 / 20 + 2 = 42 rows are pooled, so the last one bound is 41 after the top row, 178,535.
    EXPECT_EQ(list->bound.back(), 3570714 / 20 + 41);
}

TEST(RecyclingList, WheelLaneAndScrollToItem) {
    auto list = listOf(100, 200);
    EXPECT_TRUE(list->onMouseWheel(1, 10, 10));
    // One wheel unit scrolls 48 pixels. The −5 that follows would lead to 48 − 240 = −192 and
    // stops at 0.
    EXPECT_DOUBLE_EQ(list->scrollY, 48);
    EXPECT_TRUE(list->onMouseWheel(-5, 10, 10));
    EXPECT_DOUBLE_EQ(list->scrollY, 0);
    EXPECT_FALSE(list->onMouseWheel(-1, 10, 10));  // at the top: left to an enclosing view
    // Lane: below the thumb pages down, other buttons are consumed and do nothing.
    EXPECT_TRUE(list->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 295, 150));
    // A page is the view height. The 20-pixel thumb at the top lies above y 150, so the offset
    // goes from 0 to 200.
    EXPECT_DOUBLE_EQ(list->scrollY, 200);
    EXPECT_TRUE(list->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Right, 295, 150));
    EXPECT_DOUBLE_EQ(list->scrollY, 200);
    // Row 20 ends at 21 × 20 = 420, and 420 − 200 = 220 is the smallest offset that shows it
    // whole.
    list->scrollToItem(20);  // partly below: bottom meets the bottom
    EXPECT_DOUBLE_EQ(list->scrollY, 220);
    // Row 3 starts at 60, above the visible part, so its top is brought to the top edge.
    list->scrollToItem(3);
    EXPECT_DOUBLE_EQ(list->scrollY, 60);
    list->reload();
    EXPECT_DOUBLE_EQ(list->scrollY, 0);
}

// --- The tree. ---

namespace {

std::vector<std::string> idsOf(const Ref<TreeView::ItemList>& list) {
    std::vector<std::string> out;
    for (const Ref<TreeItem>& item : *list) out.push_back(item->id->toStdString());
    return out;
}

std::vector<int32_t> depthsOf(const Ref<TreeView::ItemList>& list) {
    std::vector<int32_t> out;
    for (const Ref<TreeItem>& item : *list) out.push_back(item->depth);
    return out;
}

}  // namespace

TEST(TreeView, ChildrenGoAfterEarlierChildrenAndTheirDescendants) {
    auto tree = make<TreeView>();
    tree->addItem(nullptr, s("A"), s("A"), false);
    tree->addItem(s("A"), s("B"), s("B"), false);
    tree->addItem(s("A"), s("C"), s("C"), false);
    tree->addItem(s("B"), s("B1"), s("B1"), false);
    // The flat list expresses parentage only by order and depth. D must therefore go past B, its
    // child B1 and C; placed directly after B it would take B1 for its own.
    tree->addItem(s("A"), s("D"), s("D"), false);
    // An empty parent id means the top level just as null does, so E gets depth 0 and goes to the
    // end.
    tree->addItem(s(""), s("E"), s("E"), false);
    EXPECT_EQ(idsOf(tree->items), (std::vector<std::string>{"A", "B", "B1", "C", "D", "E"}));
    EXPECT_EQ(depthsOf(tree->items), (std::vector<int32_t>{0, 1, 2, 1, 1, 0}));
    // B was added without the children flag; adding B1 under it set the flag.
    EXPECT_TRUE(tree->findItem(s("B"))->hasChildren);
    // An unknown parent yields null and leaves the list alone, hence still 6 items.
    EXPECT_FALSE(tree->addItem(s("nobody"), s("X"), s("X"), false));
    EXPECT_EQ(tree->itemTotal(), 6);
    EXPECT_EQ(tree->indexOfItem(s("C")), 3);
    EXPECT_EQ(tree->indexOfItem(s("zz")), -1);
}

TEST(TreeView, CollapsingKeepsExpandedDescendantsForLater) {
    auto tree = make<TreeView>();
    tree->addItem(nullptr, s("A"), s("A"), false);
    tree->addItem(s("A"), s("B"), s("B"), false);
    tree->addItem(s("B"), s("B1"), s("B1"), false);
    tree->addItem(s("A"), s("C"), s("C"), false);
    tree->addItem(nullptr, s("Z"), s("Z"), false);
    std::vector<std::string> expanded;
    // The callback runs on expanding only. Collapsing A leaves no entry, which is why the record
    // reads A, B, A.
    tree->onExpand = [&](const Ref<String>& id) { expanded.push_back(id->toStdString()); };
    tree->reloadTree();
    EXPECT_EQ(idsOf(tree->visibleItems), (std::vector<std::string>{"A", "Z"}));
    tree->setExpanded(s("A"), true);
    tree->setExpanded(s("B"), true);
    EXPECT_EQ(idsOf(tree->visibleItems), (std::vector<std::string>{"A", "B", "B1", "C", "Z"}));
    // Hiding the subtree of A must not touch B's own flag: the reopening below shows B1 again
    // without another call for B.
    tree->setExpanded(s("A"), false);
    EXPECT_EQ(idsOf(tree->visibleItems), (std::vector<std::string>{"A", "Z"}));
    tree->setExpanded(s("A"), true);
    EXPECT_EQ(idsOf(tree->visibleItems), (std::vector<std::string>{"A", "B", "B1", "C", "Z"}));
    EXPECT_EQ(expanded, (std::vector<std::string>{"A", "B", "A"}));
    tree->setExpanded(s("A"), true);  // no change: no callback
    EXPECT_EQ(expanded.size(), 3u);
    EXPECT_EQ(tree->itemCount, 5);
}

TEST(TreeView, LazyChildrenAppearInTheSameReloadAndRemovalKeepsTheMarker) {
    auto tree = make<TreeView>();
    tree->addItem(nullptr, s("dir"), s("dir"), true);
    tree->addItem(nullptr, s("after"), s("after"), false);
    // Children are added from inside the callback, while the toggle is still running. The tree
    // must build visibleItems after the callback returns, or f1 and f2 would be missing. Capturing
    // by reference also keeps the callback, which the tree stores, from holding a Ref to its own
    // tree.
    tree->onExpand = [&](const Ref<String>& id) {
        tree->addItem(id, s("f1"), s("f1"), false);
        tree->addItem(id, s("f2"), s("f2"), false);
        tree->findItem(id)->loaded = true;
    };
    tree->reloadTree();
    tree->toggleItem(s("dir"));
    EXPECT_EQ(idsOf(tree->visibleItems), (std::vector<std::string>{"dir", "f1", "f2", "after"}));
    // Removal empties the branch and clears loaded, but hasChildren and expanded survive, so the
    // item can be filled again.
    tree->removeChildrenOf(s("dir"));
    EXPECT_EQ(idsOf(tree->items), (std::vector<std::string>{"dir", "after"}));
    Ref<TreeItem> dir = tree->findItem(s("dir"));
    EXPECT_FALSE(dir->loaded);
    EXPECT_TRUE(dir->hasChildren);
    EXPECT_TRUE(dir->expanded);
    EXPECT_FALSE(tree->findItem(s("f1")));
    // Children added again go right after the item, not after the removed ones.
    tree->addItem(s("dir"), s("g"), s("g"), false);
    EXPECT_EQ(idsOf(tree->items), (std::vector<std::string>{"dir", "g", "after"}));
}

TEST(TreeView, RowsShowMarkersIndentationAndSelection) {
    auto tree = make<TreeView>();
    tree->addItem(nullptr, s("a"), s("a"), false);
    tree->addItem(s("a"), s("b"), s("b"), false);
    tree->addItem(s("b"), s("c"), s("c"), false);
    tree->addItem(s("c"), s("d"), s("d"), false);
    // The flags are set directly and not through setExpanded, so refreshVisible below has to
    // rebuild the visible rows. That gives the indices bindRow uses: a 0, b 1, c 2, d 3.
    for (const char* id : {"a", "b", "c"}) tree->findItem(s(id))->expanded = true;
    std::vector<std::string> selected;
    tree->onSelect = [&](const Ref<String>& id) { selected.push_back(id->toStdString()); };
    tree->selectItem(s("d"));
    tree->refreshVisible();
    Ref<View> view = tree->createRow();
    auto* row = dynamic_cast<TreeRowLabel*>(view.get());
    ASSERT_TRUE(row);
    // d is at depth 3 and has no children, so its marker is a space and not null, and it wears the
    // selected pen because selectItem named it.
    tree->bindRow(view, 3);
    EXPECT_DOUBLE_EQ(row->padding->left, 40);
    EXPECT_EQ(row->leadingText->toStdString(), " ");
    EXPECT_EQ(row->backgroundPen, tree->selectedBackgroundPen);
    tree->bindRow(view, 1);
    EXPECT_EQ(row->leadingText->toStdString(), "-");
    EXPECT_EQ(row->backgroundPen, tree->backgroundPen);
    // Index 1 is still b, and bindRow reads the flag as it is now, so the marker changes without a
    // refresh.
    tree->findItem(s("b"))->expanded = false;
    tree->bindRow(view, 1);
    EXPECT_EQ(row->leadingText->toStdString(), "+");
    // An index past the end clears the row instead of failing, so a pooled view does not go on
    // showing the item it held before.
    tree->bindRow(view, 99);
    EXPECT_TRUE(row->itemId->isEmpty());
    EXPECT_FALSE(row->leadingText);
    // Index 0 is valid, so the exception comes from the type of the view alone.
    EXPECT_THROW(tree->bindRow(make<FixedView>(1, 1), 0), Raised<Lang::Exception>);

    // The marker toggles without selecting; the row text selects (again, too).
    tree->bindRow(view, 1);
    // b has to be open before the marker click, since the click toggles and the check expects it
    // closed.
    tree->findItem(s("b"))->expanded = true;
    row->onLeadingTextClick(Ref<Label>(row));
    EXPECT_FALSE(tree->findItem(s("b"))->expanded);
    EXPECT_EQ(selected, (std::vector<std::string>{"d"}));
    row->onClick(view);
    row->onClick(view);
    EXPECT_EQ(selected, (std::vector<std::string>{"d", "b", "b"}));
    // An id that no item has is accepted: the selection is kept as text and not checked against
    // the list.
    tree->selectItem(s("ghost"));
    EXPECT_EQ(tree->selectedId->toStdString(), "ghost");
    tree->clearItems();
    EXPECT_TRUE(tree->selectedId->isEmpty());
    EXPECT_EQ(tree->itemCount, 0);
}

namespace {

// The tree's rules stated plainly, with a scan per operation.
struct ModelTree {
    struct Item {
        std::string id;
        int depth;
        bool hasChildren, expanded;
    };
    std::vector<Item> items;
    // The first match wins, which is the rule for repeated ids that the tree has to share.
    int indexOf(const std::string& id) const {
        for (size_t i = 0; i < items.size(); i++)
            if (items[i].id == id) return static_cast<int>(i);
        return -1;
    }
    bool add(const std::string& parent, const std::string& id, bool hasChildren) {
        if (parent.empty()) {
            items.push_back({id, 0, hasChildren, false});
            return true;
        }
        int p = indexOf(parent);
        if (p < 0) return false;
        // Set even when the parent was added as a leaf. Nothing here resets it, not even
        // removeChildren.
        items[p].hasChildren = true;
        // Passes everything deeper than the parent; the first item at its depth or above ends the
        // subtree. With depths 0, 1, 2, 0 a new child of the first item goes to index 3.
        size_t q = p + 1;
        while (q < items.size() && items[q].depth > items[p].depth) q++;
        items.insert(items.begin() + static_cast<long>(q), Item{id, items[p].depth + 1, hasChildren, false});
        return true;
    }
    void removeChildren(const std::string& id) {
        int p = indexOf(id);
        if (p < 0) return;
        // Erasing at p + 1 moves the next item into that place, so the index does not advance.
        while (p + 1 < static_cast<int>(items.size()) && items[p + 1].depth > items[p].depth)
            items.erase(items.begin() + p + 1);
    }
    std::vector<std::string> visible() const {
        std::vector<std::string> out;
        // Depth of the collapsed item whose descendants are being skipped, or -1 when none are.
        // With depths 0, 1, 2, 0 and the first item collapsed, hide is 0: the 1 and the 2 are
        // skipped, and the last item resets it.
        int hide = -1;
        for (const Item& item : items) {
            if (hide >= 0 && item.depth > hide) continue;
            hide = -1;
            out.push_back(item.id);
            if (item.hasChildren && !item.expanded) hide = item.depth;
        }
        return out;
    }
};

}  // namespace

TEST(TreeView, SeededModelRun) {
    // The fixed seed and the plain rng() % n give the same sequence on every platform, because the
    // standard fixes what mt19937 returns but not what the distribution classes make of it. Adding
    // or moving a draw changes the steps after it.
    std::mt19937 rng(4141);
    auto tree = make<TreeView>();
    ModelTree model;
    for (int step = 0; step < 3000; step++) {
        // Ids repeat now and then, so the first-item-wins rule is exercised too.
        std::string id = "n" + std::to_string(rng() % 400);
        // While the model is empty this is an empty string, which as a parent means the top level
        // and in the other operations matches no item.
        std::string other = model.items.empty() ? "" : model.items[rng() % model.items.size()].id;
        // Of the ten values 0 adds at the top level, 1 to 4 add under an existing item, 5 names a
        // parent that cannot exist since ids start with n, 6 removes children, and 7 to 9 set the
        // expanded flag.
        int op = static_cast<int>(rng() % 10);
        if (op < 6) {
            std::string parent = op < 1 ? "" : (op == 5 ? "missing" : other);
            bool has = rng() % 3 == 0;
            bool added = tree->addItem(s(parent), s(id), s(id), has) != nullptr;
            // Both sides must agree on refusals too; after a step that only one of them accepted,
            // later comparisons would mean nothing.
            ASSERT_EQ(added, model.add(parent, id, has));
        } else if (op < 7) {
            tree->removeChildrenOf(s(other));
            model.removeChildren(other);
        } else {
            bool flag = rng() % 2 == 0;
            int at = model.indexOf(other);
            tree->setExpanded(s(other), flag);
            // Items without children get the flag as well, so an item opened early shows its
            // children once they are added.
            if (at >= 0) model.items[at].expanded = flag;
        }
        ASSERT_EQ(tree->itemTotal(), static_cast<int32_t>(model.items.size())) << "step " << step;
        // Comparing every item is slow, so it is done at each 50th step and the last; the size is
        // compared at each step.
        if (step % 50 == 0 || step == 2999) {
            for (size_t i = 0; i < model.items.size(); i++) {
                ASSERT_EQ(tree->getItem(static_cast<int32_t>(i))->id->toStdString(), model.items[i].id);
                ASSERT_EQ(tree->getItem(static_cast<int32_t>(i))->depth, model.items[i].depth);
                ASSERT_EQ(tree->getItem(static_cast<int32_t>(i))->hasChildren, model.items[i].hasChildren);
            }
            tree->refreshVisible();
            ASSERT_EQ(idsOf(tree->visibleItems), model.visible()) << "step " << step;
            ASSERT_EQ(tree->indexOfItem(s(other)), model.indexOf(other));
        }
    }
}

TEST(TreeView, LookupsStayRightAfterTheOwnerChangesItemsOrIdsDirectly) {
    // Each change is made behind the tree's back; afterwards every id answers what a plain
    // scan of the list answers (the first item with the id wins).
    struct Case {
        const char* name;
        std::function<void(TreeView&)> change;
    };
    // Items made here enter the list without addItem, so the tree gets no notice of them.
    auto item = [](const char* id) { return make<TreeItem>(s(id), s(id)); };
    const std::vector<Case> cases = {
        {"rename to a new id", [](TreeView& t) { t.findItem(s("b"))->id = s("fresh"); }},
        {"rename to the id of a later item", [](TreeView& t) { t.findItem(s("a"))->id = s("c"); }},
        {"rename through another item's id", [](TreeView& t) { t.getItem(3)->id = t.getItem(0)->id; }},
        {"append", [&](TreeView& t) { t.items->add(item("late")); }},
        {"insert a duplicate first", [&](TreeView& t) { t.items->insertAt(0, item("c")); }},
        {"remove the head of an id", [](TreeView& t) { t.items->removeAt(2); }},
        {"replace in place", [&](TreeView& t) { t.items->set(1, item("swapped")); }},
        {"replace and put back the size", [&](TreeView& t) {
             // The list becomes a, d, b, b1, c, d: still six items, so a check of the size alone
             // would miss that the first d is now at 1 and not at 4.
             t.items->insertAt(1, item("d"));
             t.items->removeLast();
         }},
        {"a new list", [&](TreeView& t) {
             // Another list object takes the place of the old one, so ids remembered from it, such
             // as b and d, must no longer be found.
             t.items = make<TreeView::ItemList>();
             t.items->add(item("x"));
             t.items->add(item("a"));
         }},
    };
    // Some of these ids exist only in one case or another, so the answer -1 is checked as well.
    const std::vector<std::string> ids = {"a", "b", "c", "d", "fresh", "late", "swapped", "x", "b1"};
    for (const Case& c : cases) {
        auto tree = make<TreeView>();
        tree->addItem(s(""), s("a"), s("a"), true);
        tree->addItem(s("a"), s("b"), s("b"), true);
        tree->addItem(s("b"), s("b1"), s("b1"), false);
        tree->addItem(s(""), s("c"), s("c"), false);
        tree->addItem(s(""), s("d"), s("d"), false);
        tree->addItem(s(""), s("c"), s("c"), false);
        // The list is a, b, b1, c, d, c: the first c is at 3, and the one at 5 must not be
        // reported.
        ASSERT_EQ(tree->indexOfItem(s("c")), 3);  // the index is built and in use
        c.change(*tree);
        for (const std::string& id : ids) {
            int32_t scanned = -1;
            for (int32_t i = 0; i < tree->itemTotal() && scanned < 0; i++)
                if (tree->getItem(i)->id->toStdString() == id) scanned = i;
            EXPECT_EQ(tree->indexOfItem(s(id)), scanned) << c.name << ": " << id;
            Ref<TreeItem> found = tree->findItem(s(id));
            // Compares pointers, since an equal id would not tell the two items named c apart.
            EXPECT_EQ(found.get(), scanned < 0 ? nullptr : tree->getItem(scanned).get()) << c.name << ": " << id;
        }
        // Building on goes on from the list as it now is.
        Ref<String> parentId = tree->getItem(tree->itemTotal() - 1)->id;
        // The last item's id may occur earlier too, and the child then goes under its first
        // holder: with c inserted first, p is 0 although the last item is a c. Adding places the
        // child behind p, so p stays valid.
        int32_t p = tree->indexOfItem(parentId);
        ASSERT_TRUE(tree->addItem(parentId, s("child"), s("child"), false)) << c.name;
        int32_t q = tree->indexOfItem(s("child"));
        EXPECT_GT(q, p) << c.name;
        EXPECT_EQ(tree->getItem(q)->depth, tree->getItem(p)->depth + 1) << c.name;
    }
}

// --- The table. ---

TEST(TableView, CellsRowsAndSelection) {
    auto table = make<TableView>();
    table->addColumn(s("Name"), 100);
    table->addColumn(s("Size"), 50);
    auto row = [](std::initializer_list<const char*> texts) {
        auto list = make<TableView::StringList>();
        for (const char* t : texts) list->add(s(t));
        return list;
    };
    table->addRow(row({"a"}));
    table->addRow(row({"b", "2", "extra"}));
    // Rows are fitted to the two columns: the missing text of the first row is stored as an empty
    // one, and the third text of the second is dropped.
    EXPECT_EQ(table->cells->getSize(), 4);
    struct Case {
        int32_t r, c;
        const char* want;
    };
    // A position outside the table answers with an empty text, not with a neighbour: row 0, column
    // 2 would otherwise read index 2, the b of the next row.
    for (const Case& c : std::vector<Case>{{0, 0, "a"}, {0, 1, ""}, {1, 1, "2"}, {-1, 0, ""},
                                            {0, -1, ""}, {0, 2, ""}, {2, 0, ""}}) {
        EXPECT_EQ(table->cellText(c.r, c.c)->toStdString(), c.want) << c.r << "," << c.c;
    }
    // A third column re-maps the stored texts: the list is not re-shaped.
    table->addColumn(s("Kind"), 40);
    // Texts are found at row × columns + column. The stored a, empty, b, 2 with three columns
    // gives 0 × 3 + 2 = 2, the b, and 1 × 3 + 0 = 3, the 2.
    EXPECT_EQ(table->cellText(0, 2)->toStdString(), "b");
    EXPECT_EQ(table->cellText(1, 0)->toStdString(), "2");

    std::vector<int32_t> picks;
    table->onSelect = [&](int32_t i) { picks.push_back(i); };
    // -1 clears the selection and is reported like a row; -2 and 2 lie outside and are ignored
    // without a callback.
    table->selectRow(1);
    table->selectRow(-1);
    table->selectRow(-2);
    table->selectRow(2);
    EXPECT_EQ(picks, (std::vector<int32_t>{1, -1}));
    table->clearColumns();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->selectedRow, -1);
}

TEST(TableView, BodyRowsAreRebuiltForNewColumnsAndBoundWithPens) {
    auto table = make<TableView>();
    table->addColumn(s("One"), 60);
    for (int i = 0; i < 5; i++) {
        auto list = make<TableView::StringList>();
        list->add(s("r" + std::to_string(i)));
        table->addRow(list);
    }
    table->stripedRows = true;
    table->alternateRowBackgroundPen = 7;
    table->rowBackgroundPen = 3;
    table->selectedBackgroundPen = 9;
    table->selectedRow = 2;
    table->reload();
    // The first header cell's height: 8 for a text without a font, plus twice cellPaddingY.
    EXPECT_DOUBLE_EQ(table->getBody()->rowHeight, 10);
    EXPECT_FALSE(table->getBody()->measureRowHeight);
    table->layout(0, 0, 300, 200);
    Ref<TableBody> body = table->getBody();
    // The loop below reads five children by index, so fewer must stop the test here.
    ASSERT_GE(body->children->getSize(), 5);
    std::vector<uint8_t> pens;
    for (int i = 0; i < 5; i++) {
        auto* r = dynamic_cast<TableRowView*>(body->children->get(i).get());
        ASSERT_TRUE(r);
        pens.push_back(r->backgroundPen);
        EXPECT_EQ(r->cells->getSize(), 1);
        EXPECT_EQ(r->cells->get(0)->text->toStdString(), "r" + std::to_string(i));
        EXPECT_DOUBLE_EQ(r->cells->get(0)->minWidth(), 60);
    }
    // Selection beats striping: odd rows take 7 and even rows 3, but row 2 takes 9.
    EXPECT_EQ(pens, (std::vector<uint8_t>{3, 7, 9, 7, 3}));
    // A click on a cell selects the row the view is bound to now.
    auto* second = dynamic_cast<TableRowView*>(body->children->get(1).get());
    second->cells->get(0)->onClick(second->cells->get(0));
    EXPECT_EQ(table->selectedRow, 1);

    // Holding a Ref keeps the old view alive, so no new view can get its address and the
    // comparison below proves it is the same one.
    Ref<View> kept = body->children->get(0);
    table->reload();
    table->layout(0, 0, 300, 200);
    EXPECT_EQ(body->children->get(0), kept);  // same columns: the pool stays
    table->addColumn(s("Two"), 30);
    // The pooled rows were built with one cell, so reload has to discard them, or the new column
    // would have no cell to show it.
    table->reload();
    table->layout(0, 0, 300, 200);
    auto* rebuilt = dynamic_cast<TableRowView*>(body->children->get(0).get());
    EXPECT_EQ(rebuilt->cells->getSize(), 2);
    EXPECT_THROW(body->bindRow(make<FixedView>(1, 1), 0), Raised<Lang::Exception>);
}
