// Vx::Uix::TableBody: the scrolling rows of a TableView, a recycling list whose pooled rows
// are TableRowView panels and which binds them from its owner's cells.
#pragma once

#include <cstdint>

#include "toolkit/controls/RecyclingListView.h"

namespace Vx::Uix {

class TableView;

class TableBody : public RecyclingListView {
    VX_OBJECT(TableBody, "Vx.Uix.TableBody", RecyclingListView)
public:
    TableBody() = default;

    // The table whose data the body shows: a plain back link, since the body is that table's
    // own child.
    TableView* owner = nullptr;

    Ref<View> createRow() override;
    void bindRow(const Ref<View>& row, int32_t index) override;
};

}  // namespace Vx::Uix
