/*
 * Makes the pooled rows of a table and fills them with data. Creating a row fixes its structure:
 * the number of cells, their widths and padding, and the click handler. Binding then sets what
 * varies per index, namely texts and pens, and may run many times on one row. Both read everything
 * from the owning table and do nothing useful without one.
 */
#include "toolkit/controls/TableBody.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "toolkit/controls/TableView.h"

namespace Vx::Uix {

using Lang::String;

Ref<View> TableBody::createRow() {
    VX_FRAME();
    if (!owner) return nullptr;
    auto row = make<TableRowView>();
    row->setPadding(0.0);
    row->drawBorder = false;
    row->backgroundPen = owner->rowBackgroundPen;
    row->growX = 1;
    row->growY = 0;
    row->cellRow = make<HStack>(owner->columnSpacing);
    row->cellRow->growX = 1;
    row->cellRow->growY = 0;
    // The cells are the body's own descendants, so the handler holds body and row by plain
    // links; it selects through whatever table owns the body when the click comes.
    TableBody* list = this;
    TableRowView* shown = row.get();
    for (int32_t i = 0; i < owner->columnCount(); i++) {
        auto cell = make<TableCell>(String::empty());
        cell->truncate = true;
        cell->setPadding(owner->cellPaddingX, owner->cellPaddingY);
        cell->growX = 0;
        cell->growY = 0;
        cell->columnWidth = owner->getColumn(i)->width;
        cell->textPen = owner->textPen;
        cell->backgroundPen = owner->rowBackgroundPen;
        // Reads the index at click time, not at creation, because a recycled row shows different
        // table rows over its life.
        cell->onClick = [list, shown](const Ref<View>&) {
            if (!list->owner) Lang::Failures::nullReference("owner");
            list->owner->selectRow(shown->rowIndex);
            return true;
        };
        row->cells->add(cell);
        row->cellRow->addChild(cell);
    }
    row->setChild(row->cellRow);
    return row;
}

void TableBody::bindRow(const Ref<View>& view, int32_t index) {
    VX_FRAME();
    if (!owner) return;
    auto* row = dynamic_cast<TableRowView*>(view.get());
    if (!row) VX_FAIL("Can't cast View to TableRowView");
    row->rowIndex = index;
    uint8_t background, text;
    // Selection wins over striping. With stripes on, rows 1, 3 and 5 get the alternate pen and row
    // 0 the plain one.
    if (index == owner->selectedRow) {
        background = owner->selectedBackgroundPen;
        text = owner->selectedTextPen;
    } else {
        background = owner->stripedRows && index % 2 == 1 ? owner->alternateRowBackgroundPen
                                                          : owner->rowBackgroundPen;
        text = owner->textPen;
    }
    row->backgroundPen = background;
    // Runs over the cells the row was made with, not the table's current columns; an index past
    // those columns yields empty text.
    for (int32_t j = 0; j < row->cells->getSize(); j++) {
        const Ref<TableCell>& cell = row->cells->get(j);
        cell->text = owner->cellText(index, j);
        cell->backgroundPen = background;
        cell->textPen = text;
    }
}

}  // namespace Vx::Uix
