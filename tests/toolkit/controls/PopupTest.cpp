// Popup menus and drop-downs as layers: geometry, submenus, and how presses are shared with
// the views under them (a press outside an open menu presses nothing; only a left release
// outside closes it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/window/Window.h"

using namespace Vx;
using namespace Vx::Uix;
using Lang::String;

namespace {

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

constexpr int32_t Down = MouseEventType::ButtonDown;
constexpr int32_t Up = MouseEventType::ButtonUp;
constexpr int32_t Move = MouseEventType::Move;

// A window whose root is a layered pane with a content layer at z 0.
struct Scene {
    Ref<Window> window = VxTest::Headless::openWindow(400, 300);
    Ref<LayeredPane> pane = make<LayeredPane>();
    Ref<ViewGroup> content = make<ViewGroup>();
    Scene() {
        pane->addLayer(content, 0);
        window->setRootView(pane);
        window->layout();
    }
    ~Scene() { window->close(); }
    void click(double x, double y, int32_t button = MouseButton::Left) {
        window->onMouseEvent(Move, 0, x, y);
        window->onMouseEvent(Down, button, x, y);
        window->onMouseEvent(Up, button, x, y);
    }
    Ref<PopupMenu> open(std::vector<std::string> labels, double x, double y, std::vector<std::string>* log) {
        auto menu = make<PopupMenu>();
        for (const std::string& label : labels) {
            auto item = make<PopupMenuItem>(s(label));
            item->action = [log, label] { log->push_back(label); };
            menu->addItem(item);
        }
        menu->menuX = x;
        menu->menuY = y;
        menu->host = pane.get();
        LayeredPane* host = pane.get();
        PopupMenu* self = menu.get();
        menu->onClose = [host, self, log] {
            log->push_back("closed");
            host->removeLayer(Ref<View>(self));
        };
        pane->addLayer(menu, menu->layerDepth);
        menu->layout(0, 0, pane->innerWidth(), pane->innerHeight());
        return menu;
    }
};

}  // namespace

TEST(PopupMenu, GeometryWithAndWithoutAWindow) {
    auto menu = make<PopupMenu>();
    EXPECT_DOUBLE_EQ(menu->menuWidth(), 120);
    EXPECT_DOUBLE_EQ(menu->rowHeight(), 16);
    EXPECT_DOUBLE_EQ(menu->menuHeight(), 10);
    menu->addItem(make<PopupMenuItem>(s("one")))->addItem(make<PopupMenuItem>(s("two")));
    menu->addItem(make<PopupMenuItem>(s("three")));
    EXPECT_DOUBLE_EQ(menu->menuHeight(), 2 * 4 + 48 + 2);
    menu->menuX = 10;
    menu->menuY = 20;
    struct Case {
        double x, y;
        int32_t index;
    };
    for (const Case& c : std::vector<Case>{{11, 25, 0}, {11, 21, -1}, {11, 41, 1}, {11, 57, 2},
                                            {11, 74, -1}, {129, 30, 0}, {130, 30, -1}, {9, 30, -1}})
        EXPECT_EQ(menu->itemIndexAt(c.x, c.y), c.index) << c.x << "," << c.y;
    auto bounds = menu->getPaintedBounds();
    EXPECT_DOUBLE_EQ(bounds->x, 10);
    EXPECT_DOUBLE_EQ(bounds->height, 58);

    Scene scene;
    std::vector<std::string> log;
    auto empty = scene.open({}, 50, 50, &log);
    EXPECT_DOUBLE_EQ(empty->menuWidth(), 18);
    empty->minMenuWidth = 90;
    EXPECT_DOUBLE_EQ(empty->menuWidth(), 90);
    // A release inside an empty menu is consumed and runs nothing; outside it closes.
    EXPECT_TRUE(empty->onMouseEvent(Up, MouseButton::Left, 55, 55));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(empty->onMouseEvent(Up, MouseButton::Right, 300, 55));
    EXPECT_TRUE(empty->onMouseEvent(Up, MouseButton::Left, 300, 55));
    EXPECT_EQ(log, (std::vector<std::string>{"closed"}));
    EXPECT_FALSE(scene.pane->containsLayer(empty.get()));
}

TEST(PopupMenu, PickRunsTheActionBeforeClosing) {
    Scene scene;
    std::vector<std::string> log;
    auto menu = scene.open({"Copy", "Paste"}, 100, 100, &log);
    double row1 = 100 + 1 + 4 + 16 + 8;
    scene.click(110, row1);
    EXPECT_EQ(log, (std::vector<std::string>{"Paste", "closed"}));
    EXPECT_FALSE(scene.pane->containsLayer(menu.get()));
}

