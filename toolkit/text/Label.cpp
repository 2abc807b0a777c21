/*
 * Draws one row of text with optional leading bitmap and text, a badge, and two buttons at the
 * right that show while the pointer is over the label. Leading parts are placed from the left as
 * paint goes along; the badge, primary and secondary glyphs are worked out from the right edge
 * inward by shared helpers. Those helpers measure with the Graphics when painting and with the
 * window when testing the mouse, so both follow the same arithmetic. Mouse moves set the hover
 * flags, and painting and clicks then depend on them.
 */
#include "toolkit/text/Label.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::String;

// Shared by all labels: the space left of the badge and between the two right-hand glyphs.
double Label::glyphGap = 4.0;

namespace {

// What a label draws and measures for a null text.
const Ref<String>& orEmpty(const Ref<String>& text) { return text ? text : String::empty(); }

const Ref<String>& ellipsis() { return VX_STR("..."); }

}  // namespace

Label::Label(const Ref<String>& text) : text(text) {}

bool Label::hasText() const { return text && text->length() > 0; }

double Label::innerLeft() const { return margin->left + borderWidths->left + padding->left; }

double Label::innerRight() const {
    return width - (margin->right + borderWidths->right + padding->right);
}

// Takes off margins and borders but not padding, so rows and bitmaps are centred over the padding
// as well.
double Label::innerPaintedHeight() const {
    return height - margin->top - margin->bottom - borderWidths->top - borderWidths->bottom;
}

// The label's own font comes first, then the window's; null when there is neither.
Ref<Font> Label::getUsedFont() const {
    if (font) return font;
    if (Window* window = getWindow()) return window->font;
    return nullptr;
}

void Label::setText(const Ref<String>& value) {
    VX_FRAME();
    const Ref<String>& wanted = orEmpty(value);
    if (text && text->equals(wanted.get())) return;
    // Has to be taken before text is replaced, since minWidth reads that field. A new text of
    // equal width is repainted without a new layout.
    double before = minWidth();
    text = wanted;
    requestRepaint();
    if (getWindow() && minWidth() != before) layOutAgainInContainer();
}

// --- Measurement. ---

double Label::minWidth() {
    // Without a window texts measure 0, so the result is then made up of bitmaps, gaps,
    // minTextWidth and edges.
    VX_FRAME();
    Window* window = getWindow();
    Ref<Font> used = getUsedFont();
    auto measure = [&](const Ref<String>& value) {
        return window ? window->calculateStringWidth(used, orEmpty(value)) : 0.0;
    };
    double textWidth;
    // A truncating label asks for no more than the ellipsis, since paint can shorten its text;
    // minTextWidth plays no part then.
    if (truncate) {
        textWidth = measure(ellipsis());
    } else {
        // The cache holds for one text and one font, so a change of either leads to a new
        // measurement. A null text does not use it.
        if (measuredText && text && measuredText->equals(text.get()) && measuredFont == used) {
            textWidth = measuredWidth;
        } else {
            textWidth = measure(text);
            // Only a real measurement is cached, so a label measured before it was attached
            // is measured again once it has a window.
            if (window) {
                measuredText = text;
                measuredFont = used;
                measuredWidth = textWidth;
            }
        }
        // Applied after the cache, so a changed minTextWidth counts at once without measuring
        // again.
        textWidth = std::max(textWidth, minTextWidth);
    }
    double lead = 0.0;
    if (leadingBitmap) {
        lead = leadingBitmap->getWidth();
        // The gap is added when text follows. A bitmap 16 wide with leadingGap 4 and text 50 wide
        // asks for 70, before edges; without text it asks for 16.
        if (hasText()) lead += leadingGap;
    }
    if (leadingText) {
        lead += measure(leadingText);
        if (hasText()) lead += leadingGap;
    }
    return textWidth + lead + padding->left + padding->right + margin->left + margin->right +
           borderWidths->left + borderWidths->right;
}

