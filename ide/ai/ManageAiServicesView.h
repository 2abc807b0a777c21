// RiDir::ManageAiServicesView: the Manage AI Services dialog: one row per configured service
// (name, provider id, model, masked key, workspace id) with Edit and Remove, and Add and Close.
//
// The rows are read from the configuration file when the view is built and after every Save
// and Remove made through it. A key shows only as "****" and its last four characters.
#pragma once

#include "foundation/lang/String.h"
#include "ide/ai/AiService.h"
#include "ide/dialogs/ModalDialog.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/VStack.h"

namespace RiDir {

class ManageAiServicesView : public Vx::Uix::VStack {
    VX_OBJECT(ManageAiServicesView, "RiDir.ManageAiServicesView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    ManageAiServicesView();

    void setDialog(const Vx::Ref<ModalDialog>& dialog);
    void rebuildRows();
    Vx::Ref<Vx::Uix::View> buildRow(const Vx::Ref<AiService>& service);
    // "(none)", "****", or "****" and the last four characters.
    static StringRef maskKey(const StringRef& key);
    // The row's text for a service.
    static StringRef rowText(const Vx::Ref<AiService>& service);
    void relayout();
    void onAdd();
    // Opens the Add AI Service dialog, prefilled when a service is given.
    void openEditor(const Vx::Ref<AiService>& service);
    void onEdit(const StringRef& provider);
    void onRemove(const StringRef& provider);
    bool onEditorSaved(const Vx::Ref<AiService>& service);
    void closeOnly();

    // The dialog that hosts the view (it owns the view, so this is a plain back link).
    ModalDialog* dialog = nullptr;
    Vx::Ref<Vx::Uix::VStack> list;
    // What Return presses in the dialog.
    Vx::Ref<Vx::Uix::Button> closeButton;
};

}  // namespace RiDir
