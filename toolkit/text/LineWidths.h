// Vx::Uix::LineWidths: the widths of a long line's prefixes, kept in steps along the line.
//
// A text editor places its caret, its bands and the part of a line it draws by the width of
// the line's first n units (tab-free pieces measured as runs, each tab a fixed width), and
// finds the column under a pixel by those widths. Measuring a prefix anew costs its length,
// so on a line of millions of characters every lookup cost the whole line. Here the line is
// laid out once, in the pieces its font measures (Font::layOut), and the state of the layout
// (the pen, the edges reached, the width of the pieces before the last tab) is kept every
// `stepUnits` units; a width or a column is found from the nearest step, so a lookup costs
// what lies between two steps. The widths are those of the whole measure of each prefix.
//
// A line that shares its beginning with one measured before (the same line after an edit) is
// laid out again only from the last step before the first byte that differs. Only for fonts
// measured in pieces (Font::measuresInPieces); UI thread only, like the fonts.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/Font.h"

namespace Vx::Uix {

class LineWidths : public Lang::Object {
    VX_OBJECT(LineWidths, "Vx.Uix.LineWidths", Lang::Object)
public:
    static constexpr int32_t stepUnits = 512;

    // The widths of the line's prefixes in the font, tabs `tabWidth` wide; null when the font
    // is not measured in pieces. `earlier`, when given, is a line measured before in the same
    // font and tab width whose steps are taken over as far as the two lines agree.
    static Ref<LineWidths> measure(const Ref<Lang::String>& line, const Ref<Font>& font, double tabWidth,
                                   const LineWidths* earlier = nullptr);

    const Ref<Lang::String>& getLine() const noexcept { return line_; }
    const Ref<Font>& getFont() const noexcept { return font_; }
    double getTabWidth() const noexcept { return tabWidth_; }
    // Whether the line holds a tab character.
    bool hasTab() const noexcept { return steps_.back().tabs; }
    // The width of the first `column` units (a column inside a surrogate pair counts as the
    // pair's start): the tab-free pieces measured as runs, plus tabWidth per tab.
    double widthAt(int32_t column) const;
    // The column (a character boundary) at x: the first character whose middle lies right of
    // x, the line's length past the last one, 0 for an x at or left of 0.
    int32_t columnAt(double x) const;
    // Columns and text of the line found from the nearest step, so that a paint never makes
    // the line index all its units: the character boundary at or before a column, the one
    // after it, the one before it, and the characters from..to (both cut back to boundaries)
    // as a string of their own.
    int32_t floorColumn(int32_t column) const;
    int32_t nextColumn(int32_t column) const;
    int32_t previousColumn(int32_t column) const;
    Ref<Lang::String> text(int32_t from, int32_t to) const;
    // Steps kept, and the steps taken over from `earlier` when measured.
    size_t stepCount() const noexcept { return steps_.size(); }
    size_t stepsTakenOver() const noexcept { return takenOver_; }

    LineWidths(const Ref<Lang::String>& line, const Ref<Font>& font, double tabWidth);

private:
    // The layout at a piece boundary (or a tab) of the line.
    struct Step {
        int32_t unit = 0;
        uint32_t byte = 0;
        // The width of everything before the last tab, that tab included.
        double base = 0.0;
        Font::Pen pen;
        bool tabs = false;
        double width() const noexcept { return base + static_cast<double>(pen.right - pen.left); }
    };

    // Lays whole pieces and tabs out from `s` as long as they end at or before `target`;
    // answers the width at `target`, which may lie inside the next piece.
    double walk(Step& s, int32_t target) const;
    // Lays the line out from the last step on, keeping a step every stepUnits units.
    void build();
    // The boundary at or before `column` (clamped to the line), its byte, and the units of the
    // character that begins there (0 at the end).
    void locate(int32_t column, int32_t& boundary, uint32_t& byte, uint32_t& units) const;

    Ref<Lang::String> line_;
    Ref<Font> font_;
    double tabWidth_;
    // The bytes measured: up to the first NUL, after which nothing adds width.
    uint32_t textBytes_;
    std::vector<Step> steps_;
    size_t takenOver_ = 0;
    // Where the last walk of widthAt stopped.
    mutable Step reached_;
};

}  // namespace Vx::Uix
