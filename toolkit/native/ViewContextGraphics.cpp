/*
 * Turns Graphics calls into SDL calls on one renderer, with the pen colours, font and clip kept in
 * host between calls. The drawing operations ask drawingRenderer first and do nothing when it
 * answers null; then they add the translation, convert to whole pixels and draw. Clip changes go
 * through setClip, which records the clip as well as handing it to SDL, so that drawingRenderer
 * can later tell an empty clip from none. A font has to be set before text can be drawn or
 * measured.
 */
#include "toolkit/native/ViewContextGraphics.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PixelFormat.h"
#include "foundation/lang/Double.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/host/HostPalette.h"
#include "toolkit/host/HostRenderer.h"
#include "toolkit/host/HostTextCache.h"

namespace Vx::Uix {

namespace {

int32_t pixel(double v) { return Lang::Double::toInt(v); }

// A pixel span of whole coordinates, limited to what an SDL rectangle can hold.
int32_t span(int64_t from, int64_t to) {
    // Both ends are included, so 10 to 19 gives 10. The 64-bit operands keep a very wide span from
    // overflowing before it is limited. Reversed ends such as 5 to 3 give -1, which fill turns
    // away.
    const int64_t n = to - from + 1;
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// The colour is laid out as 0xAARRGGBB. An opaque one overwrites without blending; 0x80FF0000 has
// alpha 128 and is blended as red over what is there.
void setDrawColor(SDL_Renderer* renderer, uint32_t argb) {
    uint8_t alpha = static_cast<uint8_t>(argb >> 24);
    SDL_SetRenderDrawColor(renderer, static_cast<uint8_t>(argb >> 16),
                           static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb), alpha);
    SDL_SetRenderDrawBlendMode(renderer, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

}  // namespace

ViewContextGraphics::ViewContextGraphics(Ref<ViewContext> viewContext_)
    : viewContext(std::move(viewContext_)) {}

Window* ViewContextGraphics::getWindow() const {
    return viewContext ? viewContext->getWindow() : nullptr;
}

SDL_Renderer* ViewContextGraphics::renderer() {
    // The pointer is not enough to go by: the generation stored when it was taken is checked with
    // it.
    if (host.renderer && HostRenderer::isLive(host.renderer, host.rendererGeneration))
        return host.renderer;
    // The renderer it took has closed with its window: take the primary one of now.
    host.renderer = vx_ui_linux_primary_renderer();
    host.rendererGeneration = HostRenderer::generation(host.renderer);
    return host.renderer;
}

SDL_Renderer* ViewContextGraphics::drawingRenderer() {
    SDL_Renderer* r = renderer();
    // SDL takes an empty clip rectangle for no clip at all; ours lets nothing through.
    if (!r || (host.clipActive && (host.clipW <= 0 || host.clipH <= 0))) return nullptr;
    return r;
}

// The clip is recorded even when there is no renderer. An active but empty clip is given to SDL as
// no clip, and it is drawingRenderer that then holds drawing back, through the recorded size.
void ViewContextGraphics::setClip(int32_t x, int32_t y, int32_t w, int32_t h, bool active) {
    host.clipX = x;
    host.clipY = y;
    host.clipW = w;
    host.clipH = h;
    host.clipActive = active;
    SDL_Renderer* r = renderer();
    if (!r) return;
    if (active && w > 0 && h > 0) {
        SDL_Rect clip{x, y, w, h};
        SDL_RenderSetClipRect(r, &clip);
    } else {
        SDL_RenderSetClipRect(r, nullptr);
    }
}

void ViewContextGraphics::applyForegroundPen(uint8_t pen) {
    // The pen is turned into a colour now, so a later applyPaletteColor does not change what is
    // drawn until a pen is applied again.
    host.foreground = HostPalette::penColor(pen, 0xFFFFFFFFu);
}

void ViewContextGraphics::applyBackgroundPen(uint8_t pen) {
    host.background = HostPalette::penColor(pen, 0xFF000000u);
}

void ViewContextGraphics::applyPaletteColor(uint8_t pen, uint32_t color) {
    // Ordinary pens are written to the open table, if there is one; the two reserved pens are kept
    // apart from it. Other pen numbers are ignored.
    if (pen < HostPalette::count) {
        if (uint32_t* table = HostPalette::openTable()) table[pen] = color;
    } else if (pen == backgroundColorPen || pen == foregroundColorPen) {
        HostPalette::setReservedColor(pen, color);
    }
}

void ViewContextGraphics::fill(double x1, double y1, double x2, double y2, uint32_t color) {
    SDL_Renderer* r = drawingRenderer();
    if (!r) return;
    // The translation is added before the conversion, and both corners are converted on their own.
    // With translateX 10, x1 2 and x2 5, left is 12 and w is 4, since the right corner belongs to
    // the rectangle.
    const int32_t left = pixel(x1 + translateX), top = pixel(y1 + translateY);
    const int32_t w = span(left, pixel(x2 + translateX));
    const int32_t h = span(top, pixel(y2 + translateY));
    if (w < 1 || h < 1) return;
    setDrawColor(r, color);
    SDL_Rect rect{left, top, w, h};
    SDL_RenderFillRect(r, &rect);
}

void ViewContextGraphics::fillRect(double x1, double y1, double x2, double y2) {
    fill(x1, y1, x2, y2, host.foreground);
}

void ViewContextGraphics::eraseRect(double x1, double y1, double x2, double y2) {
    fill(x1, y1, x2, y2, host.background);
}

void ViewContextGraphics::drawLine(double x1, double y1, double x2, double y2) {
    SDL_Renderer* r = drawingRenderer();
    if (!r) return;
    setDrawColor(r, host.foreground);
    SDL_RenderDrawLine(r, pixel(x1 + translateX), pixel(y1 + translateY), pixel(x2 + translateX),
                       pixel(y2 + translateY));
}

void ViewContextGraphics::drawString(const Ref<Lang::String>& text, double x, double y) {
    if (!host.font || !text || text->isEmpty()) return;
    SDL_Renderer* r = drawingRenderer();
    if (!r) return;
    HostTextCache::draw(r, host.font, text->bytes(), static_cast<size_t>(text->byteLength()),
                        host.foreground, pixel(x + translateX), pixel(y + translateY));
}

double ViewContextGraphics::calculateStringWidth(const Ref<Lang::String>& text) {
    if (!host.font || !text) return 0.0;
    int width = 0;
    // A failed measurement counts as width 0, the same as having no font.
    if (!HostTextCache::measure(host.font, text->bytes(), static_cast<size_t>(text->byteLength()),
                                width))
        return 0.0;
    return width;
}

uint8_t ViewContextGraphics::getCurrentFontSize() {
    // Not limited to 0..255 as the window's back end does: the low byte of the height.
    return static_cast<uint8_t>(host.fontSize);
}

void ViewContextGraphics::setFont(const Ref<Font>& font) {
    // A font without a handle is treated like null: drawString then draws nothing and
    // calculateStringWidth gives 0.
    if (font && font->getHandle()) {
        host.font = font->getHandle();
        host.fontSize = font->getHeight();
    } else {
        host.font = nullptr;
        host.fontSize = 0;
    }
}

void ViewContextGraphics::setClipRect(const ClipRect& clip) {
    // The clip is not translated, unlike the coordinates of the drawing calls. A negative size
    // becomes 0 and the clip stays active, so nothing is drawn until it is changed.
    setClip(pixel(clip.x), pixel(clip.y), pixel(std::max(clip.width, 0.0)),
            pixel(std::max(clip.height, 0.0)), true);
}

void ViewContextGraphics::clearClipRect() { setClip(0, 0, 0, 0, false); }

void ViewContextGraphics::drawImage(const Ref<Imaging::Image>& image, double x, double y,
                                    double width, double height) {
    // Written as a negated comparison so that a NaN size is turned away too.
    if (!image || !(width > 0.0) || !(height > 0.0)) return;
    if (image->pixelFormat != Imaging::PixelFormat::ARGB || !image->pixelColors) return;
    if (image->width == 0 || image->height == 0) return;
    SDL_Renderer* r = drawingRenderer();
    if (!r) return;
    SDL_Surface* surface = Bitmap::surfaceFromImage(*image);
    if (!surface) return;
    // The surface and texture live for this one call, so the pixels are uploaded anew at each
    // draw. The whole image is stretched to the target size.
    SDL_Texture* texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, surface->w, surface->h);
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(texture, nullptr, surface->pixels, surface->pitch);
        // Width and height are pixel counts here, not an inclusive corner as in fill.
        SDL_Rect dst{pixel(x + translateX), pixel(y + translateY), pixel(width), pixel(height)};
        SDL_RenderCopy(r, texture, nullptr, &dst);
        SDL_DestroyTexture(texture);
    }
    // Freed even when no texture could be made.
    SDL_FreeSurface(surface);
}

void ViewContextGraphics::drawBitmap(const Ref<Bitmap>& bitmap, double x, double y, double width,
                                     double height) {
    if (!bitmap || !(width > 0.0) || !(height > 0.0)) return;
    SDL_Renderer* r = drawingRenderer();
    if (!r) return;
    // A texture the bitmap already has is used as it is, never remade for this renderer (SDL
    // refuses to copy one of another renderer, which then draws nothing).
    SDL_Texture* texture = bitmap->host.texture.texture;
    if (!texture) texture = bitmap->textureFor(r);
    if (!texture) return;
    SDL_Rect dst{pixel(x + translateX), pixel(y + translateY), pixel(width), pixel(height)};
    SDL_RenderCopy(r, texture, nullptr, &dst);
}

// Moves no pixels and reports false whatever the arguments.
bool ViewContextGraphics::scrollRect(uint8_t, double, double, double, double, double, double) { return false; }

void ViewContextGraphics::beginPainting(const ClipRect* area) {
    // Without an area the clip stays as it was.
    if (!area || !renderer()) return;
    int32_t w = pixel(std::max(area->width, 0.0));
    int32_t h = pixel(std::max(area->height, 0.0));
    // Differs from setClipRect: an empty area, say 0 by 20, switches the clip off instead of
    // blocking all drawing.
    setClip(pixel(area->x), pixel(area->y), w, h, w > 0 && h > 0);
}

void ViewContextGraphics::endPainting() {
    if (!renderer()) return;
    // Removes the clip altogether; one that was set before beginPainting is not brought back.
    setClip(0, 0, 0, 0, false);
}

}  // namespace Vx::Uix
