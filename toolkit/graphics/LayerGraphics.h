// Vx::Uix::LayerGraphics: the SDL2 drawing back end, into a window or into a renderable bitmap.
//
// Several graphics share one renderer and SDL keeps one render target and one clip per
// renderer, so every drawing call first re-establishes its own target (through HostRenderer's
// table), clip and colour. Pens are looked up in the current host palette when applied; the
// applied colour is kept. Text is drawn with SDL2_ttf through the run cache (HostTextCache),
// pixel for pixel as SDL2_ttf renders it. Nothing here raises: a missing renderer, font,
// texture or image data, or a degenerate size, draws nothing.
#pragma once

#include <cstdint>

#include "toolkit/graphics/Graphics.h"

struct SDL_Renderer;
struct SDL_Texture;
struct _TTF_Font;

namespace Vx::Uix {

class RenderableBitmap;
class Window;

class LayerGraphics : public Graphics {
    VX_OBJECT(LayerGraphics, "Vx.Uix.LayerGraphics", Graphics)
public:
    struct Rgba {
        uint8_t r, g, b, a;
    };
    // The host state: renderer and target are copied when the graphics is made.
    struct Host {
        SDL_Renderer* renderer = nullptr;
        uint64_t rendererGeneration = 0;
        SDL_Texture* target = nullptr;
        Rgba foreground{255, 255, 255, 255};
        Rgba background{0, 0, 0, 255};
        int32_t clipX = 0, clipY = 0, clipW = 0, clipH = 0;
        bool clipActive = false;
        _TTF_Font* font = nullptr;
        int32_t fontSize = 0;
    };

    LayerGraphics() = default;

    // The window's own graphics; `renderer` is the window's renderer (may be null).
    static Ref<LayerGraphics> fromWindow(Window* window, SDL_Renderer* renderer);
    static Ref<LayerGraphics> fromRenderableBitmap(const Ref<RenderableBitmap>& bitmap);

    // Copies (sx, sy, sw, sh) of the bitmap's texture, unscaled, to (dx, dy) plus the
    // translation; only a bitmap that already has a texture.
    void blitBitmapRect(const Ref<Bitmap>& bitmap, double sx, double sy, double sw, double sh,
                        double dx, double dy);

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

    // The renderer drawn with, null when there is none or it has closed.
    SDL_Renderer* getRenderer() const noexcept;

    Ref<RenderableBitmap> targetBitmap;
    // Non-owning: the window owns its graphics.
    Window* targetWindow = nullptr;
    Host host;

private:
    // The renderer when it may be drawn with, with target and clip selected; else null.
    SDL_Renderer* prepare();
    void applyClip(SDL_Renderer* renderer) const;
    void fillPixels(SDL_Renderer* renderer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    const Rgba& color, bool restoreForeground);
};

}  // namespace Vx::Uix
