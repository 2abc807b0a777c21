// The command-line services of RiDir::Program: the Workspace menu rebuild, the install of the
// open workspace as an extension, Help, and the ways commands are run.
#include <cstdio>
#include <limits>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/threading/Thread.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/process/RunningProcess.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "foundation/util/TextParser.h"
#include "ide/ai/AiProviderRegistry.h"
#include "ide/apps/App.h"
#include "ide/apps/AppPlacement.h"
#include "ide/cli/CliApp.h"
#include "ide/cli/CommandPath.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/extensions/window/ExtensionsView.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/script/ScriptCommand.h"
#include "ide/settings/Settings.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::MenuItem;
using Modules::Extensions::Extension;
using Modules::Extensions::ExtensionCatalog;
using Modules::Extensions::ExtensionManager;

namespace {

// The parts are borrowed pointers. Temporaries such as `VX_STR(...).get()` live until the end of
// the calling statement, which is long enough because the line is joined and printed before this
// returns.
void say(std::initializer_list<const String*> parts) { Vx::Lang::LogLine::print(String::concat(parts)); }

void emptyMenu(const Ref<Vx::Uix::Menu>& menu) { menu->items = Vx::make<Vx::Collections::List<Ref<MenuItem>>>(); }

}  // namespace

// Refills the menu from nothing: the fixed edit item first, then one item per workspace entry. A
// context without a workspace menu is left alone.
void Program::rebuildWorkspaceMenu(const Ref<StartupContext>& context) {
    VX_FRAME();
    StartupContext* c = context.get();
    if (!c->workspaceMenu) return;
    emptyMenu(c->workspaceMenu);
    if (c->editMenusItem) c->workspaceMenu->addItem(c->editMenusItem);
    Ref<WorkspaceMenus> menus = c->workspaceMenus;
    // The separator goes in together with the entries, so a workspace without any does not end its
    // menu in a bare line.
    if (menus && !menus->menus->isEmpty()) {
        c->workspaceMenu->addItem(MenuItem::separatorItem());
        for (int32_t i = 0; i < menus->menus->getSize(); i++) {
            Ref<WorkspaceMenu> entry = menus->menus->get(i);
            c->workspaceMenu->addItem(makeWorkspaceMenuItem(entry, menus, c));
        }
    }
    // Handed to the window last, when the menu has all its items.
    if (c->mainWindow && c->menuStrip) c->mainWindow->setMenuStrip(c->menuStrip);
}

// The handler holds `menus` and `entry` by counted references, so they outlive a rebuild that
// drops them from the context. `c` is a plain pointer, so the context must live as long as the
// item can be chosen.
Ref<MenuItem> Program::makeWorkspaceMenuItem(const Ref<WorkspaceMenu>& entry, const Ref<WorkspaceMenus>& menus,
                                             StartupContext* c) {
    Ref<String> title = String::isNullOrEmpty(entry->name) ? VX_STR("(unnamed)") : entry->name;
    return Vx::make<MenuItem>(title, [c, menus, entry](const Ref<MenuItem>&) {
        VX_FRAME();
        Ref<CliApp> terminal = ensureWorkspaceTerminal();
        // The folder is set before the command runs, because the view takes both its prompt and
        // the child's start folder from it. An entry without a command just opens the terminal in
        // its folder.
        terminal->setWorkingDir(menus->resolveWorkingDir(entry));
        openApp(terminal, c->mainWindow, c->leftSlot, c->rightSlot, c->topSlot, c->bottomSlot, c->appBar);
        if (!String::isNullOrEmpty(entry->command)) terminal->execute(entry->command);
        return true;
    });
}

// Made on first use and then shared, so every workspace menu item runs in the same terminal, and a
// command chosen while another one runs waits in that terminal's queue.
Ref<CliApp> Program::ensureWorkspaceTerminal() {
    if (!workspaceTerminal) {
        auto terminal = Vx::make<CliApp>(String::empty());
        terminal->title = VX_STR("Workspace");
        terminal->singleton = true;
        workspaceTerminal = terminal;
    }
    return workspaceTerminal;
}

Ref<CliApp> Program::ensureGitTerminal() {
    if (!gitTerminal) {
        auto terminal = Vx::make<CliApp>(String::empty());
        terminal->title = VX_STR("GitCLI");
        terminal->singleton = true;
        // The IDE's own git lines never wait in a pager or at a credential prompt.
        terminal->cli->setChildVariable("GIT_PAGER", "cat");
        // Variables stay with the terminal's view and are passed to each child it spawns, so
        // setting them once here covers later commands too.
        terminal->cli->setChildVariable("GIT_TERMINAL_PROMPT", "0");
        gitTerminal = terminal;
    }
    return gitTerminal;
}

