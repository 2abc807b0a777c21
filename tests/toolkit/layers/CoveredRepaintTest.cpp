// What a container paints over must come back: a panel, a painting group or a scroll view
// that repaints itself (whole, for a part, or for the area a closed popup uncovered) repaints
// the children its fill covered, and a plain label repaints only where its background did.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/lang/Array.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/window/Window.h"

using namespace Vx;
using namespace Vx::Uix;
using Vx::Lang::String;

namespace {

constexpr uint32_t background = 0xFF101010u;
constexpr uint32_t icon = 0xFFEEDD11u;
constexpr uint32_t cover = 0xFF223344u;

Ref<Screen> screenWithColours() {
    auto palette = make<Palette>(8);
    palette->setRGB(0, 0x10, 0x10, 0x10);
    palette->setRGB(1, 0xFF, 0xFF, 0xFF);
    palette->setRGB(5, 0xEE, 0xDD, 0x11);
    palette->setRGB(6, 0x22, 0x33, 0x44);
    auto pens = Lang::Array<uint8_t>::create(12);
    Screen::fillHostDrawInfoPens(pens, 12);
    return Screen::openScreen(32, 0, String::fromUtf8("test"), pens, palette, 320, 200);
}

// A leaf that covers its box with one pen.
class Filled : public View {
public:
    explicit Filled(uint8_t pen) : pen(pen) {}
    void paint(Graphics& g) override {
        g.setForegroundPen(pen);
        g.fillRect(0, 0, width - 1, height - 1);
    }
    uint8_t pen;
};

// A floating layer of a fixed size, like an open menu.
class Popup : public Filled {
public:
    Popup(double px, double py, double w, double h) : Filled(6), w_(w), h_(h) {
        floating = true;
        x = px;
        y = py;
    }
    double minWidth() override { return w_; }
    double minHeight() override { return h_; }

private:
    double w_, h_;
};

// A group that fills its box before its children, as most content views do.
class Backdrop : public ViewGroup {
public:
    void paint(Graphics& g) override {
        g.setForegroundPen(0);
        g.fillRect(0, 0, width - 1, height - 1);
    }
};

// Three icons in a row at y 10, 20 pixels square, at x 10, 40 and 70; the group itself leaves
// its children where they were put.
Ref<ViewGroup> icons(const Ref<ViewGroup>& into) {
    for (double x : {10.0, 40.0, 70.0}) {
        auto one = make<Filled>(5);
        one->x = x;
        one->y = 10;
        one->width = 20;
        one->height = 20;
        into->addChild(one);
    }
    return into;
}

struct Scene {
    Ref<Screen> screen = screenWithColours();
    Ref<Window> window = VxTest::Headless::openWindow(300, 200, screen);
    Ref<LayeredPane> pane = make<LayeredPane>();

    explicit Scene(const Ref<View>& content) {
        window->font = Font::loadFont(String::empty(), 13);
        window->setRootView(pane);
        pane->addLayer(content, 0);
        window->layout();
        window->dirtyTracking = true;
        window->requestFullRepaint();
        window->paint();
    }
    ~Scene() { window->close(); }
    uint32_t at(int x, int y) { return VxTest::Headless::pixel(*window, x, y); }
    std::vector<uint32_t> area(int x, int y, int w, int h) {
        std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
        EXPECT_TRUE(window->readOffscreenPixels(x, y, w, h, pixels.data()));
        return pixels;
    }
    void openAndClose(const Ref<View>& popup) {
        pane->addLayer(popup, 10);
        window->layout();
        window->paint();
        EXPECT_EQ(at(static_cast<int>(popup->x) + 1, static_cast<int>(popup->y) + 1), cover);
        pane->removeLayer(popup);
        window->paint();
    }
};

Ref<Panel> panelOfIcons() {
    auto panel = make<Panel>();
    panel->drawBorder = false;
    panel->setChild(icons(make<ViewGroup>()));
    return panel;
}

}  // namespace