double Label::minHeight() {
    VX_FRAME();
    double size = 0.0;
    if (Ref<Font> used = getUsedFont()) {
        size = used->getSize();
    } else if (Window* window = getWindow()) {
        size = window->getCurrentFontSize();
    }
    // Keeps a row for text when no font size is known yet; an empty label may shrink to its
    // bitmaps and edges.
    if (size <= 0.0 && hasText()) size = 8.0;
    // Bitmaps can raise the row but not lower it: size 12 with a bitmap 16 high and padding of 2
    // above and below gives 20.
    if (trailingBitmap) size = std::max(size, trailingBitmap->getHeight());
    if (leadingBitmap) size = std::max(size, leadingBitmap->getHeight());
    return size + padding->top + padding->bottom + margin->top + margin->bottom +
           borderWidths->top + borderWidths->bottom;
}

Ref<String> Label::truncateToWidth(Graphics& g, const Ref<String>& value, double maxWidth) {
    VX_FRAME();
    return truncateWith(value, maxWidth,
                        [&g](const Ref<String>& piece) { return g.calculateStringWidth(piece); });
}

// Returns the text unchanged if it fits, if it is null or empty, or if maxWidth is zero or less.
// Otherwise it looks for the longest beginning that fits together with the ellipsis. The measuring
// function is passed in, so the search itself needs no Graphics.
Ref<String> Label::truncateWith(const Ref<String>& value, double maxWidth, const Measure& measure) {
    VX_FRAME();
    if (maxWidth <= 0.0 || !value || value->isEmpty()) return value;
    if (measure(value) <= maxWidth) return value;
    double ellipsisWidth = measure(ellipsis());
    // The ellipsis is the least that is returned here, even where it is wider than maxWidth.
    if (maxWidth <= ellipsisWidth) return ellipsis();
    const String& units = *value;
    int32_t kept = 0;
    // Prefixes grow one character at a time; a prefix that would end inside a surrogate pair
    // is no candidate, so the pair is kept or dropped whole.
    for (int32_t n = 1; n <= units.length(); n++) {
        if (!TextUnits::isBoundary(units, n)) continue;
        // With characters 10 wide, an ellipsis of 30 and maxWidth 65, a beginning may take 35:
        // three characters are kept and the result is 60 wide. The search ends at the first
        // beginning that is too wide.
        if (measure(units.substring(0, static_cast<uint32_t>(n))) > maxWidth - ellipsisWidth) break;
        kept = n;
    }
    if (kept == 0) return ellipsis();
    return units.substring(0, static_cast<uint32_t>(kept)) + ellipsis();
}

double Label::rowMidGlyphY(Graphics& g) {
    VX_FRAME();
    double innerH = innerPaintedHeight();
    int32_t size = g.getCurrentFontSize();
    // Centres nine tenths of the font size, in whole numbers. With top border 1, inner height 20
    // and size 12, the glyph height is 10 and the row starts at 6.
    double rowY = borderWidths->top + (innerH - static_cast<double>(size * 9 / 10)) * 0.5;
    // First keeps the bottom of the row inside, then the top. The top limit comes last, so a font
    // too tall for the label starts at the border.
    rowY = std::min(rowY, borderWidths->top + innerH - size);
    return std::max(rowY, borderWidths->top);
}

// --- Painting. ---

