// The command-line services of RiDir::Program: the Workspace and Extensions menu rebuilds, the
// install of the open workspace as an extension, Help, and the ways commands are run.
#include <cstdio>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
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
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/Settings.h"
#include "toolkit/text/Label.h"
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

void say(std::initializer_list<const String*> parts) { String::concat(parts)->println(); }

void emptyMenu(const Ref<Vx::Uix::Menu>& menu) { menu->items = Vx::make<Vx::Collections::List<Ref<MenuItem>>>(); }

// The "Workspace" command line, made on first use and kept; the Workspace menu's commands run
// there.
Ref<CliApp> ensureWorkspaceTerminal(StartupContext* c, const Ref<String>& folder) {
    if (!Program::workspaceTerminal) {
        auto terminal = Vx::make<CliApp>(folder);
        terminal->title = VX_STR("Workspace");
        terminal->singleton = true;
        Program::workspaceTerminal = terminal;
    }
    Program::ensureAppOpen(Program::workspaceTerminal, c->mainWindow, c->leftSlot, c->rightSlot, c->topSlot,
                           c->bottomSlot, c->appBar);
    return Program::workspaceTerminal;
}

}  // namespace

void Program::rebuildWorkspaceMenu(const Ref<StartupContext>& context) {
    VX_FRAME();
    StartupContext* c = context.get();
    if (!c->workspaceMenu) return;
    emptyMenu(c->workspaceMenu);
    if (c->editMenusItem) c->workspaceMenu->addItem(c->editMenusItem);
    Ref<WorkspaceMenus> menus = c->workspaceMenus;
    if (menus && !menus->menus->isEmpty()) {
        c->workspaceMenu->addItem(MenuItem::separatorItem());
        for (int32_t i = 0; i < menus->menus->getSize(); i++) {
            Ref<WorkspaceMenu> entry = menus->menus->get(i);
            c->workspaceMenu->addItem(Vx::make<MenuItem>(entry->name, [c, menus, entry](const Ref<MenuItem>&) {
                VX_FRAME();
                Ref<String> dir = menus->resolveWorkingDir(entry);
                Ref<CliApp> terminal = ensureWorkspaceTerminal(c, dir);
                terminal->setWorkingDir(dir);
                terminal->executeInteractive(entry->command);
                focusCliApp(terminal);
                return true;
            }));
        }
    }
    if (c->mainWindow && c->menuStrip) c->mainWindow->setMenuStrip(c->menuStrip);
}

void Program::scheduleWorkspaceMenuRebuild(const Ref<StartupContext>& context) {
    Ref<StartupContext> keep = context;
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                           [keep]() { rebuildWorkspaceMenu(keep); });
}

void Program::rebuildExtensionsMenu(const Ref<StartupContext>& context) {
    VX_FRAME();
    StartupContext* c = context.get();
    if (!c->extensionsMenu) return;
    emptyMenu(c->extensionsMenu);
    if (c->extensionsFixedItems)
        for (int32_t i = 0; i < c->extensionsFixedItems->getSize(); i++)
            c->extensionsMenu->addItem(c->extensionsFixedItems->get(i));
    if (c->extensionCatalog) {
        c->extensionCatalog->loadInstalled(ExtensionManager::extensionsDir());
        AiProviderRegistry::rebuild(c->extensionCatalog, ExtensionManager::extensionsDir());
        CommandPath::rebuild(c->extensionCatalog);
        // Extensions contribute menu items through their scripts and commands, which need the
        // extension host; until it exists they add none.
    }
    if (c->mainWindow && c->menuStrip) c->mainWindow->setMenuStrip(c->menuStrip);
}

void Program::scheduleExtensionsMenuRebuild(const Ref<StartupContext>& context) {
    Ref<StartupContext> keep = context;
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                           [keep]() { rebuildExtensionsMenu(keep); });
}

bool Program::attemptInstallCurrentExtension(const StringRef& workspaceFolder) {
    if (!workspaceFolder || workspaceFolder->isEmpty()) {
        VX_STR("[install] no workspace open")->println();
        return false;
    }
    Ref<String> manifestPath = Vx::IO::File::joinPath(workspaceFolder, VX_STR("extension.json"));
    Vx::IO::File manifest(manifestPath);
    if (!manifest.exists() || manifest.isDirectory()) {
        say({VX_STR("[install] workspace has no extension.json: ").get(), workspaceFolder.get()});
        return false;
    }
    try {
        Ref<String> text = Vx::IO::readFromFile(manifestPath);
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        Ref<Extension> ext = ExtensionCatalog::parseExtension(parser.parse()->asObject());
        if (ext->localName->isEmpty()) ext->localName = Vx::IO::File(workspaceFolder).getName();
        if (ext->name->isEmpty()) ext->name = ext->localName;
        ExtensionManager::installFromFolder(ext, workspaceFolder);
        say({VX_STR("[install] installed extension '").get(), ext->name.get(), VX_STR("' from ").get(),
             workspaceFolder.get()});
        return true;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        say({VX_STR("[install] failed: ").get(), e.message().get()});
        return false;
    }
}

void Program::launchHelp(const Ref<Vx::Uix::Window>& window, const Ref<Vx::Uix::VStack>& leftSlot,
                         const Ref<Vx::Uix::VStack>& rightSlot, const Ref<Vx::Uix::VStack>& topSlot,
                         const Ref<Vx::Uix::VStack>& bottomSlot, const Ref<Vx::Uix::HStack>& appBar) {
    VX_FRAME();
    // Help pages are markdown shown by the script host's help panels; this build has neither,
    // so Help says that plainly in a panel of its own.
    auto app = Vx::make<App>();
    app->title = VX_STR("Help");
    app->placement = AppPlacement::LEFT_SIDEBAR;
    app->overlay = true;
    app->singleton = true;
    auto page = Vx::make<Vx::Uix::Label>(VX_STR("Help pages are not available in this build."));
    page->setPadding(10.0, 10.0);
    app->content = page;
    openApp(app, window, leftSlot, rightSlot, topSlot, bottomSlot, appBar);
}

Program::StringRef Program::runCapture(const StringRef& commandLine, const StringRef& workingDir) {
    VX_FRAME();
    return Vx::Lang::Process::runAndCaptureOutputInDir(commandLine, workingDir);
}

int32_t Program::runCommand(const StringRef& commandLine) {
    VX_FRAME();
    return Vx::Lang::Process::run(commandLine);
}

Ref<Vx::Lang::RunningProcess> Program::spawnInteractive(const StringRef& commandLine, const StringRef& workingDir,
                                                        int32_t rows, int32_t columns, int32_t stackSize) {
    VX_FRAME();
    return Vx::Lang::Process::startWithReportedSizeAndStack(commandLine, workingDir, rows, columns, stackSize);
}

}  // namespace RiDir
