// The IDE's menu strip: seven menus, their items, shortcuts and enabled states, and the
// actions behind every item.
//
// main builds the strip in two parts (the Tools and AI Agent menus need the tool apps, which
// exist only after the side bars). The strip shows "Ostrel Dovra", "File", "Edit", "Workspace",
// "Extensions", "AI Agent", "Tools". The actions capture the start-up context by a plain
// pointer: the context owns the strip and lives for the whole run.
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/Runtime.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/apps/AppType.h"
#include "ide/cli/ExtensionsMenuRebuildHook.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/cli/WorkspaceMenusApp.h"
#include "ide/cli/CommandPath.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/forms/FileEditorTab.h"
#include "javascript/engine/JsRuntime.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/ExtensionsConfig.h"
#include "ide/settings/Settings.h"
#include "ide/settings/WindowSizesConfig.h"
#include "ide/workspace/FolderTreeView.h"
#include "ide/workspace/NewProjectApp.h"
#include "ide/workspace/RecentFolders.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/native/FolderRequester.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Menu;
using Vx::Uix::MenuItem;
using Modules::Extensions::ExtensionCatalog;
using Modules::Extensions::ExtensionManager;

namespace {

using Action = MenuItem::Action;

// Without a shortcut the entry keeps whatever MenuItem starts with. The title and the shortcut are
// read as UTF-8, and callers that need the entry again later store the returned reference in the
// context.
Ref<MenuItem> item(const char* title, Action action, const char* shortcut = nullptr) {
    auto entry = Vx::make<MenuItem>(String::fromUtf8(title), std::move(action));
    if (shortcut) entry->shortcut = String::fromUtf8(shortcut);
    return entry;
}

// Reads the current settings on each call, so an action that calls it sees the folder open at the
// click, not the one open when the strip was built. The result is never null: no settings and no
// folder both give the empty string, which lets callers use isEmpty() without a null check.
Ref<String> workspaceFolder(StartupContext*) {
    Ref<Settings> settings = Settings::current;
    if (!settings || !settings->workspaceFolder) return String::empty();
    return settings->workspaceFolder;
}

// The window and the slots are taken from the context at the moment of the call, so a slot filled
// after the strip was built is still used. The result of openApp is handed back as the result of
// the menu action.
bool openInSlots(StartupContext* c, const Ref<App>& app) {
    return Program::openApp(app, c->mainWindow, c->leftSlot, c->rightSlot, c->topSlot, c->bottomSlot, c->appBar);
}

// Reloads the catalog as start-up made it and queues the Extensions menu rebuild.
void reloadExtensions(StartupContext* c) {
    VX_FRAME();
    if (c->extensionCatalog) {
        // Either branch settles the base of the catalog first. With no local catalog in use it is
        // emptied, so entries from an earlier load do not linger beside those read next.
        if (ExtensionsConfig::useLocalCatalog())
            c->extensionCatalog->load(ExtensionCatalog::localCatalogPath());
        else
            c->extensionCatalog->clear();
        // Has to follow the load or clear above: clearing afterwards would drop the installed
        // entries again.
        c->extensionCatalog->loadInstalled(ExtensionManager::extensionsDir());
    }
    // Queued rather than run here, because this is called from items of the very menu whose item
    // list the rebuild replaces. The counted reference made from the plain pointer keeps the
    // context alive until the task has run. Without a catalog the rebuild leaves just the fixed
    // items.
    Program::scheduleExtensionsMenuRebuild(Ref<StartupContext>(c));
}

// Where the folder chooser starts: the open workspace, else the one opened last; null (the
// home folder) when there is neither.
Ref<String> lastWorkspace(StartupContext* c) {
    Ref<String> open = workspaceFolder(c);
    if (!open->isEmpty()) return open;
    // The size is checked first, so an empty history falls through to null instead of reading
    // entry 0 of an empty list.
    if (c->recentFolders && c->recentFolders->getSize() > 0) return c->recentFolders->getAll()->get(0);
    return nullptr;
}

bool openWorkspaceFolder(StartupContext* c) {
    VX_FRAME();
    VX_STR("[diag] openItem clicked -> opening workspace folder picker")->println();
    Ref<String> picked = Vx::Uix::FolderRequester::requestFolder(VX_STR("Open workspace folder"), lastWorkspace(c));
    // Done before the result is looked at, so the window is repaired after a cancelled chooser as
    // well as after a pick.
    if (c->mainWindow) c->mainWindow->repaint();
    if (!picked) {
        VX_STR("[diag] requestFolder returned null (user cancelled)")->println();
        return true;
    }
    // Kept apart from null so that the log tells the two outcomes apart, and so that
    // openWorkspaceAction is never given an empty path.
    if (picked->isEmpty()) {
        VX_STR("[diag] requestFolder returned empty string")->println();
        return true;
    }
    Vx::Lang::LogLine::print(String::concat({VX_STR("[diag] requestFolder returned: ").get(), picked.get()}));
    if (c->openWorkspaceAction) c->openWorkspaceAction(picked);
    return true;
}

bool newWorkspaceFolder(StartupContext* c) {
    VX_FRAME();
    Program::TemplateRunner runner = Program::makeTemplateRunner(c->mainWindow, c->leftSlot, c->rightSlot,
                                                                 c->topSlot, c->bottomSlot, c->appBar);
    // Copied when the item is picked: the app's callback holds this function and not the context,
    // so a later change of openWorkspaceAction does not reach an app that is already open.
    Vx::Lang::Function<void(const Ref<String>&)> open = c->openWorkspaceAction;
    auto app = Vx::make<NewProjectApp>(
        c->mainWindow.get(),
        [open](const Ref<String>& folder) {
            if (open) open(folder);
            return true;
        },
        runner);
    VX_STR("current new project")->println();
    // Set before the app goes into its slot, so that opening it already finds the width. The
    // configured value is converted because preferredSize takes a double.
    app->preferredSize = static_cast<double>(WindowSizesConfig::current()->newProjectSidebarWidth);
    openInSlots(c, app);
    return true;
}

// Passes the request to the script of the active editor tab. Each case with nothing to save (no
// active tab, the welcome tab, a tab without an editor or without a script runtime) ends quietly
// with true.
bool saveAs(StartupContext* c) {
    VX_FRAME();
    Ref<String> id = c->tabBar ? c->tabBar->getActiveId() : nullptr;
    if (!id || id->isEmpty() || id->equals(Program::welcomeTabId.get())) return true;
    // Tabs that are not file editors have no entry in this map, so the key is tested before the
    // lookup.
    if (!c->fileEditorTabsByTab || !c->fileEditorTabsByTab->containsKey(id)) return true;
    Ref<Forms::FileEditorTab> tab = c->fileEditorTabsByTab->get(id);
    if (!tab || !tab->jsRuntime) return true;
    try {
        // The typeof test makes this a no-op for an editor whose script defines no saveAs: calling
        // an undeclared name would raise a ReferenceError, while typeof on one just yields
        // "undefined".
        tab->jsRuntime->run(VX_STR("if (typeof saveAs === 'function') { saveAs(); }"));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        tab->jsRuntime->passStop(e);
        Vx::Lang::LogLine::print(String::concat({VX_STR("[saveAs] script invoke failed: ").get(), e.message().get()}));
    }
    return true;
}

// Builds the action for one edit command. The code becomes a String once, here, and the returned
// closure shares it across clicks.
Action editAction(StartupContext* c, const char* code) {
    Ref<String> name = String::fromUtf8(code);
    return [c, name](const Ref<MenuItem>&) {
        // Asked at each click, so the command goes to the view that is the target then. With no
        // editTarget function the target is null, and dispatchEditAction is still called with it.
        Ref<Vx::Uix::View> target = c->editTarget ? c->editTarget() : nullptr;
        return Program::dispatchEditAction(target, name);
    };
}


}  // namespace