void Label::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    uint8_t pen = backgroundPen;
    const std::optional<uint32_t>& color = hoverEnabled && hovered ? hoverBackgroundColor : backgroundColor;
    // While hovered, the plain background colour is out of use: without a hover colour the hover
    // pen fills.
    if (hoverEnabled && hovered && !hoverBackgroundColor) pen = hoverBackgroundPen;
    bool changed = false;
    // Compares with what was painted last. If the text changed, the old glyphs must be covered
    // even when no background is asked for; on the first paint there is nothing to cover.
    if (paintedText) changed = !text || !paintedText->equals(text.get());
    paintedText = text;
    if (changed || color || hoverEnabled) {
        if (color)
            g.setForegroundColor(*color);
        else
            g.setForegroundPen(pen);
        // The corners are inclusive, hence the -1.
        g.fillRect(0, 0, width - 1, height - 1);
    }
    // The fill above has used the foreground for the background, so the text pen must be set
    // again.
    g.setBackgroundPen(pen);
    g.setForegroundPen(textPen);
    if (Ref<Font> used = getUsedFont()) g.setFont(used);

    double textX = borderWidths->left + padding->left;
    double textY = rowMidGlyphY(g);

    Ref<Bitmap> bitmap = leadingBitmap;
    if (hovered && hoverLeadingBitmap) bitmap = hoverLeadingBitmap;
    if (bitmap) {
        double bw = bitmap->getWidth();
        double bh = bitmap->getHeight();
        double left = textX;
        // A bitmap on its own is centred: 16 wide in a label 40 wide without edges, it starts at
        // 12. It does not go left of the normal start.
        if (!hasText() && !leadingText) {
            double room = width - margin->left - margin->right - borderWidths->left -
                          borderWidths->right;
            left = std::max(textX, borderWidths->left + (room - bw) * 0.5);
        }
        double top = borderWidths->top + (innerPaintedHeight() - bh) * 0.5;
        g.drawBitmap(bitmap, left, top, bw, bh);
        // Uses the width of the bitmap drawn, so a hover bitmap of another width shifts the text.
        textX = textX + bw + leadingGap;
    }
    if (leadingText) {
        g.setForegroundPen(leadingTextPen);
        g.drawString(leadingText, textX, textY);
        double tw = g.calculateStringWidth(leadingText);
        g.setForegroundPen(textPen);
        textX = textX + tw + leadingGap;
    }
    // The hover colour wins over textColor; with neither, the text pen set earlier stays in force.
    if (hovered && hoverTextColor)
        g.setForegroundColor(*hoverTextColor);
    else if (textColor)
        g.setForegroundColor(*textColor);
    const Ref<String>& shown = orEmpty(text);
    // The room runs from the current textX, after the leading parts, to the inner right edge.
    Ref<String> drawn = truncate ? truncateToWidth(g, shown,
                                                   width - (margin->right + borderWidths->right +
                                                            padding->right) - textX)
                                 : shown;
    g.drawString(drawn, textX, textY);
    if (badgeText) {
        double bx = badgeGlyphX(g);
        g.setForegroundPen(badgePen);
        g.drawString(badgeText, bx, textY);
    }
    paintHoverButtons(g, textY);
}

// Must agree with the fill condition in paint: in these two cases it fills the whole area at every
// paint.
bool Label::isOpaque() { return backgroundColor.has_value() || hoverEnabled; }

void Label::paintHoverButton(Graphics& g, uint8_t pen, std::optional<uint32_t> color, double left,
                             double right) {
    VX_FRAME();
    // Pen 0 without a colour means the button has no box. A colour wins over the pen.
    if (pen == 0 && !color) return;
    if (color)
        g.setForegroundColor(*color);
    else
        g.setForegroundPen(pen);
    g.fillRect(left, margin->top + borderWidths->top, right,
               borderWidths->top + innerPaintedHeight() - 1);
}

