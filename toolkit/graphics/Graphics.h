// Vx::Uix::Graphics: the drawing context every view paints through.
//
// It owns what all drawing shares: a translation added to every coordinate, a stack of clip
// rectangles in absolute target pixels (the last entry is the current clip), the foreground
// and background as palette pens or RGB colours, and the repaint-all flag of the current paint
// pass. Back ends implement the seventeen drawing operations; coordinates are Doubles in the
// view's space, converted to whole pixels by truncation toward zero after the translation is
// added. RGB colours are 0xAARRGGBB with an alpha byte of 0 meaning opaque; they reach the back
// end through the two reserved pens 254 (background) and 255 (foreground).
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/imaging/Image.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/ClipRect.h"

namespace Vx::Uix {

class Bitmap;
class Font;

class Graphics : public Lang::Object {
    VX_OBJECT(Graphics, "Vx.Uix.Graphics", Lang::Object)
public:
    static constexpr uint8_t foregroundColorPen = 255;
    static constexpr uint8_t backgroundColorPen = 254;

    Graphics();

    // The drawing operations, in slot order. scrollRect answers whether it moved the pixels:
    // false from a back end that cannot read its own pixels, and when the move would touch a
    // covered area (below); the caller then paints the area afresh.
    virtual bool scrollRect(uint8_t pen, double x, double y, double width, double height, double dx,
                            double dy) = 0;
    virtual void applyForegroundPen(uint8_t pen) = 0;
    virtual void applyBackgroundPen(uint8_t pen) = 0;
    virtual void applyPaletteColor(uint8_t pen, uint32_t color) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    // Both corners inclusive: fillRect (0, 0, w - 1, h - 1) fills a w by h area.
    virtual void fillRect(double x1, double y1, double x2, double y2) = 0;
    virtual void eraseRect(double x1, double y1, double x2, double y2) = 0;
    // (x, y) is the top-left corner of the text's box, not the baseline.
    virtual void drawString(const Ref<Lang::String>& text, double x, double y) = 0;
    virtual double calculateStringWidth(const Ref<Lang::String>& text) = 0;
    virtual uint8_t getCurrentFontSize() = 0;
    virtual void setFont(const Ref<Font>& font) = 0;
    virtual void setClipRect(const ClipRect& clip) = 0;
    virtual void clearClipRect() = 0;
    virtual void drawImage(const Ref<Imaging::Image>& image, double x, double y, double width,
                           double height) = 0;
    virtual void drawBitmap(const Ref<Bitmap>& bitmap, double x, double y, double width,
                            double height) = 0;
    // `area` may be null (no clip).
    virtual void beginPainting(const ClipRect* area) = 0;
    virtual void endPainting() = 0;

    // The areas, in absolute target pixels, that views above the one being painted cover (the
    // layered pane sets them while it paints a lower layer; null otherwise). Their pixels are
    // not the painting view's, so a move must not carry them along or overwrite them.
    const Ref<Collections::List<ClipRect>>& getCoveredAreas() const noexcept { return coveredAreas; }
    void setCoveredAreas(const Ref<Collections::List<ClipRect>>& areas) { coveredAreas = areas; }
    // Whether moving the rectangle (x, y, width, height), absolute target pixels, by (dx, dy)
    // leaves every covered area alone, at its source and at its destination.
    bool movesOnlyOwnPixels(double x, double y, double width, double height, double dx, double dy) const;

    void translate(double dx, double dy) noexcept {
        translateX += dx;
        translateY += dy;
    }
    double getTranslateX() const noexcept { return translateX; }
    double getTranslateY() const noexcept { return translateY; }

    void pushClipRect(const ClipRect& clip);
    // Eight zeros, and nothing else, when the stack is empty.
    ClipRect popClipRect();
    ClipRect getCurrentClipRect() const;
    bool hasCurrentClipRect() const noexcept { return !clipStack->isEmpty(); }
    // Half-open test against the current clip, without the translation; true with no clip.
    bool isInClipArea(double x, double y) const;

    void setForegroundPen(uint8_t pen);
    void setBackgroundPen(uint8_t pen);
    void setForegroundColor(uint32_t color);
    void setBackgroundColor(uint32_t color);
    bool hasForegroundColor() const noexcept { return foregroundColorSet; }
    uint32_t getForegroundColor() const noexcept { return foregroundColor; }
    bool hasBackgroundColor() const noexcept { return backgroundColorSet; }
    uint32_t getBackgroundColor() const noexcept { return backgroundColor; }

    bool shouldRepaintAll() const noexcept { return repaintAll; }
    void requestRepaintAll() noexcept { repaintAll = true; }
    void finalizeRepaintCycle() noexcept { repaintAll = false; }

    double translateX = 0.0;
    double translateY = 0.0;
    bool repaintAll = false;
    Ref<Collections::List<ClipRect>> clipStack;
    Ref<Collections::List<ClipRect>> coveredAreas;
    // The foreground is an RGB colour rather than a pen (read with hasForegroundColor).
    bool foregroundColorSet = false;
    uint32_t foregroundColor = 0;
    bool backgroundColorSet = false;
    uint32_t backgroundColor = 0;
};

}  // namespace Vx::Uix
