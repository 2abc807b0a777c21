// The dialog windows whose content belongs to other areas: the extension manager, the account,
// the issue report and the two AI-service dialogs, and storing or dropping an AI service.
//
// Each opening makes a fresh view and a fresh dialog; nothing is cached, and a second opening
// shows a second dialog above the first. The views close their dialog themselves through the
// dialog handed to setDialog, and the frame's close icon closes it too.
#include <cstdio>
#include <utility>

#include "foundation/lang/Exception.h"
#include "ide/account/AccountView.h"
#include "ide/account/ReportIssueView.h"
#include "ide/ai/AddAiServiceView.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/AiService.h"
#include "ide/chat/ChatGptView.h"
#include "ide/ai/ManageAiServicesView.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/window/ExtensionsView.h"
#include "ide/program/Program.h"
#include "ide/settings/AboutView.h"
#include "ide/settings/WindowSizesConfig.h"
#include "toolkit/layers/LayeredPane.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Uix::LayeredPane;
using Vx::Uix::View;

bool Program::openExtensionsWindow(const Ref<Modules::Extensions::ExtensionCatalog>& catalog,
                                   Vx::Lang::Function<void()> onChanged) {
    VX_FRAME();
    if (!rootLayerPane) return false;
    std::printf("current extensions\n");
    std::fflush(stdout);
    Ref<WindowSizesConfig> sizes = WindowSizesConfig::current();
    auto view = make<Extensions::ExtensionsView>(catalog);
    view->onInstalled = std::move(onChanged);
    view->growX = 1;
    view->growY = 1;
    openModalWindow(VX_STR("Manage extensions"), view, sizes->extensionsWidth, sizes->extensionsHeight);
    return true;
}

void Program::openAccountWindow() {
    VX_FRAME();
    auto view = make<AccountView>();
    Ref<ModalDialog> dialog = openModalWindow(VX_STR("Account"), view, 460.0, 400.0);
    if (dialog) view->setDialog(dialog);
}

void Program::openReportIssueWindow() {
    VX_FRAME();
    auto view = make<ReportIssueView>();
    Ref<ModalDialog> dialog = openModalWindow(VX_STR("Report issue"), view, 520.0, 680.0);
    if (dialog) view->setDialog(dialog);
}

// The About box takes its size from the window-sizes configuration at each opening.
void Program::openAboutWindow() {
    VX_FRAME();
    auto view = make<AboutView>();
    Ref<WindowSizesConfig> sizes = WindowSizesConfig::current();
    Ref<ModalDialog> dialog = openModalWindow(VX_STR("About Ostrel Dovra"), view,
                                              double(sizes->aboutWidth), double(sizes->aboutHeight));
    if (dialog) view->setDialog(dialog);
}

void Program::openAddAiServiceDialog() {
    VX_FRAME();
    AddAiServiceView::SaveHandler onSave = [](const Ref<AiService>& service) {
        saveAiService(service);
        return true;
    };
    auto view = make<AddAiServiceView>(onSave);
    Ref<ModalDialog> dialog = openModalWindow(VX_STR("Add AI Service"), view, 420.0, 300.0);
    if (!dialog) return;
    view->setDialog(dialog);
    // Taller when the form needs it: at the fixed height its buttons fell below the frame.
    double needed = dialog->getPanel()->minHeight();
    if (needed > dialog->preferredHeight) {
        dialog->preferredHeight = needed;
        if (Ref<LayeredPane> pane = rootLayerPane) dialog->layout(0.0, 0.0, pane->innerWidth(), pane->innerHeight());
    }
}

void Program::openManageAiServicesDialog() {
    VX_FRAME();
    auto view = make<ManageAiServicesView>();
    Ref<ModalDialog> dialog = openModalWindow(VX_STR("Manage AI Services"), view, 620.0, 320.0);
    if (dialog) view->setDialog(dialog);
}

void Program::saveAiService(const Ref<AiService>& service) {
    VX_FRAME();
    // Read afresh under the configuration's lock, so that changes made elsewhere (the agent's
    // tools edit the allow-list from their worker) survive.
    AiAgentsConfig::update([&service](AiAgentsConfig& config) {
        // An empty key field replaces the service but not its key: a key is dropped only by
        // removing its service.
        Ref<AiService> before = service ? config.getService(service->provider) : nullptr;
        if (before && (!service->apiKey || service->apiKey->isEmpty())) service->apiKey = before->apiKey;
        if (before) {
            service->loadedKey = before->loadedKey;
            service->keyInFile = before->keyInFile;
        }
        config.upsert(service);
        return true;
    });
    ChatGptView::notifyServicesChanged();
}

void Program::removeAiService(const StringRef& providerId) {
    VX_FRAME();
    bool removed = false;
    AiAgentsConfig::update([&](AiAgentsConfig& config) { return removed = config.remove(providerId); });
    if (removed) ChatGptView::notifyServicesChanged();
}

}  // namespace RiDir
