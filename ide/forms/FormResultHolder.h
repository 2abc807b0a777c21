// RiDir::Forms::FormResultHolder: the box a mount makes before its form exists and hands to the
// form's actions; the mount fills it once the form is built and shown.
#pragma once

#include "ide/apps/Backlink.h"
#include "ide/apps/AppPanel.h"
#include "ide/forms/FormBuildResult.h"

namespace RiDir::Forms {

class FormResultHolder : public Vx::Lang::Object {
    VX_OBJECT(FormResultHolder, "RiDir.Forms.FormResultHolder", Vx::Lang::Object)
public:
    FormResultHolder() : link(Vx::make<Backlink<FormResultHolder>>(this)) {}
    ~FormResultHolder() override { link->target = nullptr; }

    // What the form's actions reach the holder through: the mount's app or window record owns
    // the holder, and the form's widgets hold the actions.
    Vx::Ref<Backlink<FormResultHolder>> link;

    Vx::Ref<FormBuildResult> result;
    Vx::Ref<AppPanel> panel;
};

}  // namespace RiDir::Forms
