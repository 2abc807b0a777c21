/*
 * Turns the drawing operations into SDL2 renderer calls on a window or a texture. Most of them go
 * through prepare(), which gets the live renderer, selects the target and sets the clip; then the
 * translation is added and the result truncated to pixels. Clip, colours and font are kept in
 * host, since another graphics may have changed the renderer's state between two calls.
 * beginPainting and endPainting bracket a paint pass: the first sets target and clip, the second
 * removes the clip and gives the renderer back to the window.
 */
#include "toolkit/graphics/LayerGraphics.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/imaging/PixelFormat.h"
#include "foundation/lang/Double.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/host/HostPalette.h"
#include "toolkit/host/HostRenderer.h"
#include "toolkit/host/HostTextCache.h"

namespace Vx::Uix {

namespace {

// VXUI_CLIP_LOG: read once, on first need.
bool clipLogging() {
    // A static local is initialised once, so changing the variable while the program runs has no
    // effect. Only a value that starts with '1' turns logging on.
    static const bool on = [] {
        const char* value = std::getenv("VXUI_CLIP_LOG");
        return value && value[0] == '1';
    }();
    return on;
}

// Callers add the translation before converting, because truncating the parts separately can lose
// a pixel: 0.6 + 0.6 gives 1, while 0.6 alone gives 0 each time.
int32_t pixel(double v) { return Lang::Double::toInt(v); }

// A pixel span of whole coordinates, limited to what an SDL rectangle can hold.
int32_t span(int64_t from, int64_t to) {
    // Both ends count, so 3 to 7 is 5 pixels, and 7 to 3 gives -3, which fillPixels rejects. The
    // 64-bit difference can't overflow: 0 to INT32_MAX is one more than an int32_t holds and gets
    // limited below.
    const int64_t n = to - from + 1;
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Each cast keeps the low eight bits of the shifted value: 0x80FF0000 becomes r 255, g 0, b 0, a
// 128. The alpha byte is passed through unchanged.
LayerGraphics::Rgba rgba(uint32_t argb) {
    return {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
            static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
}

void setDrawColor(SDL_Renderer* renderer, const LayerGraphics::Rgba& c) {
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
    // A translucent colour blends; an opaque one is written as it is (the faster path).
    SDL_SetRenderDrawBlendMode(renderer, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

}  // namespace

Ref<LayerGraphics> LayerGraphics::fromWindow(Window* window, SDL_Renderer* renderer) {
    Ref<LayerGraphics> g = make<LayerGraphics>();
    g->targetWindow = window;
    g->host.renderer = renderer;
    // The generation is noted beside the pointer because an address alone can't tell this renderer
    // from a later one made at the same place.
    g->host.rendererGeneration = HostRenderer::generation(renderer);
    // A null target stands for the window itself.
    g->host.target = nullptr;
    return g;
}

Ref<LayerGraphics> LayerGraphics::fromRenderableBitmap(const Ref<RenderableBitmap>& bitmap) {
    Ref<LayerGraphics> g = make<LayerGraphics>();
    g->targetBitmap = bitmap;
    if (bitmap && bitmap->bitmap) {
        // The bitmap's own slot, which goes empty when its renderer closes, so a graphics made
        // after that has no renderer instead of a stale one.
        const HostRenderer::TextureSlot& slot = bitmap->bitmap->host.texture;
        // The slot must still hold the renderer and texture that the renderable bitmap noted. If
        // either differs, host keeps its null renderer and the drawing calls return early.
        if (slot.texture && slot.renderer == bitmap->host.renderer &&
            slot.texture == bitmap->host.texture) {
            g->host.renderer = slot.renderer;
            g->host.target = slot.texture;
            g->host.rendererGeneration = HostRenderer::generation(slot.renderer);
        }
    }
    return g;
}

SDL_Renderer* LayerGraphics::getRenderer() const noexcept {
    // Asked anew on each call, so a graphics that outlives its renderer gets null here and stops
    // drawing.
    return HostRenderer::isLive(host.renderer, host.rendererGeneration) ? host.renderer : nullptr;
}

void LayerGraphics::applyClip(SDL_Renderer* renderer) const {
    if (host.clipActive) {
        // The clip is already in target pixels, so no translation is added.
        SDL_Rect clip{host.clipX, host.clipY, host.clipW, host.clipH};
        SDL_RenderSetClipRect(renderer, &clip);
    } else {
        SDL_RenderSetClipRect(renderer, nullptr);
    }
}

SDL_Renderer* LayerGraphics::prepare() {
    SDL_Renderer* renderer = getRenderer();
    if (!renderer) return nullptr;
    // SDL treats an empty clip rectangle as no clip at all; ours lets nothing through.
    if (host.clipActive && (host.clipW <= 0 || host.clipH <= 0)) return nullptr;
    // The target comes before the clip: SDL changes the clip along with the render target, so one
    // set earlier would not hold for the new target.
    HostRenderer::selectTarget(renderer, host.target);
    applyClip(renderer);
    return renderer;
}

void LayerGraphics::applyForegroundPen(uint8_t pen) {
    // host.foreground is the value that counts, and it is kept even without a renderer. The
    // drawing calls read it again, since another graphics may have changed the renderer's colour.
    host.foreground = rgba(HostPalette::penColor(pen, 0xFFFFFFFFu));
    if (SDL_Renderer* renderer = getRenderer()) setDrawColor(renderer, host.foreground);
}

void LayerGraphics::applyBackgroundPen(uint8_t pen) {
    // Not sent to the renderer: eraseRect sets it for its own fill and then puts the foreground
    // back.
    host.background = rgba(HostPalette::penColor(pen, 0xFF000000u));
}

void LayerGraphics::applyPaletteColor(uint8_t pen, uint32_t color) {
    // Ordinary pens change the open palette table, and the colour is dropped when no table is
    // open. The two reserved pens are stored apart from it, and a pen that is neither is ignored.
    if (pen < HostPalette::count) {
        if (uint32_t* table = HostPalette::openTable()) table[pen] = color;
    } else if (pen == backgroundColorPen || pen == foregroundColorPen) {
        HostPalette::setReservedColor(pen, color);
    }
}

void LayerGraphics::fillPixels(SDL_Renderer* renderer, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, const Rgba& color, bool restoreForeground) {
    const int32_t w = span(x1, x2);
    const int32_t h = span(y1, y2);
    // Corners must come in order. A 0 by 0 area, passed as (0, 0, -1, -1) with no translation, has
    // a span of 0 and is skipped here.
    if (w < 1 || h < 1) return;
    setDrawColor(renderer, color);
    SDL_Rect rect{x1, y1, w, h};
    SDL_RenderFillRect(renderer, &rect);
    if (restoreForeground) setDrawColor(renderer, host.foreground);
}

void LayerGraphics::fillRect(double x1, double y1, double x2, double y2) {
    SDL_Renderer* renderer = prepare();
    if (!renderer) return;
    // With translateX = 5, x1 = 10 and x2 = 19 become 15 and 24, which is 10 pixels wide.
    const int32_t left = pixel(x1 + translateX), top = pixel(y1 + translateY);
    const int32_t right = pixel(x2 + translateX), bottom = pixel(y2 + translateY);
    fillPixels(renderer, left, top, right, bottom, host.foreground, false);
    // The same span test as in fillPixels, so a fill that was skipped is not logged.
    if (clipLogging() && span(left, right) >= 1 && span(top, bottom) >= 1)
        std::fprintf(stderr,
                     "[fillRect] tgt=%p x=%d y=%d w=%d h=%d clip(x=%d y=%d w=%d h=%d active=%d)\n",
                     static_cast<void*>(host.target), left, top, span(left, right),
                     span(top, bottom), host.clipX, host.clipY, host.clipW, host.clipH,
                     host.clipActive ? 1 : 0);
}

void LayerGraphics::eraseRect(double x1, double y1, double x2, double y2) {
    SDL_Renderer* renderer = prepare();
    if (!renderer) return;
    // A translucent background blends over the old pixels instead of replacing them, because
    // setDrawColor picks the blend mode from the alpha.
    fillPixels(renderer, pixel(x1 + translateX), pixel(y1 + translateY), pixel(x2 + translateX),
               pixel(y2 + translateY), host.background, true);
}

void LayerGraphics::drawLine(double x1, double y1, double x2, double y2) {
    SDL_Renderer* renderer = prepare();
    if (!renderer) return;
    setDrawColor(renderer, host.foreground);
    SDL_RenderDrawLine(renderer, pixel(x1 + translateX), pixel(y1 + translateY),
                       pixel(x2 + translateX), pixel(y2 + translateY));
}

void LayerGraphics::setClipRect(const ClipRect& clip) {
    SDL_Renderer* renderer = getRenderer();
    if (!renderer) return;
    // Selected first, so that the clip lands on this graphics' target and not on the one used
    // last.
    HostRenderer::selectTarget(renderer, host.target);
    host.clipX = pixel(clip.x);
    host.clipY = pixel(clip.y);
    // Negative and NaN sizes fail the comparison and become 0. Such a clip stays active, and
    // prepare() then refuses to draw, so an empty clip hides everything.
    host.clipW = pixel(clip.width > 0.0 ? clip.width : 0.0);
    host.clipH = pixel(clip.height > 0.0 ? clip.height : 0.0);
    host.clipActive = true;
    applyClip(renderer);
    if (clipLogging())
        std::fprintf(stderr, "[clip.set] tgt=%p x=%d y=%d w=%d h=%d active=%d trX=%d trY=%d\n",
                     static_cast<void*>(host.target), host.clipX, host.clipY, host.clipW,
                     host.clipH, 1, 0, 0);
}

void LayerGraphics::clearClipRect() {
    SDL_Renderer* renderer = getRenderer();
    if (renderer) {
        HostRenderer::selectTarget(renderer, host.target);
        SDL_RenderSetClipRect(renderer, nullptr);
    }
    // Done without a renderer too, so that no old clip is left in host.
    host.clipActive = false;
}

void LayerGraphics::drawString(const Ref<Lang::String>& text, double x, double y) {
    // Tested before prepare(), so a call with nothing to draw leaves the renderer's target and
    // clip alone.
    if (!host.font || !text || text->isEmpty()) return;
    SDL_Renderer* renderer = prepare();
    if (!renderer) return;
    const std::string_view bytes = text->view();
    const Rgba& c = host.foreground;
    // Packs the kept colour back into the 0xAARRGGBB form that rgba() took apart.
    const uint32_t argb = (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
                          (static_cast<uint32_t>(c.g) << 8) | c.b;
    HostTextCache::draw(renderer, host.font, bytes.data(), bytes.size(), argb,
                        pixel(x + translateX), pixel(y + translateY));
}

double LayerGraphics::calculateStringWidth(const Ref<Lang::String>& text) {
    // Needs a font but no renderer, so text can be measured even when nothing can be drawn.
    if (!host.font || !text || text->isEmpty()) return 0.0;
    const std::string_view bytes = text->view();
    int w = 0;
    HostTextCache::measure(host.font, bytes.data(), bytes.size(), w);
    return w;
}

uint8_t LayerGraphics::getCurrentFontSize() {
    if (host.fontSize <= 0) return 0;
    // fontSize is the line skip taken in setFont; 300 is answered as 255.
    return host.fontSize > 254 ? 255 : static_cast<uint8_t>(host.fontSize);
}

void LayerGraphics::setFont(const Ref<Font>& font) {
    if (font && font->getHandle()) {
        // The handle is borrowed and no reference to the Font is kept, so the Font must stay alive
        // while this graphics may use it. The shared ones from loadFont do.
        host.font = font->getHandle();
        host.fontSize = font->getLineSkip();
    } else {
        host.font = nullptr;
        host.fontSize = 0;
    }
}

void LayerGraphics::drawImage(const Ref<Imaging::Image>& image, double x, double y, double width,
                              double height) {
    // Written as !(width > 0.0) so that NaN is rejected too; width <= 0.0 would let it through.
    if (!image || !(width > 0.0) || !(height > 0.0)) return;
    if (image->pixelFormat != Imaging::PixelFormat::ARGB || !image->pixelColors) return;
    if (image->width == 0 || image->height == 0) return;
    SDL_Renderer* renderer = prepare();
    if (!renderer) return;
    // The same conversion as an image bitmap, so an image looks alike drawn either way.
    SDL_Surface* surface = Bitmap::surfaceFromImage(*image);
    if (!surface) return;
    // This texture lives for one call, so each draw uploads the pixels again. drawBitmap asks the
    // bitmap for its texture instead.
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, surface->w, surface->h);
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(texture, nullptr, surface->pixels, surface->pitch);
        SDL_Rect dst{pixel(x + translateX), pixel(y + translateY), pixel(width), pixel(height)};
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
        SDL_DestroyTexture(texture);
    }
    // Outside the test above, so the surface is freed even when no texture could be made.
    SDL_FreeSurface(surface);
}

void LayerGraphics::drawBitmap(const Ref<Bitmap>& bitmap, double x, double y, double width,
                               double height) {
    if (!bitmap || !(width > 0.0) || !(height > 0.0)) return;
    SDL_Renderer* renderer = getRenderer();
    // The checks of prepare() written out, because textureFor has to run between selecting the
    // target and setting the clip. The clip is then the last state set before the copy.
    if (!renderer || (host.clipActive && (host.clipW <= 0 || host.clipH <= 0))) return;
    HostRenderer::selectTarget(renderer, host.target);
    SDL_Texture* texture = bitmap->textureFor(renderer);
    // A texture can't be the source of a copy while it is the render target, so a bitmap drawn
    // into itself is skipped.
    if (!texture || texture == host.target) return;
    applyClip(renderer);
    SDL_Rect dst{pixel(x + translateX), pixel(y + translateY), pixel(width), pixel(height)};
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
}

void LayerGraphics::blitBitmapRect(const Ref<Bitmap>& bitmap, double sx, double sy, double sw,
                                   double sh, double dx, double dy) {
    if (!bitmap || !bitmap->host.texture.texture) return;
    SDL_Renderer* renderer = prepare();
    if (!renderer) return;
    SDL_Texture* texture = bitmap->host.texture.texture;
    if (texture == host.target) return;
    // The source is in the texture's own pixels, so only the destination gets the translation.
    // Both share one size, which keeps the copy unscaled.
    SDL_Rect src{pixel(sx), pixel(sy), pixel(sw), pixel(sh)};
    SDL_Rect dst{pixel(dx + translateX), pixel(dy + translateY), pixel(sw), pixel(sh)};
    SDL_RenderCopy(renderer, texture, &src, &dst);
}

bool LayerGraphics::scrollRect(uint8_t pen, double x, double y, double width, double height,
                               double dx, double dy) {
    SDL_Renderer* renderer = getRenderer();
    // A window has no target texture to copy from, so the caller is told to repaint.
    if (!renderer || !host.target) return false;
    const int32_t W = pixel(width), H = pixel(height);
    if (W == 0 || H == 0) return false;
    const int32_t X = pixel(x + translateX), Y = pixel(y + translateY);
    // A dialog's pixels over the rectangle would travel with the move and stay where it put
    // them, outside the dialog, until something painted there again.
    if (!movesOnlyOwnPixels(X, Y, W, H, pixel(dx), pixel(dy))) return false;
    HostRenderer::selectTarget(renderer, host.target);
    // This value stands if the query fails. Otherwise the copy takes the target's own format.
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    SDL_QueryTexture(host.target, &format, nullptr, nullptr, nullptr);
    // The move needs a second texture, since the target can't be read and drawn to at once.
    SDL_Texture* temp = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, W, H);
    if (!temp) return false;
    // The copy back then overwrites the target, alpha included, instead of blending over the old
    // pixels.
    SDL_SetTextureBlendMode(temp, SDL_BLENDMODE_NONE);
    // The move goes past the rectangle and the clip on purpose (callers shift rows into it).
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderTarget(renderer, temp);
    SDL_Rect from{X, Y, W, H};
    SDL_Rect whole{0, 0, W, H};
    SDL_RenderCopy(renderer, host.target, &from, &whole);
    // Back to the target that selectTarget chose, so HostRenderer's table still holds and needs no
    // report.
    SDL_SetRenderTarget(renderer, host.target);
    const int32_t stepX = pixel(dx), stepY = pixel(dy);
    SDL_Rect to{pixel(dx + X), pixel(dy + Y), W, H};
    SDL_RenderCopy(renderer, temp, nullptr, &to);

    setDrawColor(renderer, rgba(HostPalette::penColor(pen, 0xFF000000u)));
    SDL_Rect strip;
    // Fills what the move uncovers with the pen's colour. Moving down by 20 uncovers the top 20
    // rows, moving right the left columns; a diagonal move fills one strip of each kind.
    if (stepY > 0) {
        strip = {X, Y, W, stepY};
        SDL_RenderFillRect(renderer, &strip);
    } else if (stepY < 0) {
        // With Y = 50, H = 100 and stepY = -20 the strip starts at 130 and is 20 high. The sum is
        // made in 64 bits so that Y + H can't overflow on the way.
        strip = {X, static_cast<int32_t>(static_cast<int64_t>(Y) + H + stepY), W, -stepY};
        SDL_RenderFillRect(renderer, &strip);
    }
    if (stepX > 0) {
        strip = {X, Y, stepX, H};
        SDL_RenderFillRect(renderer, &strip);
    } else if (stepX < 0) {
        strip = {static_cast<int32_t>(static_cast<int64_t>(X) + W + stepX), Y, -stepX, H};
        SDL_RenderFillRect(renderer, &strip);
    }
    // The fill colour and the removed clip would otherwise stay in the renderer after the scroll.
    setDrawColor(renderer, host.foreground);
    applyClip(renderer);
    SDL_DestroyTexture(temp);
    return true;
}

void LayerGraphics::beginPainting(const ClipRect* area) {
    SDL_Renderer* renderer = getRenderer();
    if (!renderer) return;
    // Set directly, but reported: a table left naming another target would send the next
    // drawing call of some graphics to the wrong place.
    if (host.target && SDL_SetRenderTarget(renderer, host.target) == 0)
        HostRenderer::targetChanged(renderer, host.target);
    if (area) {
        // The area is in target pixels, so the translation is not added.
        host.clipX = pixel(area->x);
        host.clipY = pixel(area->y);
        host.clipW = pixel(area->width > 0.0 ? area->width : 0.0);
        host.clipH = pixel(area->height > 0.0 ? area->height : 0.0);
        host.clipActive = host.clipW > 0 && host.clipH > 0;
    } else {
        host.clipActive = false;
    }
    applyClip(renderer);
}

void LayerGraphics::endPainting() {
    SDL_Renderer* renderer = getRenderer();
    if (!renderer) return;
    // Removed while this target is still selected, because afterwards the call would act on the
    // window's clip.
    SDL_RenderSetClipRect(renderer, nullptr);
    if (host.target && SDL_SetRenderTarget(renderer, nullptr) == 0)
        HostRenderer::targetChanged(renderer, nullptr);
    // Without this the next prepare() would set the finished pass's clip again.
    host.clipActive = false;
}

}  // namespace Vx::Uix
