/*
 * Sizes, hit-tests and paints the rows of one menu. The bar sets the font and line height, then
 * calls measure, whose results minWidth, minHeight and paint use afterwards. Vertical positions
 * are not stored: rowTop, rowAt and paint all derive them from rowHeight, so the row that is hit
 * is the row that is seen.
 */
#include "toolkit/menu/MenuPopup.h"

#include <algorithm>
#include <utility>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"

namespace Vx::Uix {

namespace {
// The submenu arrow: a small triangle pointing right, this wide.
constexpr double arrowWidth = 4.0;
}  // namespace

MenuPopup::MenuPopup(Ref<MenuEntry> entry_, int32_t level_) : entry(std::move(entry_)), level(level_) {
    floating = true;
}

// Titles of up to 60 and key texts of up to 40 give a key column at 3 + 10 + 60 + 24 = 97 and a
// width of 6 + 20 + 60 + 64 = 150. Two plain rows of 18 and a separator of 7 give a height of 6 +
// 43 = 49.
void MenuPopup::measure(const Measure& textWidth) {
    VX_FRAME();
    double titles = 0.0;
    double keys = 0.0;
    bool arrows = false;
    double height = 0.0;
    for (int32_t row = 0; row < rowCount(); row++) {
        const Ref<MenuEntry>& e = rowEntry(row);
        height += rowHeight(row);
        if (e->separator) continue;
        titles = std::max(titles, textWidth(e->title));
        if (e->keyText) keys = std::max(keys, textWidth(e->keyText));
        if (e->hasChildren()) arrows = true;
    }
    double right = keys > 0.0 ? keyGap + keys : 0.0;
    // The arrow needs 12 + 4 = 16, less than the key gap alone, so it widens the popup only when
    // no row has a key text.
    if (arrows) right = std::max(right, keyGap / 2 + arrowWidth);
    keyX_ = frame + rowPaddingX + titles + (keys > 0.0 ? keyGap : 0.0);
    naturalWidth_ = 2 * frame + 2 * rowPaddingX + titles + right;
    naturalHeight_ = 2 * frame + height;
}

double MenuPopup::minWidth() { return naturalWidth_; }

double MenuPopup::minHeight() { return naturalHeight_; }

double MenuPopup::rowHeight(int32_t row) const {
    return rowEntry(row)->separator ? separatorHeight : lineHeight + 2 * rowPaddingY;
}

double MenuPopup::rowTop(int32_t row) const {
    double top = frame;
    for (int32_t i = 0; i < row && i < rowCount(); i++) top += rowHeight(i);
    return top;
}

// Answers separators and disabled rows too; setHighlighted and the bar sort those out. The frame
// above and below the rows gives -1.
int32_t MenuPopup::rowAt(double px, double py) const {
    if (px < 0 || px >= width) return -1;
    double top = frame;
    for (int32_t row = 0; row < rowCount(); row++) {
        double h = rowHeight(row);
        if (py >= top && py < top + h) return row;
        top += h;
    }
    return -1;
}

int32_t MenuPopup::setHighlighted(int32_t row) {
    VX_FRAME();
    if (row >= 0 && row < rowCount()) {
        const Ref<MenuEntry>& e = rowEntry(row);
        if (e->separator || !e->enabled) row = -1;
    } else {
        row = -1;
    }
    // Pointer moves within one row cause no repaint.
    if (row != highlighted) {
        highlighted = row;
        requestRepaint();
    }
    return highlighted;
}

bool MenuPopup::onMouseEvent(int32_t, int32_t, double px, double py) {
    // Inside its box the popup is the only thing under the pointer.
    return visible && contains(px, py);
}

void MenuPopup::paint(Graphics& g) {
    VX_FRAME();
    double w = width;
    double h = height;
    g.setForegroundPen(backgroundPen);
    g.fillRect(0, 0, w - 1, h - 1);
    g.setForegroundPen(framePen);
    g.drawLine(0, 0, w - 1, 0);
    g.drawLine(0, h - 1, w - 1, h - 1);
    g.drawLine(0, 0, 0, h - 1);
    g.drawLine(w - 1, 0, w - 1, h - 1);
    if (font) g.setFont(font);
    for (int32_t row = 0; row < rowCount(); row++) {
        const Ref<MenuEntry>& e = rowEntry(row);
        double top = rowTop(row);
        double rh = rowHeight(row);
        if (e->separator) {
            double mid = top + rh / 2;
            g.setForegroundPen(disabledTextPen);
            g.drawLine(frame + 2, mid, w - frame - 3, mid);
            continue;
        }
        bool lit = row == highlighted;
        if (lit) {
            g.setForegroundPen(highlightPen);
            // Filled before the text is drawn, and kept inside the frame.
            g.fillRect(frame, top, w - frame - 1, top + rh - 1);
        }
        g.setForegroundPen(!e->enabled ? disabledTextPen : lit ? highlightTextPen : textPen);
        double textY = top + rowPaddingY;
        g.drawString(e->title, frame + rowPaddingX, textY);
        if (e->keyText) g.drawString(e->keyText, keyX_, textY);
        if (e->hasChildren()) {
            double ax = w - frame - rowPaddingX - arrowWidth;
            double ay = top + rh / 2;
            // Five upright lines with half-heights 4, 3, 2, 1 and 0 form a triangle that narrows
            // to the right.
            for (int32_t i = 0; i <= static_cast<int32_t>(arrowWidth); i++)
                g.drawLine(ax + i, ay - (arrowWidth - i), ax + i, ay + (arrowWidth - i));
        }
    }
}

}  // namespace Vx::Uix
