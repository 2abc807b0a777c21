/*
 * Makes the pooled rows of the search results and fills them from the SearchApp's row lists. A
 * click on a label goes through activate, which passes on the index last bound to that row. The
 * handler stores no index, so one row view can serve many results in turn.
 */
#include "ide/search/SearchRowList.h"

#include "ide/search/SearchApp.h"
#include "ide/search/SearchRow.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

Ref<Vx::Uix::View> SearchRowList::createRow() {
    VX_FRAME();
    auto row = make<SearchRow>();
    row->backgroundPen = backgroundPen;
    row->drawBorder = false;
    row->setPadding(0.0);
    row->growX = 1;
    row->growY = 0;
    auto label = make<Vx::Uix::Label>(String::empty());
    label->textPen = hitPen;
    label->backgroundPen = backgroundPen;
    label->setPadding(3.0, 2.0);
    label->growX = 1;
    label->hoverEnabled = true;
    label->hoverBackgroundPen = hoverPen;
    if (rowFont) label->font = rowFont;
    // The list owns its rows and a row its label, so plain back links do.
    SearchRowList* list = this;
    SearchRow* target = row.get();
    label->onClick = [list, target](const Ref<Vx::Uix::View>&) {
        list->activate(*target);
        return true;
    };
    row->label = label;
    row->setChild(label);
    return row;
}

void SearchRowList::bindRow(const Ref<Vx::Uix::View>& view, int32_t index) {
    VX_FRAME();
    // Returns before touching the view, so a stale index leaves the former text and boundIndex in
    // place.
    if (!searchApp || index < 0 || index >= searchApp->rowKinds->getSize()) return;
    auto* row = static_cast<SearchRow*>(view.get());
    row->boundIndex = index;
    if (!row->label) return;
    row->label->setText(searchApp->rowTexts->get(index));
    switch (searchApp->rowKinds->get(index)) {
        case SearchApp::ROW_HIT:
            row->label->textPen = hitPen;
            row->label->hoverEnabled = true;
            break;
        case SearchApp::ROW_FILE:
            row->label->textPen = filePen;
            row->label->hoverEnabled = true;
            break;
        default:
            row->label->textPen = plainPen;
            row->label->hoverEnabled = false;
            // A reused row may still be marked as hovered from its time as a hit, and would keep
            // the highlight.
            row->label->hovered = false;
            break;
    }
}

void SearchRowList::activate(SearchRow& row) {
    VX_FRAME();
    // A row that was never bound still has index -1.
    if (!searchApp || row.boundIndex < 0) return;
    searchApp->activateRow(row.boundIndex);
}

}  // namespace RiDir
