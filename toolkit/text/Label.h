// Vx::Uix::Label: the one-line text view of the toolkit.
//
// From left to right a label shows an optional leading bitmap, an optional leading text in a
// pen of its own, the main text (optionally cut to the room left, with "..." appended) and an
// optional badge text aligned to the right edge. A label that tracks hovering can change its
// background and text colours while the pointer is over it, swap its leading bitmap, and show
// up to two hover buttons at its right edge (each a bitmap or a short text with a box that is
// filled while the pointer is over that button), each with its own click callback; the
// leading bitmap and the leading text are clickable too.
//
// Its owner assigns the fields and asks for relayout or repaint itself, with one exception:
// setText, for a label whose text changes while it is shown, repaints it and, when its
// natural width changed, lays its container out again, so that the new text gets its room. The right-hand glyphs are placed by position operations that come in two forms:
// one measuring with the Graphics of a paint, one ("FromWindow") measuring through the
// window between paints, which the mouse handling uses; the latter answers -1 (0 for a width)
// when the label is not attached and a text would have to be measured.
//
// Texts may hold characters outside the Basic Multilingual Plane: truncation only keeps
// prefixes that end on a character boundary, so a surrogate pair is never cut.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class Graphics;

class Label : public View {
    VX_OBJECT(Label, "Vx.Uix.Label", View)
public:
    // A click callback gets the label and answers whether it consumed the click.
    using LabelHandler = Lang::Function<bool(const Ref<Label>&)>;
    // Measures a text in pixels.
    using Measure = Lang::Function<double(const Ref<Lang::String>&)>;

    // The gap left of the badge and between the two hover button glyphs.
    static double glyphGap;

    explicit Label(const Ref<Lang::String>& text);

    Ref<Lang::String> text;
    Ref<Font> font;
    uint8_t backgroundPen = 0;
    uint8_t textPen = 1;
    std::optional<uint32_t> backgroundColor;
    bool truncate = false;
    double minTextWidth = 0.0;
    bool hoverEnabled = false;
    uint8_t hoverBackgroundPen = 0;
    std::optional<uint32_t> hoverBackgroundColor;
    std::optional<uint32_t> hoverTextColor;
    // The main text's colour in place of textPen (hoverTextColor wins while hovered).
    std::optional<uint32_t> textColor;
    bool hovered = false;
    Ref<Lang::String> trailingText;
    uint8_t trailingTextPen = 1;
    LabelHandler onPrimaryButtonClick;
    Ref<Bitmap> trailingBitmap;
    double trailingInset = 0.0;
    uint8_t primaryButtonPen = 0;
    std::optional<uint32_t> primaryButtonColor;
    double buttonPadding = 2.0;
    uint8_t secondaryButtonPen = 0;
    std::optional<uint32_t> secondaryButtonColor;
    bool uniformButtons = false;
    bool primaryButtonHovered = false;
    bool secondaryButtonHovered = false;
    Ref<Lang::String> secondaryTrailingText;
    Ref<Lang::String> secondaryTooltip;
    uint8_t secondaryTrailingTextPen = 1;
    std::optional<uint32_t> secondaryTrailingTextColor;
    LabelHandler onSecondaryButtonClick;
    Ref<Bitmap> secondaryTrailingBitmap;
    Ref<Lang::String> badgeText;
    uint8_t badgePen = 1;
    Ref<Lang::String> leadingText;
    uint8_t leadingTextPen = 1;
    LabelHandler onLeadingTextClick;
    double leadingGap = 4.0;
    Ref<Bitmap> leadingBitmap;
    Ref<Bitmap> hoverLeadingBitmap;
    LabelHandler onLeadingBitmapClick;
    // The text as it was at the last paint; decides whether a paint clears the background.
    Ref<Lang::String> paintedText;
    // The width cache of minWidth: text and font object of the last measurement.
    Ref<Lang::String> measuredText;
    Ref<Font> measuredFont;
    double measuredWidth = 0.0;

    // An equal text changes nothing; null counts as "".
    void setText(const Ref<Lang::String>& value);

    double minWidth() override;
    double minHeight() override;
    void paint(Graphics& g) override;
    // Only a label that fills its box at every paint (a colour or hover tracking) covers what
    // lies beneath it; a plain one draws its glyphs alone, so the views behind it repaint too.
    bool isOpaque() override;
    void onMouseExit() override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

    // `font`, else the window's font while attached, else null.
    Ref<Font> getUsedFont() const;
    Ref<Lang::String> truncateToWidth(Graphics& g, const Ref<Lang::String>& value, double maxWidth);
    // The truncation rule over any measure: the text when it fits (or when maxWidth <= 0),
    // else its longest prefix that fits beside "..." followed by "...", else "...".
    static Ref<Lang::String> truncateWith(const Ref<Lang::String>& value, double maxWidth,
                                          const Measure& measure);
    double rowMidGlyphY(Graphics& g);

    // Positions of the right-hand glyphs, in view coordinates.
    double badgeGlyphX(Graphics& g);
    double badgeGlyphXFromWindow();
    double trailingGlyphX(Graphics& g);
    double trailingGlyphXFromWindow();
    double secondaryTrailingGlyphX(Graphics& g);
    double secondaryTrailingGlyphXFromWindow();
    double primaryButtonW(Graphics& g);
    double primaryButtonWFromWindow();
    double secondaryButtonLeft(Graphics& g);
    double secondaryButtonLeftFromWindow();

    // Hit areas (measured through the window).
    double secondaryHitLeft();
    double secondaryHitRight();
    double leadingBitmapRightX();
    double leadingGlyphRightX();

    void paintHoverButton(Graphics& g, uint8_t pen, std::optional<uint32_t> color, double left,
                          double right);

private:
    bool hasText() const;
    bool hasPrimaryGlyph() const { return trailingBitmap || trailingText; }
    bool hasSecondaryGlyph() const { return secondaryTrailingBitmap || secondaryTrailingText; }
    // The inner right edge: width less the right margin, border and padding.
    double innerRight() const;
    double innerLeft() const;
    double innerPaintedHeight() const;
    // Width of a text with g, or through the window when g is null; false when there is no
    // window to measure with.
    bool measureText(Graphics* g, const Ref<Lang::String>& value, double& width) const;
    bool primaryGlyphWidth(Graphics* g, double& width) const;
    bool secondaryGlyphWidth(Graphics* g, double& width) const;
    // The right end that the hover glyphs start from: the inner right edge, left of the badge.
    bool glyphEnd(Graphics* g, double& end) const;
    double badgeLeft(Graphics* g) const;
    double primaryLeft(Graphics* g) const;
    double secondaryLeft(Graphics* g) const;
    double primaryBoxWidth(Graphics* g) const;
    double uniformSecondaryLeft(Graphics* g) const;
    // The primary button's hit area on a move or release at x.
    bool overPrimary(double px);
    bool overSecondary(double px);
    void paintHoverButtons(Graphics& g, double textY);
};

}  // namespace Vx::Uix
