// RiDir::RenameSessionView: the body of the "Rename Session" dialog: the name field and
// Cancel and Save. It knows nothing of sessions; Save hands the trimmed name to `onSave`.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/dialogs/ModalDialog.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class TextField;
}

namespace RiDir {

class RenameSessionView : public Vx::Uix::VStack {
    VX_OBJECT(RenameSessionView, "RiDir.RenameSessionView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using SaveHandler = Vx::Lang::Function<bool(const StringRef&)>;

    RenameSessionView(StringRef initialName, SaveHandler onSave);
    void setDialog(const Vx::Ref<ModalDialog>& dialog) { this->dialog = dialog.get(); }
    void focusName();
    // A name of blanks only closes without renaming.
    void doSave();
    void closeOnly();

    StringRef initialName;
    SaveHandler onSave;
    // A plain back link: the dialog owns this view (a counted one kept both alive after the
    // close box or Escape closed the dialog).
    ModalDialog* dialog = nullptr;
    Vx::Ref<Vx::Uix::TextField> nameField;
};

}  // namespace RiDir
