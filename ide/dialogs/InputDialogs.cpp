// The small question dialogs: one line of text, the Git set-up prompt, the branch picker, and
// the question before a command-line panel with a running child is closed.
//
// The first three build their own dialog on the message frame; every confirming action takes
// its dialog off the pane before it calls the caller's callback. Each takes the keyboard focus
// as it opens: the text dialog puts the caret in its field, the others hold the keys themselves
// with Return on the button that changes nothing. The buttons and the frame's icons close them,
// and Escape does what Cancel does.
#include "foundation/lang/Exception.h"
#include "ide/cli/CliApp.h"
#include "ide/dialogs/DialogStyle.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/git/GitHelper.h"
#include "ide/git/RepositoryTurns.h"
#include "ide/program/Program.h"
#include "ide/settings/IconSet.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/TextField.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Uix::BorderPens;
using Vx::Uix::DropDown;
using Vx::Uix::LayeredPane;
using Vx::Uix::Panel;
using Vx::Uix::TextField;
using Vx::Uix::View;
using Vx::Uix::VStack;

namespace {

// Frames the body, adds the dialog on the next dialog depth, places it over the pane and gives
// the keyboard focus to `focus` (the field, or the dialog itself).
void showInFrame(const Ref<LayeredPane>& pane, const Ref<ModalDialog>& dialog,
                 const Program::StringRef& title, const Ref<VStack>& body,
                 const Program::ClickAction& dismiss, View* focus) {
    VX_FRAME();
    dialog->setPanel(Program::buildDialogFrame(title, body, dismiss));
    dialog->escapeAction = dismiss;
    pane->addLayer(dialog, Program::nextDialogZ());
    dialog->layout(0.0, 0.0, pane->innerWidth(), pane->innerHeight());
    dialog->takeKeyboardFocus(focus);
}

// The dialogs' actions hold their dialog by a plain pointer: the dialog owns the buttons that
// own the actions.
Program::ClickAction dismissAction(ModalDialog* dialog) {
    return [dialog](const Ref<View>&) {
        Program::closeAlert(Ref<View>(dialog));
        return true;
    };
}

Ref<BorderPens> flatFrame(uint8_t pen) { return make<BorderPens>(pen, pen, pen, pen); }

}  // namespace

void Program::showTextInputDialog(const StringRef& title, const StringRef& message,
                                  const StringRef& initialText, const StringRef& okLabel,
                                  TextAction onOk) {
    VX_FRAME();
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane) return;
    auto dialog = make<ModalDialog>();
    ClickAction dismiss = dismissAction(dialog.get());

    auto field = make<TextField>();
    field->setText(initialText ? initialText : VX_STR(""));
    field->textPen = Pens::resolvePen(AppPen::text);
    field->backgroundPen = Pens::resolvePen(AppPen::editorBg);
    field->focusedBackgroundPen = Pens::resolvePen(AppPen::editorBg);
    uint8_t edge = Pens::resolvePen(AppPen::border);
    field->borderPens = flatFrame(edge);
    field->focusedBorderPens = flatFrame(edge);
    field->innerBorderPens = flatFrame(edge);
    field->focusedInnerBorderPens = flatFrame(edge);
    field->growX = 1;
    field->growY = 0;
    // Return stays unhandled; Escape passes the field by and cancels the dialog.

    ModalDialog* self = dialog.get();
    TextField* input = field.get();
    ClickAction ok = [self, input, onOk](const Ref<View>&) {
        // The field belongs to the dialog's tree; read it before the dialog goes.
        StringRef text = input->getText();
        if (!text) text = VX_STR("");
        closeAlert(Ref<View>(self));
        onOk(text);
        return true;
    };

    Ref<VStack> body = DialogStyle::bodyColumn(10.0);
    body->addChild(DialogStyle::messageLabel(message));
    body->addChild(field);
    body->addChild(DialogStyle::buttonRow(DialogStyle::secondaryButton(VX_STR("Cancel"), dismiss),
                                          DialogStyle::primaryButton(okLabel, ok)));
    showInFrame(pane, dialog, title ? title : VX_STR("Input"), body, dismiss, input);
}

void Program::showGitSetupPrompt(Action onSetPath, Action onInstall) {
    VX_FRAME();
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane) return;
    auto dialog = make<ModalDialog>();
    ModalDialog* self = dialog.get();
    ClickAction dismiss = dismissAction(self);
    ClickAction install = [self, onInstall](const Ref<View>&) {
        closeAlert(Ref<View>(self));
        onInstall();
        return true;
    };
    ClickAction setPath = [self, onSetPath](const Ref<View>&) {
        closeAlert(Ref<View>(self));
        onSetPath();
        return true;
    };

    Ref<VStack> body = DialogStyle::bodyColumn(6.0);
    body->addChild(DialogStyle::messageLabel(VX_STR("Git isn't set up yet. Point Ostrel Dovra at a git")));
    body->addChild(DialogStyle::messageLabel(VX_STR("executable, or install the vx-git extension.")));
    // One more spacing gap above the buttons.
    auto gap = make<View>();
    gap->growY = 0;
    body->addChild(gap);
    // Neither choice changes anything by itself; Return takes the one that only asks for a path.
    dialog->keyButton = DialogStyle::primaryButton(VX_STR("Set git path..."), setPath);
    body->addChild(DialogStyle::buttonRow(DialogStyle::secondaryButton(VX_STR("Install vx-git"), install),
                                          dialog->keyButton));
    showInFrame(pane, dialog, VX_STR("Set up Git"), body, dismiss, self);
}

