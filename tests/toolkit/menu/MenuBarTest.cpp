// The in-window menu bar, driven through a headless window with injected SDL events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "tests/support/toolkit/Headless.h"
#include "foundation/lang/Array.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"

using namespace Vx;
using namespace Vx::Uix;
using Vx::Lang::String;
namespace H = VxTest::Headless;

namespace {

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

using Log = std::vector<std::string>;

// The content: focusable, logs what reaches it and takes every key.
class Content : public View {
public:
    explicit Content(Log& log_) : log(log_) {}
    bool isFocusable() override { return true; }
    // The entry reads type/code/character. Ctrl with a letter arrives as a control character, the
    // letter's place in the alphabet: o gives 15, q gives 17 and x gives 24. The key is logged
    // even when takeKeys is false and the view declines it.
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override {
        log.push_back("key " + std::to_string(type) + "/" + std::to_string(code) + "/" +
                      std::to_string(character));
        return takeKeys;
    }
    // Logged first and then passed on, so the result is that of a plain View.
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override {
        log.push_back("mouse " + std::to_string(type) + " " + std::to_string(int(px)) + "," +
                      std::to_string(int(py)));
        return View::onMouseEvent(type, button, px, py);
    }
    // Opaque, as a view that answers isOpaque true must be.
    void paint(Graphics& g) override {
        g.setForegroundPen(4);
        g.fillRect(0, 0, width - 1, height - 1);
    }
    Log& log;
    bool takeKeys = true;
};

constexpr uint32_t barColour = 0xFFC0C0C0;
constexpr uint32_t highlightColour = 0xFF3050A0;
constexpr uint32_t contentColour = 0xFF205020;

// Pen 0 fills the bar and its popups, 3 marks an open title and 4 fills the content. The three
// colours differ, so one pixel is enough to tell which of them was painted last.
Ref<Screen> screenWithColours() {
    auto palette = make<Palette>(8);
    palette->setPacked(0, barColour);
    palette->setPacked(1, 0x000000);
    palette->setPacked(2, 0xFFFFFF);
    palette->setPacked(3, highlightColour);
    palette->setPacked(4, contentColour);
    auto pens = Lang::Array<uint8_t>::create(12);
    Screen::fillHostDrawInfoPens(pens, 12);
    return Screen::openScreen(32, 0, str("test"), pens, palette, 400, 300);
}

// A real window with a bar of two menus. Events are pushed into the window and drained. What an
// item's action does ends up in picked, and what gets past the menus to the focused content ends
// up in seen, so most tests check that one list grew and the other did not.
struct MenuFixture {
    Log picked;
    Log seen;
    Ref<Screen> screen = screenWithColours();
    Ref<Window> window = H::openWindow(400, 300, screen);
    Ref<LayeredPane> pane = make<LayeredPane>();
    Ref<Content> content = make<Content>(seen);
    Ref<MenuBar> bar;
    Ref<MenuStrip> strip = make<MenuStrip>();
    // Tests address rows by number, separators included. File has Open 0, Save 1, a separator 2,
    // Recent 3 and Quit 4. Edit has Undo 0, Redo 1 and Copy 2. Recent A is row 0 of the submenu. A
    // new row in between shifts the numbers used below.
    Ref<MenuItem> open, save, quit, recentA, undo, redo, copy;

    Ref<MenuItem> item(const std::string& title, const char* shortcut) {
        // The action captures the fixture to reach picked, so the items must not be run after the
        // fixture is gone.
        auto made = make<MenuItem>(str(title), [this, title](const Ref<MenuItem>&) {
            picked.push_back(title);
            return true;
        });
        if (shortcut) made->shortcut = str(shortcut);
        return made;
    }

