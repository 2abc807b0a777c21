/*
 * Paints the splash in layers: picture or plain background first, then the bar's track, then its
 * filled part, so the bar stays visible on top. setProgress only stores the percent and asks for a
 * repaint; the next paint turns it into pixels.
 */
#include "ide/program/SplashRoot.h"

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"

namespace RiDir {

using Vx::Ref;

SplashRoot::SplashRoot(const Ref<Vx::Uix::Bitmap>& bitmap) : bitmap(bitmap) {}

double SplashRoot::minWidth() { return bitmap ? bitmap->getWidth() : 1.0; }

double SplashRoot::minHeight() { return bitmap ? bitmap->getHeight() : 1.0; }

void SplashRoot::setProgress(int32_t percent) {
    VX_FRAME();
    int32_t clamped = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    if (clamped == progress) return;
    progress = clamped;
    requestRepaint();
}

void SplashRoot::paint(Vx::Uix::Graphics& g) {
    VX_FRAME();
    View::paint(g);
    double w = width;
    double h = height;
    if (w <= 0.0 || h <= 0.0) return;
    if (bitmap) {
        g.drawBitmap(bitmap, 0.0, 0.0, w, h);
    } else {
        g.setForegroundPen(backgroundPen);
        g.fillRect(0.0, 0.0, w - 1.0, h - 1.0);
    }
    double bar = barHeight < h ? barHeight : h;
    g.setForegroundPen(barTrackPen);
    g.fillRect(0.0, h - bar, w - 1.0, h - 1.0);
    // The filled part is the whole pixels of W x progress / 100, in 64 bits so no width wraps.
    int64_t filled = static_cast<int64_t>(Vx::Lang::Double::toInt(w)) * progress;
    // Below 100 not even one whole pixel is filled, so nothing is drawn. A width of 400 at 50
    // percent gives 20000, hence columns 0 to 199.
    if (filled >= 100) {
        g.setForegroundPen(barFillPen);
        g.fillRect(0.0, h - bar, static_cast<double>(filled / 100 - 1), h - 1.0);
    }
}

}  // namespace RiDir
