// Vx::Uix::PaintScope: a clip push and a translation that undo themselves.
//
// A view's paint may raise; the graphics must still leave each paintAll step as it came in
// (same translation, same clip stack), or every later pass draws in the wrong place. The
// scope pushes the clip (when given) and translates on construction and undoes both, in
// reverse, when it goes.
#pragma once

#include "toolkit/graphics/ClipRect.h"
#include "toolkit/graphics/Graphics.h"

namespace Vx::Uix {

class PaintScope {
public:
    PaintScope(Graphics& g, const ClipRect& clip, double dx, double dy)
        : g_(g), dx_(dx), dy_(dy), popClip_(true) {
        g_.pushClipRect(clip);
        g_.translate(dx_, dy_);
    }
    PaintScope(Graphics& g, double dx, double dy) : g_(g), dx_(dx), dy_(dy), popClip_(false) {
        g_.translate(dx_, dy_);
    }
    ~PaintScope() {
        g_.translate(-dx_, -dy_);
        if (popClip_) g_.popClipRect();
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    Graphics& g_;
    double dx_;
    double dy_;
    bool popClip_;
};

}  // namespace Vx::Uix
