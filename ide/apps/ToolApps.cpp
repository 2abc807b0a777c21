// The built-in tool apps that start-up hands to the menus and the file tree: the Tools menu's
// app types ("New CLI", and "Aminet" on AmigaOS and MorphOS), the AI chat factory of the AI
// Agent menu with the collaborators it gives the chat, and the file tree's open-command-line
// and alert callbacks.
#include "foundation/collections/List.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/String.h"
#include "ide/chat/ChatGptApp.h"
#include "ide/ai/IdeEditorBridge.h"
#include "ide/editing/DiskChanges.h"
#include "ide/aminet/AminetApp.h"
#include "ide/aminet/ArcfindBridge.h"
#include "ide/apps/AppType.h"
#include "ide/cli/CliApp.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "ide/settings/WindowSizesConfig.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/layers/LayeredPane.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

VX_FILE_CLASS("RiDir.Program")

uint8_t pen(AppPen p) { return Pens::resolvePen(p); }

// The working folder of a new command line: the file tree's root, or "" with no workspace.
Ref<String> treeRootPath() {
    Ref<FolderTreeView> tree = Program::folderTree;
    if (tree && tree->getRoot() && tree->getRoot()->path) return tree->getRoot()->path;
    return String::empty();
}

}  // namespace

void Program::buildToolApps(const Ref<StartupContext>& context) {
    VX_FRAME();
    using TypeList = Vx::Collections::List<Ref<AppType>>;
    auto types = make<TypeList>();
    types->add(make<AppType>(VX_STR("New CLI"), []() -> Ref<App> {
        return make<CliApp>(treeRootPath());
    }));
    if (ArcfindBridge::isAmigaFamily()) {
        Ref<Settings> current = Settings::current;
        types->add(make<AppType>(VX_STR("Aminet"), [current]() -> Ref<App> {
            auto app = make<AminetApp>(current);
            app->backgroundPen = pen(AppPen::sidebarBg);
            app->textPen = pen(AppPen::text);
            app->mutedPen = pen(AppPen::muted);
            app->linkPen = pen(AppPen::linkOrange);
            app->selectionPen = pen(AppPen::selection);
            app->statusBgPen = pen(AppPen::statusBg);
            app->searchBorderPen = pen(AppPen::muted);
            app->borderPen = pen(AppPen::border);
            app->accentPen = pen(AppPen::accent);
            app->applyTheme();
            return app;
        }));
    }
    context->appTypes = types;

    context->editorBridge =
        make<IdeEditorBridge>(context->editorsByTab, context->tabBar, Program::folderTree);
    StartupContext* c = context.get();
    context->editorBridge->onEditorSynced = [c](const Ref<String>& id) { DiskChanges::adoptDiskVersion(c, id); };

    // What the assistant sees of the editors: the active tab's id, the active editor's file
    // and the workspace folder; each answers null when there is nothing to tell.
    Ref<Vx::Uix::TabBar> tabBar = context->tabBar;
    auto editors = context->editorsByTab;
    auto activeId = [tabBar]() -> Ref<String> {
        Ref<String> id = tabBar ? tabBar->getActiveId() : nullptr;
        if (!id || id->isEmpty() || id->equals(welcomeTabId.get())) return nullptr;
        return id;
    };
    ChatGptApp::TextProvider contextNameProvider = activeId;
    ChatGptApp::TextProvider contextProvider = [tabBar, editors]() -> Ref<String> {
        Ref<String> id = tabBar ? tabBar->getActiveId() : nullptr;
        if (!id || id->isEmpty() || !editors || !editors->containsKey(id)) return nullptr;
        return String::concat({VX_STR("Here is the file currently open in the editor (path: ").get(),
                               id.get(), VX_STR("):\n\n").get(),
                               editors->get(id)->getText().get()});
    };
    ChatGptApp::TextProvider workingDirProvider = []() -> Ref<String> {
        Ref<FolderTreeView> tree = Program::folderTree;
        return tree && tree->getRoot() ? tree->getRoot()->path : nullptr;
    };
    Ref<IdeEditorBridge> bridge = context->editorBridge;
    context->chatAppFactory = [contextProvider, contextNameProvider, bridge,
                               workingDirProvider]() -> Ref<App> {
        VX_FRAME();
        auto app = make<ChatGptApp>();
        VX_STR("current chat")->println();
        app->preferredSize = WindowSizesConfig::current()->chatSidebarWidth;
        app->panelBgPen = pen(AppPen::sidebarBg);
        app->textPen = pen(AppPen::text);
        app->brightTextPen = pen(AppPen::textBright);
        app->bodyTextPen = pen(AppPen::text);
        app->mutedTextPen = pen(AppPen::muted);
        app->statusBgPen = pen(AppPen::statusBg);
        app->controlBgPen = pen(AppPen::statusBg);
        app->borderPen = pen(AppPen::muted);
        app->accentPen = pen(AppPen::accent);
        app->setContextProvider(contextProvider);
        app->setContextNameProvider(contextNameProvider);
        app->setEditorBridge(bridge);
        app->setWorkingDirProvider(workingDirProvider);
        Ref<Vx::Uix::LayeredPane> pane = getRootLayerPane();
        if (!pane) Vx::Lang::Failures::nullArgument(__LINE__, &vxStaticClass());
        app->setPopupLayerHost(pane.get(), popupLayerDepth);
        app->applyTheme();
        return app;
    };

    // The file tree's per-folder command line and its rename failure messages.
    if (Ref<FolderTreeView> tree = Program::folderTree) {
        Ref<StartupContext> ctx = context;
        tree->onFolderSecondaryClick = [ctx](const Ref<String>& folder) {
            return openApp(make<CliApp>(folder ? folder : String::empty()), ctx->mainWindow,
                           ctx->leftSlot, ctx->rightSlot, ctx->topSlot, ctx->bottomSlot,
                           ctx->appBar);
        };
        tree->onError = [](const Ref<String>& message) { showAlert(message); };
    }
}

}  // namespace RiDir