void Label::paintHoverButtons(Graphics& g, double textY) {
    VX_FRAME();
    double pad = buttonPadding;
    double innerH = innerPaintedHeight();
    auto bitmapTop = [&](const Ref<Bitmap>& bitmap) {
        return margin->top + borderWidths->top + (innerH - bitmap->getHeight()) * 0.5;
    };
    if (hovered && hasPrimaryGlyph()) {
        double gx = trailingGlyphX(g);
        double gw = 0.0;
        primaryGlyphWidth(&g, gw);
        if (primaryButtonHovered)
            paintHoverButton(g, primaryButtonPen, primaryButtonColor, gx - pad, gx + gw - 1 + pad);
        if (trailingBitmap) {
            g.drawBitmap(trailingBitmap, gx, bitmapTop(trailingBitmap), gw,
                         trailingBitmap->getHeight());
        } else {
            g.setForegroundPen(trailingTextPen);
            g.drawString(trailingText, gx, textY);
        }
    }
    // A negative left means there is no uniform box; the secondary box is then built around its
    // own glyph below.
    double left = -1.0;
    double boxWidth = 0.0;
    if (uniformButtons) {
        left = secondaryButtonLeft(g);
        if (left >= 0.0) boxWidth = primaryButtonW(g);
    }
    double boxRight = left + boxWidth - 1;
    if (!hovered || !hasSecondaryGlyph()) return;
    double sw = 0.0;
    secondaryGlyphWidth(&g, sw);
    double sx = secondaryTrailingGlyphX(g);
    if (left >= 0.0) {
        // A uniform box has the primary's width, so the secondary glyph is centred in it instead
        // of keeping its own position.
        sx = left + (boxWidth - sw) * 0.5;
    } else {
        boxRight = sx + sw - 1 + pad;
        left = sx - pad;
    }
    if (secondaryButtonHovered)
        paintHoverButton(g, secondaryButtonPen, secondaryButtonColor, left, boxRight);
    if (secondaryTrailingBitmap) {
        g.drawBitmap(secondaryTrailingBitmap, sx, bitmapTop(secondaryTrailingBitmap),
                     secondaryTrailingBitmap->getWidth(), secondaryTrailingBitmap->getHeight());
    } else {
        if (secondaryTrailingTextColor)
            g.setForegroundColor(*secondaryTrailingTextColor);
        else
            g.setForegroundPen(secondaryTrailingTextPen);
        g.drawString(secondaryTrailingText, sx, textY);
    }
}

// --- Positions of the right-hand glyphs. ---

bool Label::measureText(Graphics* g, const Ref<String>& value, double& result) const {
    // Measures with the Graphics while painting, otherwise with the window. Without either it
    // answers false and leaves result alone, which the callers pass on as "no position".
    VX_FRAME();
    if (g) {
        result = g->calculateStringWidth(orEmpty(value));
        return true;
    }
    Window* window = getWindow();
    if (!window) return false;
    result = window->calculateStringWidth(getUsedFont(), orEmpty(value));
    return true;
}

// A bitmap takes precedence over a text. False means no glyph or no way to measure it.
bool Label::primaryGlyphWidth(Graphics* g, double& result) const {
    if (trailingBitmap) {
        result = trailingBitmap->getWidth();
        return true;
    }
    if (trailingText) return measureText(g, trailingText, result);
    return false;
}

bool Label::secondaryGlyphWidth(Graphics* g, double& result) const {
    if (secondaryTrailingBitmap) {
        result = secondaryTrailingBitmap->getWidth();
        return true;
    }
    if (secondaryTrailingText) return measureText(g, secondaryTrailingText, result);
    return false;
}

// The right limit for the buttons. With an inner right edge of 200, a badge 20 wide and glyphGap
// 4, it is 176.
bool Label::glyphEnd(Graphics* g, double& end) const {
    end = innerRight();
    if (!badgeText) return true;
    double badgeWidth = 0.0;
    if (!measureText(g, badgeText, badgeWidth)) return false;
    end = end - badgeWidth - glyphGap;
    return true;
}

double Label::badgeLeft(Graphics* g) const {
    // -1 stands for "no position" throughout these helpers, and callers test for >= 0.
    if (!badgeText) return -1.0;
    double badgeWidth = 0.0;
    if (!measureText(g, badgeText, badgeWidth)) return -1.0;
    return innerRight() - badgeWidth;
}

double Label::primaryLeft(Graphics* g) const {
    double glyphWidth = 0.0;
    double end = 0.0;
    if (!primaryGlyphWidth(g, glyphWidth) || !glyphEnd(g, end)) return -1.0;
    // Going on from a limit of 176, with trailingInset 2 and a glyph 10 wide, the primary starts
    // at 164.
    return end - trailingInset - glyphWidth;
}