TEST(CoveredRepaint, ClosingAPopupOverAPanelKeepsEveryIconOfIt) {
    Scene scene(panelOfIcons());
    ASSERT_EQ(scene.at(15, 15), icon);
    // Over the middle icon and the panel around it, like a menu over the side bar.
    scene.openAndClose(make<Popup>(35.0, 5.0, 30.0, 30.0));
    EXPECT_EQ(scene.at(45, 15), icon) << "under the popup";
    EXPECT_EQ(scene.at(50, 33), background) << "the panel under the popup";
    EXPECT_EQ(scene.at(15, 15), icon) << "left of the popup";
    EXPECT_EQ(scene.at(75, 15), icon) << "right of the popup";
}

TEST(CoveredRepaint, AContainerThatRepaintsItselfRepaintsTheChildrenItCovered) {
    struct Case {
        const char* name;
        std::function<Ref<View>()> make;
    };
    const std::vector<Case> containers = {
        {"panel", [] { return Ref<View>(panelOfIcons()); }},
        {"painting group", [] { return Ref<View>(icons(make<Backdrop>())); }},
        {"scroll view",
         [] {
             auto scroll = make<ScrollView>();
             scroll->fillBackground = true;
             scroll->setChild(icons(make<ViewGroup>()));
             return Ref<View>(scroll);
         }},
    };
    for (const Case& c : containers) {
        for (bool whole : {true, false}) {
            Ref<View> container = c.make();
            Scene scene(container);
            if (whole)
                container->requestRepaint();
            else
                container->requestRepaint(45.0, 12.0, 30.0, 10.0);  // across two icons
            scene.window->paint();
            for (int x : {15, 50, 72, 85})
                EXPECT_EQ(scene.at(x, 15), icon) << c.name << (whole ? " whole" : " part") << " x " << x;
            EXPECT_EQ(scene.at(35, 15), background) << c.name;
        }
    }
}

TEST(CoveredRepaint, APlainLabelIsNotDrawnAgainOverItselfWhenAPopupCloses) {
    auto scroll = make<ScrollView>();
    scroll->fillBackground = true;
    auto column = make<VStack>(0.0);
    auto label = make<Label>(String::fromUtf8("Recent workspaces and more text"));
    column->addChild(label);
    scroll->setChild(column);
    Scene scene(scroll);
    int h = static_cast<int>(label->height);
    ASSERT_GT(h, 4);
    std::vector<uint32_t> before = scene.area(0, 0, 240, h);
    // Each close repaints the background only under the popup; a label drawing its whole
    // text again over the rest would make its glyphs heavier every time.
    for (int i = 0; i < 3; i++) scene.openAndClose(make<Popup>(0.0, 0.0, 30.0, 40.0));
    EXPECT_EQ(scene.area(0, 0, 240, h), before);
}

namespace {

// A dialog layer: it paints nothing of its own and holds its frame.
class DialogLayer : public ViewGroup {
public:
    bool paintsSelf() override { return false; }
};

// A view that draws nothing, so a change in it shows what lies beneath.
class Clear : public View {
public:
    bool isOpaque() override { return false; }
};

}  // namespace

TEST(CoveredRepaint, AChangeThatRepaintsTheContentUnderADialogRepaintsTheDialogOverIt) {
    auto content = make<Backdrop>();
    Scene scene(content);
    auto dialog = make<DialogLayer>();
    auto frame = make<Filled>(6);
    frame->x = 100;
    frame->y = 50;
    frame->width = 80;
    frame->height = 60;
    auto clear = make<Clear>();
    clear->x = 120;
    clear->y = 70;
    clear->width = 20;
    clear->height = 20;
    dialog->addChild(frame);
    dialog->addChild(clear);
    scene.pane->addLayer(dialog, 150);
    scene.window->layout();
    scene.window->paint();
    ASSERT_EQ(scene.at(105, 55), cover);
    // Like a wheel turn in a see-through scroll view of the About box: the content beneath
    // repaints whole, and the dialog must come back over it, its title bar included.
    clear->requestRepaint();
    scene.window->paint();
    EXPECT_EQ(scene.at(105, 55), cover);
    EXPECT_EQ(scene.at(175, 105), cover);
    EXPECT_EQ(scene.at(50, 30), background);
}