void Program::deferSetMenuStrip(const Ref<Vx::Uix::Window>& window, const Ref<Vx::Uix::MenuStrip>& strip) {
    // The task holds counted references of its own, so the window and the strip stay alive until
    // it runs, even if the caller has let go of them by then.
    Ref<Vx::Uix::Window> target = window;
    Ref<Vx::Uix::MenuStrip> menus = strip;
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [target, menus]() {
        if (target) target->setMenuStrip(menus);
    });
}

// Works on the statics that buildMenuStripSecondPart fills in. A call before that finds no Chat
// item and returns without effect.
void Program::refreshAiChatEnabled() {
    Ref<MenuItem> chat = aiChatMenuItem;
    if (!chat) return;
    Ref<Settings> settings = Settings::current;
    bool open = settings && settings->workspaceFolder && settings->workspaceFolder->length() > 0;
    // Setting the strip again is worth it only on a change. Moving from one open folder to another
    // gives open == true with the item already enabled, so nothing is queued; closing the folder
    // gives false against true, and the strip is set once.
    if (chat->enabled == open) return;
    chat->enabled = open;
    if (menuStrip && mainWindow) deferSetMenuStrip(mainWindow, menuStrip);
}

// Must run before buildMenuStripSecondPart, which adds to the strip created here. Many actions
// below test a function in the context when clicked, not now, so those functions may be assigned
// after the items are made.
void Program::buildMenuStripFirstPart(const Ref<StartupContext>& context) {
    VX_FRAME();
    StartupContext* c = context.get();

    // 1: the strip and the File items, disabled until a tab says otherwise.
    c->menuStrip = Vx::make<Vx::Uix::MenuStrip>();
    auto fileMenu = Vx::make<Menu>(VX_STR("File"));
    c->saveItem = item("Save", [c](const Ref<MenuItem>&) { return c->saveAction ? c->saveAction() : true; }, "S");
    c->saveAsItem = item("Save As...", [c](const Ref<MenuItem>&) { return saveAs(c); });
    c->markdownEditItem = item(
        "Markdown: Edit", [c](const Ref<MenuItem>&) { return c->markdownEditAction ? c->markdownEditAction() : true; },
        "E");
    c->markdownPreviewItem = item(
        "Markdown: Preview",
        [c](const Ref<MenuItem>&) { return c->markdownPreviewAction ? c->markdownPreviewAction() : true; }, "P");
    c->markdownSplitItem = item(
        "Markdown: Split", [c](const Ref<MenuItem>&) { return c->markdownSplitAction ? c->markdownSplitAction() : true; },
        "M");
    // The list holds copies of the references, not of the items, so clearing the flag here reaches
    // the same items the context keeps and later code enables.
    for (const Ref<MenuItem>& entry :
         {c->saveItem, c->saveAsItem, c->markdownEditItem, c->markdownPreviewItem, c->markdownSplitItem})
        entry->enabled = false;

    // 2: the Workspace menu and its fixed item.
    c->workspaceMenu = Vx::make<Menu>(VX_STR("Workspace"));
    c->editMenusItem = item("Edit menus...", [c](const Ref<MenuItem>&) {
        VX_FRAME();
        // Taken once per click and shared by the editor and its save callback, so save() writes
        // the same object the editor was given, even if the context gets another one meanwhile.
        Ref<WorkspaceMenus> menus = c->workspaceMenus;
        auto app = Vx::make<WorkspaceMenusApp>(menus, [c, menus]() {
            VX_FRAME();
            try {
                menus->save();
            } catch (Vx::Raised<Vx::Lang::Exception>& e) {
                // The editor stays open with what was typed; the user learns why nothing was saved.
                showAlert(String::concat({VX_STR("The workspace menus were not saved: ").get(), e.message().get()}));
                return false;
            }
            // Reached only after a successful save. The rebuild is queued, so the overlay is
            // closed before the Workspace menu changes.
            scheduleWorkspaceMenuRebuild(Ref<StartupContext>(c));
            closeActiveOverlay();
            return true;
        });
        return openInSlots(c, app);
    });
    c->workspaceMenu->addItem(c->editMenusItem);

    // 3: the product menu.
    auto productMenu = Vx::make<Menu>(VX_STR("Ostrel Dovra"));
    productMenu->addItem(item("Open workspace folder...", [c](const Ref<MenuItem>&) { return openWorkspaceFolder(c); }, "O"));
    productMenu->addItem(item("New workspace folder...", [c](const Ref<MenuItem>&) { return newWorkspaceFolder(c); }));
    productMenu->addItem(item("Apply workspace template...", [c](const Ref<MenuItem>&) {
        Ref<String> folder = workspaceFolder(c);
        // Without an open workspace there is nothing to apply a template to, and the click does
        // nothing.
        if (!folder->isEmpty())
            openApplyTemplatePickerForWorkspace(folder, Vx::Lang::Runtime::getPlatform(), Ref<StartupContext>(c));
        return true;
    }));
    productMenu->addItem(MenuItem::separatorItem());
    productMenu->addItem(item("Settings", [c](const Ref<MenuItem>&) {
        VX_FRAME();
        // The window writes settings.json itself and publishes the new settings; this brings
        // the tool search path and the file tree in step with them.
        openSettingsWindow(Settings::current, [c]() {
            VX_FRAME();
            // Read again inside the callback: the settings handed to the window at the click may
            // no longer be the current ones once new settings have been published.
            Ref<Settings> current = Settings::current;
            // Outside the test below, so the search path is refreshed even when there is no file
            // tree.
            CommandPath::refresh();
            if (folderTree && current) {
                folderTree->hideInfoFiles = current->hideInfoFiles;
                folderTree->hideGitFolders = current->hideGitFolders;
                folderTree->hideDovraFolders = current->hideDovraFolders;
                folderTree->gitRepoScanDepth = current->gitRepoScanDepth;
                // Comes after the four assignments, so the tree is filtered with all the new
                // values at once.
                folderTree->refreshFilter();
            }
            if (c->mainWindow) {
                c->mainWindow->layout();
                c->mainWindow->requestFullRepaint();
            }
        });
        return true;
    }));
    productMenu->addItem(item("Account...", [](const Ref<MenuItem>&) {
        openAccountWindow();
        return true;
    }));
    productMenu->addItem(item("Report issue...", [](const Ref<MenuItem>&) {
        openReportIssueWindow();
        return true;
    }));
    productMenu->addItem(item("About Ostrel Dovra...", [](const Ref<MenuItem>&) {
        openAboutWindow();
        return true;
    }));
    productMenu->addItem(item("Welcome", [c](const Ref<MenuItem>&) {
        if (c->tabBar) c->tabBar->openTab(welcomeTabId, VX_STR("Welcome"));
        return true;
    }));
    productMenu->addItem(item("Help", [c](const Ref<MenuItem>&) {
        launchHelp(c->mainWindow, c->leftSlot, c->rightSlot, c->topSlot, c->bottomSlot, c->appBar);
        return true;
    }));
    productMenu->addItem(item("Quit", [c](const Ref<MenuItem>&) {
        // Unsaved tabs are asked about first; the main loop ends once the window is closed.
        if (c->quitAction) return c->quitAction();
        if (c->mainWindow) c->mainWindow->close();
        return true;
    }, "Q"));

    // 4: the File menu.
    fileMenu->addItem(c->saveItem);
    fileMenu->addItem(c->saveAsItem);
    fileMenu->addItem(MenuItem::separatorItem());
    fileMenu->addItem(c->markdownEditItem);
    fileMenu->addItem(c->markdownPreviewItem);
    fileMenu->addItem(c->markdownSplitItem);

    // 5: the Edit menu; "Undo" and "Redo" differ only in the case of their letter.
    auto editMenu = Vx::make<Menu>(VX_STR("Edit"));
    editMenu->addItem(item("Undo", editAction(c, "undo"), "z"));
    editMenu->addItem(item("Redo", editAction(c, "redo"), "Z"));
    editMenu->addItem(MenuItem::separatorItem());
    editMenu->addItem(item("Copy", editAction(c, "copy"), "C"));
    editMenu->addItem(item("Cut", editAction(c, "cut"), "X"));
    editMenu->addItem(item("Paste", editAction(c, "paste"), "V"));
    editMenu->addItem(MenuItem::separatorItem());
    editMenu->addItem(item("Select All", editAction(c, "selectAll"), "A"));
    editMenu->addItem(item("Toggle Select Mode", editAction(c, "toggleSelectMode"), "B"));

    // The editor tabs' closures, which the File and Edit items run.
    buildEditorWiring(context);

    // 6: the first four menus.
    c->menuStrip->addMenu(productMenu);
    c->menuStrip->addMenu(fileMenu);
    c->menuStrip->addMenu(editMenu);
    c->menuStrip->addMenu(c->workspaceMenu);

    // 7: the Extensions menu with its fixed items, one rebuild now, the hook for later ones.
    c->extensionsMenu = Vx::make<Menu>(VX_STR("Extensions"));
    // Stored in the context before the fixed item below is made, since that item calls it without
    // testing for an empty function.
    c->manageExtensionsAction = [c]() {
        return openExtensionsWindow(c->extensionCatalog, [c]() { scheduleExtensionsMenuRebuild(Ref<StartupContext>(c)); });
    };
    // The list is kept apart from the menu because rebuildExtensionsMenu gives the menu a new,
    // empty item list each time and puts these entries back first. An item added to the menu alone
    // would vanish at the next rebuild.
    c->extensionsFixedItems = Vx::make<Vx::Collections::List<Ref<MenuItem>>>();
    c->extensionsFixedItems->add(item("Manage extensions...", [c](const Ref<MenuItem>&) { return c->manageExtensionsAction(); }));
    c->extensionsFixedItems->add(item("Reload extensions", [c](const Ref<MenuItem>&) {
        reloadExtensions(c);
        return true;
    }));
    c->extensionsFixedItems->add(item("Install current extension", [c](const Ref<MenuItem>&) {
        // The catalog is reloaded only when the installation reports success; otherwise the menu
        // stays as it is.
        if (attemptInstallCurrentExtension(workspaceFolder(c))) reloadExtensions(c);
        return true;
    }));
    for (int32_t i = 0; i < c->extensionsFixedItems->getSize(); i++)
        c->extensionsMenu->addItem(c->extensionsFixedItems->get(i));
    // Called directly, not queued, so the menu is already filled when it joins the strip. It
    // starts from an empty item list, so the fixed items added just above do not appear twice.
    rebuildExtensionsMenu(context);
    ExtensionsMenuRebuildHook::install([c]() {
        scheduleExtensionsMenuRebuild(Ref<StartupContext>(c));
        return true;
    });
    c->menuStrip->addMenu(c->extensionsMenu);
    // The rebuild above also set the strip, but at that point the Extensions menu was not in it.
    // This call gives the window the strip with its first five menus.
    if (c->mainWindow) c->mainWindow->setMenuStrip(c->menuStrip);
}