double Label::secondaryLeft(Graphics* g) const {
    double glyphWidth = 0.0;
    if (!secondaryGlyphWidth(g, glyphWidth)) return -1.0;
    if (hasPrimaryGlyph()) {
        double px = primaryLeft(g);
        // With the primary at 164, glyphGap 4 and a secondary 10 wide, this gives 150.
        if (px >= 0.0) return px - glyphGap - glyphWidth;
    }
    // Without a primary glyph the secondary one takes the primary's place.
    double end = 0.0;
    if (!glyphEnd(g, end)) return -1.0;
    return end - trailingInset - glyphWidth;
}

double Label::primaryBoxWidth(Graphics* g) const {
    double glyphWidth = 0.0;
    if (!primaryGlyphWidth(g, glyphWidth)) return 0.0;
    return glyphWidth + 2 * buttonPadding;
}

double Label::uniformSecondaryLeft(Graphics* g) const {
    double px = primaryLeft(g);
    if (px < 0.0) return -1.0;
    // Puts a box of the primary's size left of the primary's box. With px 164, padding 3 and box
    // width 16 it starts at 144 and covers up to 159; the primary box starts at 161, so one pixel
    // stays free between them.
    return px - buttonPadding - 2 - primaryBoxWidth(g) + 1;
}

// Both forms of each position share one calculation. Change the helper, not one form, or clicks
// will no longer land where the glyphs are painted.
double Label::badgeGlyphX(Graphics& g) { return badgeLeft(&g); }
double Label::badgeGlyphXFromWindow() { return badgeLeft(nullptr); }
double Label::trailingGlyphX(Graphics& g) { return primaryLeft(&g); }
double Label::trailingGlyphXFromWindow() { return primaryLeft(nullptr); }
double Label::secondaryTrailingGlyphX(Graphics& g) { return secondaryLeft(&g); }
double Label::secondaryTrailingGlyphXFromWindow() { return secondaryLeft(nullptr); }
double Label::primaryButtonW(Graphics& g) { return primaryBoxWidth(&g); }
double Label::primaryButtonWFromWindow() { return primaryBoxWidth(nullptr); }
double Label::secondaryButtonLeft(Graphics& g) { return uniformSecondaryLeft(&g); }
double Label::secondaryButtonLeftFromWindow() { return uniformSecondaryLeft(nullptr); }

double Label::secondaryHitLeft() {
    VX_FRAME();
    if (uniformButtons) {
        double left = uniformSecondaryLeft(nullptr);
        if (left >= 0.0) return left;
    }
    return secondaryLeft(nullptr);
}

// The exclusive right end of the secondary's area. Without a uniform box it runs on to the primary
// glyph, else to the badge, else to the label's edge, so the gap beside the glyph takes clicks
// too.
double Label::secondaryHitRight() {
    VX_FRAME();
    if (uniformButtons) {
        double left = uniformSecondaryLeft(nullptr);
        if (left >= 0.0) return left + primaryBoxWidth(nullptr);
    }
    double px = primaryLeft(nullptr);
    if (px >= 0.0) return px;
    if (badgeText) {
        double bx = badgeLeft(nullptr);
        if (bx >= 0.0) return bx;
    }
    return width;
}

double Label::leadingBitmapRightX() {
    if (!leadingBitmap) return -1.0;
    return innerLeft() + leadingBitmap->getWidth();
}

double Label::leadingGlyphRightX() {
    VX_FRAME();
    if (!leadingText) return -1.0;
    double textWidth = 0.0;
    if (!measureText(nullptr, leadingText, textWidth)) return -1.0;
    double right = innerLeft();
    // Follows the order in paint: bitmap, gap, then text.
    if (leadingBitmap) right += leadingBitmap->getWidth() + leadingGap;
    return right + textWidth;
}

// --- Hover, clicks and tooltips. ---