// Opens the shared git terminal on the folder and lists the last 50 commits, one line each. An
// empty folder opens nothing; a missing git binary still opens the terminal, with a hint in place
// of the log.
void Program::showGitLog(const StringRef& folder, const StringRef& gitBin, const Ref<Vx::Uix::Window>& window,
                         const Ref<Vx::Uix::VStack>& leftSlot, const Ref<Vx::Uix::VStack>& rightSlot,
                         const Ref<Vx::Uix::VStack>& topSlot, const Ref<Vx::Uix::VStack>& bottomSlot,
                         const Ref<Vx::Uix::HStack>& appBar) {
    VX_FRAME();
    if (String::isNullOrEmpty(folder)) return;
    Ref<CliApp> terminal = ensureGitTerminal();
    terminal->setWorkingDir(folder);
    openApp(terminal, window, leftSlot, rightSlot, topSlot, bottomSlot, appBar);
    if (!String::isNullOrEmpty(gitBin)) {
        terminal->execute(gitBin + " log --oneline -n 50");
    } else {
        terminal->appendLine(String::concat({VX_STR("[no git configured -- set one in Settings > Git, ").get(),
                                             VX_STR("or install the vx-git extension]").get()}));
    }
}

void Program::scheduleWorkspaceMenuRebuild(const Ref<StartupContext>& context) {
    // The task holds its own counted reference, so the context is still there when the rebuild
    // runs, even if the caller has let go of it.
    Ref<StartupContext> keep = context;
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                           [keep]() { rebuildWorkspaceMenu(keep); });
}

// Gives true only when the install went through. Each way of failing prints its reason and gives
// false, and exceptions of the installer end here instead of reaching the caller.
bool Program::attemptInstallCurrentExtension(const StringRef& workspaceFolder) {
    if (!workspaceFolder || workspaceFolder->isEmpty()) {
        VX_STR("[install] no workspace open")->println();
        return false;
    }
    if (!Extensions::ExtensionsView::isExtensionFolder(workspaceFolder)) {
        say({VX_STR("[install] workspace has no extension.json: ").get(), workspaceFolder.get()});
        return false;
    }
    try {
        // Filled by the installer with what it left out of the copy, and reported before the
        // success line.
        auto skipped = Vx::make<Vx::Collections::List<Ref<String>>>();
        Ref<String> localName = Extensions::ExtensionsView::installFromWorkspace(workspaceFolder, skipped);
        for (int32_t i = 0; i < skipped->getSize(); i++) say({VX_STR("[install] left out ").get(), skipped->get(i).get()});
        say({VX_STR("[install] installed extension '").get(), localName.get(), VX_STR("' from ").get(),
             workspaceFolder.get()});
        return true;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        say({VX_STR("[install] failed: ").get(), e.message().get()});
        return false;
    }
}

Ref<String> Program::platformName() { return CommandPath::platform(); }

bool Program::isAmigaFamily() { return CommandPath::isAmigaFamily(); }

Program::StringRef Program::resolveExtensionCommand(const StringRef& commandLine) {
    return CommandPath::resolveCommand(commandLine);
}

Program::StringRef Program::runCapture(const StringRef& commandLine, const StringRef& workingDir) {
    VX_FRAME();
    Ref<String> platform = platformName();
    // Matched by prefix, so a platform name with something after the system's name counts as well.
    // Both systems read the output by polling a running child.
    if (platform->startsWith(VX_STR("morphos")) || platform->startsWith(VX_STR("amigaos")))
        return captureViaRunningProcess(commandLine, workingDir);
    return Vx::Lang::Process::runAndCaptureOutputInDir(CommandPath::resolveCommand(commandLine), workingDir);
}

// Like `runCapture`, but with a choice of child environment, and with the polling path for morphos
// alone: an amigaos platform captures directly here.
Program::StringRef Program::runCaptureOnMain(const StringRef& commandLine, const StringRef& workingDir,
                                            Vx::Lang::ChildEnvironment environment) {
    VX_FRAME();
    if (platformName()->startsWith(VX_STR("morphos"))) return captureViaRunningProcess(commandLine, workingDir, environment);
    return Vx::Lang::Process::runAndCaptureOutputInDir(CommandPath::resolveCommand(commandLine), workingDir, environment);
}