    MenuFixture() {
        window->font = Font::loadFont(String::empty(), 13);
        window->setBackgroundPen(4);
        window->setRootView(pane);
        pane->addLayer(content, 0);
        bar = MenuBar::install(window);
        window->dirtyTracking = true;

        auto file = make<Menu>(str("File"));
        file->addItem(open = item("Open", "o"));
        file->addItem(save = item("Save", "Save"));  // the first character counts
        file->addItem(MenuItem::separatorItem());
        auto recent = item("Recent", nullptr);
        recent->addSubItem(recentA = item("Recent A", "r"));
        recent->addSubItem(item("Recent B", nullptr));
        file->addItem(recent);
        file->addItem(quit = item("Quit", "q"));
        // Set before the strip is handed over, because the bar works on its own copy of titles and
        // enabled flags, taken when it is built.
        quit->enabled = false;
        auto edit = make<Menu>(str("Edit"));
        edit->addItem(undo = item("Undo", "z"));
        edit->addItem(redo = item("Redo", "Z"));
        edit->addItem(copy = item("Copy", "c"));
        strip->addMenu(file);
        strip->addMenu(edit);
        window->setMenuStrip(strip);
        window->setKeyboardFocus(content.get());
        H::drain(*window);  // the bar is built at the start of a drain
        window->paint();
    }

    double barHeight() { return bar->getReservedHeight(); }
    int titleCenter(int32_t menu) {
        return int(bar->titleX(menu) + bar->titleWidth(menu) / 2);
    }
    void clickTitle(int32_t menu) { H::click(*window, titleCenter(menu), int(barHeight() / 2)); }
    // The window point at the middle of a row of an open popup.
    std::pair<int, int> rowPoint(int32_t level, int32_t row) {
        // Level 0 is the menu under the title and level 1 its submenu. The level must be open at
        // the time of the call.
        const Ref<MenuPopup>& popup = bar->getOpenPopups().at(level);
        // Popup coordinates are relative to the pane, which starts below the bar, so contentTop is
        // added to get a window point.
        return {int(popup->x + popup->width / 2),
                int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2)};
    }
    void clickRow(int32_t level, int32_t row) {
        auto [x, y] = rowPoint(level, row);
        H::click(*window, x, y);
    }
    // Moves the pointer without pressing, which is enough to open or close a submenu.
    void moveToRow(int32_t level, int32_t row) {
        auto [x, y] = rowPoint(level, row);
        H::pushMove(*window, x, y);
        H::drain(*window);
    }
};

const int Ctrl = KMOD_LCTRL;
const int CtrlShift = KMOD_LCTRL | KMOD_LSHIFT;

}  // namespace

TEST(MenuBar, ReservesARowAboveTheContentThatShiftsLayoutAndHits) {
    MenuFixture f;
    double h = f.barHeight();
    EXPECT_GT(h, 13.0);
    EXPECT_EQ(f.window->contentTop(), h);
    // The pane still sits at y 0, as its coordinates begin below the bar. It is the bar's height
    // that is missing from the pane's own.
    EXPECT_EQ(f.pane->y, 0.0);
    EXPECT_EQ(f.pane->height, 300.0 - h);
    EXPECT_EQ(f.content->height, 300.0 - h);
    H::click(*f.window, 30, int(h) + 10);
    ASSERT_GE(f.seen.size(), 2u);
    // The last entry is the release, after the press. The click was 10 pixels below the bar, and
    // the content sees y 10 and not the window's y.
    EXPECT_EQ(f.seen[f.seen.size() - 1], "mouse 2 30,10");
    EXPECT_EQ(f.bar->getOpenMenu(), -1);
}

TEST(MenuBar, AClickOnATitleOpensItsMenuAndAClickOnAnItemRunsIt) {
    MenuFixture f;
    f.clickTitle(0);
    ASSERT_EQ(f.bar->getOpenMenu(), 0);
    ASSERT_EQ(f.bar->getOpenPopups().size(), 1u);
    // Held by a Ref, so the popup can still be looked up in the pane after the menu has closed and
    // dropped it.
    Ref<MenuPopup> popup = f.bar->getOpenPopups()[0];
    EXPECT_TRUE(f.pane->containsLayer(popup.get()));
    EXPECT_EQ(popup->y, 0.0);  // just below the bar
    EXPECT_EQ(popup->x, f.bar->titleX(0));
    EXPECT_EQ(popup->rowCount(), 5);
    EXPECT_TRUE(f.seen.empty());  // nothing of it reached the content

    testing::internal::CaptureStderr();
    f.clickRow(0, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.picked, (Log{"Save"}));
    EXPECT_EQ(err, "");  // picking prints nothing
    EXPECT_EQ(f.bar->getOpenMenu(), -1);
    EXPECT_FALSE(f.pane->containsLayer(popup.get()));
    EXPECT_TRUE(f.seen.empty());
}