bool Label::overPrimary(double px) {
    // The area runs from the glyph's left edge to the badge, or to the label's edge without one,
    // so it is wider than the glyph. The -1 for a missing position fails the test below.
    double gx = primaryLeft(nullptr);
    double limit = width;
    if (badgeText) {
        double bx = badgeLeft(nullptr);
        if (bx >= 0.0) limit = bx;
    }
    return gx >= 0.0 && gx <= px && px < limit;
}

bool Label::overSecondary(double px) {
    double left = secondaryHitLeft();
    double right = secondaryHitRight();
    return left >= 0.0 && left <= px && px < right;
}

bool Label::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (type == MouseEventType::Move) {
        // With hover off, moves do not set the flags that the two buttons need for painting and
        // clicks.
        if (!hoverEnabled) return false;
        bool inside = contains(px, py);
        if (inside != hovered) {
            hovered = inside;
            requestRepaint();
            if (tooltip) {
                Ref<Rectangle> r = computeWindowRect();
                // The tooltip is placed in window coordinates, 12 right of the pointer and 16
                // below it.
                updateTooltipHover(inside, px + r->x + 12, py + r->y + 16);
            }
        }
        // Being inside is part of the test, so leaving the label also clears both button flags.
        bool over = inside && hasPrimaryGlyph() && overPrimary(px);
        if (over != primaryButtonHovered) {
            primaryButtonHovered = over;
            requestRepaint();
        }
        bool over2 = inside && hasSecondaryGlyph() && overSecondary(px);
        if (over2 != secondaryButtonHovered) {
            secondaryButtonHovered = over2;
            requestRepaint();
            if (secondaryTooltip) {
                if (over2) {
                    Ref<Rectangle> r = computeWindowRect();
                    showTooltipText(secondaryTooltip, px + r->x + 12, py + r->y + 16);
                } else {
                    hideOwnTooltip();
                }
            }
        }
        return false;
    }
    // A click is a left release inside the label for which pressedHere holds. The targets are
    // tried in order: primary, secondary, leading bitmap, leading text; the first match ends the
    // search.
    if (type == MouseEventType::ButtonUp && button == MouseButton::Left && contains(px, py) &&
        pressedHere()) {
        // Copies, so that a callback that replaces its own field does not free itself mid-call.
        Ref<Label> self(this);
        if (hovered && hasPrimaryGlyph() && overPrimary(px)) {
            LabelHandler handler = onPrimaryButtonClick;
            // A button without a handler still consumes the click, so it does not reach View.
            return handler ? handler(self) : true;
        }
        if (hovered && hasSecondaryGlyph() && overSecondary(px)) {
            LabelHandler handler = onSecondaryButtonClick;
            return handler ? handler(self) : true;
        }
        double left = innerLeft();
        if (leadingBitmap) {
            double right = leadingBitmapRightX();
            // Here the handler is part of the condition: without one the click goes on to the next
            // target and in the end to View.
            if (right >= 0.0 && left <= px && px <= right && onLeadingBitmapClick) {
                LabelHandler handler = onLeadingBitmapClick;
                return handler(self);
            }
        }
        if (leadingText) {
            double right = leadingGlyphRightX();
            double textLeft = left;
            if (leadingBitmap) textLeft += leadingBitmap->getWidth() + leadingGap;
            if (right >= 0.0 && textLeft <= px && px <= right && onLeadingTextClick) {
                LabelHandler handler = onLeadingTextClick;
                return handler(self);
            }
        }
    }
    return View::onMouseEvent(type, button, px, py);
}

void Label::onMouseExit() {
    VX_FRAME();
    // Taken before the flags are cleared, so that a single repaint covers all of them and none is
    // asked for when nothing was lit.
    bool any = hovered || primaryButtonHovered || secondaryButtonHovered;
    if (hovered) {
        hovered = false;
        if (tooltip) updateTooltipHover(false, 0, 0);
    }
    if (primaryButtonHovered) primaryButtonHovered = false;
    if (secondaryButtonHovered) {
        secondaryButtonHovered = false;
        if (secondaryTooltip) hideOwnTooltip();
    }
    if (any) requestRepaint();
}

}  // namespace Vx::Uix
