// Vx::Uix::MenuPopup: one open menu of the menu bar, a floating layer listing its entries.
//
// Rows are the entries in order: a separator is a thin rule, every other row shows its title,
// its key equivalent at the right and, for a submenu, an arrow. Disabled rows are drawn in the
// disabled pen and are never highlighted. The bar routes the pointer to its popups itself (it
// sees mouse events before the views do), so the popup only answers where its rows are and
// paints the highlight it is given; it still takes every event inside its box, so nothing
// beneath it is hovered or clicked through it.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "toolkit/menu/MenuEntry.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class Font;

class MenuPopup : public View {
    VX_OBJECT(MenuPopup, "Vx.Uix.MenuPopup", View)
public:
    using Measure = Lang::Function<double(const Ref<Lang::String>&)>;

    // Space around the rows, and the frame drawn inside it.
    static constexpr double frame = 3.0;
    static constexpr double rowPaddingX = 10.0;
    static constexpr double rowPaddingY = 2.0;
    static constexpr double separatorHeight = 7.0;
    // Between the longest title and the longest key text.
    static constexpr double keyGap = 24.0;

    // `level` 0 is a menu of the strip, 1 its submenu and so on.
    MenuPopup(Ref<MenuEntry> entry, int32_t level);

    Ref<MenuEntry> entry;
    int32_t level;
    Ref<Font> font;
    // Line height of the font (its getSize, or the measured fallback).
    double lineHeight = 14.0;
    uint8_t backgroundPen = 0;
    uint8_t framePen = 1;
    uint8_t textPen = 1;
    uint8_t disabledTextPen = 2;
    uint8_t highlightPen = 3;
    uint8_t highlightTextPen = 2;
    // The highlighted row, or -1.
    int32_t highlighted = -1;

    // Works out the popup's natural size from its rows.
    void measure(const Measure& textWidth);

    double minWidth() override;
    double minHeight() override;
    void paint(Graphics& g) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

    int32_t rowCount() const { return entry->children->getSize(); }
    const Ref<MenuEntry>& rowEntry(int32_t row) const { return entry->children->get(row); }
    // The row under a point in the popup's own coordinates, or -1.
    int32_t rowAt(double px, double py) const;
    // The top of a row in the popup's own coordinates.
    double rowTop(int32_t row) const;
    double rowHeight(int32_t row) const;
    // Highlights a row (-1 for none; separators and disabled rows count as none) and repaints
    // when that changed; answers the row that is now highlighted.
    int32_t setHighlighted(int32_t row);

private:
    double naturalWidth_ = 0.0;
    double naturalHeight_ = 0.0;
    double keyX_ = 0.0;
};

}  // namespace Vx::Uix
