// The workspace-template services of RiDir::Program: the list of choices, the picker dialog,
// applying a built-in template, the runner of extension templates (their scripts run in the
// JavaScript extension host) and the pending template that an extension's script completes.
//
// An extension template's script leaves its files in the workspace and then says it is done;
// only then is the built-in template of the same id (when there is one) applied, so the menus
// land in a workspace the script has filled.
#include "foundation/json/JsonArray.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "ide/cli/CliApp.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/js/ScriptRunContext.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/workspace/TemplateChoice.h"
#include "ide/workspace/TemplatePickerView.h"
#include "ide/workspace/WorkspaceTemplate.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {
}  // namespace

// Collected anew on each call, so a picker shows the extension catalog as it is when it opens.
Ref<Program::TemplateChoiceList> Program::collectTemplateChoices() {
    return TemplateChoice::collect(extensionCatalog, Vx::Lang::Runtime::getPlatform());
}

// The view has to exist before the window that holds it, so it is handed its dialog afterwards;
// when no dialog comes back it is left without one.
void Program::openTemplatePicker(TemplatePickAction onPicked) {
    VX_FRAME();
    auto view = Vx::make<TemplatePickerView>(collectTemplateChoices(), std::move(onPicked));
    Ref<ModalDialog> dialog = openModalWindow(VX_STR("Workspace templates"), view, 560.0, 460.0);
    if (dialog) view->setDialog(dialog);
}

// Only writes the menus file. Loading the menus again and rebuilding them is left to the caller.
bool Program::doApplyTemplate(const StringRef& id, const StringRef& folder, const StringRef& platform) {
    return WorkspaceTemplate::apply(id, folder, platform);
}

// The lambda holds its own references to the window and the slots, so they live at least as long
// as the runner. Its true says only that the request was taken: runTemplateScript returns nothing
// and gives up quietly when there is no terminal.
Program::TemplateRunner Program::makeTemplateRunner(const Ref<Vx::Uix::Window>& window,
                                                    const Ref<Vx::Uix::VStack>& leftSlot,
                                                    const Ref<Vx::Uix::VStack>& rightSlot,
                                                    const Ref<Vx::Uix::VStack>& topSlot,
                                                    const Ref<Vx::Uix::VStack>& bottomSlot,
                                                    const Ref<Vx::Uix::HStack>& appBar) {
    return [window, leftSlot, rightSlot, topSlot, bottomSlot, appBar](const StringRef& id, const StringRef& extension,
                                                                      const StringRef& script, const StringRef& folder) {
        runTemplateScript(id, extension, script, folder, window, leftSlot, rightSlot, topSlot, bottomSlot, appBar);
        return true;
    };
}

void Program::runTemplateScript(const StringRef& id, const StringRef& extension, const StringRef& script,
                                const StringRef& folder, const Ref<Vx::Uix::Window>& window,
                                const Ref<Vx::Uix::VStack>& leftSlot, const Ref<Vx::Uix::VStack>& rightSlot,
                                const Ref<Vx::Uix::VStack>& topSlot, const Ref<Vx::Uix::VStack>& bottomSlot,
                                const Ref<Vx::Uix::HStack>& appBar) {
    VX_FRAME();
    Ref<CliApp> terminal = ensureWorkspaceTerminal();
    if (!terminal) return;
    // Recorded after the terminal check, so that nothing is left pending when no script will run,
    // and before the script starts, so that the record is there whenever the script says it is
    // done.
    beginPendingTemplate(id, folder);
    // The script fills the target folder; without one it works in its extension's folder.
    terminal->setWorkingDir(!String::isNullOrEmpty(folder) ? folder : extensionBaseFolder(extension, nullptr));
    auto context = Vx::make<Js::ScriptRunContext>();
    context->window = window;
    context->cli = terminal;
    context->leftSlot = leftSlot;
    context->rightSlot = rightSlot;
    context->topSlot = topSlot;
    context->bottomSlot = bottomSlot;
    context->appButtonBar = appBar;
    runExtensionScript(script, extension, nullptr, context, nullptr);
}

// There is one pending slot: a later start replaces the earlier one. Null is stored as empty,
// which completePendingTemplate takes as nothing to do.
void Program::beginPendingTemplate(const StringRef& id, const StringRef& folder) {
    pendingTemplateId = String::orEmpty(id);
    pendingTemplateFolder = String::orEmpty(folder);
}

void Program::completePendingTemplate() {
    VX_FRAME();
    // Copied and cleared before the template is applied, so a second call finds nothing pending
    // and does not replace the menus file again.
    StringRef id = pendingTemplateId;
    StringRef folder = pendingTemplateFolder;
    pendingTemplateId = String::empty();
    pendingTemplateFolder = String::empty();
    if (!id || id->isEmpty() || !folder || folder->isEmpty()) return;
    // False is the ordinary result for an extension template with no built-in one of the same id;
    // the menus file is then unchanged and needs no reload.
    if (!WorkspaceTemplate::apply(id, folder, Vx::Lang::Runtime::getPlatform())) return;
    // Called through a local copy, which stays valid even if the action is replaced while it runs.
    Vx::Lang::Function<void()> reload = reloadWorkspaceMenusAction;
    if (reload) reload();
}

// Lets the user pick a template for an open workspace. A built-in one is applied with the platform
// given here; an extension's runs its script, and completePendingTemplate later applies the
// matching built-in one with the running platform's name.
void Program::openApplyTemplatePickerForWorkspace(const StringRef& workspaceFolder, const StringRef& platform,
                                                  const Ref<StartupContext>& context) {
    VX_FRAME();
    if (!workspaceFolder || workspaceFolder->isEmpty()) return;
    StringRef folder = workspaceFolder;
    StringRef platformName = String::orEmpty(platform);
    // Captured by value, because the view keeps the callback and may call it after the caller's
    // arguments are gone.
    openTemplatePicker([folder, platformName, context](const Ref<TemplateChoice>& choice) {
        VX_FRAME();
        if (!choice) return;
        if (choice->isExtension()) {
            // Without a context the script still runs, but with no window or slots to work with.
            TemplateRunner run = context ? makeTemplateRunner(context->mainWindow, context->leftSlot,
                                                              context->rightSlot, context->topSlot,
                                                              context->bottomSlot, context->appBar)
                                         : makeTemplateRunner(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            run(choice->id, choice->extensionName, choice->script, folder);
            // The menus are not reloaded here, as the script may not have finished;
            // completePendingTemplate does it.
            return;
        }
        if (!doApplyTemplate(choice->id, folder, platformName)) return;
        // The file is written by now; without a context there are no loaded menus to bring up to
        // date.
        if (!context) return;
        // Loaded before the rebuild is scheduled, the same order as when a workspace is opened.
        if (context->workspaceMenus) context->workspaceMenus->load();
        scheduleWorkspaceMenuRebuild(context);
    });
}

}  // namespace RiDir
