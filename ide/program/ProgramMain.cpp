// Program::main: start-up in its fixed order, the main loop and shut-down.
//
// Every object that more than one step needs is a static of Program or a field of the one
// StartupContext made here; each area's step reads what the earlier steps stored there. An
// exception from a step that does not handle its own failures leaves main at once: no step is
// undone, the loop and the shut-down steps are skipped, and Program::run tells it and ends the
// process with status 1.
#include <sys/prctl.h>

#include <cstdio>
#include <string>

#include "foundation/lang/Array.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/process/Confinement.h"
#include "foundation/process/Environment.h"
#include "foundation/threading/Thread.h"
#include "ide/account/RegistryRenewal.h"
#include "ide/agent/ProgramPlaces.h"
#include "ide/agent/RepositoryKeeper.h"
#include "ide/ai/AiProviderRegistry.h"
#include "ide/cli/CommandPath.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/extensions/AminetToolDownloader.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/forms/FileEditorTab.h"
#include "ide/apps/IdeTasks.h"
#include "ide/git/RepoRegistry.h"
#include "ide/js/HttpServerLite.h"
#include "ide/js/JsHttpRegistry.h"
#include "ide/program/MainLoop.h"
#include "ide/program/Program.h"
#include "ide/program/ProgramDir.h"
#include "ide/program/SplashWindow.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/ConfigNotices.h"
#include "ide/settings/ConfigSaveSet.h"
#include "ide/settings/ExtensionsConfig.h"
#include "ide/settings/IconSet.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "ide/drives/VirtualDrive.h"
#include "ide/settings/WindowSizesConfig.h"
#include "ide/workspace/FolderTreeView.h"
#include "ide/workspace/RecentFolders.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/host/HostVideo.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/layers/SharedTooltip.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Modules::Extensions::ExtensionCatalog;

namespace {

void line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The extension catalog as start-up and "Reload extensions" fill it.
void fillCatalog(const Ref<ExtensionCatalog>& catalog) {
    VX_FRAME();
    if (ExtensionsConfig::useLocalCatalog())
        catalog->load(ExtensionCatalog::localCatalogPath());
    else
        catalog->clear();
    catalog->loadInstalled(VX_STR("extensions"));
}

}  // namespace

