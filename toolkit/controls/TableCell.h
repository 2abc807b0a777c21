// Vx::Uix::TableCell: a cell of a TableView, a Label exactly as wide as its column whatever its
// text (a longer text is cut to fit).
#pragma once

#include "foundation/lang/String.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/text/Label.h"

namespace Vx::Uix {

class TableCell : public Label {
    VX_OBJECT(TableCell, "Vx.Uix.TableCell", Label)
public:
    explicit TableCell(const Ref<Lang::String>& text) : Label(text) {}

    double columnWidth = 80.0;

    double minWidth() override { return columnWidth; }
};

}  // namespace Vx::Uix
