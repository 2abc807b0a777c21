// Vx::Uix::TableColumn: a column of a TableView, a title and a width in pixels.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {

class TableColumn : public Lang::Object {
    VX_OBJECT(TableColumn, "Vx.Uix.TableColumn", Lang::Object)
public:
    TableColumn(const Ref<Lang::String>& title, double width) : title(title), width(width) {}

    Ref<Lang::String> title;
    double width;
};

}  // namespace Vx::Uix
