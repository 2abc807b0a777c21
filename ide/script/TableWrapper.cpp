/*
 * Carries out a script's calls on a Table value. invoke takes the ScriptTableHandle out of the
 * wrapped object and acts on its table view by method index. A row is built in steps on the
 * handle: beginRow empties the pending row, addCell appends to it, and endRow hands it to the
 * table.
 */
#include "ide/script/TableWrapper.h"

#include "foundation/lang/Exception.h"
#include "ide/script/ScriptTableHandle.h"
#include "script/program/WrappedObject.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptValue;

Ref<Vx::Script::ScriptClassDesc> TableWrapper::describe() {
    // The position of each entry is its case number in invoke, so a new method belongs at the end
    // of both.
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Table"));
    desc->addMethod("clearColumns", "()", "Void");
    desc->addMethod("addColumn", "(title: String, width: Int)", "Void");
    desc->addMethod("clearRows", "()", "Void");
    desc->addMethod("beginRow", "()", "Void");
    desc->addMethod("addCell", "(text: String)", "Void");
    desc->addMethod("endRow", "()", "Void");
    desc->addMethod("reload", "()", "Void");
    desc->addMethod("rowCount", "()", "Int");
    desc->addMethod("columnCount", "()", "Int");
    desc->addMethod("selectedRow", "()", "Int");
    desc->addMethod("cell", "(row: Int, col: Int)", "String");
    return desc;
}

ScriptValue TableWrapper::invoke(Vx::Script::WrappedObject& target, int32_t methodIndex, const Args& args) {
    VX_FRAME();
    const Ref<Vx::Lang::Object>& payload = target.getPayload();
    if (!payload) VX_FAIL("NullCastError: cannot cast null Any to non-null ScriptTableHandle");
    auto* handle = dynamic_cast<ScriptTableHandle*>(payload.get());
    if (!handle) VX_FAIL("Can't cast Any to ScriptTableHandle");
    Vx::Uix::TableView& table = *handle->tableView;
    // A missing argument becomes the null value, so the cases need no length checks of their own.
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : ScriptValue::nullValue(); };
    switch (methodIndex) {
        case 0:
            table.clearColumns();
            // Cells gathered so far were meant for the old columns, so an unfinished row goes with
            // them.
            handle->pendingRow->clear();
            break;
        case 1: {
            int32_t width = arg(1).asInt();
            // A width below 1 falls back to 100: 0 gives 100.0, while 80 gives 80.0.
            table.addColumn(arg(0).asString(), width < 1 ? 100.0 : static_cast<double>(width));
            break;
        }
        case 2:
            table.clearRows();
            handle->pendingRow->clear();
            break;
        case 3: handle->pendingRow->clear(); break;
        case 4: handle->pendingRow->add(arg(0).asString()); break;
        case 5:
            table.addRow(handle->pendingRow);
            // The list is emptied and used again for the next row, not replaced, so addRow must
            // not hold on to the list itself. An endRow with no addCell since the last one hands
            // over an empty row.
            handle->pendingRow->clear();
            break;
        case 6:
            table.reload();
            table.requestRepaintTree();
            break;
        case 7: return ScriptValue::ofInt(table.rowCount());
        case 8: return ScriptValue::ofInt(table.columnCount());
        case 9: return ScriptValue::ofInt(table.selectedRow);
        case 10: return ScriptValue::ofString(table.cellText(arg(0).asInt(), arg(1).asInt()));
        default: break;
    }
    return ScriptValue::voidValue();
}

}  // namespace RiDir::Script
