// Vx::Uix::TabView: one tab of a TabBar.
//
// The tab shows its title (cut to fit and ended with "..."), a "* " mark while dirty, an
// underline while active, a one-pixel separator at its right edge and, while hovered, a close
// glyph. From the left a tab of width W holds 10 pixels of inset, the label, a 12-pixel gap,
// the close box from W - 22 to W - 8 and 8 pixels of inset; the label part of the width
// follows the title between `minTabWidth` and `maxTabWidth`. A left press selects the tab, or
// closes it inside the close box; the action runs on the press itself.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class TabView : public View {
    VX_OBJECT(TabView, "Vx.Uix.TabView", View)
public:
    using Action = Lang::Function<bool()>;

    static constexpr double textInsetLeft = 10.0;
    static constexpr double closeGap = 12.0;
    static constexpr double closeBoxWidth = 14.0;
    static constexpr double closeGlyphSize = 8.0;
    static constexpr double closeInsetRight = 8.0;
    static constexpr double textInsetTop = 4.0;
    static constexpr double indicatorHeight = 2.0;
    static constexpr double separatorInset = 1.0;
    // The chrome beside the label: both insets, the gap and the close box.
    static constexpr double chromeWidth = textInsetLeft + closeGap + closeBoxWidth + closeInsetRight;

    TabView(const Ref<Lang::String>& id, const Ref<Lang::String>& title);

    Ref<Lang::String> id;
    Ref<Lang::String> title;
    Ref<Font> font;
    uint8_t textPen = 1;
    uint8_t activeBackgroundPen = 0;
    uint8_t inactiveBackgroundPen = 4;
    uint8_t hoverBackgroundPen = 3;
    uint8_t activeIndicatorPen = 5;
    uint8_t closePen = 2;
    uint8_t separatorPen = 8;
    double maxTabWidth = 160.0;
    double minTabWidth = 60.0;
    bool active = false;
    bool dirty = false;
    Action onSelect;
    Action onClose;
    bool hovered = false;

    // The tab's own font, else the window's default font; null when neither is known.
    Ref<Font> getUsedFont() const;
    Ref<Lang::String> truncateLabel(double maxWidth) const;
    double closeRectX1() const noexcept { return width - closeInsetRight - closeBoxWidth; }
    bool closeRectContains(double px) const noexcept {
        return px >= closeRectX1() && px < closeRectX1() + closeBoxWidth;
    }
    void paintCloseX(Graphics& g);

    double minWidth() override;
    double minHeight() override;
    void paint(Graphics& g) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
};

}  // namespace Vx::Uix
