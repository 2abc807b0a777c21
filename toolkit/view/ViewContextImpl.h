// Vx::Uix::ViewContextImpl: the context a window makes for its views.
//
// It holds a plain back link to the window, which owns it; the window clears the link with
// setWindow(nullptr) before it goes, so views that outlive it find no window.
#pragma once

#include "foundation/lang/Object.h"
#include "toolkit/view/ViewContext.h"

namespace Vx::Uix {

class ViewContextImpl : public Lang::Object, public ViewContext {
    VX_OBJECT(ViewContextImpl, "Vx.Uix.ViewContextImpl", Lang::Object)
    VX_IMPLEMENTS()
public:
    ViewContextImpl() noexcept = default;

    void setWindow(Window* w) noexcept { window = w; }
    Window* getWindow() const override { return window; }

    Window* window = nullptr;
};

}  // namespace Vx::Uix
