// The window's scenes: "window" shows four coloured views in a group. Each prints "[demo] "
// lines for the hover changes, clicks, keys and wheel turns it receives; a click focuses it
// (drawn with a white frame), Tab and Shift+Tab move the focus, and a drag (press, move,
// release) is followed by the pressed view wherever the pointer goes.
#include <cstdio>

#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/View.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/window/Window.h"
#include "tools/vxui-demo/Scene.h"

namespace {

using Vx::Ref;
using namespace Vx::Uix;

// Builds a two-by-two board of focusable swatches that report their input on stdout. Input
// handlers print a line and, for hover, set a flag and request a repaint; paint then derives the
// frame from the window's current keyboard focus and the fill from that flag. The scene body
// creates the swatches, attaches click callbacks and hands the board to the window, whose focus
// listener prints each change it is told of.
class Swatch : public View {
    VX_OBJECT(Swatch, "VxUiDemo.Swatch", View)
public:
    Swatch(const char* name, uint8_t pen) : name_(name), pen_(pen) {}

    bool isFocusable() override { return true; }

    void paint(Graphics& g) override {
        Window* window = getWindow();
        // Focus is asked of the window at each paint rather than stored, so the swatch has no copy
        // to keep in step; without a window it counts as unfocused.
        bool focused = window && window->getKeyboardFocus().get() == this;
        g.setForegroundPen(focused ? 2 : 1);
        g.fillRect(0, 0, width - 1, height - 1);
        g.setForegroundPen(hovered_ ? 8 : pen_);
        g.fillRect(3, 3, width - 4, height - 4);
    }

    void onMouseEnter() override {
        std::printf("[demo] enter %s\n", name_);
        hovered_ = true;
        requestRepaint();
    }
    void onMouseExit() override {
        std::printf("[demo] exit %s\n", name_);
        hovered_ = false;
        requestRepaint();
    }

    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override {
        if (type == MouseEventType::ButtonDown && contains(px, py)) {
            std::printf("[demo] press %s button=%d at %.0f,%.0f\n", name_, button, px, py);
            if (Window* window = getWindow()) window->setKeyboardFocus(this);
        } else if (type == MouseEventType::Move && pressedHere() && !contains(px, py)) {
            // Moves inside the swatch print nothing even while pressed; only those beyond its
            // bounds count as a drag here.
            std::printf("[demo] drag %s at %.0f,%.0f\n", name_, px, py);
        }
        // Printing and focusing never consume the event: View's handler still runs for every type,
        // and its result is returned.
        return View::onMouseEvent(type, button, px, py);
    }

    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override {
        if (type != KeyboardEventType::KeyDown) return false;
        // Character 1 is let through only together with code 0x42; with another code it is
        // consumed like any other key.
        std::printf("[demo] key %s code=0x%x char=%d\n", name_, code, character);
        // Tab goes on to the window's focus traversal.
        return character != 9 && !(code == 0x42 && character == 1);
    }

    bool onMouseWheel(double delta, double px, double py) override {
        if (!contains(px, py)) return false;
        std::printf("[demo] wheel %s delta=%.0f\n", name_, delta);
        return true;
    }

    // Held as a bare pointer, so the text must outlive the swatch; the scene passes string
    // literals.
    const char* name_;
    uint8_t pen_;
    bool hovered_ = false;
};

class Board : public ViewGroup {
    VX_OBJECT(Board, "VxUiDemo.Board", ViewGroup)
public:
    void layoutChildren() override {
        double w = (width - 60) / 2, h = (height - 60) / 2;
        for (int32_t i = 0; i < getChildren()->getSize(); i++) {
            const Ref<View>& child = getChildren()->get(i);
            // Integer division picks the row. On an 800 by 600 board w is 370 and h is 270, so i =
            // 3 lands at 410,310 and ends at 780,580, leaving a margin of 20.
            child->layout(20 + (i % 2) * (w + 20), 20 + (i / 2) * (h + 20), w, h);
        }
    }
    void paint(Graphics& g) override {
        g.setForegroundPen(7);
        g.fillRect(0, 0, width - 1, height - 1);
    }
};

}  // namespace

VXUI_SCENE("window") {
    auto board = Vx::make<Board>();
    const char* names[] = {"blue", "red", "green", "yellow"};
    const uint8_t pens[] = {3, 4, 5, 6};
    for (int i = 0; i < 4; i++) {
        auto swatch = Vx::make<Swatch>(names[i], pens[i]);
        const char* name = names[i];
        // Captures the pointer by value, since the callback outlives the loop and the names array.
        swatch->onClick = [name](const Ref<View>&) {
            std::printf("[demo] click %s\n", name);
            return true;
        };
        swatch->onSecondaryClick = [name](const Ref<View>&) {
            std::printf("[demo] secondary click %s\n", name);
            return true;
        };
        board->addChild(swatch);
    }
    window->setRootView(board);
    window->addFocusChangedListener([](const Ref<View>& lost, const Ref<View>& gained) {
        auto nameOf = [](const Ref<View>& v) {
            // The cast gives null both for an empty reference and for a view of another type, so
            // either prints as "none".
            auto* swatch = dynamic_cast<Swatch*>(v.get());
            return swatch ? swatch->name_ : "none";
        };
        std::printf("[demo] focus %s -> %s\n", nameOf(lost), nameOf(gained));
    });
}
