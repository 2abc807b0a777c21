// RiDir::AddAiServiceView: the Add AI Service dialog, which also edits a service.
//
// It picks a provider (the built-in two, then the extension providers of the registry; each
// entry stands for its provider id, so an extension named like a built-in service never takes
// that service's place or key), takes a key and an optional workspace id and hands the record
// to `onSave` after closing its dialog, so the handler may open the next one. A stored key is
// never shown: editing keeps it in `editedKey` and leaves the key field empty; an empty field
// keeps the stored key, for the same provider only (a key never passes to another provider).
// A note under the key field says where a key goes: the desktop's keyring or, when no Secret
// Service answers, this run only.
#pragma once

#include "foundation/collections/List.h"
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
    using StringRef = Vx::Ref<Vx::Lang::String>;
    // Its result is ignored.
    using SaveHandler = Vx::Lang::Function<bool(const Vx::Ref<AiService>&)>;

    explicit AddAiServiceView(SaveHandler onSave);

    void setDialog(const Vx::Ref<ModalDialog>& dialog);
    // Fills the dialog from an existing service for editing; nothing for null.
    void prefill(const Vx::Ref<AiService>& service);
    // Selects the provider entry with that label; an unknown label or null changes nothing.
    void preselect(const StringRef& label);
    // The Save button: builds the record, closes the dialog, then calls onSave.
    void doSave();
    // The Cancel button.
    void closeOnly();
    // The note under the key field for the credential store's state.
    static StringRef keyNoteText(bool keyringAnswers);

    SaveHandler onSave;
    // The dialog that hosts the view (it owns the view, so this is a plain back link).
    ModalDialog* dialog = nullptr;
    Vx::Ref<Vx::Uix::DropDown> providerDropDown;
    Vx::Ref<Vx::Uix::TextField> keyField;
    Vx::Ref<Vx::Uix::TextField> workspaceField;
    Vx::Ref<Vx::Uix::Label> keyNote;
    // The provider id of each drop-down entry, by index.
    Vx::Ref<Vx::Collections::List<StringRef>> entryProviders;
    // The provider id, model and stored key of the service being edited; empty when adding.
    StringRef editedProvider;
    StringRef editedModel;
    StringRef editedKey;
};

}  // namespace RiDir