void Program::showBranchPicker(const StringRef& repoPath, Action onSwitched) {
    VX_FRAME();
    Ref<LayeredPane> pane = rootLayerPane;
    if (!pane) return;
    if (!repoPath || repoPath->isEmpty()) return;
    Ref<GitHelper::BranchList> branches;
    try {
        // While an agent command that can write the repository runs, git does not run: the
        // user is told why, not that there are no branches.
        RepositoryTurns::Git turn(repoPath->toStdString());
        branches = GitHelper::listBranches(repoPath);
    } catch (Vx::Raised<Vx::Lang::Exception>& refused) {
        showAlert(refused.message());
        return;
    }
    if (!branches || branches->isEmpty()) {
        showAlert(VX_STR("No local branches found (or git unavailable)."));
        return;
    }
    StringRef current = GitHelper::currentBranch(repoPath);

    auto dialog = make<ModalDialog>();
    ModalDialog* self = dialog.get();
    ClickAction dismiss = dismissAction(self);

    auto picker = make<DropDown>();
    picker->arrowBitmap = IconSet::chevronDownWhite();
    picker->textPen = Pens::resolvePen(AppPen::text);
    picker->backgroundPen = Pens::resolvePen(AppPen::editorBg);
    picker->borderPen = Pens::resolvePen(AppPen::border);
    picker->hoverBackgroundPen = Pens::resolvePen(AppPen::statusBg);
    picker->listBackgroundPen = Pens::resolvePen(AppPen::editorBg);
    picker->listTextPen = Pens::resolvePen(AppPen::text);
    picker->listHoverBackgroundPen = Pens::resolvePen(AppPen::accent);
    picker->listHoverTextPen = Pens::resolvePen(AppPen::textBright);
    picker->listBorderPen = Pens::resolvePen(AppPen::border);
    // The list opens on the popup depth, above every dialog layer, this one included.
    picker->layerHost = pane.get();
    picker->layerDepth = popupLayerDepth;
    picker->growX = 1;

    int32_t selected = 0;
    for (int32_t i = 0; i < branches->getSize(); ++i) {
        const StringRef& name = branches->get(i);
        picker->addItem(name);
        if (current && name && name->equals(current.get())) selected = i;
    }
    picker->setSelectedIndex(selected);

    DropDown* choice = picker.get();
    StringRef repo = repoPath;
    ClickAction doSwitch = [self, choice, repo, onSwitched](const Ref<View>&) {
        StringRef branch = choice->getSelectedLabel();
        closeAlert(Ref<View>(self));
        if (!branch || branch->isEmpty()) return true;
        // A failed checkout is only text; the caller refreshes either way.
        GitHelper::checkout(repo, branch);
        onSwitched();
        return true;
    };

    Ref<VStack> body = DialogStyle::bodyColumn(10.0);
    body->addChild(picker);
    // The picker has no caret: the dialog holds the keys (Up and Down still choose a branch) and
    // Return cancels; only the Switch button checks out.
    dialog->keyButton = DialogStyle::secondaryButton(VX_STR("Cancel"), dismiss);
    body->addChild(DialogStyle::buttonRow(dialog->keyButton,
                                          DialogStyle::primaryButton(VX_STR("Switch"), doSwitch)));
    showInFrame(pane, dialog, VX_STR("Switch branch"), body, dismiss, self);
}

void Program::confirmCloseCliApp(const Ref<CliApp>& cliApp, Action closeAction) {
    VX_FRAME();
    StringRef command = cliApp->runningCommand();
    StringRef message =
        command && !command->isEmpty()
            ? StringRef(VX_STR("'") + command + "' is still running.\nKill it and close?")
            : StringRef(VX_STR("A process is still running.\nKill it and close?"));
    Ref<CliApp> app = cliApp;
    Action kill = [app, closeAction]() {
        app->killRunningChild();
        // The panel never closes over a child that survived the request: it stays open with
        // its command, as after Cancel.
        if (app->hasRunningChild()) return false;
        closeAction();
        return true;
    };
    Action nothing = []() { return true; };
    showConfirm(VX_STR("Close CLI"), message, VX_STR("Kill"), VX_STR("Cancel"), kill, nothing);
}

}  // namespace RiDir
