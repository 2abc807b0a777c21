// RiDir::WorkspaceMenusView: the editor of a workspace's commands: "+ Add menu", one card per
// entry (its name, command and working folder, "Browse..." and "X Remove"), and "Save".
//
// The cards edit the live list of the RiDir::WorkspaceMenus: Add and Remove change it at once,
// typed texts reach the entries when "Save" commits the fields. The fields take texts of any
// length, so a long command line survives a Save whole.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "ide/cli/WorkspaceMenus.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/TextField.h"

namespace Vx::Uix {
class Button;
class Panel;
}  // namespace Vx::Uix

namespace RiDir {

// The holder of one text field of an editor card.
class TextFieldRef : public Vx::Lang::Object {
    VX_OBJECT(TextFieldRef, "RiDir.TextFieldRef", Vx::Lang::Object)
public:
    explicit TextFieldRef(const Vx::Ref<Vx::Uix::TextField>& field) : textField(field) {}
    Vx::Ref<Vx::Uix::TextField> textField;
};

// Ties one card of the editor to its entry.
class WorkspaceMenuRowBinding : public Vx::Lang::Object {
    VX_OBJECT(WorkspaceMenuRowBinding, "RiDir.WorkspaceMenuRowBinding", Vx::Lang::Object)
public:
    WorkspaceMenuRowBinding(const Vx::Ref<WorkspaceMenu>& menu, const Vx::Ref<TextFieldRef>& nameRef,
                            const Vx::Ref<TextFieldRef>& commandRef, const Vx::Ref<TextFieldRef>& workingDirRef,
                            const Vx::Ref<Vx::Uix::Panel>& card)
        : menu(menu), nameRef(nameRef), commandRef(commandRef), workingDirRef(workingDirRef), card(card) {}
    Vx::Ref<WorkspaceMenu> menu;
    Vx::Ref<TextFieldRef> nameRef;
    Vx::Ref<TextFieldRef> commandRef;
    Vx::Ref<TextFieldRef> workingDirRef;
    Vx::Ref<Vx::Uix::Panel> card;
};

class WorkspaceMenusView : public Vx::Uix::VStack {
    VX_OBJECT(WorkspaceMenusView, "RiDir.WorkspaceMenusView", Vx::Uix::VStack)
public:
    using SaveAction = Vx::Lang::Function<bool()>;
    // What a field holds at most: far more than any command line a user types.
    static constexpr int32_t fieldMaxLength = 1 << 20;

    explicit WorkspaceMenusView(const Vx::Ref<WorkspaceMenus>& menus);

    void appendRow(const Vx::Ref<WorkspaceMenu>& menu);
    void styleInput(const Vx::Ref<Vx::Uix::TextField>& field);
    void commitFields();
    void removeRowForMenu(const Vx::Ref<WorkspaceMenu>& menu);
    void requestLayoutAndRepaint();
    // The button actions.
    bool addMenu();
    bool save();
    bool browse(const Vx::Ref<TextFieldRef>& workingDirRef);

    Vx::Ref<WorkspaceMenus> workspaceMenus;
    uint8_t panelPen = 0;
    uint8_t textPen = 0;
    uint8_t fieldPen = 0;
    uint8_t mutedPen = 0;
    uint8_t accentPen = 0;
    uint8_t accentTextPen = 0;
    uint8_t thumbPen = 0;
    SaveAction saveAction;
    Vx::Ref<Vx::Uix::VStack> rowsStack;
    Vx::Ref<Vx::Collections::List<Vx::Ref<WorkspaceMenuRowBinding>>> rowBindings;
};

}  // namespace RiDir
