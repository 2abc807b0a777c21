#include "ide/account/ReportIssueView.h"

#include "foundation/lang/Exception.h"
#include "ide/dialogs/DialogStyle.h"
#include "ide/program/Program.h"
#include "ide/settings/AppStyler.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

ReportIssueView::ReportIssueView() : VStack(6.0) {
    setPadding(10.0, 10.0);
    AppStyler styler;
    addChild(styler.styleLabel(Vx::make<Vx::Uix::Label>(VX_STR("Title"))));
    titleField = styler.styleTextField(Vx::make<Vx::Uix::TextField>());
    addChild(titleField);
    addChild(styler.styleLabel(Vx::make<Vx::Uix::Label>(VX_STR("Description"))));
    descriptionField = styler.styleTextField(Vx::make<Vx::Uix::TextField>());
    addChild(descriptionField);
    messageLabel = Vx::make<Vx::Uix::WrappedTextView>();
    messageLabel->selectable = false;
    messageLabel->opaque = false;
    addChild(messageLabel);
    addChild(DialogStyle::buttonRow(
        DialogStyle::secondaryButton(VX_STR("Cancel"), [this](const Ref<Vx::Uix::View>&) { return cancel(); }),
        DialogStyle::primaryButton(VX_STR("Send"), [this](const Ref<Vx::Uix::View>&) { return send(); })));
}

void ReportIssueView::setDialog(const Ref<ModalDialog>& host) {
    dialog = host.get();
    if (Vx::Uix::Window* window = getWindow()) {
        window->layout();
        window->requestRepaint();
    }
}

bool ReportIssueView::send() {
    // What was typed stays, so nothing is lost when reports can be sent.
    messageLabel->setText(VX_STR("Issue reports cannot be sent from this build."));
    return false;
}

bool ReportIssueView::cancel() {
    VX_FRAME();
    if (dialog) Program::closeModalWindow(Ref<ModalDialog>(dialog));
    dialog = nullptr;
    return true;
}

}  // namespace RiDir
