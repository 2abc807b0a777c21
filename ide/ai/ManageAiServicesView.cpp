/*
 * Builds a dialog body whose rows mirror the stored AI services and passes its button clicks on to
 * Program. Rows are not patched in place: a save or a removal changes the configuration, then the
 * list is emptied and filled again from a fresh load. The row buttons carry just a provider id, so
 * Edit looks the service up again at the time of the click. The hosting dialog is given through
 * setDialog after construction, and until then Close has nothing to close.
 */
#include "ide/ai/ManageAiServicesView.h"

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/ai/AddAiServiceView.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/CredentialStore.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextUnits.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

Ref<Vx::Uix::Label> rowLabel(const Ref<String>& text, AppPen::Value pen) {
    auto label = Vx::make<Vx::Uix::Label>(text);
    label->textPen = Pens::resolvePen(pen);
    label->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    return label;
}

// Zero growth in both directions leaves the spare width of a row to the label or spacer beside the
// button.
Ref<Vx::Uix::Button> fixed(Ref<Vx::Uix::Button> button, double horizontal, double vertical) {
    button->setPadding(horizontal, vertical);
    button->growX = 0;
    button->growY = 0;
    return button;
}

}  // namespace

ManageAiServicesView::ManageAiServicesView() : VStack(6.0) {
    growX = 1;
    growY = 1;
    setPadding(10.0);
    addChild(rowLabel(VX_STR("Manage AI Services"), AppPen::textBright));
    // The user must know when a typed key will not outlive the run.
    if (!CredentialStore::isAvailable())
        addChild(rowLabel(VX_STR("No keyring answers: keys are kept for this run only."), AppPen::muted));
    list = Vx::make<Vx::Uix::VStack>(4.0);
    list->growX = 1;
    list->growY = 1;
    addChild(list);
    auto buttons = Vx::make<Vx::Uix::HStack>(6.0);
    buttons->growY = 0;
    AppStyler styler;
    buttons->addChild(fixed(styler.stylePrimaryButton(Vx::make<Vx::Uix::Button>(VX_STR("Add..."), [this](const Ref<Vx::Uix::View>&) {
                                onAdd();
                                return true;
                            })),
                            12.0, 5.0));
    // An empty view that takes the spare width, which pushes Close to the far end of the row.
    auto spacer = Vx::make<Vx::Uix::View>();
    spacer->growX = 1;
    buttons->addChild(spacer);
    // Kept in a field because setDialog, called later, hands it to the dialog.
    closeButton = fixed(styler.styleButton(Vx::make<Vx::Uix::Button>(VX_STR("Close"), [this](const Ref<Vx::Uix::View>&) {
                            closeOnly();
                            return true;
                        })),
                        12.0, 5.0);
    buttons->addChild(closeButton);
    addChild(buttons);
    // Has to come after list is created, since the rebuild empties and fills that container.
    rebuildRows();
}

// A null host just clears the back link.
void ManageAiServicesView::setDialog(const Ref<ModalDialog>& host) {
    dialog = host.get();
    if (dialog) dialog->setKeyButton(closeButton);
}

// Emptying the list first keeps repeated calls from doubling the rows. The "none configured"
// notice is a child of the list too, so the next rebuild takes it away.
void ManageAiServicesView::rebuildRows() {
    VX_FRAME();
    list->removeChildren();
    Ref<AiAgentsConfig> config = AiAgentsConfig::load();
    if (!config->hasAny()) list->addChild(rowLabel(VX_STR("No AI services configured yet."), AppPen::muted));
    for (const Ref<AiService>& service : *config->services) list->addChild(buildRow(service));
    relayout();
}

// A key of four characters or fewer is hidden whole, because its tail would be the entire key. For
// "sk-abcd1234", length 11, the cut is at 7 and the result is "****1234".
ManageAiServicesView::StringRef ManageAiServicesView::maskKey(const StringRef& key) {
    if (String::isNullOrEmpty(key)) return VX_STR("(none)");
    if (key->length() <= 4) return VX_STR("****");
    // Four from the end may fall inside a multi-unit character; rounding the cut up avoids
    // splitting it and shows less of the key, not more.
    int32_t start = Vx::Uix::TextUnits::ceilBoundary(*key, key->length() - 4);
    return VX_STR("****") + key->substringToEnd(static_cast<uint32_t>(start));
}