Program::StringRef Program::runScriptCaptureOnMain(const StringRef& commandLine, const StringRef& workingDir,
                                                  std::optional<int64_t> timeLeftMillis) {
    VX_FRAME();
    if (platformName()->startsWith(VX_STR("morphos")))
        return captureViaRunningProcess(commandLine, workingDir, Vx::Lang::ChildEnvironment::WithoutSecrets);
    // Milliseconds become fractional seconds, so 1500 gives 1.5. Without a limit the script gets
    // infinity. The morphos path above does not use this value; there the poll limit bounds the
    // wait.
    double seconds = timeLeftMillis ? static_cast<double>(*timeLeftMillis) / 1000
                                    : std::numeric_limits<double>::infinity();
    return Script::ScriptCommand::run(commandLine, workingDir, seconds)->outputText();
}

// Collects the output by polling until the child ends or `capturePolls` sleeps of
// `capturePollMillis` have passed. Arriving output does not extend that limit, so a child that
// keeps writing is cut off as well.
Program::StringRef Program::captureViaRunningProcess(const StringRef& commandLine, const StringRef& workingDir,
                                                    Vx::Lang::ChildEnvironment environment) {
    VX_FRAME();
    auto child = Vx::make<Vx::Lang::RunningProcess>();
    child->setEnvironment(environment);
    child->startNative(CommandPath::resolveCommand(commandLine), workingDir);
    Vx::Lang::StringBuilder text;
    for (int32_t polls = 0; polls < capturePolls;) {
        Ref<String> chunk = child->tryReadOutput();
        if (chunk && !chunk->isEmpty()) text.add(chunk);
        if (child->isAlive()) {
            Vx::Threading::Thread::sleep(capturePollMillis);
            polls++;
        } else {
            // Ends the loop by meeting its limit.
            polls = capturePolls;
        }
    }
    // One more read after the loop, for what the child wrote between the last read and its end. It
    // must come before `close`.
    Ref<String> last = child->tryReadOutput();
    if (last && !last->isEmpty()) text.add(last);
    child->close();
    return stripTtyBanner(text.toString());
}

// Removes a first line that starts with the marker: "[vxDovra] x", a line feed and "out" give
// "out". A marked text without a line feed is all banner and gives "". Null also gives "", and
// other text comes back as it is.
Program::StringRef Program::stripTtyBanner(const StringRef& text) {
    if (!text) return String::empty();
    if (!text->startsWith(VX_STR("[vxDovra]"))) return text;
    int32_t lf = text->indexOf(VX_STR("\n"));
    return lf < 0 ? String::empty() : text->substringToEnd(static_cast<uint32_t>(lf + 1));
}

int32_t Program::runCommand(const StringRef& commandLine) {
    VX_FRAME();
    return Vx::Lang::Process::run(CommandPath::resolveCommand(commandLine));
}

// Prepares a child completely before starting it: supervision, stack size, environment and
// variables are set ahead of `startNative`. An exception from the start goes to the caller, which
// gets no child then.
Ref<Vx::Lang::RunningProcess> Program::spawnInteractive(const StringRef& commandLine, const StringRef& workingDir,
                                                        int32_t rows, int32_t columns, int32_t stackSize,
                                                        Vx::Lang::ChildEnvironment environment,
                                                        const Ref<Vx::Collections::List<StringRef>>& variables,
                                                        std::optional<Vx::Lang::LeftoversEnd> leftovers) {
    VX_FRAME();
    Ref<String> resolved = CommandPath::resolveCommand(commandLine);
    auto child = Vx::make<Vx::Lang::RunningProcess>();
    if (leftovers) child->superviseDescendants(*leftovers);
    // Zero or less keeps the default stack; `CliView::configuredStackSize` gives 0 when there are
    // no settings.
    if (stackSize > 0) child->setStackSize(stackSize);
    child->setEnvironment(environment);
    // `variables` is a flat list of name, value, name, value. The `i + 1` test skips a last name
    // without a value, and a null list sets nothing.
    for (int32_t i = 0; variables && i + 1 < variables->getSize(); i += 2)
        child->setVariable(variables->get(i), variables->get(i + 1));
    child->setReportedSize(rows, columns);
    child->startNative(resolved, workingDir);
    // Reported a second time now that the child has been started; the first report made the size
    // known ahead of the start.
    child->setReportedSize(rows, columns);
    return child;
}

}  // namespace RiDir
