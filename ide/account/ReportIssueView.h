// RiDir::ReportIssueView: the Report-an-issue page: a title and a description. Posting issues
// needs the registry client, which arrives with the account subsystem; until then "Send" keeps
// what was typed and says that reports cannot be sent from this build.
#pragma once

#include "ide/dialogs/ModalDialog.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class WrappedTextView;
class TextField;
}

namespace RiDir {

class ReportIssueView : public Vx::Uix::VStack {
    VX_OBJECT(ReportIssueView, "RiDir.ReportIssueView", Vx::Uix::VStack)
public:
    ReportIssueView();

    // Keeps the hosting dialog, then lays the form out again.
    void setDialog(const Vx::Ref<ModalDialog>& dialog);
    bool send();
    bool cancel();

    // The dialog that hosts the view (it owns the view, so this is a plain back link).
    ModalDialog* dialog = nullptr;
    Vx::Ref<Vx::Uix::TextField> titleField;
    Vx::Ref<Vx::Uix::TextField> descriptionField;
    Vx::Ref<Vx::Uix::WrappedTextView> messageLabel;
};

}  // namespace RiDir
