// RiDir::MarkdownColumn: the preview's column of rendered blocks, a vertical stack that
// remembers what its children measured.
//
// A render after an edit replaces the widgets of a few blocks in a column of tens of
// thousands. The column keeps each child's minimum height and width as measured at the width
// it was last laid out at, so its own minimum sizes are sums over numbers, and a layout at
// that same width measures and lays out only the children that are new or were marked
// changed; the others keep their own layout and at most move up or down. Any other change of
// the children, or of the width, lays everything out as a stack does. Where the children go
// is the same either way.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/controls/VStack.h"

namespace RiDir {

class MarkdownColumn : public Vx::Uix::VStack {
    VX_OBJECT(MarkdownColumn, "RiDir.MarkdownColumn", Vx::Uix::VStack)
public:
    explicit MarkdownColumn(double spacing) : VStack(spacing) {}

    // Replaces the `count` children from `from` on with `widgets`.
    void replaceChildren(int32_t from, int32_t count, const std::vector<Vx::Ref<Vx::Uix::View>>& widgets);
    // The child at `index` may measure differently now (its padding changed).
    void childChanged(int32_t index);

    double minHeight() override;
    double minWidth() override;
    void layoutChildren() override;
    // Inside a scroll view only the children near what it shows are flagged: the scroll view
    // flags the tree again whenever its offset moves.
    void setRepaintFlagsTree() override;

private:
    struct Measure {
        double height = 0.0;
        double width = 0.0;
        bool known = false;
        bool visible = true;
        uint8_t grow = 0;
        // Where the last layout put the child (y, and its height there); -1 when not yet.
        double laidY = -1.0;
        double laidSize = -1.0;
    };
    // Whether `measures` still lists the children: nobody else changed the list since.
    bool tracking() const;
    void measureAll();
    static Measure measureOf(Vx::Uix::View& child);
    void changed() noexcept { totalsKnown_ = false, laidOut_ = false; }
    double measuredHeight(int32_t index);
    double measuredWidth(int32_t index);

    std::vector<Measure> measures_;
    // The list and its modification count that the measures follow.
    const void* listIdentity_ = nullptr;
    uint32_t listStamp_ = 0;
    bool stampSet_ = false;
    // The inner width the known measures were taken at; -1 before the first layout.
    double laidWidth_ = -1.0;
    // The free space the last layout shared out, and whether nothing changed since it.
    double laidExtra_ = -1.0;
    bool laidOut_ = false;
    // The minimum sizes over the known measures, while nothing changed.
    bool totalsKnown_ = false;
    double totalHeight_ = 0.0;
    double totalWidth_ = 0.0;
};

}  // namespace RiDir
