// Views that record what the window hands them, for the window's tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/View.h"
#include "toolkit/view/ViewGroup.h"

namespace WindowTests {

using Log = std::vector<std::string>;

inline std::string fmt(const char* format, double a, double b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// Logs "<name> enter", "<name> exit", "<name> key t/c/ch" and "<name> mouse t/b x,y" lines.
template <class Base>
class Probe : public Base {
public:
    Probe(const char* name, Log& log) : name_(name), log_(log) {}

    void onMouseEnter() override { log_.push_back(name_ + " enter"); }
    void onMouseExit() override { log_.push_back(name_ + " exit"); }
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override {
        log_.push_back(name_ + " key " + std::to_string(type) + "/" + std::to_string(code) + "/" +
                       std::to_string(character));
        return consumeKeys;
    }
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override {
        log_.push_back(name_ + " mouse " + std::to_string(type) + "/" + std::to_string(button) +
                       fmt(" %.0f,%.0f", px, py));
        if (throwOnMouse) {
            throwOnMouse = false;
            VX_FAIL("probe failed");
        }
        return Base::onMouseEvent(type, button, px, py);
    }
    bool onMouseWheel(double delta, double px, double py) override {
        log_.push_back(name_ + " wheel " + fmt("%.0f %.0f", delta, px) + fmt(",%.0f", py, 0));
        return true;
    }
    bool isFocusable() override { return focusable; }
    bool claimsControlKey(int32_t, int32_t character) override { return character == claimedCharacter; }
    bool keepsKeysInside() override { return keepsKeys; }
    void paint(Vx::Uix::Graphics& g) override {
        paints++;
        if (throwOnPaint) VX_FAIL("paint failed");
        if (color) {
            g.setForegroundColor(color);
            g.fillRect(0, 0, this->width - 1, this->height - 1);
        }
    }
    bool isOpaque() override { return opaque; }
    void layout(double nx, double ny, double nw, double nh) override {
        layouts++;
        Base::layout(nx, ny, nw, nh);
    }
    void invalidateOverlapping(const Vx::Ref<Vx::Uix::Rectangle>& rect) override {
        invalidations++;
        Base::invalidateOverlapping(rect);
    }

    std::string name_;
    Log& log_;
    bool consumeKeys = false;
    bool focusable = false;
    // Keeps the keys inside it while the focus is there, as a dialog does.
    bool keepsKeys = false;
    // The Ctrl letter's character the probe claims ahead of the menu bar; -1 for none.
    int32_t claimedCharacter = -1;
    // Throws from the next mouse event (once).
    bool throwOnMouse = false;
    bool throwOnPaint = false;
    bool opaque = true;
    uint32_t color = 0;
    int paints = 0;
    int invalidations = 0;
    int layouts = 0;
};

using ProbeView = Probe<Vx::Uix::View>;
using ProbeGroup = Probe<Vx::Uix::ViewGroup>;

// The lines of the log that contain `word`.
inline Log only(const Log& log, const std::string& word) {
    Log out;
    for (const std::string& line : log)
        if (line.find(word) != std::string::npos) out.push_back(line);
    return out;
}

// The hover lines of the log ("<name> enter", "<name> exit").
inline Log hover(const Log& log) {
    Log out;
    for (const std::string& line : log)
        if (line.ends_with(" enter") || line.ends_with(" exit")) out.push_back(line);
    return out;
}

inline void place(Vx::Uix::View& view, double x, double y, double w, double h) {
    view.x = x;
    view.y = y;
    view.width = w;
    view.height = h;
}

}  // namespace WindowTests