ManageAiServicesView::StringRef ManageAiServicesView::rowText(const Ref<AiService>& service) {
    // Null fields read as empty text, so a half-filled service still gets a row; maskKey does its
    // own null check.
    auto part = [](const StringRef& text) { return text ? text : String::empty(); };
    StringRef text = part(service->name) + "  (" + part(service->provider) + ")   model: " + part(service->model) +
                     "   key: " + maskKey(service->apiKey);
    if (!String::isNullOrEmpty(service->workspaceId)) text = text + "   workspace: " + service->workspaceId;
    return text;
}

Ref<Vx::Uix::View> ManageAiServicesView::buildRow(const Ref<AiService>& service) {
    auto row = Vx::make<Vx::Uix::HStack>(6.0);
    row->growX = 1;
    row->growY = 0;
    auto label = rowLabel(rowText(service), AppPen::text);
    label->growX = 1;
    row->addChild(label);
    // The handlers capture this id by value, not the service object, which belongs to one load of
    // the configuration.
    StringRef provider = service->provider;
    AppStyler styler;
    row->addChild(fixed(styler.styleButton(Vx::make<Vx::Uix::Button>(VX_STR("Edit"), [this, provider](const Ref<Vx::Uix::View>&) {
                            onEdit(provider);
                            return true;
                        })),
                        10.0, 4.0));
    row->addChild(fixed(styler.styleButton(Vx::make<Vx::Uix::Button>(VX_STR("Remove"), [this, provider](const Ref<Vx::Uix::View>&) {
                            onRemove(provider);
                            return true;
                        })),
                        10.0, 4.0));
    return row;
}

void ManageAiServicesView::relayout() {
    // Adding children does not lay a group out, and rows that shrank leave pixels behind that
    // only a full repaint clears.
    if (Vx::Uix::Window* window = getWindow()) {
        // Layout goes first so that the repaint draws the rows at their new places.
        window->layout();
        window->requestFullRepaint();
    }
}

void ManageAiServicesView::onAdd() { openEditor(nullptr); }

void ManageAiServicesView::openEditor(const Ref<AiService>& service) {
    VX_FRAME();
    Ref<ManageAiServicesView> self(this);
    // The callback holds a counted reference, so this view stays alive for as long as the editor
    // may still report a save.
    auto editor = Vx::make<AddAiServiceView>([self](const Ref<AiService>& saved) { return self->onEditorSaved(saved); });
    if (service) editor->prefill(service);
    Ref<ModalDialog> host = Program::openModalWindow(VX_STR("Add AI Service"), editor, 420.0, 300.0);
    // The editor exists before its dialog does, so the link is set afterwards, and only when a
    // dialog was opened.
    if (host) editor->setDialog(host);
}

void ManageAiServicesView::onEdit(const StringRef& provider) { openEditor(AiAgentsConfig::load()->getService(provider)); }

void ManageAiServicesView::onRemove(const StringRef& provider) {
    VX_FRAME();
    Program::removeAiService(provider);
    // The rows are rebuilt in a later pass: the clicked button is one of them and is still
    // handling its click.
    Ref<ManageAiServicesView> self(this);
    // The captured reference keeps the view alive until the task runs, even if the dialog is
    // closed in between.
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [self]() { self->rebuildRows(); });
}

// The save must come before the rebuild, which reads the configuration back. Unlike a removal,
// this can rebuild at once: the call comes from the editor, not from a button in one of the rows.
bool ManageAiServicesView::onEditorSaved(const Ref<AiService>& service) {
    VX_FRAME();
    Program::saveAiService(service);
    rebuildRows();
    return true;
}

void ManageAiServicesView::closeOnly() {
    VX_FRAME();
    // The temporary reference holds the dialog through the close call. Clearing the link
    // afterwards makes a second call do nothing.
    if (dialog) Program::closeModalWindow(Ref<ModalDialog>(dialog));
    dialog = nullptr;
}

}  // namespace RiDir
