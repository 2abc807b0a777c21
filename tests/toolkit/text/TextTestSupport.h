// Shared pieces of the text-widget tests: an offscreen window with a monospaced font (so
// expected widths follow from the window's own measurement), a measure of 10 pixels per
// UTF-16 unit for the pure wrapping and truncation rules, a tooltip presenter that records
// what the views ask of it, and UTF-8 shortcuts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lang/String.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/TooltipPresenter.h"
#include "toolkit/view/View.h"
#include "toolkit/window/Window.h"

namespace VxTest::Text {

using Vx::Ref;
using Vx::Lang::String;

inline Ref<String> str(const std::string& utf8) { return String::fromUtf8(utf8); }
inline std::string text(const Ref<String>& s) { return s ? s->toStdString() : std::string("<null>"); }

// U+1F600, two UTF-16 units.
inline const std::string emoji = "\xF0\x9F\x98\x80";

// Ten pixels per UTF-16 unit.
inline double tenPerUnit(const Ref<String>& s) { return 10.0 * s->length(); }

inline Ref<Vx::Uix::Font> monoFont() { return Vx::Uix::Font::loadFont(str("DejaVu Sans Mono"), 12); }

// An offscreen window whose own font is the monospaced one, closed when the test ends (a
// host window left open keeps what the video driver allocated for it).
class OpenWindow {
public:
    OpenWindow(int width, int height) : window(VxTest::Headless::openWindow(width, height)) {
        window->font = monoFont();
    }
    ~OpenWindow() { window->close(); }
    OpenWindow(const OpenWindow&) = delete;
    OpenWindow& operator=(const OpenWindow&) = delete;
    Vx::Uix::Window* operator->() const { return window.get(); }
    Vx::Uix::Window& operator*() const { return *window; }

    Ref<Vx::Uix::Window> window;
};

inline double widthOf(Vx::Uix::Window& window, const std::string& utf8) {
    return window.calculateStringWidth(window.font, str(utf8));
}

// Records the tooltip requests; installed for the life of the object.
class RecordingTooltips final : public Vx::Lang::Object, public Vx::Uix::TooltipPresenter {
    VX_OBJECT(RecordingTooltips, "VxTest.Text.RecordingTooltips", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    struct Shown {
        Vx::Uix::View* owner;
        std::string text;
        double x;
        double y;
    };
    RecordingTooltips() { Vx::Uix::View::tooltipPresenter = this; }
    ~RecordingTooltips() {
        Vx::Uix::View::tooltipPresenter = nullptr;
        Vx::Uix::View::tooltipOwner = nullptr;
    }
    void showTooltipText(Vx::Uix::View* owner, const Ref<String>& value, double x, double y) override {
        if (!value || value->isEmpty() || Vx::Uix::View::tooltipOwner == owner) return;
        shown.push_back({owner, value->toStdString(), x, y});
        Vx::Uix::View::tooltipOwner = owner;
    }
    void hideTooltip() override { hides++; }

    std::vector<Shown> shown;
    int hides = 0;
};

}  // namespace VxTest::Text
