#include "ide/cli/WorkspaceMenusView.h"

#include "foundation/lang/Exception.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/native/FolderRequester.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::TextField;

// One entry's row: its three fields, the folder chooser and the remove button.
class WorkspaceMenusView::Row : public Vx::Uix::HStack {
    VX_OBJECT(Row, "RiDir.WorkspaceMenusView.Row", Vx::Uix::HStack)
public:
    Row(WorkspaceMenusView* owner, const Ref<WorkspaceMenu>& menu) : HStack(4.0), menu(menu) {
        name = field(menu->name, VX_STR("e.g. Make"));
        command = field(menu->command, VX_STR("e.g. make"));
        workingDir = field(menu->workingDir, VX_STR("working folder"));
        addChild(Vx::make<Vx::Uix::Button>(VX_STR("Browse..."), [this](const Ref<Vx::Uix::View>&) {
            Ref<String> picked = Vx::Uix::FolderRequester::requestFolder(VX_STR("Working folder"), nullptr);
            if (picked && !picked->isEmpty()) workingDir->setText(picked);
            return true;
        }));
        WorkspaceMenusView* view = owner;
        Ref<WorkspaceMenu> entry = menu;
        addChild(Vx::make<Vx::Uix::Button>(VX_STR("X Remove"), [view, entry](const Ref<Vx::Uix::View>&) {
            view->removeRowForMenu(entry);
            return true;
        }));
    }

    void commit() {
        menu->name = name->getText();
        menu->command = command->getText();
        menu->workingDir = workingDir->getText();
    }

    Ref<WorkspaceMenu> menu;
    Ref<TextField> name;
    Ref<TextField> command;
    Ref<TextField> workingDir;

private:
    Ref<TextField> field(const Ref<String>& text, const Ref<String>& hint) {
        auto f = Vx::make<TextField>();
        f->setPlaceholder(hint);
        f->setText(text ? text : String::empty());
        f->growX = 1;
        addChild(f);
        return f;
    }
};

WorkspaceMenusView::WorkspaceMenusView(const Ref<WorkspaceMenus>& menus)
    : VStack(6.0), menus(menus), rows(Vx::make<Vx::Collections::List<Ref<Row>>>()) {
    setPadding(10.0, 10.0);
    addChild(Vx::make<Vx::Uix::Label>(VX_STR("Workspace menus")));
    rowsBox = Vx::make<Vx::Uix::VStack>(4.0);
    addChild(rowsBox);
    auto buttons = Vx::make<Vx::Uix::HStack>(6.0);
    buttons->addChild(Vx::make<Vx::Uix::Button>(VX_STR("+ Add menu"), [this](const Ref<Vx::Uix::View>&) {
        addMenu();
        return true;
    }));
    buttons->addChild(Vx::make<Vx::Uix::Button>(VX_STR("Save"), [this](const Ref<Vx::Uix::View>&) {
        return save();
    }));
    addChild(buttons);
    for (int32_t i = 0; i < menus->menus->getSize(); i++) {
        auto row = Vx::make<Row>(this, menus->menus->get(i));
        rows->add(row);
        rowsBox->addChild(row);
    }
}

void WorkspaceMenusView::appendRow() {
    VX_FRAME();
    auto row = Vx::make<Row>(this, menus->menus->getLast());
    rows->add(row);
    rowsBox->addChild(row);
}

void WorkspaceMenusView::removeRowForMenu(const Ref<WorkspaceMenu>& menu) {
    VX_FRAME();
    for (int32_t i = 0; i < rows->getSize(); i++) {
        if (rows->get(i)->menu.get() != menu.get()) continue;
        rowsBox->removeChild(rows->get(i));
        rows->removeAt(i);
        break;
    }
    for (int32_t i = 0; i < menus->menus->getSize(); i++) {
        if (menus->menus->get(i).get() != menu.get()) continue;
        menus->menus->removeAt(i);
        break;
    }
    requestLayoutAndRepaint();
}

void WorkspaceMenusView::commitFields() {
    for (int32_t i = 0; i < rows->getSize(); i++) rows->get(i)->commit();
}

void WorkspaceMenusView::addMenu() {
    VX_FRAME();
    menus->menus->add(Vx::make<WorkspaceMenu>(String::empty(), String::empty(), String::empty()));
    appendRow();
    requestLayoutAndRepaint();
}

bool WorkspaceMenusView::save() {
    VX_FRAME();
    return onSave ? onSave() : true;
}

int32_t WorkspaceMenusView::rowCount() const { return rows->getSize(); }

Ref<TextField> WorkspaceMenusView::fieldAt(int32_t index, int32_t column) const {
    const Ref<Row>& row = rows->get(index);
    return column == 0 ? row->name : column == 1 ? row->command : row->workingDir;
}

void WorkspaceMenusView::requestLayoutAndRepaint() {
    Vx::Uix::Window* window = getWindow();
    if (!window) return;
    window->layout();
    window->requestRepaint();
}

}  // namespace RiDir
