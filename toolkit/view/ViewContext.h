// Vx::Uix::ViewContext: how an attached view reaches its window.
//
// A view is attached exactly while it holds a context; every attached view of one window
// holds the same context object, which the window makes for itself and hands to its root.
#pragma once

#include "foundation/lang/AnyInterface.h"

namespace Vx::Uix {

class Window;

class ViewContext : public Lang::AnyInterface {
public:
    // The window, or null when the context is not (or no longer) bound to one. The window is
    // not owned through the context: the window owns the context.
    virtual Window* getWindow() const = 0;

protected:
    ~ViewContext() = default;
};

}  // namespace Vx::Uix