TEST(PopupMenu, OnlyALeftReleaseOutsideClosesAndTheViewBelowSeesNothing) {
    // Through the window, as the user clicks: a press outside the box leaves the menu open, a
    // left release outside closes it, other buttons never do; the button under the menu is
    // neither pressed nor clicked, and its secondary click does not run either.
    struct Case {
        const char* name;
        int32_t button;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"left", MouseButton::Left, true},
        {"right", MouseButton::Right, false},
        {"middle", MouseButton::Middle, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        int clicks = 0, secondary = 0;
        auto button = make<Button>(s("Below"), [&](const Ref<View>&) { return ++clicks > 0; });
        button->onSecondaryClick = [&](const Ref<View>&) { return ++secondary > 0; };
        scene.content->addChild(button);
        button->layout(10, 10, 80, 30);
        std::vector<std::string> log;
        auto menu = scene.open({"Only"}, 200, 150, &log);
        scene.window->onMouseEvent(Move, 0, 20, 20);
        scene.window->onMouseEvent(Down, c.button, 20, 20);
        EXPECT_TRUE(log.empty()) << c.name;
        EXPECT_TRUE(scene.pane->containsLayer(menu.get())) << c.name;
        EXPECT_FALSE(button->pressed) << c.name;
        scene.window->onMouseEvent(Up, c.button, 20, 20);
        EXPECT_EQ(scene.pane->containsLayer(menu.get()), !c.closes) << c.name;
        EXPECT_EQ(log, c.closes ? std::vector<std::string>{"closed"} : std::vector<std::string>{}) << c.name;
        EXPECT_EQ(clicks + secondary, 0) << c.name;
        EXPECT_FALSE(button->pressed) << c.name;
        if (!c.closes) {
            // Still open: the next left click outside closes it, and presses nothing either.
            scene.click(20, 20);
            EXPECT_EQ(log, (std::vector<std::string>{"closed"})) << c.name;
            EXPECT_EQ(clicks + secondary, 0) << c.name;
        }
        // With the menu gone the same click reaches the button.
        scene.click(20, 20);
        EXPECT_EQ(clicks, 1) << c.name;
    }

    // The menu's own answers: a press is taken anywhere, a release of another button is not.
    Scene scene;
    std::vector<std::string> log;
    auto menu = scene.open({"Only"}, 200, 150, &log);
    EXPECT_TRUE(menu->onMouseEvent(Down, MouseButton::Left, 20, 20));
    EXPECT_TRUE(menu->onMouseEvent(Down, MouseButton::Right, 20, 20));
    EXPECT_TRUE(menu->onMouseEvent(Down, MouseButton::Right, 210, 160));
    EXPECT_FALSE(menu->onMouseEvent(Up, MouseButton::Right, 20, 20));
    EXPECT_FALSE(menu->onMouseEvent(Up, MouseButton::Right, 210, 160));
    EXPECT_TRUE(log.empty());
}

TEST(PopupMenu, SubmenusOpenOnHoverAndCloseTheirChain) {
    Scene scene;
    std::vector<std::string> log;
    auto top = scene.open({"Plain", "More"}, 50, 50, &log);
    auto sub = make<PopupMenu>();
    auto deep = make<PopupMenuItem>(s("Deep"));
    deep->action = [&] { log.push_back("Deep"); };
    sub->addItem(deep);
    top->getItems()->get(1)->submenu = sub;
    double row0 = 50 + 5 + 8, row1 = 50 + 5 + 16 + 8;
    scene.window->onMouseEvent(Move, 0, 60, row1);
    ASSERT_EQ(top->sub, sub);
    EXPECT_TRUE(scene.pane->containsLayer(sub.get()));
    EXPECT_DOUBLE_EQ(sub->menuX, 50 + top->menuWidth() - 1);
    EXPECT_DOUBLE_EQ(sub->menuY, 50 + 1 + 4 + 16);
    EXPECT_EQ(sub->parentMenu, top.get());
    // Moving back over the parent's plain row closes the submenu (the move is forwarded).
    scene.window->onMouseEvent(Move, 0, 60, row0);
    EXPECT_FALSE(top->sub);
    EXPECT_FALSE(scene.pane->containsLayer(sub.get()));
    EXPECT_EQ(top->hoverIndex, 0);
    // Releasing on the entry with the submenu does nothing.
    scene.window->onMouseEvent(Move, 0, 60, row1);
    scene.window->onMouseEvent(Down, MouseButton::Left, 60, row1);
    scene.window->onMouseEvent(Up, MouseButton::Left, 60, row1);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(scene.pane->containsLayer(sub.get()));
    // A pick in the submenu closes the whole chain.
    double subRow = sub->menuY + 5 + 8;
    scene.click(sub->menuX + 10, subRow);
    EXPECT_EQ(log, (std::vector<std::string>{"Deep", "closed"}));
    EXPECT_FALSE(scene.pane->containsLayer(sub.get()));
    EXPECT_FALSE(scene.pane->containsLayer(top.get()));
}

