// RiDir::AddAiServiceView: the form that adds an AI service: provider, name, key and model.
// Save builds the service, closes the hosting dialog and then hands the service to the save
// handler, so the handler may open the next dialog. A note under the key says where the key
// is kept: for this run only, since there is no credential store yet (a key that an older
// configuration file holds stays in that file; see AiAgentsConfig).
#pragma once

#include "foundation/lang/Function.h"
#include "ide/ai/AiService.h"
#include "ide/dialogs/ModalDialog.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class DropDown;
class Label;
class TextField;
}

namespace RiDir {

class AddAiServiceView : public Vx::Uix::VStack {
    VX_OBJECT(AddAiServiceView, "RiDir.AddAiServiceView", Vx::Uix::VStack)
public:
    using SaveHandler = Vx::Lang::Function<void(const Vx::Ref<AiService>&)>;

    explicit AddAiServiceView(SaveHandler onSave);

    // Keeps the hosting dialog, which Save and Cancel close.
    void setDialog(const Vx::Ref<ModalDialog>& dialog);
    // What the "Save" button does; false (with a message) when the form is incomplete.
    bool save();
    // What the "Cancel" button does.
    bool cancel();
    // The note under the key field.
    static Vx::Ref<Vx::Lang::String> keyNoteText();

    SaveHandler onSave;
    // The dialog that hosts the view (it owns the view, so this is a plain back link).
    ModalDialog* dialog = nullptr;
    Vx::Ref<Vx::Uix::DropDown> providerField;
    Vx::Ref<Vx::Uix::TextField> nameField;
    Vx::Ref<Vx::Uix::TextField> keyField;
    Vx::Ref<Vx::Uix::TextField> modelField;
    Vx::Ref<Vx::Uix::Label> keyNote;
    Vx::Ref<Vx::Uix::Label> messageLabel;
};

}  // namespace RiDir
