// Vx::Uix::TableView: rows of text under a header of column titles, with one selectable row.
//
// A VStack of two children: a header panel with one title cell per column, and a TableBody
// (a recycling list) that binds only the visible rows. The table keeps its data itself, as a
// row-major list of cell texts indexed with the current column count. Nothing that changes
// the data updates the display: the owner calls reload when done. A click on a cell selects
// that cell's row.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TableBody.h"
#include "toolkit/controls/TableColumn.h"
#include "toolkit/controls/TableRowView.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {

class TableView : public VStack {
    VX_OBJECT(TableView, "Vx.Uix.TableView", VStack)
public:
    using StringList = Collections::List<Ref<Lang::String>>;

    static constexpr double minRowHeight = 4.0;
    static constexpr double fallbackRowHeight = 16.0;

    TableView();

    Ref<Collections::List<Ref<TableColumn>>> columns;
    Ref<StringList> cells;
    int32_t numRows = 0;
    uint8_t textPen = 1;
    uint8_t headerTextPen = 1;
    uint8_t headerBackgroundPen = 0;
    uint8_t rowBackgroundPen = 0;
    uint8_t alternateRowBackgroundPen = 0;
    bool stripedRows = false;
    uint8_t selectedBackgroundPen = 1;
    uint8_t selectedTextPen = 0;
    // Assigned by the styling service; the table draws nothing with it.
    uint8_t reservedPen = 0;
    double columnSpacing = 0.0;
    double cellPaddingX = 4.0;
    double cellPaddingY = 1.0;
    int32_t selectedRow = -1;
    Lang::Function<void(int32_t)> onSelect;
    Ref<HStack> headerRow;
    Ref<Panel> headerPanel;
    Ref<TableBody> body;
    bool headerDirty = true;

    int32_t columnCount() const noexcept { return columns->getSize(); }
    const Ref<TableColumn>& getColumn(int32_t index) const { return columns->get(index); }
    void addColumn(const Ref<Lang::String>& title, double width);
    void clearColumns();
    void clearRows();
    int32_t rowCount() const noexcept { return numRows; }
    void addRow(const Ref<StringList>& texts);
    // Never null: the empty text out of range.
    Ref<Lang::String> cellText(int32_t row, int32_t column) const;
    void reload();
    void selectRow(int32_t index);
    void applyBodyPens();
    const Ref<TableBody>& getBody() const noexcept { return body; }

    void rebuildHeader();
    double computeRowHeight();
    void relayout();
};

}  // namespace Vx::Uix
