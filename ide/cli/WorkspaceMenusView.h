// RiDir::WorkspaceMenusView: the editor of a workspace's commands: one row per entry with its
// name, command and working folder, and the "+ Add menu" and "Save" buttons.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "ide/cli/WorkspaceMenus.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class TextField;
}

namespace RiDir {

class WorkspaceMenusView : public Vx::Uix::VStack {
    VX_OBJECT(WorkspaceMenusView, "RiDir.WorkspaceMenusView", Vx::Uix::VStack)
public:
    using SaveCallback = Vx::Lang::Function<bool()>;

    explicit WorkspaceMenusView(const Vx::Ref<WorkspaceMenus>& menus);

    // Appends a row for the last entry of the list.
    void appendRow();
    // Takes the entry, its row and its fields out of the view and of the list.
    void removeRowForMenu(const Vx::Ref<WorkspaceMenu>& menu);
    // Copies every row's fields into its entry.
    void commitFields();
    // "+ Add menu": a new empty entry and its row.
    void addMenu();
    // "Save": the save callback's answer, true without one.
    bool save();
    int32_t rowCount() const;
    // The fields of row `index`: 0 name, 1 command, 2 working folder.
    Vx::Ref<Vx::Uix::TextField> fieldAt(int32_t index, int32_t column) const;

    Vx::Ref<WorkspaceMenus> menus;
    SaveCallback onSave;

private:
    class Row;
    void requestLayoutAndRepaint();

    Vx::Ref<Vx::Uix::VStack> rowsBox;
    Vx::Ref<Vx::Collections::List<Vx::Ref<Row>>> rows;
};

}  // namespace RiDir
