#include "ide/ai/AddAiServiceView.h"

#include "foundation/lang/Exception.h"
#include "ide/dialogs/DialogStyle.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// The list opens on the root pane's popup depth, over every dialog, in the IDE's colours.
void styleDropDown(Vx::Uix::DropDown& field) {
    if (Ref<Vx::Uix::LayeredPane> pane = Program::rootLayerPane) {
        field.layerHost = pane.get();
        field.layerDepth = Program::popupLayerDepth;
    }
    field.textPen = Pens::resolvePen(AppPen::text);
    field.backgroundPen = Pens::resolvePen(AppPen::editorBg);
    field.hoverBackgroundPen = Pens::resolvePen(AppPen::hoverBg);
    field.borderPen = Pens::resolvePen(AppPen::border);
    field.focusBorderPen = Pens::resolvePen(AppPen::accent);
    field.listBackgroundPen = Pens::resolvePen(AppPen::editorBg);
    field.listTextPen = Pens::resolvePen(AppPen::text);
    field.listHoverBackgroundPen = Pens::resolvePen(AppPen::selection);
    field.listHoverTextPen = Pens::resolvePen(AppPen::textBright);
    field.listBorderPen = Pens::resolvePen(AppPen::border);
}

Ref<Vx::Uix::TextField> addField(Vx::Uix::VStack& form, const char* caption, const char* hint) {
    RiDir::AppStyler styler;
    form.addChild(styler.styleLabel(Vx::make<Vx::Uix::Label>(String::fromUtf8(caption))));
    auto field = styler.styleTextField(Vx::make<Vx::Uix::TextField>());
    field->setPlaceholder(String::fromUtf8(hint));
    form.addChild(field);
    return field;
}
}  // namespace

AddAiServiceView::AddAiServiceView(SaveHandler handler) : VStack(6.0), onSave(std::move(handler)) {
    setPadding(10.0, 10.0);
    addChild(Vx::make<Vx::Uix::Label>(VX_STR("Provider")));
    providerField = Vx::make<Vx::Uix::DropDown>();
    providerField->addItem(VX_STR("openai"));
    providerField->addItem(VX_STR("anthropic"));
    providerField->setSelectedIndex(0);
    styleDropDown(*providerField);
    addChild(providerField);
    nameField = addField(*this, "Name", "e.g. My OpenAI");
    keyField = addField(*this, "API key", "key");
    // There is no credential store yet: the user must know the key does not outlive the run.
    keyNote = Vx::make<Vx::Uix::Label>(keyNoteText());
    keyNote->textPen = Pens::resolvePen(AppPen::muted);
    addChild(keyNote);
    modelField = addField(*this, "Model", "empty: the provider's default");
    messageLabel = Vx::make<Vx::Uix::Label>(String::empty());
    addChild(messageLabel);
    addChild(DialogStyle::buttonRow(
        DialogStyle::secondaryButton(VX_STR("Cancel"), [this](const Ref<Vx::Uix::View>&) { return cancel(); }),
        DialogStyle::primaryButton(VX_STR("Save"), [this](const Ref<Vx::Uix::View>&) { return save(); })));
}

Ref<String> AddAiServiceView::keyNoteText() {
    return VX_STR("The key is kept for this run only, not on disk.");
}

void AddAiServiceView::setDialog(const Ref<ModalDialog>& host) { dialog = host.get(); }

bool AddAiServiceView::save() {
    VX_FRAME();
    Ref<String> provider = providerField->getSelectedLabel();
    if (provider->isEmpty()) {
        messageLabel->text = VX_STR("Choose a provider.");
        messageLabel->requestRepaint();
        return false;
    }
    Ref<String> name = nameField->getText()->trim();
    if (name->isEmpty()) name = provider;
    auto service = Vx::make<AiService>(provider, name, keyField->getText()->trim(), modelField->getText()->trim());
    // The dialog goes first, so the handler may open the next one.
    if (dialog) Program::closeModalWindow(Ref<ModalDialog>(dialog));
    dialog = nullptr;
    if (onSave) onSave(service);
    return true;
}

bool AddAiServiceView::cancel() {
    VX_FRAME();
    if (dialog) Program::closeModalWindow(Ref<ModalDialog>(dialog));
    dialog = nullptr;
    return true;
}

}  // namespace RiDir
