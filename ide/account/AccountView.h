// RiDir::AccountView: the Account dialog's page. The registry account arrives with the account
// subsystem; this build shows that no one is signed in and that signing in is not available.
#pragma once

#include "ide/dialogs/ModalDialog.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class WrappedTextView;
}

namespace RiDir {

class AccountView : public Vx::Uix::VStack {
    VX_OBJECT(AccountView, "RiDir.AccountView", Vx::Uix::VStack)
public:
    AccountView();

    // Keeps the hosting dialog, then checks the saved session.
    void setDialog(const Vx::Ref<ModalDialog>& dialog);
    // What "Close" does.
    bool close();

    // The dialog that hosts the view (it owns the view, so this is a plain back link).
    ModalDialog* dialog = nullptr;
    Vx::Ref<Vx::Uix::WrappedTextView> statusLabel;
};

}  // namespace RiDir
