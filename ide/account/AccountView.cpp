#include "ide/account/AccountView.h"

#include "foundation/lang/Exception.h"
#include "ide/dialogs/DialogStyle.h"
#include "ide/program/Program.h"
#include "toolkit/controls/Button.h"
#include "toolkit/text/WrappedTextView.h"

namespace RiDir {

using Vx::Ref;

AccountView::AccountView() : VStack(6.0) {
    setPadding(10.0, 10.0);
    statusLabel = Vx::make<Vx::Uix::WrappedTextView>();
    statusLabel->selectable = false;
    statusLabel->opaque = false;
    addChild(statusLabel);
    addChild(DialogStyle::buttonRow(
        nullptr, DialogStyle::secondaryButton(VX_STR("Close"), [this](const Ref<Vx::Uix::View>&) { return close(); })));
}

void AccountView::setDialog(const Ref<ModalDialog>& host) {
    dialog = host.get();
    // Checking the saved session needs the registry account, which this build does not have.
    statusLabel->setText(VX_STR("Not signed in. Registry accounts are not available in this build."));
}

bool AccountView::close() {
    VX_FRAME();
    if (dialog) Program::closeModalWindow(Ref<ModalDialog>(dialog));
    dialog = nullptr;
    return true;
}

}  // namespace RiDir
