#include "ide/ai/AddAiServiceView.h"

#include "foundation/lang/Exception.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/AiProviderRegistry.h"
#include "ide/ai/AnthropicProvider.h"
#include "ide/ai/CredentialStore.h"
#include "ide/ai/OpenAiProvider.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

Ref<Vx::Uix::Label> caption(const char* text, AppPen::Value pen) {
    auto label = Vx::make<Vx::Uix::Label>(String::fromUtf8(text));
    label->textPen = Pens::resolvePen(pen);
    label->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    return label;
}

Ref<Vx::Uix::TextField> field(const char* placeholder) {
    auto edit = Vx::make<Vx::Uix::TextField>();
    edit->setPlaceholder(String::fromUtf8(placeholder));
    edit->textPen = Pens::resolvePen(AppPen::text);
    edit->backgroundPen = Pens::resolvePen(AppPen::editorBg);
    edit->focusedBackgroundPen = Pens::resolvePen(AppPen::editorBg);
    edit->cursorPen = Pens::resolvePen(AppPen::accent);
    uint8_t border = Pens::resolvePen(AppPen::border);
    edit->borderPens = Vx::make<Vx::Uix::BorderPens>(border, border, border, border);
    edit->focusedBorderPens = Vx::make<Vx::Uix::BorderPens>(border, border, border, border);
    edit->innerBorderPens = Vx::make<Vx::Uix::BorderPens>(border, border, border, border);
    edit->focusedInnerBorderPens = Vx::make<Vx::Uix::BorderPens>(border, border, border, border);
    edit->growX = 1;
    edit->growY = 0;
    edit->setPadding(3.0, 3.0);
    AppStyler().oneLiner(edit);
    return edit;
}

Ref<Vx::Uix::Button> sized(Ref<Vx::Uix::Button> button) {
    button->setPadding(12.0, 5.0);
    button->growX = 0;
    button->growY = 0;
    return button;
}

Ref<String> trimmedText(const Ref<Vx::Uix::TextField>& edit) {
    Ref<String> text = edit->getText();
    return text ? text->trim() : String::empty();
}

}  // namespace

AddAiServiceView::AddAiServiceView(SaveHandler handler)
    : VStack(6.0),
      onSave(std::move(handler)),
      entryProviders(Vx::make<Vx::Collections::List<StringRef>>()),
      editedProvider(String::empty()),
      editedModel(String::empty()),
      editedKey(String::empty()) {
    growX = 1;
    growY = 1;
    setPadding(10.0);
    addChild(caption("Add AI Service", AppPen::textBright));
    addChild(caption("Service", AppPen::muted));
    providerDropDown = Vx::make<Vx::Uix::DropDown>();
    providerDropDown->addItem(VX_STR("OpenAI"));
    entryProviders->add(VX_STR("openai"));
    providerDropDown->addItem(VX_STR("Claude"));
    entryProviders->add(VX_STR("anthropic"));
    for (int32_t i = 0; i < AiProviderRegistry::getSize(); i++) {
        providerDropDown->addItem(AiProviderRegistry::nameAt(i));
        entryProviders->add(AiProviderRegistry::idAt(i));
    }
    providerDropDown->setSelectedLabel(VX_STR("OpenAI"));
    AppStyler styler;
    styler.fieldPen = Pens::resolvePen(AppPen::editorBg);
    styler.styleDropDown(providerDropDown);
    if (Ref<Vx::Uix::LayeredPane> pane = Program::getRootLayerPane()) {
        providerDropDown->layerHost = pane.get();
        providerDropDown->layerDepth = Program::popupLayerDepth;
    }
    addChild(providerDropDown);
    addChild(caption("API key", AppPen::muted));
    keyField = field("sk-... / sk-ant-...");
    keyField->masked = true;
    addChild(keyField);
    keyNote = caption("", AppPen::muted);
    keyNote->text = keyNoteText(CredentialStore::isAvailable());
    addChild(keyNote);
    addChild(caption("Workspace ID (Claude, identity-linked keys only)", AppPen::muted));
    workspaceField = field("wrkspc_... (optional)");
    addChild(workspaceField);
    auto row = Vx::make<Vx::Uix::HStack>(6.0);
    row->growX = 1;
    row->growY = 0;
    auto spacer = Vx::make<Vx::Uix::View>();
    spacer->growX = 1;
    row->addChild(spacer);
    row->addChild(sized(styler.styleButton(Vx::make<Vx::Uix::Button>(VX_STR("Cancel"), [this](const Ref<Vx::Uix::View>&) {
        closeOnly();
        return true;
    }))));
    row->addChild(sized(styler.stylePrimaryButton(Vx::make<Vx::Uix::Button>(VX_STR("Save"), [this](const Ref<Vx::Uix::View>&) {
        doSave();
        return true;
    }))));
    addChild(row);
}

AddAiServiceView::StringRef AddAiServiceView::keyNoteText(bool keyringAnswers) {
    if (keyringAnswers) return VX_STR("The key goes to the desktop's keyring, not to disk.");
    return VX_STR("No keyring answers: the key lasts this run only.");
}

void AddAiServiceView::setDialog(const Ref<ModalDialog>& host) { dialog = host.get(); }

void AddAiServiceView::preselect(const StringRef& label) {
    if (label) providerDropDown->setSelectedLabel(label);
}

void AddAiServiceView::prefill(const Ref<AiService>& service) {
    if (!service) return;
    // By provider id: an extension entry named "OpenAI" is not the OpenAI service.
    int32_t entry = 0;
    for (int32_t i = 0; i < entryProviders->getSize(); i++)
        if (service->provider && entryProviders->get(i)->equals(service->provider.get())) entry = i;
    providerDropDown->setSelectedIndex(entry);
    editedProvider = service->provider ? service->provider : String::empty();
    editedKey = service->apiKey ? service->apiKey : String::empty();
    workspaceField->setText(service->workspaceId ? service->workspaceId : String::empty());
    editedModel = service->model ? service->model : String::empty();
}

void AddAiServiceView::doSave() {
    VX_FRAME();
    int32_t entry = providerDropDown->getSelectedIndex();
    if (entry < 0 || entry >= entryProviders->getSize()) entry = 0;
    StringRef provider = entryProviders->get(entry);
    StringRef name = VX_STR("OpenAI");
    StringRef model = Modules::ChatGpt::OpenAiProvider::defaultModel;
    if (entry == 1) {
        name = VX_STR("Claude");
        model = Modules::ChatGpt::AnthropicProvider::defaultModel;
    } else if (entry >= 2) {
        name = AiProviderRegistry::nameAt(entry - 2);
        StringRef first = AiProviderRegistry::firstModelOf(provider);
        if (!String::isNullOrEmpty(first)) model = first;
    }
    StringRef key = trimmedText(keyField);
    if (key->isEmpty() && !editedKey->isEmpty() && provider->equals(editedProvider.get())) key = editedKey;
    if (!editedModel->isEmpty() && AiAgentsConfig::load()->getService(provider)) model = editedModel;
    auto service = Vx::make<AiService>(provider, name, key, model);
    service->workspaceId = trimmedText(workspaceField);
    // The dialog goes first, so the handler may open the next one.
    closeOnly();
    if (onSave) onSave(service);
}

void AddAiServiceView::closeOnly() {
    VX_FRAME();
    if (dialog) Program::closeModalWindow(Ref<ModalDialog>(dialog));
    dialog = nullptr;
}

}  // namespace RiDir
