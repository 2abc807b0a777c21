// RiDir::Script::ScriptTableHandle: what a script's "Table" value carries: the table view it
// drives and the cells of the row it is assembling (its own, not shared with other handles on
// the same view).
#pragma once

#include <utility>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "toolkit/controls/TableView.h"

namespace RiDir::Script {

class ScriptTableHandle : public Vx::Lang::Object {
    VX_OBJECT(ScriptTableHandle, "RiDir.Script.ScriptTableHandle", Vx::Lang::Object)
public:
    explicit ScriptTableHandle(Vx::Ref<Vx::Uix::TableView> view)
        : tableView(std::move(view)), pendingRow(Vx::make<Vx::Uix::TableView::StringList>()) {}

    const Vx::Ref<Vx::Uix::TableView> tableView;
    Vx::Ref<Vx::Uix::TableView::StringList> pendingRow;
};

}  // namespace RiDir::Script
