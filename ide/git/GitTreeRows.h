// RiDir::GitTreeRows: one section's tree rows of the Git side bar, made only where they are
// seen.
//
// The section's rows are descriptions (text, path, entry, section) built in one pass over the
// sorted tree; the view is as tall as all of them at one row height and holds row views
// (labels made by the side bar's factory) only for the rows inside the visible part of the
// side bar's scroll view, plus a margin. A status of 20,000 files therefore costs 20,000
// small records and a few dozen labels. The side bar calls showVisible after every layout and
// scroll.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/git/GitStatusEntry.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/ViewGroup.h"

namespace RiDir {

class GitTreeRows : public Vx::Uix::ViewGroup {
    VX_OBJECT(GitTreeRows, "RiDir.GitTreeRows", Vx::Uix::ViewGroup)
public:
    struct Row {
        Vx::Ref<Vx::Lang::String> text;
        Vx::Ref<Vx::Lang::String> path;
        bool isDir = false;
        Vx::Ref<GitStatusEntry> entry;
        int32_t section = 0;
        bool withFolderAction = false;
    };
    using Factory = Vx::Lang::Function<Vx::Ref<Vx::Uix::Label>(const Row&)>;
    // The part of this view in sight (top, bottom, in its own coordinates).
    using Sight = Vx::Lang::Function<std::pair<double, double>()>;

    // Rows beyond the visible part that are made too, above and below.
    static constexpr int32_t margin = 8;

    GitTreeRows(std::vector<Row> rows, Factory factory);

    const std::vector<Row>& getRows() const noexcept { return rows_; }
    // The row views made for the part of this view between top and bottom (in this view's
    // own coordinates); rows outside it are dropped.
    void showVisible(double top, double bottom);
    // The view of row i when it is made, else null.
    Vx::Ref<Vx::Uix::Label> rowView(int32_t index) const;
    double getRowHeight();
    // Set by the side bar: after a layout that shows rows not made yet (a taller window), the
    // missing ones are made on the next main-thread pass.
    Sight sight;
    int32_t firstMade() const noexcept { return first_; }
    int32_t madeCount() const noexcept { return static_cast<int32_t>(made_.size()); }

    double minWidth() override;
    double minHeight() override;
    void layoutChildren() override;
    bool isOpaque() override { return false; }

private:
    std::vector<Row> rows_;
    Factory factory_;
    double rowHeight_ = 0.0;
    int32_t first_ = 0;
    std::vector<Vx::Ref<Vx::Uix::Label>> made_;
};

}  // namespace RiDir