TEST(MenuBar, DisabledSeparatorAndSubmenuRowsRunNothing) {
    MenuFixture f;
    f.clickTitle(0);
    // Clicks on these rows are swallowed without closing the menu, so one open menu serves all
    // three.
    for (int32_t row : {2, 3, 4}) f.clickRow(0, row);  // separator, submenu, disabled Quit
    EXPECT_TRUE(f.picked.empty());
    EXPECT_EQ(f.bar->getOpenMenu(), 0);
    EXPECT_EQ(f.bar->getOpenPopups()[0]->rowEntry(4)->enabled, false);
}

TEST(MenuBar, ASubmenuOpensBesideItsRowAndItsItemsRun) {
    MenuFixture f;
    f.clickTitle(0);
    // No click is needed: resting on the Recent row opens the second popup. Its z is above its
    // parent's, so it lies over it and is offered events first.
    f.moveToRow(0, 3);
    ASSERT_EQ(f.bar->getOpenPopups().size(), 2u);
    Ref<MenuPopup> parent = f.bar->getOpenPopups()[0];
    Ref<MenuPopup> sub = f.bar->getOpenPopups()[1];
    EXPECT_GT(sub->x, parent->x);
    EXPECT_EQ(sub->rowCount(), 2);
    EXPECT_GT(f.pane->findLayerZ(sub.get()), f.pane->findLayerZ(parent.get()));
    f.moveToRow(0, 0);  // back onto a plain row: the submenu closes
    EXPECT_EQ(f.bar->getOpenPopups().size(), 1u);
    f.moveToRow(0, 3);
    f.clickRow(1, 0);
    EXPECT_EQ(f.picked, (Log{"Recent A"}));
    EXPECT_EQ(f.bar->getOpenMenu(), -1);
}

TEST(MenuBar, APressOutsideClosesTheMenuAndNoViewBeneathSeesThatClick) {
    MenuFixture f;
    f.clickTitle(0);
    // Only the height of the first row is used. At x 350 that height is beside the popup, so the
    // press hits the content's area.
    auto [x, y] = f.rowPoint(0, 0);
    (void)x;
    H::click(*f.window, 350, y);  // beside the popup, over the content
    EXPECT_EQ(f.bar->getOpenMenu(), -1);
    // Neither the press that closed the menu nor its release may show up here. The content would
    // otherwise act on a click that was meant to dismiss the menu.
    EXPECT_TRUE(f.seen.empty());
    EXPECT_TRUE(f.picked.empty());
    H::click(*f.window, 350, y);  // the next click is the content's again
    EXPECT_EQ(f.seen.back(), "mouse 2 350," + std::to_string(int(y - f.barHeight())));
}

TEST(MenuBar, MovingOverAnotherTitleSwitchesMenusAndEscapeCloses) {
    MenuFixture f;
    f.clickTitle(0);
    // With a menu open, moving over another title is enough to switch. The new popup has the three
    // rows of Edit, not the five of File.
    H::pushMove(*f.window, f.titleCenter(1), int(f.barHeight() / 2));
    H::drain(*f.window);
    EXPECT_EQ(f.bar->getOpenMenu(), 1);
    EXPECT_EQ(f.bar->getOpenPopups()[0]->rowCount(), 3);
    H::key(*f.window, SDLK_ESCAPE);
    EXPECT_EQ(f.bar->getOpenMenu(), -1);
    EXPECT_TRUE(f.seen.empty());  // neither the press nor the release of Escape
    f.clickTitle(1);
    f.clickTitle(1);  // a second click on the open title closes it
    EXPECT_EQ(f.bar->getOpenMenu(), -1);
}

