// RiDir::ManageAiServicesView: the list of configured AI services, one row each with a
// "Remove" button; removals go through RiDir::Program::removeAiService.
#pragma once

#include "ide/dialogs/ModalDialog.h"
#include "toolkit/controls/VStack.h"

namespace RiDir {

class ManageAiServicesView : public Vx::Uix::VStack {
    VX_OBJECT(ManageAiServicesView, "RiDir.ManageAiServicesView", Vx::Uix::VStack)
public:
    ManageAiServicesView();

    // Keeps the hosting dialog, which "Close" closes.
    void setDialog(const Vx::Ref<ModalDialog>& dialog);
    // Rebuilds the rows from the configuration file.
    void reload();
    int32_t rowCount() const;

    // The dialog that hosts the view (it owns the view, so this is a plain back link).
    ModalDialog* dialog = nullptr;

private:
    Vx::Ref<Vx::Uix::VStack> rowsBox;
};

}  // namespace RiDir
