// RiDir::Forms::FormActions: the small actions through which a mounted form reaches the IDE.
//
// Each mount (a menu form, a docked scripted form, a scripted form in a window) makes its own
// set over its holders: the five the builder wires into buttons and rows, the operations of a
// scripted form's handle, and a window's close box. The actions live in the form's widgets,
// which the holders own through the result, so they reach the holders through back links; the
// handle's operations belong to the script and hold the holders.
#pragma once

#include "ide/forms/FormBuilder.h"
#include "ide/forms/FormHandle.h"
#include "ide/forms/FormResultHolder.h"
#include "ide/forms/ModalDialogHolder.h"

namespace Vx::Uix {
class Window;
}  // namespace Vx::Uix

namespace RiDir {
class CliApp;
}  // namespace RiDir

namespace RiDir::Forms {

class FormActions {
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using ResultLink = Vx::Ref<Backlink<FormResultHolder>>;
    using DialogLink = Vx::Ref<Backlink<ModalDialogHolder>>;
    using WindowRef = Vx::Ref<Vx::Uix::Window>;
    using CliRef = Vx::Ref<CliApp>;

    // Closes the form and runs the menu item's command with the form's values put in (each
    // value quoted for the shell). The form of an extension (`extensionName` set) runs it only
    // with the extension's "system.execute" (Program::runExtensionCommand); refused, the form
    // stays open.
    static FormBuilder::ClickAction menuSubmit(const ResultLink& holder, const StringRef& command, const CliRef& cli,
                                               bool interactive, const StringRef& extensionName = nullptr);
    static FormBuilder::ClickAction closeAppAction(const ResultLink& holder);
    static FormBuilder::ClickAction closeWindowAction(const DialogLink& holder);
    static FormBuilder::NameAction navigate(const WindowRef& window);
    // Appends the form's values to the list; a save that fails is shown in an alert, and the
    // list stays as it was. `menuForm` says whether a missing list is reported.
    static FormBuilder::NameAction appendTo(const ResultLink& holder, const WindowRef& window, bool menuForm);
    // A list row's command line, run after the form closes. A row of an extension's form
    // (`extensionName` set) runs it only with the extension's "system.execute"
    // (Program::runExtensionCommand); without it an alert says why and the form stays open.
    static FormBuilder::CommandRunner rowCommandClosingApp(const ResultLink& holder, const CliRef& cli,
                                                           const StringRef& extensionName);
    static FormBuilder::CommandRunner rowCommandClosingWindow(const DialogLink& holder, const CliRef& cli,
                                                              const StringRef& extensionName);
    // The close icon of a form window: the script's "close" handler decides when it has one.
    static FormBuilder::ClickAction closeBox(const ResultLink& holder, const FormBuilder::ScriptHandler& handler,
                                             const DialogLink& dialog);
    // Fills the handle's operations; `dialog` is null for a docked form.
    static void fillHandle(const Vx::Ref<FormHandle>& handle, const Vx::Ref<FormResultHolder>& holder,
                           const Vx::Ref<ModalDialogHolder>& dialog, const WindowRef& window, const StringRef& rootDir);
    static void relayout(Vx::Uix::Window* window);
};

}  // namespace RiDir::Forms