void Program::buildMenuStripSecondPart(const Ref<StartupContext>& context) {
    VX_FRAME();
    StartupContext* c = context.get();

    // 8: one Tools item per app type; every pick asks the factory for a new app.
    auto toolsMenu = Vx::make<Menu>(VX_STR("Tools"));
    if (c->appTypes) {
        for (int32_t i = 0; i < c->appTypes->getSize(); i++) {
            Ref<AppType> type = c->appTypes->get(i);
            // Each item captures its own type reference, so the loop's later steps do not change
            // which factory it calls.
            toolsMenu->addItem(Vx::make<MenuItem>(type->name, [c, type](const Ref<MenuItem>&) {
                VX_FRAME();
                return openInSlots(c, type->factory());
            }));
        }
    }

    // 9: the AI Agent menu.
    auto aiMenu = Vx::make<Menu>(VX_STR("AI Agent"));
    c->aiChatMenuItem = item("Chat", [c](const Ref<MenuItem>&) {
        VX_FRAME();
        // Checked at the click. Without a factory the action returns false, unlike the other items
        // here, which answer a missing function with true.
        if (!c->chatAppFactory) return false;
        return openInSlots(c, c->chatAppFactory());
    });
    aiMenu->addItem(c->aiChatMenuItem);
    aiMenu->addItem(MenuItem::separatorItem());
    aiMenu->addItem(item("Add AI Service...", [](const Ref<MenuItem>&) {
        openAddAiServiceDialog();
        return true;
    }));
    aiMenu->addItem(item("Manage AI Services...", [](const Ref<MenuItem>&) {
        openManageAiServicesDialog();
        return true;
    }));
    c->menuStrip->addMenu(aiMenu);

    // 10: the statics, the Chat item's state, then Tools last and the strip again.
    aiChatMenuItem = c->aiChatMenuItem;
    menuStrip = c->menuStrip;
    mainWindow = c->mainWindow;
    // If this changes the Chat item, it queues a further setting of the strip. That task runs
    // later with the same strip object, so it shows the Tools menu added below too.
    refreshAiChatEnabled();
    c->menuStrip->addMenu(toolsMenu);
    // The window was last given the strip with five menus. Setting it again brings in "AI Agent"
    // and "Tools".
    if (c->mainWindow) c->mainWindow->setMenuStrip(c->menuStrip);
}

}  // namespace RiDir
