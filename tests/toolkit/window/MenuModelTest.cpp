/*
 * Exercises the menu model directly, without opening a window. Items are built and told to invoke
 * their click, with a counter showing whether the action ran. Menus, sub-items and a strip are
 * then put together and read back through their lists.
 */
#include <gtest/gtest.h>

#include "foundation/lang/Exception.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"

namespace {

using Vx::make;
using Vx::Ref;
using Vx::Uix::MenuItem;

TEST(MenuModelTest, InvokeClickRunsOnlyEnabledItemsWithAnAction) {
    int calls = 0;
    MenuItem* seen = nullptr;
    auto item = make<MenuItem>(VX_STR("Save"), MenuItem::Action([&](const Ref<MenuItem>& self) {
                                   calls++;
                                   seen = self.get();
                                   return false;
                               }));
    EXPECT_TRUE(item->enabled);
    EXPECT_FALSE(item->invokeClick());  // the action's own answer
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, item.get());

    // The action returns false as well, so the result alone could not show that it was skipped;
    // the count staying at 1 does.
    item->enabled = false;
    EXPECT_FALSE(item->invokeClick());
    EXPECT_EQ(calls, 1);

    auto bare = make<MenuItem>(VX_STR("Bare"), nullptr);
    EXPECT_FALSE(bare->invokeClick());
}

TEST(MenuModelTest, SeparatorAndStripStructure) {
    auto separator = MenuItem::separatorItem();
    EXPECT_TRUE(separator->separator);
    EXPECT_EQ(separator->title->view(), "-");
    // Unlike an item with a null action, a separator answers true.
    EXPECT_TRUE(separator->invokeClick());

    auto file = make<Vx::Uix::Menu>(VX_STR("File"));
    auto recent = make<MenuItem>(VX_STR("Recent"), nullptr);
    recent->addSubItem(make<MenuItem>(VX_STR("a.txt"), nullptr));
    file->addItem(recent);
    file->addItem(separator);
    auto strip = make<Vx::Uix::MenuStrip>();
    strip->addMenu(file);
    ASSERT_EQ(strip->menus->getSize(), 1);
    ASSERT_EQ(file->items->getSize(), 2);
    EXPECT_EQ(file->items->get(0)->subItems->getSize(), 1);
    EXPECT_TRUE(file->items->get(1)->subItems->isEmpty());
    EXPECT_FALSE(recent->shortcut);
}

}  // namespace
