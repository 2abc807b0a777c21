/*
 * Keeps the table's columns, cell texts and selection, and pushes them to the header and the
 * scrolling body. Changes to columns and rows only touch the stored data; reload then rebuilds the
 * header, sizes the rows and hands the row count to the body, which asks back for texts through
 * cellText. Selecting a row skips that path and only rebinds the rows already there.
 */
#include "toolkit/controls/TableView.h"

#include "foundation/lang/Exception.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::String;

TableView::TableView()
    : VStack(0.0),
      columns(make<Collections::List<Ref<TableColumn>>>()),
      cells(make<StringList>()) {
    growX = 1;
    growY = 1;
    headerPanel = make<Panel>();
    headerPanel->setPadding(0.0);
    headerPanel->drawBorder = false;
    headerPanel->backgroundPen = headerBackgroundPen;
    headerPanel->growX = 1;
    headerPanel->growY = 0;
    headerRow = make<HStack>(columnSpacing);
    headerRow->growX = 1;
    headerRow->growY = 0;
    headerPanel->setChild(headerRow);
    body = make<TableBody>();
    body->owner = this;
    body->growX = 1;
    body->growY = 1;
    body->measureRowHeight = true;
    addChild(headerPanel);
    addChild(body);
}

// Add columns before rows: stored cells are not rearranged, so going from two columns to three
// would move the start of row 1 from index 2 to index 3.
void TableView::addColumn(const Ref<String>& title, double width) {
    VX_FRAME();
    columns->add(make<TableColumn>(title, width));
    headerDirty = true;
}

// The rows must go too, since their cells can only be located with the old column count.
void TableView::clearColumns() {
    VX_FRAME();
    columns->clear();
    headerDirty = true;
    clearRows();
}

void TableView::clearRows() {
    VX_FRAME();
    cells->clear();
    numRows = 0;
    selectedRow = -1;
}

// Stores exactly one text per column, filling short or null input with empty texts and dropping
// extras, so that the row-major indexing holds.
void TableView::addRow(const Ref<StringList>& texts) {
    VX_FRAME();
    int32_t given = texts ? texts->getSize() : 0;
    for (int32_t i = 0; i < columnCount(); i++) {
        Ref<String> text = i < given ? texts->get(i) : String::empty();
        cells->add(text ? text : String::empty());
    }
    numRows++;
}

Ref<String> TableView::cellText(int32_t row, int32_t column) const {
    if (row < 0 || column < 0 || column >= columnCount() || row >= numRows) return String::empty();
    // With three columns, row 2 column 1 is index 7. The 64-bit product cannot overflow before the
    // size check.
    int64_t index = static_cast<int64_t>(row) * columnCount() + column;
    if (index >= cells->getSize()) return String::empty();
    const Ref<String>& text = cells->get(static_cast<int32_t>(index));
    return text ? text : String::empty();
}

void TableView::rebuildHeader() {
    VX_FRAME();
    if (!headerRow) return;
    headerRow->removeChildren();
    headerPanel->backgroundPen = headerBackgroundPen;
    for (int32_t i = 0; i < columnCount(); i++) {
        const Ref<TableColumn>& column = columns->get(i);
        auto cell = make<TableCell>(column->title);
        cell->truncate = true;
        cell->setPadding(cellPaddingX, cellPaddingY);
        cell->growX = 0;
        cell->growY = 0;
        cell->columnWidth = column->width;
        cell->textPen = headerTextPen;
        cell->backgroundPen = headerBackgroundPen;
        headerRow->addChild(cell);
    }
}

// Uses the first header cell as the measure, so the header must be rebuilt first. Without columns
// the height is 0 and the fallback of 16 applies.
double TableView::computeRowHeight() {
    VX_FRAME();
    double h = 0.0;
    if (headerRow && headerRow->children->getSize() > 0) h = headerRow->children->get(0)->minHeight();
    return h < minRowHeight ? fallbackRowHeight : h;
}

void TableView::reload() {
    VX_FRAME();
    rebuildHeader();
    if (!body) return;
    body->measureRowHeight = false;
    body->rowHeight = computeRowHeight();
    // Pooled rows keep the cell count and widths they were made with, so they are discarded when
    // the columns have changed, before the body reloads.
    if (headerDirty) {
        body->resetRows();
        headerDirty = false;
    }
    body->itemCount = numRows;
    body->reload();
    relayout();
}

void TableView::relayout() {
    VX_FRAME();
    Window* window = viewContext ? getWindow() : nullptr;
    if (window) {
        window->layout();
        window->requestFullRepaint();
    } else {
        requestRepaintTree();
    }
}

// An index of -1 clears the selection and is reported to the callback as well; other indexes out
// of range are ignored.
void TableView::selectRow(int32_t index) {
    VX_FRAME();
    if (index < -1 || index >= numRows) return;
    selectedRow = index;
    if (body) body->rebind();
    relayout();
    if (onSelect) {
        // Runs last, when the selection is already stored and shown, and from a copy, so the
        // handler may replace onSelect.
        auto run = onSelect;
        run(index);
    }
}

void TableView::applyBodyPens() {
    if (!body) return;
    body->backgroundPen = rowBackgroundPen;
    body->trackPen = rowBackgroundPen;
    body->thumbPen = textPen;
    body->thumbActivePen = textPen;
}

}  // namespace Vx::Uix