TEST(DropDown, SelectionAndKeys) {
    auto drop = make<DropDown>();
    std::vector<int32_t> picks;
    drop->onSelect = [&](int32_t i) { picks.push_back(i); };
    EXPECT_EQ(drop->getSelectedLabel()->toStdString(), "");
    EXPECT_FALSE(drop->onKeyboardEvent(1, KeyboardEvent::CursorDown, 0));
    drop->addItem(s("a"))->addItem(s("b"))->addItem(s("b"));
    drop->setSelectedLabel(s("b"));
    EXPECT_EQ(drop->getSelectedIndex(), 1);
    drop->setSelectedIndex(-1);
    drop->setSelectedIndex(3);
    EXPECT_EQ(drop->getSelectedIndex(), 1);
    EXPECT_TRUE(picks.empty());
    drop->selectedIndex = 5;
    EXPECT_EQ(drop->getSelectedLabel()->toStdString(), "");
    EXPECT_TRUE(drop->onKeyboardEvent(1, KeyboardEvent::CursorUp, 0));
    EXPECT_EQ(picks, (std::vector<int32_t>{2}));
    EXPECT_TRUE(drop->onKeyboardEvent(1, KeyboardEvent::CursorDown, 0));
    drop->selectedIndex = 0;
    drop->onKeyboardEvent(1, KeyboardEvent::CursorUp, 0);
    EXPECT_EQ(picks.size(), 1u);
    EXPECT_FALSE(drop->onKeyboardEvent(1, KeyboardEvent::Escape, 27));
    EXPECT_TRUE(drop->onKeyboardEvent(1, 0, 32));  // no host: consumed, nothing opens
    EXPECT_FALSE(drop->openMenu);
}

TEST(DropDown, ListOpensBelowOrAboveAndSharesClicks) {
    Scene scene;
    auto drop = make<DropDown>();
    drop->layerHost = scene.pane.get();
    drop->addItem(s("one"))->addItem(s("two"))->addItem(s("three"));
    std::vector<int32_t> picks;
    drop->onSelect = [&](int32_t i) { picks.push_back(i); };
    int clicks = 0;
    auto button = make<Button>(s("Elsewhere"), [&](const Ref<View>&) { return ++clicks > 0; });
    scene.content->addChild(drop);
    scene.content->addChild(button);
    drop->layout(20, 20, 100, 20);
    button->layout(250, 20, 80, 30);

    scene.click(30, 25);
    ASSERT_TRUE(drop->openMenu);
    EXPECT_DOUBLE_EQ(drop->openMenu->menuY, 40);
    EXPECT_DOUBLE_EQ(drop->openMenu->menuWidth(), 100);
    // A click elsewhere closes the list and acts on what was clicked.
    scene.click(260, 30);
    EXPECT_FALSE(drop->openMenu);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(drop->windowMouseListener);
    // A click on the control itself closes the list and does not open it again.
    scene.click(30, 25);
    ASSERT_TRUE(drop->openMenu);
    scene.click(30, 25);
    EXPECT_FALSE(drop->openMenu);
    // A pick: selects, closes, reports, also for the entry already selected.
    scene.click(30, 25);
    scene.click(30, 40 + 5 + 16 + 8);
    EXPECT_EQ(drop->getSelectedIndex(), 1);
    EXPECT_FALSE(drop->openMenu);
    scene.click(30, 25);
    scene.click(30, 40 + 5 + 16 + 8);
    EXPECT_EQ(picks, (std::vector<int32_t>{1, 1}));

    // Near the bottom the list opens above when it fits there.
    drop->layout(20, 270, 100, 20);
    scene.click(30, 275);
    ASSERT_TRUE(drop->openMenu);
    EXPECT_DOUBLE_EQ(drop->openMenu->menuY, 270 - drop->openMenu->menuHeight());
    EXPECT_TRUE(drop->onKeyboardEvent(1, KeyboardEvent::Escape, 27));
    EXPECT_FALSE(drop->openMenu);
    // Detaching with the list open removes the layer and the listener.
    scene.click(30, 275);
    Ref<PopupMenu> list = drop->openMenu;
    ASSERT_TRUE(list);
    scene.content->removeChild(drop);
    EXPECT_FALSE(scene.pane->containsLayer(list.get()));
    EXPECT_FALSE(drop->windowMouseListener);
}

// A drop-down in a dialog whose owner named no pane never opened: the field only changed
// colour. Without a host the list goes to the nearest pane, above the control's own layer.
TEST(DropDown, WithoutANamedHostTheListOpensOverTheLayerThatHoldsIt) {
    Scene scene;
    auto dialog = make<ViewGroup>();
    scene.pane->addLayer(dialog, 160);
    auto drop = make<DropDown>();
    drop->addItem(s("openai"))->addItem(s("anthropic"));
    dialog->addChild(drop);
    dialog->layout(0, 0, 400, 300);
    drop->layout(20, 20, 100, 20);

    scene.click(30, 25);
    ASSERT_TRUE(drop->openMenu);
    EXPECT_TRUE(scene.pane->containsLayer(drop->openMenu.get()));
    EXPECT_GT(scene.pane->findLayerZ(drop->openMenu.get()), 160);
    EXPECT_EQ(scene.pane->topLayer().get(), drop->openMenu.get());
    scene.click(30, 40 + 5 + 16 + 8);
    EXPECT_EQ(drop->getSelectedIndex(), 1);
    EXPECT_FALSE(drop->openMenu);
    EXPECT_EQ(scene.pane->topLayer().get(), dialog.get());
}