void Program::guardSecrets() {
    Vx::Lang::Environment::keepSecretsPrivate();
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void Program::main() {
    VX_FRAME();
    guardSecrets();
    // The confinement helper is read before anything else runs, so that the copy agents'
    // commands start through is the one the IDE was started with.
    Vx::Lang::Confinement::loadHelper();
    // Every program the IDE starts by its name from here on (git, the archive tools, the
    // chooser) is found where no agent's tool or command may write.
    ProgramPlaces::install();
    Ref<StartupContext> ctx = Vx::make<StartupContext>();

    // 1-3: where the IDE runs, and the splash.
    ProgramDir::enterExecutableDir();
    captureStartupDir();
    // A terminate or interrupt signal during the splash ends the program there.
    if (!SplashWindow::show()) return;

    // A Save of the settings cut short by a crash is completed or undone before any
    // configuration file is read.
    ConfigSaveSet::recover(Settings::settingsDir());
    // What an agent's command changed in the repositories' settings and hooks while an earlier
    // run ended under it is put back before anything runs git.
    // The notes name paths a command made: escaped as every such log line is.
    for (const std::string& note : RepositoryKeeper::putBackLeftBehind())
        Vx::Lang::LogLine::print("[startup] " + note.substr(0, note.size() - 1));

    // 4-5: the Amiga assign (the virtual drives follow once the settings are loaded).
    ensureOstrelAssign();

    // 6-9: screen mode, window sizes, draw-info pens, palette and screen.
    Ref<Vx::Uix::ScreenMode> mode = Vx::Uix::Screen::getDefaultScreenMode();
    int32_t screenWidth = Vx::Lang::Double::toInt(mode->width);
    int32_t screenHeight = Vx::Lang::Double::toInt(mode->height);
    WindowSizesConfig::setScreenWidth(screenWidth);
    Ref<String> sizesFrom = WindowSizesConfig::bucketDescription();
    line("[startup] screen " + std::to_string(screenWidth) + "x" + std::to_string(screenHeight) +
         ", window sizes from " + sizesFrom->toStdString());
    auto drawInfoPens = Vx::make<Vx::Lang::Array<uint8_t>>(12u);
    Vx::Uix::Screen::fillHostDrawInfoPens(drawInfoPens, 12);
    Ref<Vx::Uix::Palette> palette = buildPalette();
    int32_t depth = mode->depth > 6 ? mode->depth : 6;
    ctx->screen = Vx::Uix::Screen::openScreen(depth, mode->modeId, VX_STR("Ostrel Dovra"), drawInfoPens, palette,
                                              mode->width, mode->height);
    double barHeight = ctx->screen->getBarHeight();

    // 10: the toolkit's class-wide pens, before any button, wrapped text or text field exists.
    Vx::Uix::Button::defaultHoverPen = Pens::resolvePen(AppPen::hoverBg);
    Vx::Uix::Button::defaultPressedPen = Pens::resolvePen(AppPen::accent);
    Vx::Uix::WrappedTextView::defaultSelectionBackgroundPen = Pens::resolvePen(AppPen::selection);
    Vx::Uix::WrappedTextView::defaultSelectionTextPen = Pens::resolvePen(AppPen::textBright);
    Vx::Uix::TextField::defaultPlaceholderPen = Pens::resolvePen(AppPen::muted);

    // 11: the main window, with the menu bar drawn inside it on this host.
    Ref<Vx::Uix::Window> window =
        Vx::Uix::Window::openWindow(ctx->screen, nullptr, 0.0, barHeight, mode->width, mode->height - barHeight);
    // Without its window the IDE has nothing to run: that is a start that failed.
    if (!window->isOpen())
        VX_FAIL(String::fromUtf8(std::string("the main window cannot be opened (") + Vx::Uix::HostVideo::lastError() + ")"));
    ctx->mainWindow = window;
    window->setBackgroundPen(Pens::resolvePen(AppPen::editorBg));
    AppStyler().styleMenuBar(Vx::Uix::MenuBar::install(window));

    // 12-13: fonts, titles, icon strips.
    ctx->defaultFont = roleFont(VX_STR("default"), VX_STR("Menlo"), 8, VX_STR("DejaVu Sans Mono"), 8,
                                VX_STR("topaz.font"), 8);
    window->font = ctx->defaultFont;
    ctx->sidebarFont = roleFont(VX_STR("sidebar"), VX_STR("Menlo"), 6, VX_STR("DejaVu Sans Mono"), 6,
                                VX_STR("topaz.font"), 8);
    window->setScreenTitle(VX_STR("Ostrel Dovra"));
    window->setTitle(VX_STR("Ostrel Dovra"));
    IconSet::loadFromFile(VX_STR("images/icons.png"), window.get());
    IconSet::loadBigFromFile(VX_STR("images/bigicons.png"), window.get());

    // 14-16: file tree, tab bar and the maps keyed by tab id.
    folderTree = buildFolderTree();
    folderTree->rowFont = ctx->sidebarFont;
    ctx->tabBar = buildTabBar();
    ctx->editorsByTab = Vx::make<StartupContext::ByTab<Ref<Vx::Uix::TextEditor>>>();
    ctx->pagesByTab = Vx::make<StartupContext::ByTab<Ref<Vx::Uix::View>>>();
    ctx->markdownViewsByTab = Vx::make<StartupContext::ByTab<Ref<Vx::Uix::View>>>();
    ctx->markdownModesByTab = Vx::make<StartupContext::ByTab<int32_t>>();
    ctx->fileEditorTabsByTab = Vx::make<StartupContext::ByTab<Ref<Forms::FileEditorTab>>>();

    // 17: the extension catalog and the services that read it, after what an install that
    // was killed left behind is cleared away.
    Modules::Extensions::ExtensionManager::sweepLeftovers();
    Ref<ExtensionCatalog> catalog = Vx::make<ExtensionCatalog>();
    fillCatalog(catalog);
    extensionCatalog = catalog;
    ctx->extensionCatalog = catalog;
    Modules::Extensions::AminetToolDownloader::threadType = IdeTasks::AMINET_DOWNLOADS;
    CommandPath::rebuild(catalog);
    Modules::Extensions::ExtensionPermissionChecker::setCatalog(catalog);
    AiProviderRegistry::rebuild(catalog, VX_STR("extensions"));

    // 18: recent workspaces and the Welcome view.
    ctx->recentFolders = Vx::make<RecentFolders>(workspacesFile);
    ctx->recentFolders->load();
    ctx->welcomeView = buildWelcomeView(ctx->recentFolders);

    // 19: the current settings, made current before they are read.
    // The instance is loaded before it is published: a published instance is never changed.
    Ref<Settings> current = Vx::make<Settings>(String::empty());
    current->load();
    Settings::current = current;
    CommandPath::refresh();
    current->applyInputSettings();
    // The virtual drives (AmigaOS only) are mounted once the settings they are kept in are
    // published, so that what mount-all saves keeps every other setting.
    if (VirtualDrive::available()) {
        try {
            VirtualDrive::mountAll(current->copy());
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            line("VirtualDrive mount failed at startup");
        }
    }

    // 20: workspace menus, and the file tree records the repositories it meets.
    ctx->workspaceMenus = Vx::make<WorkspaceMenus>(String::empty());
    folderTree->onGitRepoFound = [](const Ref<String>& repo) {
        Ref<Settings> s = Settings::current;
        if (s) RepoRegistry::noteRepo(s->workspaceFolder, repo);
    };

    // 21-28: the main window's content and the menus, each area over the context.
    buildContentStacks(ctx);
    buildMenuStripFirstPart(ctx);
    buildSideBar(ctx);
    buildEditorRow(ctx);
    buildToolApps(ctx);
    buildMenuStripSecondPart(ctx);

    // 29: the root layered pane with the content at depth 0, tooltips above everything.
    buildRootColumn(ctx);
    Ref<Vx::Uix::LayeredPane> pane = Vx::make<Vx::Uix::LayeredPane>();
    pane->addLayer(ctx->rootColumn, contentLayerDepth);
    setRootLayerPane(pane);
    Vx::Uix::SharedTooltip::setHost(pane);
    Vx::Uix::SharedTooltip::tooltipLayerZ = popupLayerDepth + 10;
    Vx::Uix::SharedTooltip::tooltipTextPen = Pens::resolvePen(AppPen::textBright);
    Vx::Uix::SharedTooltip::tooltipBackgroundPen = Pens::resolvePen(AppPen::statusBg);
    window->setRootView(pane);
    // What the IDE could not read of its files so far (the settings, the fonts) and from now
    // on is told in the window.
    ConfigNotices::showIn(window);
    window->dirtyTracking = true;
    window->layout();
    window->requestRepaint();

    // 30-33: the mouse label goes blank, the Welcome tab opens, the account renewal starts.
    if (ctx->mouseLabel) {
        ctx->mouseLabel->text = String::empty();
        ctx->mouseLabel->requestRepaint();
    }
    ctx->tabBar->openTab(welcomeTabId, VX_STR("Welcome"));
    Vx::Threading::Thread::setCurrentPriority(1);
    RegistryRenewal::start(window);

    mainLoopEntered = true;
    MainLoop::run(*window);

    ConfigNotices::stop();
    RegistryRenewal::stop();
    Js::JsHttpRegistry::clear();
    HttpServerLite::stopAll();
    window->close();
    ctx->screen->close();
}

}  // namespace RiDir