// Case matters only when the strip has both forms of a letter. Undo is z and Redo is Z, so Shift
// picks between them. Save begins with a capital S but has no lower-case rival, so plain Ctrl runs
// it. For Open, Shift makes it another key, which goes on to the content.
TEST(MenuBar, CtrlLetterRunsTheEnabledItemOfThatShortcutInEitherCase) {
    struct Case {
        SDL_Keycode key;
        int mods;
        std::string picked;    // empty: no item runs
        std::string reaches;   // what the focused view gets, or empty
    };
    const Case cases[] = {
        {SDLK_o, Ctrl, "Open", ""},
        {SDLK_s, Ctrl, "Save", ""},          // "Save": upper-case S, plain Ctrl
        {SDLK_r, Ctrl, "Recent A", ""},      // items of submenus have their keys too
        {SDLK_z, Ctrl, "Undo", ""},          // both cases in the strip: z without Shift
        {SDLK_z, CtrlShift, "Redo", ""},     // and Z with it
        {SDLK_c, Ctrl, "Copy", ""},
        {SDLK_o, CtrlShift, "", "key 1/1/15"},  // one case only: Shift is not that item's
        {SDLK_q, Ctrl, "", "key 1/0/17"},    // Quit is disabled
        {SDLK_x, Ctrl, "", "key 1/0/24"},    // nobody's
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so that picked and seen hold the outcome of one key alone.
        MenuFixture f;
        testing::internal::CaptureStderr();
        H::key(*f.window, c.key, static_cast<uint16_t>(c.mods));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.picked, c.picked.empty() ? Log{} : Log{c.picked}) << c.key << " " << c.mods;
        if (c.reaches.empty())
            EXPECT_TRUE(f.seen.empty()) << c.key << " " << (f.seen.empty() ? "" : f.seen[0]);
        else
            EXPECT_EQ(f.seen.front(), c.reaches) << c.key;
    }
}

TEST(MenuBar, RowsShowTheKeyTheyAnswerTo) {
    MenuFixture f;
    // Reads the entries of the bar and not the items of the strip, so it shows what the bar made
    // of the shortcuts. A row without a key gives "-".
    auto keyOf = [&](int32_t menu, int32_t row) {
        const Ref<MenuEntry>& entry = f.bar->getMenus()->get(menu)->children->get(row);
        return entry->keyText ? entry->keyText->toStdString() : std::string("-");
    };
    EXPECT_EQ(keyOf(0, 0), "Ctrl+O");
    EXPECT_EQ(keyOf(0, 1), "Ctrl+S");
    EXPECT_EQ(keyOf(0, 2), "-");
    EXPECT_EQ(keyOf(0, 3), "-");
    EXPECT_EQ(keyOf(1, 0), "Ctrl+Z");
    // Shift is spelled out here because lower-case z is taken by Undo. The capital S of Save does
    // not bring it in.
    EXPECT_EQ(keyOf(1, 1), "Ctrl+Shift+Z");
}

TEST(MenuBar, TheReleaseOfAKeyEquivalentStaysWithTheBar) {
    MenuFixture f;
    // Press and release are both queued before the drain. The content must not get a release whose
    // press it never saw.
    H::pushKey(*f.window, true, SDLK_o, Ctrl);
    H::pushKey(*f.window, false, SDLK_o, Ctrl);
    testing::internal::CaptureStderr();
    H::drain(*f.window);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.picked, (Log{"Open"}));
    EXPECT_TRUE(f.seen.empty());
}

TEST(MenuBar, AViewThatTakesCtrlKeysFirstGetsThemWhileFocused) {
    MenuFixture f;
    // This turns the usual order round: the content is asked before the menu's shortcuts, and Open
    // does not run while the content accepts the key.
    f.window->setKeyFirstView(f.content.get());
    H::key(*f.window, SDLK_o, Ctrl);
    EXPECT_TRUE(f.picked.empty());
    EXPECT_EQ(f.seen.front(), "key 1/0/15");
    // When it declines a key, the menu's key equivalent still runs.
    f.seen.clear();
    f.content->takeKeys = false;
    testing::internal::CaptureStderr();
    H::key(*f.window, SDLK_o, Ctrl);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.picked, (Log{"Open"}));
}

