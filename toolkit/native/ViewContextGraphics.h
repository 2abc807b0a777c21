// Vx::Uix::ViewContextGraphics: a spare drawing back end that draws straight onto the primary
// renderer (the renderer of the window opened last) through a view context.
//
// It keeps the drawing conventions of LayerGraphics (translation, inclusive fillRect corners,
// top-left text position, pens from the host palette) but manages no render target: it draws
// wherever the renderer points, under the clip last set on the renderer. The toolkit's own
// paint cycle never makes one. Nothing here raises; without a renderer nothing is drawn.
#pragma once

#include <cstdint>

#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/ViewContext.h"

struct SDL_Renderer;
struct _TTF_Font;

namespace Vx::Uix {

class Window;

class ViewContextGraphics : public Graphics {
    VX_OBJECT(ViewContextGraphics, "Vx.Uix.ViewContextGraphics", Graphics)
public:
    struct Host {
        // Taken from the primary renderer by the first operation that needs it.
        SDL_Renderer* renderer = nullptr;
        uint64_t rendererGeneration = 0;
        uint32_t foreground = 0xFFFFFFFFu;
        uint32_t background = 0xFF000000u;
        int32_t clipX = 0, clipY = 0, clipW = 0, clipH = 0;
        bool clipActive = false;
        _TTF_Font* font = nullptr;
        int32_t fontSize = 0;
    };

    explicit ViewContextGraphics(Ref<ViewContext> viewContext);

    Window* getWindow() const;

    bool scrollRect(uint8_t pen, double x, double y, double width, double height, double dx,
                    double dy) override;
    void applyForegroundPen(uint8_t pen) override;
    void applyBackgroundPen(uint8_t pen) override;
    void applyPaletteColor(uint8_t pen, uint32_t color) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void fillRect(double x1, double y1, double x2, double y2) override;
    void eraseRect(double x1, double y1, double x2, double y2) override;
    void drawString(const Ref<Lang::String>& text, double x, double y) override;
    double calculateStringWidth(const Ref<Lang::String>& text) override;
    uint8_t getCurrentFontSize() override;
    void setFont(const Ref<Font>& font) override;
    void setClipRect(const ClipRect& clip) override;
    void clearClipRect() override;
    void drawImage(const Ref<Imaging::Image>& image, double x, double y, double width,
                   double height) override;
    void drawBitmap(const Ref<Bitmap>& bitmap, double x, double y, double width,
                    double height) override;
    void beginPainting(const ClipRect* area) override;
    void endPainting() override;

    Ref<ViewContext> viewContext;
    Host host;

private:
    // The renderer, taken from the primary one when there is none yet or it has closed.
    SDL_Renderer* renderer();
    // The renderer to draw with now, or null (none, or an empty clip that lets nothing through).
    SDL_Renderer* drawingRenderer();
    void setClip(int32_t x, int32_t y, int32_t w, int32_t h, bool active);
    void fill(double x1, double y1, double x2, double y2, uint32_t color);
};

}  // namespace Vx::Uix
