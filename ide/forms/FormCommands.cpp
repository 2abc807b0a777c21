// The form service of RiDir::Program: the mount of a menu item's form.

#include "foundation/lang/Exception.h"
#include "ide/cli/CliApp.h"
#include "ide/forms/FormSidebar.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

void Program::mountExtensionForm(const StringRef& formPath, const StringRef& command, bool interactive,
                                 StartupContext* context, const StringRef& extensionName,
                                 const StringRef& extensionFolder) {
    VX_FRAME();
    Ref<CliApp> terminal = ensureWorkspaceTerminal();
    try {
        Forms::FormSidebar::mountFromFile(formPath, context->mainWindow, terminal, context->leftSlot,
                                          context->rightSlot, context->topSlot, context->bottomSlot, context->appBar,
                                          command, interactive, extensionName, extensionFolder);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // A form that cannot be built is the menu item's failure, said once; the IDE goes on.
        Ref<String> message = e.exception() ? e.exception()->getMessage() : nullptr;
        showAlert(String::concat({VX_STR("The form ").get(), formPath.get(), VX_STR(" could not be opened: ").get(),
                                  (String::isNullOrEmpty(message) ? VX_STR("unknown error") : message).get()}));
    }
}

}  // namespace RiDir