TEST(MenuBar, ChangesShowAfterTheNextSetMenuStrip) {
    MenuFixture f;
    // Title and flag are changed on the items after the bar was built. The bar still shows and
    // obeys the old values.
    f.open->title = str("Open...");
    f.quit->enabled = true;
    H::key(*f.window, SDLK_q, Ctrl);  // not rebuilt yet: Quit is still disabled in the bar
    EXPECT_TRUE(f.picked.empty());
    EXPECT_EQ(f.bar->getMenus()->get(0)->children->get(0)->title->toStdString(), "Open");

    f.window->setMenuStrip(f.strip);  // same strip, new generation
    testing::internal::CaptureStderr();
    // The bar is rebuilt at the start of the drain, before this key is handled, so Quit already
    // counts as enabled.
    H::key(*f.window, SDLK_q, Ctrl);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.picked, (Log{"Quit"}));
    EXPECT_EQ(f.bar->getMenus()->get(0)->children->get(0)->title->toStdString(), "Open...");

    f.window->setMenuStrip(nullptr);
    // Without a strip the drain leaves the bar with no menus, and Ctrl+O, which used to run Open,
    // goes to the content.
    H::drain(*f.window);
    EXPECT_EQ(f.bar->getMenus()->getSize(), 0);
    f.seen.clear();
    H::key(*f.window, SDLK_o, Ctrl);
    EXPECT_EQ(f.seen.front(), "key 1/0/15");
}

TEST(MenuBar, AThrowingActionIsReportedAndTheEventsBehindItStillRun) {
    MenuFixture f;
    // Replaced after the bar was built and still the one that runs: unlike title and enabled, the
    // action is looked up on the item when it is picked.
    f.open->action = [](const Ref<MenuItem>&) -> bool { VX_FAIL("open failed"); };
    H::pushKey(*f.window, true, SDLK_o, Ctrl);
    H::pushKey(*f.window, true, SDLK_s, Ctrl);
    testing::internal::CaptureStderr();
    // Both presses are in the same drain. The exception is caught and reported around the first
    // action, otherwise Save would be lost with it.
    H::drain(*f.window);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("menu click handler threw"), std::string::npos) << err;
    EXPECT_EQ(f.picked, (Log{"Save"}));
}

TEST(MenuBar, EmojiTitlesAndShortcutsPaintAndMeasureWithoutThrowing) {
    MenuFixture f;
    // The titles hold characters of four UTF-8 bytes, which measuring and drawing must not split.
    // The shortcut is such a character too, and gets no key text.
    auto emoji = make<Menu>(str("Fun \xF0\x9F\x98\x80"));
    auto smile = f.item("Smile \xF0\x9F\x98\x80\xF0\x9F\x8E\x89", "\xF0\x9F\x98\x80");
    emoji->addItem(smile);
    f.strip->addMenu(emoji);
    f.window->setMenuStrip(f.strip);
    H::drain(*f.window);
    EXPECT_FALSE(f.bar->getMenus()->get(2)->children->get(0)->keyText);  // no Ctrl key for it
    f.clickTitle(2);
    ASSERT_EQ(f.bar->getOpenMenu(), 2);
    // The full repaint makes sure the new title and the row are really drawn, not just measured.
    f.window->requestFullRepaint();
    EXPECT_NO_THROW(f.window->paint());
    testing::internal::CaptureStderr();
    f.clickRow(0, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.picked.size(), 1u);
}

TEST(MenuBar, TheBarAndAnOpenMenuArePaintedAndTheirAreaRestoredWhenItCloses) {
    MenuFixture f;
    f.window->requestFullRepaint();
    f.window->paint();
    EXPECT_EQ(H::pixel(*f.window, 399, 2), barColour);
    EXPECT_EQ(H::pixel(*f.window, 5, int(f.barHeight()) + 5), contentColour);
    f.clickTitle(0);
    f.window->paint();
    Ref<MenuPopup> popup = f.bar->getOpenPopups()[0];
    // Two pixels from the popup's left side and three above its bottom, where its background
    // shows. The popup's y is 0, so its height added to contentTop gives its lower edge in the
    // window.
    int insideX = int(popup->x + 2);
    int insideY = int(f.window->contentTop() + popup->height - 3);
    EXPECT_EQ(H::pixel(*f.window, int(f.bar->titleX(0)) + 1, 1), highlightColour);
    EXPECT_EQ(H::pixel(*f.window, insideX, insideY), barColour);
    H::key(*f.window, SDLK_ESCAPE);
    // Only what closing the menu marked is painted now. Both the area under the popup and the
    // highlighted title have to be among it, or the old pixels would stay.
    f.window->paint();
    EXPECT_EQ(H::pixel(*f.window, insideX, insideY), contentColour);
    EXPECT_EQ(H::pixel(*f.window, int(f.bar->titleX(0)) + 1, 1), barColour);
}
