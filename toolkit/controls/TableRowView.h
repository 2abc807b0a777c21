// Vx::Uix::TableRowView: a pooled row of a TableView's body, a Panel holding one HStack of
// cells, one per column of the table at the time the row was made.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TableCell.h"

namespace Vx::Uix {

class TableRowView : public Panel {
    VX_OBJECT(TableRowView, "Vx.Uix.TableRowView", Panel)
public:
    TableRowView() : cells(make<Collections::List<Ref<TableCell>>>()) {}

    // The row the view is bound to; -1 before the first binding.
    int32_t rowIndex = -1;
    Ref<Collections::List<Ref<TableCell>>> cells;
    Ref<HStack> cellRow;
};

}  // namespace Vx::Uix
