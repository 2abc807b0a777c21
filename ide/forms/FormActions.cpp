/*
 * Builds the callbacks through which a form's buttons, rows and script handle close it, read its
 * values or run commands. Callbacks wired into widgets look up their holder through a back link at
 * each call instead of owning it, while most of the handle's operations keep the holder itself.
 * Command lines go first through whenMayRun, which settles the extension's permission, and then
 * through a step that closes the form and calls runIn, so a refused command leaves the form open.
 */
#include "ide/forms/FormActions.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/cli/CliApp.h"
#include "ide/forms/FormSidebar.h"
#include "ide/program/Program.h"
#include "toolkit/window/Window.h"

namespace RiDir::Forms {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = FormActions::StringRef;

namespace {

// A form is an extension's: what it runs gets no variable that may hold a secret.
void runIn(const Ref<CliApp>& cli, const StringRef& command, bool interactive) {
    // An empty command or a missing CliApp ends quietly here, so callers can close the form first
    // and call this without a check.
    if (String::isNullOrEmpty(command) || !cli) return;
    if (interactive)
        cli->executeInteractive(command, Vx::Lang::ChildEnvironment::WithoutSecrets);
    else
        cli->execute(command, Vx::Lang::ChildEnvironment::WithoutSecrets);
}

// A command line of the extension's form runs as the user: only with the extension's
// "system.execute" (a form of no extension is the IDE's own). A refusal is said, and the form
// stays as it was.
void whenMayRun(const StringRef& extensionName, const char* what, const Program::Action& run) {
    if (String::isNullOrEmpty(extensionName)) {
        run();
        return;
    }
    // `run` is handed over instead of being called here: the closing and the command inside it
    // must happen only once the permission is settled.
    Program::runExtensionCommand(extensionName, String::fromUtf8(what), run);
}

}  // namespace

void FormActions::relayout(Vx::Uix::Window* window) {
    if (!window) return;
    // Layout comes before the repaint, so that the new positions are what gets drawn.
    window->layout();
    window->requestFullRepaint();
}

FormBuilder::ClickAction FormActions::menuSubmit(const ResultLink& holder, const StringRef& command, const CliRef& cli,
                                                 bool interactive, const StringRef& extensionName) {
    return [holder, command, cli, interactive, extensionName](const Ref<Vx::Uix::View>&) {
        VX_FRAME();
        // The strong reference keeps the holder alive while closing the form takes its widgets,
        // and this callback's own link, apart.
        Ref<FormResultHolder> kept(holder->target);
        if (!kept || !kept->result) return true;
        // The values are read at the click, while the form still exists; from here on only the
        // finished line is needed.
        StringRef line = Program::interpolateCommand(command, kept->result->collectValues());
        // Carries all that is needed once the form is gone. With an empty line runIn does nothing,
        // so the same step serves as a plain close that needs no permission.
        auto submit = [kept, line, cli, interactive]() {
            FormSidebar::closeApp(kept);
            runIn(cli, line, interactive);
            return true;
        };
        // OK with no command line only closes the form.
        if (String::isNullOrEmpty(line)) return submit();
        whenMayRun(extensionName, "The form's command", submit);
        return true;
    };
}

FormBuilder::ClickAction FormActions::closeAppAction(const ResultLink& holder) {
    return [holder](const Ref<Vx::Uix::View>&) {
        FormSidebar::closeApp(Ref<FormResultHolder>(holder->target));
        return true;
    };
}

FormBuilder::ClickAction FormActions::closeWindowAction(const DialogLink& holder) {
    return [holder](const Ref<Vx::Uix::View>&) {
        FormSidebar::closeWindow(Ref<ModalDialogHolder>(holder->target));
        return true;
    };
}

FormBuilder::NameAction FormActions::navigate(const WindowRef& window) {
    // The callback keeps a plain pointer, which does not keep the window alive: the window has to
    // outlive the form widgets that hold the callback. A null window is fine, as relayout ignores
    // it.
    Vx::Uix::Window* shown = window.get();
    return [shown](const StringRef&) {
        relayout(shown);
        return true;
    };
}

FormBuilder::NameAction FormActions::appendTo(const ResultLink& holder, const WindowRef& window, bool menuForm) {
    Vx::Uix::Window* shown = window.get();
    return [holder, shown, menuForm](const StringRef& id) {
        VX_FRAME();
        Ref<FormResultHolder> kept(holder->target);
        if (!kept || !kept->result) return true;
        Ref<ListBinding> list = kept->result->getList(id);
        // A missing list changes nothing, and the action still counts as handled.
        if (!list) {
            if (menuForm)
                Vx::Lang::LogLine::print(
                    String::concat({VX_STR("FormSidebar: appendTo: no list with id=").get(), id.get()}));
            return true;
        }
        // The new entry is one JSON object of the form's fields, keyed by field id; a field
        // without a value has no key in it.
        if (!list->append(kept->result->collectAsJson())) {
            Program::showAlert(String::concat(
                {VX_STR("The entry was not added: ").get(),
                 (list->lastSaveError ? list->lastSaveError : VX_STR("the list's file could not be written")).get()}));
            return true;
        }
        // Reached only after a successful append, when the list has a new entry to make room for.
        relayout(shown);
        return true;
    };
}

FormBuilder::CommandRunner FormActions::rowCommandClosingApp(const ResultLink& holder, const CliRef& cli,
                                                             const StringRef& extensionName) {
    return [holder, cli, extensionName](const StringRef& command, bool interactive) {
        VX_FRAME();
        // The inner step copies the link and not the holder, so it keeps no form alive by itself,
        // and it looks the holder up only when it runs.
        whenMayRun(extensionName, "The row's command", [holder, cli, command, interactive]() {
            FormSidebar::closeApp(Ref<FormResultHolder>(holder->target));
            runIn(cli, command, interactive);
            return true;
        });
        // True says that the click was taken, not that the command ran: a refusal ends here too.
        return true;
    };
}

FormBuilder::CommandRunner FormActions::rowCommandClosingWindow(const DialogLink& holder, const CliRef& cli,
                                                                const StringRef& extensionName) {
    return [holder, cli, extensionName](const StringRef& command, bool interactive) {
        VX_FRAME();
        // The order is the same as for a docked form: permission, then closing, then the command.
        whenMayRun(extensionName, "The row's command", [holder, cli, command, interactive]() {
            FormSidebar::closeWindow(Ref<ModalDialogHolder>(holder->target));
            runIn(cli, command, interactive);
            return true;
        });
        return true;
    };
}

FormBuilder::ClickAction FormActions::closeBox(const ResultLink& holder, const FormBuilder::ScriptHandler& handler,
                                               const DialogLink& dialog) {
    return [holder, handler, dialog](const Ref<Vx::Uix::View>&) {
        VX_FRAME();
        Ref<FormResultHolder> kept(holder->target);
        // The handler gets a map even when the result is gone; it is then empty, not null.
        Ref<FormBuildResult::ValueMap> values =
            kept && kept->result ? kept->result->collectValues() : Vx::make<FormBuildResult::ValueMap>();
        // A handler that returns true has dealt with the click, so the window is not closed here.
        // False, or no handler, goes on to close it.
        if (handler && handler(VX_STR("close"), values)) return true;
        FormSidebar::closeWindow(Ref<ModalDialogHolder>(dialog->target));
        return true;
    };
}

// The holder must be set and must keep its result for as long as the script can call the handle,
// because the operations read holder->result directly.
void FormActions::fillHandle(const Ref<FormHandle>& handle, const Ref<FormResultHolder>& holder,
                             const Ref<ModalDialogHolder>& dialog, const WindowRef& window, const StringRef& rootDir) {
    if (!handle) return;
    Vx::Uix::Window* shown = window.get();
    if (dialog) {
        // The window's record keeps the script's handler and with it, maybe, this handle.
        Ref<Backlink<ModalDialogHolder>> link = dialog->link;
        // Capturing `dialog` itself would close a ring (record, handler, handle, this callback,
        // record) and none of them would be freed; the back link breaks it.
        handle->close = [link]() {
            FormSidebar::closeWindow(Ref<ModalDialogHolder>(link->target));
            return true;
        };
    } else {
        handle->close = [holder]() {
            FormSidebar::closeApp(holder);
            return true;
        };
    }
    handle->navigate = [holder, shown](const StringRef& name) {
        // switchView ignores an unknown name, so the shown view then stays; the relayout and the
        // true result come in either case.
        holder->result->switchView(name);
        relayout(shown);
        return true;
    };
    handle->values = [holder]() { return holder->result->collectValues(); };
    // Like `values`, this reads the widgets anew at each call, so an object the script got earlier
    // does not follow later edits.
    handle->valuesAsJs = [holder](Vx::Js::JsHeap& heap) { return holder->result->collectAsJs(heap); };
    handle->setValue = [holder](const StringRef& id, const StringRef& value) { return holder->result->setValue(id, value); };
    handle->setOptions = [holder](const StringRef& id, const StringRef& options) {
        return holder->result->setOptions(id, options);
    };
    handle->reloadList = [holder, shown](const StringRef& id) {
        Ref<ListBinding> list = holder->result->getList(id);
        if (!list) return false;
        // False stands for an unknown list as well as a failed reload; the window is laid out
        // again only on success.
        bool ok = list->reload();
        if (ok) relayout(shown);
        return ok;
    };
    handle->image = [holder](const StringRef& id) { return holder->result->getImage(id); };
    handle->baseFolder = rootDir;
}

}  // namespace RiDir::Forms
