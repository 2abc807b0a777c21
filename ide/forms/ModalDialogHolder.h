// RiDir::Forms::ModalDialogHolder: the box that holds the layer of a form shown as a window,
// shared by the form's actions; empty before the window is shown and after it is closed.
#pragma once

#include "ide/apps/Backlink.h"
#include "ide/dialogs/ModalDialog.h"

namespace RiDir::Forms {

class ModalDialogHolder : public Vx::Lang::Object {
    VX_OBJECT(ModalDialogHolder, "RiDir.Forms.ModalDialogHolder", Vx::Lang::Object)
public:
    ModalDialogHolder() : link(Vx::make<Backlink<ModalDialogHolder>>(this)) {}
    ~ModalDialogHolder() override { link->target = nullptr; }

    // What the form's actions reach the holder through: the mount's app or window record owns
    // the holder, and the form's widgets hold the actions.
    Vx::Ref<Backlink<ModalDialogHolder>> link;

    Vx::Ref<ModalDialog> dialog;
    // The form the window shows, kept while the window is open.
    Vx::Ref<Vx::Lang::Object> form;
};

}  // namespace RiDir::Forms
