#include "ide/editing/EditDispatch.h"

#include "foundation/lang/Exception.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/editing/EditorTabs.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::View;

namespace {

// The action names with the query that must answer true and the command it then runs.
struct EditAction {
    const char* name;
    bool (View::*query)();
    bool (View::*command)();
};

constexpr EditAction editActions[] = {
    {"copy", &View::canCopy, &View::editCopy},
    {"cut", &View::canCut, &View::editCut},
    {"paste", &View::canPaste, &View::editPaste},
    {"selectAll", &View::canSelectAll, &View::editSelectAll},
    {"toggleSelectMode", &View::canToggleSelectMode, &View::editToggleSelectMode},
    {"undo", &View::canUndo, &View::editUndo},
    {"redo", &View::canRedo, &View::editRedo},
};

}  // namespace

bool Program::dispatchEditAction(const Ref<View>& target, const StringRef& action) {
    VX_FRAME();
    if (!target || !action) return true;
    for (const EditAction& entry : editActions) {
        if (action->view() != entry.name) continue;
        View& view = *target;
        return (view.*entry.query)() ? (view.*entry.command)() : true;
    }
    return true;
}

void EditDispatch::install(StartupContext* c) {
    c->editTarget = [c]() { return target(c); };
}

Ref<View> EditDispatch::target(StartupContext* c) {
    VX_FRAME();
    if (c->mainWindow) {
        const Ref<View>& focus = c->mainWindow->getKeyboardFocus();
        // Undo and Redo play no part: a view that can only undo is not chosen. Inside a dialog
        // the focused view is the target whatever it can do, so Paste or Undo never edits the
        // tab behind the dialog.
        if (focus && (focus->canCopy() || focus->canCut() || focus->canPaste() || focus->canSelectAll() ||
                      focus->canToggleSelectMode() || ModalDialog::holding(focus.get())))
            return focus;
    }
    return EditorTabs::editorOf(c, EditorTabs::activeId(c));
}

}  // namespace RiDir
