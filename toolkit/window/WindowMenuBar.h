// Vx::Uix::WindowMenuBar: how a menu bar drawn inside the window plugs into it.
//
// The window reserves getReservedHeight() pixels along the top of its content area (below the
// border's top inset): the root view is laid out, painted and hit-tested below the bar. The
// bar gets the first look at key events (after a view registered with setKeyFirstView, while
// that view has the focus, and after the focused view for the Ctrl letters it claims) and, before
// the window's mouse listeners, at mouse events that no view has captured or pressed; what it
// takes goes no further. It is rebuilt by the event drain whenever the window's strip or its
// generation changed.
#pragma once

#include <cstdint>

#include "foundation/lang/AnyInterface.h"
#include "foundation/lang/Ref.h"

namespace Vx::Uix {

class Graphics;
class MenuStrip;
class Window;

class WindowMenuBar : public Lang::AnyInterface {
public:
    // Called by Window::setMenuBar (with null when the bar is taken out again).
    virtual void attachToWindow(Window* window) = 0;
    // The height kept free for the bar; the window reads it when it lays out and paints.
    virtual double getReservedHeight() = 0;
    // Builds the bar from the strip (null for none).
    virtual void rebuild(const Ref<MenuStrip>& strip) = 0;
    // Key events as the window translated them; true when the bar consumed the event (a key
    // equivalent ran, an open menu took the key).
    virtual bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) = 0;
    // Mouse events in window coordinates; true when the bar consumed the event.
    virtual bool onMouseEvent(int32_t type, int32_t button, double x, double y) = 0;
    // Paints the bar inside (x, y, width, height) of the window, given in window coordinates,
    // on the window's offscreen graphics with that area pushed as clip and no translation. The
    // bar decides whether it must paint (g.shouldRepaintAll(), or its own request) and reports
    // what it painted with the window's expandDirtyBounds. It asks for a paint cycle through
    // the window's requestRepaint.
    virtual void paintBar(Graphics& g, double x, double y, double width, double height) = 0;
};

}  // namespace Vx::Uix
