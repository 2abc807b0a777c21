// RiDir::Program: the IDE's main object and the hub every IDE area reaches.
//
// Program is a static class: it is never instantiated, and all its state lives in the static
// fields below, set to their initial values before main runs and never reset. main builds the
// whole main window once on the main thread, runs the main loop until the window closes and
// tears the IDE down; the objects it makes once and hands to the closures it builds sit in one
// StartupContext.
//
// The operations are the UI services the other areas call. Each is defined by the area whose
// behaviour it is, in that area's own files; the blocks below say which area that is. Every
// operation runs on the main thread except askPermissionBlocking, which a worker thread calls
// to put a question to the user and wait for the answer.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/process/Environment.h"
#include "foundation/process/LeftoversEnd.h"
#include "foundation/threading/Thread.h"
#include "ide/editing/LanguageId.h"
#include "toolkit/view/View.h"

namespace Vx::Lang {
class RunningProcess;
}  // namespace Vx::Lang

namespace Vx::Json {
class JsonArray;
class JsonObject;
}  // namespace Vx::Json

namespace Vx::Uix {
class Bitmap;
class Font;
class HStack;
class Label;
class LayeredPane;
class Menu;
class MenuItem;
class MenuStrip;
class Palette;
class Panel;
class PopupMenu;
class SplitterView;
class TabBar;
class TextEditor;
class VStack;
class Window;
}  // namespace Vx::Uix

namespace RiDir {

namespace Modules::ChatGpt {
class ChatCancelToken;
}  // namespace Modules::ChatGpt

namespace Modules::Extensions {
class Extension;
class ExtensionCatalog;
class ExtensionMenuItem;
}  // namespace Modules::Extensions

namespace Js {
class ScriptRunContext;
}

namespace Script {
class PanelContext;
}

namespace Syntax {
class SyntaxTokenizer;
}  // namespace Syntax

class AiService;
class App;
class AppPanel;
class CliApp;
class DiffView;
class WorkspaceMenu;
class WorkspaceMenus;
class FolderTreeView;
class GitSidebarApp;
class MarkdownView;
class ModalDialog;
class OverlayHost;
class RecentFolders;
class SearchApp;
class Settings;
class StartupContext;
class TemplateChoice;

class Program : public Vx::Lang::Object {
    VX_OBJECT(Program, "RiDir.Program", Vx::Lang::Object)
public:
    using String = Vx::Lang::String;
    using StringRef = Vx::Ref<Vx::Lang::String>;
    // The toolkit's click callback: it gets the clicked view and answers whether it handled it.
    using ClickAction = Vx::Uix::View::ClickHandler;
    // A callback without arguments; the IDE's own answer true when they ran to the end.
    using Action = Vx::Lang::Function<bool()>;
    using TextAction = Vx::Lang::Function<bool(const StringRef&)>;
    using OverlayRegistry = Vx::Collections::HashMap<StringRef, Vx::Ref<OverlayHost>>;
    using SlotAppRegistry = Vx::Collections::HashMap<StringRef, Vx::Ref<AppPanel>>;

    // ---------------------------------------------------------------------------------------
    // Static state, in declaration order. Fields of IDE types are defined in
    // ide/program/ProgramState.cpp, which sees every class they name.

    static inline StringRef welcomeTabId = VX_STR("__welcome__");
    static inline StringRef workspacesFile = VX_STR("config/workspaces.json");
    static inline StringRef extensionScriptClass = VX_STR("Extension");
    static inline double sidePaneMinWidth = 80.0;
    static inline double sidePaneMaxWidth = 600.0;
    static Vx::Ref<Vx::Uix::MenuItem> aiChatMenuItem;
    static Vx::Ref<Vx::Uix::MenuStrip> menuStrip;
    static Vx::Ref<Vx::Uix::Window> mainWindow;
    static Vx::Ref<Vx::Uix::HStack> sidebarTabRow;
    static Vx::Ref<Vx::Uix::Label> filesTabButton;
    static Vx::Ref<Vx::Uix::Label> gitTabButton;
    static Vx::Ref<Vx::Uix::Label> searchTabButton;
    static inline int32_t binaryProbeBytes = 4096;
    static inline StringRef clipboardPath = VX_STR("");
    static inline bool clipboardIsCut = false;
    static inline int32_t contentLayerDepth = 0;
    static inline int32_t overlayLayerDepth = 100;
    static inline int32_t popupLayerDepth = 200;
    // Written once by main; askPermissionBlocking reads it on a worker thread afterwards.
    static Vx::Ref<Vx::Uix::LayeredPane> rootLayerPane;
    static Vx::Ref<OverlayHost> activeOverlayHost;
    static Vx::Ref<AppPanel> activeOverlayPanel;
    static inline int32_t nextDialogDepth = 151;
    static inline int32_t openDialogCount = 0;
    static Vx::Ref<OverlayRegistry> singletonOverlays;
    static Vx::Ref<SlotAppRegistry> singletonSlotApps;
    static Vx::Ref<CliApp> gitTerminal;
    static Vx::Ref<CliApp> workspaceTerminal;
    static Vx::Ref<SearchApp> searchSidebar;
    static Vx::Ref<GitSidebarApp> gitSidebar;
    static inline Vx::Lang::Function<void(const StringRef&)> openWorkspaceAction;
    static Vx::Ref<Modules::Extensions::ExtensionCatalog> extensionCatalog;
    static Vx::Ref<FolderTreeView> folderTree;
    static inline StringRef pendingTemplateId = VX_STR("");
    static inline StringRef pendingTemplateFolder = VX_STR("");
    static inline Vx::Lang::Function<void()> reloadWorkspaceMenusAction;
    static inline StringRef startupDir = VX_STR("");

    // The first dialog depth, the last depth that renumbering hands out one by one, and the
    // depth every dialog beyond that range shares.
    static constexpr int32_t firstDialogDepth = 151;
    static constexpr int32_t lastDialogDepth = 198;
    // The permission wait looks at the answer this often, sleeping in between with
    // permissionSleep (the thread's sleep; a test may count the naps instead).
    static inline int64_t permissionPollMs = 100;
    static inline Vx::Lang::Function<void(int64_t)> permissionSleep = [](int64_t ms) {
        Vx::Threading::Thread::sleep(ms);
    };

    // ---------------------------------------------------------------------------------------
    // Program: start-up, main loop, shut-down, start-up folder, root layered pane
    // (ide/program).

    // The body of the IDE process: start-up, the main loop until the window closes, shut-down.
    static void main();
    // The whole process: main, then the process's exit steps; the exit status. A failure that
    // leaves main (start-up that cannot finish, an exception out of the loop) is told where the
    // user sees it: on standard error, in the log (standard output, with its stack) and in a
    // message box of the host's when there is a display; the status is then 1, otherwise 0.
    static int run();
    // Set once start-up is done and the main loop runs: a failure after it stopped the IDE
    // rather than kept it from starting.
    static inline bool mainLoopEntered = false;
    // The first step of main: the variables that may hold keys leave the environment block (the
    // IDE keeps them in its own memory, Environment::keepSecretsPrivate), and the process stops
    // being dumpable, so that other processes of the user can neither read its memory nor its
    // environment, nor attach to it, and a crash leaves no core file.
    static void guardSecrets();
    // The process's own exit steps after main, each run even when an earlier one fails: every
    // registered socket is closed (which wakes workers blocked in the network), then the task
    // scheduler's workers are stopped.
    static void shutDownProcess();
    static void captureStartupDir();
    static StringRef fromStartupDir(const StringRef& path);
    static void ensureOstrelAssign();
    static void setRootLayerPane(const Vx::Ref<Vx::Uix::LayeredPane>& pane);
    static Vx::Ref<Vx::Uix::LayeredPane> getRootLayerPane();
    static void openPopup(const Vx::Ref<Vx::Uix::PopupMenu>& popup);
    static void closePopup(const Vx::Ref<Vx::Uix::PopupMenu>& popup);
    // The depth for a dialog about to be added; counts that dialog as open.
    static int32_t nextDialogZ();
    // Counts one dialog as closed, never below 0 (closeAlert and closeModalWindow call it once
    // per dialog they really took off the pane).
    static void countDialogClosed();
    // Worker threads only: shows "Allow"/"Deny" on the main thread and waits at most
    // timeoutMs; true only when the user allowed in time. A cancel of the agent run that asks
    // (`cancel`) ends the wait at its next look as a "Deny" and takes the question away.
    static bool askPermissionBlocking(const StringRef& title, const StringRef& message,
                                      int64_t timeoutMs,
                                      const Vx::Ref<Modules::ChatGpt::ChatCancelToken>& cancel);
    static bool askPermissionBlocking(const StringRef& title, const StringRef& message,
                                      int64_t timeoutMs);

    // ---------------------------------------------------------------------------------------
    // Settings, palette, fonts (ide/settings).

    static Vx::Ref<Vx::Uix::Palette> buildPalette();
    static void openSettingsWindow(const Vx::Ref<Settings>& settings,
                                   Vx::Lang::Function<void()> onSaved);
    static void reconcileGitProvider(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog);

    // ---------------------------------------------------------------------------------------
    // Main window layout and status bar (ide/mainwindow).

    static Vx::Ref<FolderTreeView> buildFolderTree();
    static Vx::Ref<Vx::Uix::SplitterView> buildSplitter();
    static Vx::Ref<Vx::Uix::Label> makeSidebarTab(const Vx::Ref<Vx::Uix::Bitmap>& icon,
                                                  const Vx::Ref<Vx::Uix::Bitmap>& hoverIcon,
                                                  const StringRef& title, ClickAction onClick);
    static void refreshSidebarTabs();
    // The Search and Git side bars follow the open workspace (SidebarActions.cpp): called when
    // another workspace opens and after what may have changed its repositories.
    static void followWorkspaceInSideBars();
    static Vx::Ref<SearchApp> ensureSearchSidebar();
    static Vx::Ref<GitSidebarApp> ensureGitSidebar();
    static void refreshChatContextLabel();
    static Vx::Ref<Vx::Uix::Label> makeLabel(const StringRef& text, uint8_t backgroundPen,
                                             uint8_t textPen);
    static Vx::Ref<Vx::Uix::Label> makeCursorStatusLabel();
    static Vx::Ref<Vx::Uix::Label> makeMouseStatusLabel();
    static Vx::Ref<Vx::Uix::Panel> buildStatusBar(const Vx::Ref<Vx::Uix::HStack>& row,
                                                  const Vx::Ref<Vx::Uix::Label>& fileLabel,
                                                  const Vx::Ref<Vx::Uix::Label>& lnColLabel,
                                                  const Vx::Ref<Vx::Uix::Label>& mouseLabel,
                                                  const Vx::Ref<Vx::Uix::HStack>& appBar);
    static StringRef formatFooterLeft(const StringRef& path);
    static StringRef formatLnCol(int32_t line, int32_t column);
    static void clearLnCol(const Vx::Ref<Vx::Uix::Label>& label);
    static void refreshStatusBar(const Vx::Ref<Vx::Uix::HStack>& row);

    // The start-up steps of the layout, each run once by main over the start-up context:
    // the slots, app bar, editor area, status labels and find callbacks (before the menus);
    // the editor column, find bar, side-bar apps and tabs, stored tab statics and
    // refreshSidebarTabs (after the first menu part); the splitter, main row and status bar;
    // the app types, editor bridge and chat factory; and, after the second menu part, the
    // separator and root column (main adds the column to the root layered pane).
    static void buildContentStacks(const Vx::Ref<StartupContext>& context);
    static void buildSideBar(const Vx::Ref<StartupContext>& context);
    static void buildEditorRow(const Vx::Ref<StartupContext>& context);
    static void buildToolApps(const Vx::Ref<StartupContext>& context);
    static void buildRootColumn(const Vx::Ref<StartupContext>& context);

    // ---------------------------------------------------------------------------------------
    // App hosting and the overlay layer (ide/apps).

    static bool openApp(const Vx::Ref<App>& app, const Vx::Ref<Vx::Uix::Window>& window,
                        const Vx::Ref<Vx::Uix::VStack>& leftSlot,
                        const Vx::Ref<Vx::Uix::VStack>& rightSlot,
                        const Vx::Ref<Vx::Uix::VStack>& topSlot,
                        const Vx::Ref<Vx::Uix::VStack>& bottomSlot,
                        const Vx::Ref<Vx::Uix::HStack>& appBar);
    static bool ensureAppOpen(const Vx::Ref<App>& app, const Vx::Ref<Vx::Uix::Window>& window,
                              const Vx::Ref<Vx::Uix::VStack>& leftSlot,
                              const Vx::Ref<Vx::Uix::VStack>& rightSlot,
                              const Vx::Ref<Vx::Uix::VStack>& topSlot,
                              const Vx::Ref<Vx::Uix::VStack>& bottomSlot,
                              const Vx::Ref<Vx::Uix::HStack>& appBar);
    static Vx::Ref<Vx::Uix::VStack> slotForPlacement(int32_t placement,
                                                     const Vx::Ref<Vx::Uix::VStack>& leftSlot,
                                                     const Vx::Ref<Vx::Uix::VStack>& rightSlot,
                                                     const Vx::Ref<Vx::Uix::VStack>& topSlot,
                                                     const Vx::Ref<Vx::Uix::VStack>& bottomSlot);
    static Vx::Ref<OverlayRegistry> ensureSingletonOverlays();
    static Vx::Ref<SlotAppRegistry> ensureSingletonSlotApps();
    static Vx::Ref<OverlayHost> findSingletonOverlay(const StringRef& title);
    static Vx::Ref<AppPanel> findSingletonSlotApp(const StringRef& title);
    static void registerSingletonOverlay(const StringRef& title, const Vx::Ref<OverlayHost>& host);
    static void registerSingletonSlotApp(const StringRef& title, const Vx::Ref<AppPanel>& panel);
    static void unregisterSingletonOverlay(const StringRef& title);
    static void unregisterSingletonSlotApp(const StringRef& title);
    static void focusCliApp(const Vx::Ref<CliApp>& cliApp);
    static bool openExtensionsApp(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog,
                                  Vx::Lang::Function<void()> onInstalled,
                                  const Vx::Ref<Vx::Uix::Window>& window,
                                  const Vx::Ref<Vx::Uix::VStack>& leftSlot,
                                  const Vx::Ref<Vx::Uix::VStack>& rightSlot,
                                  const Vx::Ref<Vx::Uix::VStack>& topSlot,
                                  const Vx::Ref<Vx::Uix::VStack>& bottomSlot,
                                  const Vx::Ref<Vx::Uix::HStack>& appBar);
    static void setActiveOverlay(const Vx::Ref<OverlayHost>& host);
    static Vx::Ref<OverlayHost> getActiveOverlay();
    static bool closeActiveOverlay();
    static void forgetActiveOverlayPanel();

    // ---------------------------------------------------------------------------------------
    // Dialogs (ide/dialogs).

    // A width or height of 0 or less lets the content's minimum size decide; null without a
    // root pane.
    static Vx::Ref<ModalDialog> openModalWindow(const StringRef& title,
                                                const Vx::Ref<Vx::Uix::View>& content,
                                                double width, double height);
    // The same, with the title row's close box running `closeBoxAction` instead of closing
    // the dialog by itself (the action closes it when it should go).
    static Vx::Ref<ModalDialog> openModalWindow(const StringRef& title,
                                                const Vx::Ref<Vx::Uix::View>& content,
                                                double width, double height,
                                                ClickAction closeBoxAction);
    static void closeModalWindow(const Vx::Ref<ModalDialog>& dialog);
    // kind "X" is the close icon, "_" the minimize icon; any other text stays as text.
    static Vx::Ref<Vx::Uix::Label> makeDialogIconButton(const StringRef& kind,
                                                        ClickAction onClick);
    static Vx::Ref<Vx::Uix::Panel> buildDialogFrame(const StringRef& title,
                                                    const Vx::Ref<Vx::Uix::View>& content,
                                                    ClickAction closeAction);
    static double messageDialogWidth(const Vx::Ref<Vx::Uix::View>& pane);
    static void showAlert(const StringRef& message);
    // With `shown`, the dialog goes there (null without a root pane).
    static void showConfirm(const StringRef& title, const StringRef& message,
                            const StringRef& confirmLabel, const StringRef& cancelLabel,
                            Action onConfirm, Action onCancel, Vx::Ref<ModalDialog>* shown = nullptr);
    // The question before unsaved work would be lost: "Save", "Discard" and "Cancel" (the
    // close icon answers like "Cancel"); each answer closes the dialog, then runs its action.
    // Answers the dialog (null without a root pane).
    static Vx::Ref<ModalDialog> showSaveQuestion(const StringRef& title, const StringRef& message,
                                                 Action onSave, Action onDiscard, Action onCancel);
    // The same dialog with other answers: primaryLabel (the default button), secondaryLabel
    // and "Cancel".
    static Vx::Ref<ModalDialog> showQuestion(const StringRef& title, const StringRef& message,
                                             const StringRef& primaryLabel, Action onPrimary,
                                             const StringRef& secondaryLabel, Action onSecondary,
                                             Action onCancel);
    static void closeAlert(const Vx::Ref<Vx::Uix::View>& dialog);
    static void showTextInputDialog(const StringRef& title, const StringRef& message,
                                    const StringRef& initialText, const StringRef& okLabel,
                                    TextAction onOk);
    static void showGitSetupPrompt(Action onSetPath, Action onInstall);
    static void showBranchPicker(const StringRef& repoPath, Action onSwitched);
    static void confirmCloseCliApp(const Vx::Ref<CliApp>& cliApp, Action closeAction);
    static bool openExtensionsWindow(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog,
                                     Vx::Lang::Function<void()> onChanged);
    static void openAccountWindow();
    static void openReportIssueWindow();
    static void openAboutWindow();
    static void openAddAiServiceDialog();
    static void openManageAiServicesDialog();
    static void saveAiService(const Vx::Ref<AiService>& service);
    static void removeAiService(const StringRef& providerId);

    // ---------------------------------------------------------------------------------------
    // Menu strip and menu actions (ide/menus). The two parts of the strip are built by main
    // at their places in start-up, over the start-up context.

    static void buildMenuStripFirstPart(const Vx::Ref<StartupContext>& context);
    static void buildMenuStripSecondPart(const Vx::Ref<StartupContext>& context);
    // Queues setMenuStrip(strip) on the main-thread queue for a later pass.
    static void deferSetMenuStrip(const Vx::Ref<Vx::Uix::Window>& window,
                                  const Vx::Ref<Vx::Uix::MenuStrip>& strip);
    static void refreshAiChatEnabled();

    // ---------------------------------------------------------------------------------------
    // Workspace, file tree and editor tabs (ide/workspace).

    static Vx::Ref<Vx::Uix::View> buildWelcomeView(const Vx::Ref<RecentFolders>& recentFolders);
    // The closures of the workspace over the start-up context (open workspace, reload the
    // workspace menus) after those of the editor tabs (buildEditorTabs), made between the
    // menu steps of the first menu part.
    static void buildEditorWiring(const Vx::Ref<StartupContext>& context);
    // -- Editor tabs, opening files, saving and the Edit menu (ide/editing).
    // A new empty tab bar in the IDE's pens.
    static Vx::Ref<Vx::Uix::TabBar> buildTabBar();
    // The tab bar's callbacks and the operations on the tabs: open path, open tab, new
    // untitled file, save, the markdown modes and the Edit target.
    static void buildEditorTabs(const Vx::Ref<StartupContext>& context);
    // Tells the open tabs that the IDE itself wrote the file at path (a diff tab's save): a tab
    // of it without unsaved changes reads it again, one with unsaved changes asks before its
    // next save overwrites it.
    static void noteFileWritten(const StringRef& path);
    // What noteFileWritten runs; buildEditorTabs sets it.
    static inline Vx::Lang::Function<void(const StringRef&)> fileWrittenAction;
    // Whether the file is taken for a binary one (TextFileFormat::looksBinary): a 0 byte among
    // its first binaryProbeBytes bytes, nothing further on; false for a missing path, a folder
    // or anything else that is no regular file (which is not opened); raises when the file
    // cannot be read.
    static bool isBinaryFile(const StringRef& path);
    // Ends in ".md", ".MD", ".markdown" or ".MARKDOWN" (case counts).
    static bool isMarkdownFile(const StringRef& path);
    // -- Markdown tabs (ide/editing/MarkdownTabs.cpp).
    // A new preview in the IDE's pens with its scroll bar styled.
    static Vx::Ref<MarkdownView> makeMarkdownView();
    // The preview alone, in a frameless panel that fills the editor host.
    static Vx::Ref<Vx::Uix::Panel> buildMarkdownPreviewPage(const Vx::Ref<MarkdownView>& view);
    // Editor page, draggable divider and preview in one row, sharing its width equally until
    // the divider is dragged.
    static Vx::Ref<Vx::Uix::HStack> buildMarkdownSplitPage(const Vx::Ref<Vx::Uix::TextEditor>& editor,
                                                           const Vx::Ref<MarkdownView>& view);
    // Scrolls the preview to the fraction on the next pass of the main loop.
    static void deferPreviewScroll(const Vx::Ref<MarkdownView>& view, double fraction);
    // action: "copy", "cut", "paste", "selectAll", "toggleSelectMode", "undo" or "redo".
    static bool dispatchEditAction(const Vx::Ref<Vx::Uix::View>& target, const StringRef& action);

    // -- Workspace templates (ide/workspace/WorkspaceTemplateServices.cpp).
    using TemplateChoiceList = Vx::Collections::List<Vx::Ref<TemplateChoice>>;
    using TemplatePickAction = Vx::Lang::Function<void(const Vx::Ref<TemplateChoice>&)>;
    // The built-in templates for this platform, then the installed extensions' templates.
    static Vx::Ref<TemplateChoiceList> collectTemplateChoices();
    // The "Workspace templates" dialog; a clicked card closes it and then runs onPicked.
    static void openTemplatePicker(TemplatePickAction onPicked);
    // Whether the built-in template's menus were written to the folder's ".dovra/menus.json".
    static bool doApplyTemplate(const StringRef& id, const StringRef& folder, const StringRef& platform);
    // The runner of an extension workspace template's script:
    // (template id, extension, script, folder) -> whether it started.
    using TemplateRunner = Vx::Lang::Function<bool(const StringRef&, const StringRef&,
                                                   const StringRef&, const StringRef&)>;
    static TemplateRunner makeTemplateRunner(const Vx::Ref<Vx::Uix::Window>& window,
                                             const Vx::Ref<Vx::Uix::VStack>& leftSlot,
                                             const Vx::Ref<Vx::Uix::VStack>& rightSlot,
                                             const Vx::Ref<Vx::Uix::VStack>& topSlot,
                                             const Vx::Ref<Vx::Uix::VStack>& bottomSlot,
                                             const Vx::Ref<Vx::Uix::HStack>& appBar);
    // Runs an extension template's script ("extensions/<extension>/<script>") in the workspace
    // terminal, working in the target folder, with the template pending until the script says
    // it is done.
    static void runTemplateScript(const StringRef& id, const StringRef& extension, const StringRef& script,
                                  const StringRef& folder, const Vx::Ref<Vx::Uix::Window>& window,
                                  const Vx::Ref<Vx::Uix::VStack>& leftSlot,
                                  const Vx::Ref<Vx::Uix::VStack>& rightSlot,
                                  const Vx::Ref<Vx::Uix::VStack>& topSlot,
                                  const Vx::Ref<Vx::Uix::VStack>& bottomSlot,
                                  const Vx::Ref<Vx::Uix::HStack>& appBar);
    // The template an extension's script is filling a folder for (null counts as ""); a new
    // one replaces the old.
    static void beginPendingTemplate(const StringRef& id, const StringRef& folder);
    // Clears the pending template and applies the built-in template of its id to its folder;
    // on success the workspace menus are reloaded.
    static void completePendingTemplate();
    // Offers the workspace templates for the open folder; the Workspace menu and its strip
    // come from the start-up context.
    static void openApplyTemplatePickerForWorkspace(const StringRef& workspaceFolder,
                                                    const StringRef& platform,
                                                    const Vx::Ref<StartupContext>& context);
    // -- Editor pages (ide/editing/EditorPages.cpp).
    // A styled highlighting editor for the file's language (the configured tokenizer, else the
    // built-in one), or a plain styled editor when no tokenizer applies.
    static Vx::Ref<Vx::Uix::TextEditor> makeEditorFor(const StringRef& path);
    static Vx::Ref<Vx::Uix::TextEditor> makeEditor();
    // The IDE's pens, editor font and options; answers the same editor.
    static Vx::Ref<Vx::Uix::TextEditor> styleEditor(const Vx::Ref<Vx::Uix::TextEditor>& editor);
    // A new built-in tokenizer for the language; null for PLAIN and DSS.
    static Vx::Ref<Syntax::SyntaxTokenizer> tokenizerFor(LanguageId language);
    // The padded page that holds an editor (or a markdown page's content).
    static Vx::Ref<Vx::Uix::Panel> buildEditor(const Vx::Ref<Vx::Uix::View>& content);
    // The role's font from "config/fonts.json", else the current platform's fallback pair.
    static Vx::Ref<Vx::Uix::Font> roleFont(const StringRef& role, const StringRef& macName,
                                           uint8_t macSize, const StringRef& linuxName,
                                           uint8_t linuxSize, const StringRef& amigaName,
                                           uint8_t amigaSize);
    static Vx::Ref<Vx::Uix::Font> terminalFont();
    static Vx::Ref<Vx::Uix::Font> agentFont();
    // False for a null path or suffix; ASCII letters compare without case.
    static bool pathEndsWithIgnoreCase(const StringRef& path, const StringRef& suffix);
    // -- Opening a workspace, tree menus and file operations (ide/workspace/WorkspaceOpening.cpp,
    // FileTreeMenus.cpp, WorkspaceFileOps.cpp).
    // The open-workspace action (into the context, openWorkspaceAction and the Welcome view)
    // and the file tree's two context menus.
    static void buildWorkspaceWiring(const Vx::Ref<StartupContext>& context);
    // A new, empty popup menu in the IDE's menu colours.
    static Vx::Ref<Vx::Uix::PopupMenu> buildContextMenu();
    // The file clipboard (clipboardPath, clipboardIsCut): Copy and Cut of the tree's menus.
    static void copyToClipboard(const StringRef& path, bool cut);
    static bool clipboardHasEntry();
    static StringRef pasteLabel();
    // Copies or moves the clipboard's entry into the folder, never over an existing entry.
    static void pasteInto(const StringRef& folder, const Vx::Ref<FolderTreeView>& tree);
    static bool isInsideFolder(const StringRef& folder, const StringRef& source);
    // The first free "name copy", "name copy 2" ... "name copy 99" in folder; null when all
    // are taken.
    static StringRef freeCopyName(const StringRef& folder, const StringRef& name);
    static void confirmDeleteEntry(const StringRef& path, const Vx::Ref<FolderTreeView>& tree);
    static void deleteEntryNow(const StringRef& path, bool isFolder,
                               const Vx::Ref<FolderTreeView>& tree);
    static StringRef describeFolder(const StringRef& folder);
    // Runs git init on the git worker; the outcome comes back as an alert.
    static void createGitRepoAt(const StringRef& folder, const Vx::Ref<FolderTreeView>& tree);
    // Lists the workspace folder again after other areas changed files.
    static void refreshWorkspaceTree();
    // (end of workspace block)

    // ---------------------------------------------------------------------------------------
    // Diff page and the Git side bar's hook-ups (ide/git).

    // A diff view of the two texts in the IDE's pens, not editable.
    static Vx::Ref<DiffView> newDiffView(const StringRef& headText, const StringRef& workText);
    // The page of a diff tab: the column header over an editable diff view of the file.
    static Vx::Ref<Vx::Uix::Panel> buildDiffPage(const StringRef& headText, const StringRef& workText,
                                                 const StringRef& filePath);
    // The Git side bar's open-diff action: (repository folder, path relative to it) opens or
    // refreshes the tab "name [diff]" comparing HEAD with the working copy.
    static Vx::Lang::Function<bool(const StringRef&, const StringRef&)> makeOpenDiffAction(
        const Vx::Ref<StartupContext>& context);
    // Whether the tab id is a diff tab's, and the diff view of an open one (null otherwise);
    // Save writes its working side when it has unsaved edits (Saving).
    static bool isDiffTab(const StringRef& id);
    static Vx::Ref<DiffView> diffViewOf(StartupContext* c, const StringRef& id);
    // The Git side bar's log action: the repository's last 50 commits in the Git terminal.
    static Vx::Lang::Function<bool(const StringRef&)> makeShowLogAction(
        const Vx::Ref<StartupContext>& context);

    // ---------------------------------------------------------------------------------------
    // Forms (ide/forms).

    // A menu item's form file: shown as a side-bar app whose OK runs the item's command line,
    // with the form's values put in (each quoted for the shell), in the Workspace command line.
    // `extensionName` and `extensionFolder`: whose form it is and the folder that extension owns.
    static void mountExtensionForm(const StringRef& formPath, const StringRef& command, bool interactive,
                                   StartupContext* context, const StringRef& extensionName = nullptr,
                                   const StringRef& extensionFolder = nullptr);

    // ---------------------------------------------------------------------------------------
    // Command line and workspace commands (ide/cli). The rebuilds take their menus, strip,
    // window, slots and actions from the start-up context.

    static void rebuildWorkspaceMenu(const Vx::Ref<StartupContext>& context);
    static void scheduleWorkspaceMenuRebuild(const Vx::Ref<StartupContext>& context);
    static void rebuildExtensionsMenu(const Vx::Ref<StartupContext>& context);
    static void scheduleExtensionsMenuRebuild(const Vx::Ref<StartupContext>& context);

    // The Extensions menu's items (ide/menus/ExtensionsMenu.cpp).
    using TextMap = Vx::Collections::HashMap<StringRef, StringRef>;
    static void appendExtensionToMenu(StartupContext* context, const Vx::Ref<Modules::Extensions::Extension>& extension,
                                      Action itemRebuild);
    static Vx::Ref<Vx::Uix::MenuItem> makeExtensionMenuItem(
        const Vx::Ref<Modules::Extensions::Extension>& extension,
        const Vx::Ref<Modules::Extensions::ExtensionMenuItem>& item, StartupContext* context, Action itemRebuild);
    static void appendMenuFromItems(const Vx::Ref<Vx::Uix::MenuItem>& parent,
                                    const Vx::Ref<Modules::Extensions::Extension>& extension,
                                    const Vx::Ref<Modules::Extensions::ExtensionMenuItem>& item,
                                    const StringRef& extensionFolder, StartupContext* context);
    // A generated item of the extension `extensionName`: its command runs through
    // runExtensionCommand.
    static Vx::Ref<Vx::Uix::MenuItem> makeMenuFromChild(const StringRef& title, const StringRef& command,
                                                       bool interactive, const StringRef& workingFolder,
                                                       StartupContext* context, const StringRef& extensionName);
    // The array of the menu file `source` of the extension folder `folder` (read one character
    // per byte), or null after a line saying why. The file is read beneath the folder's
    // descriptor (a path or link that leads out of it is refused) within
    // Extension::maxManifestBytes.
    static Vx::Ref<Vx::Json::JsonArray> loadJsonArrayForMenu(const StringRef& folder, const StringRef& source);
    // Runs `run`, a command line of the extension `extensionName` (a menu item's, a generated
    // item's, a form's OK or list row), only when the extension holds "system.execute". An
    // installed one that asks for it without the grant (installed before its command lines
    // asked for running them) is asked once, at its first command: granted, the key joins its
    // grant and `run` runs. Otherwise an alert says that `what` was not run and why.
    static void runExtensionCommand(const StringRef& extensionName, const StringRef& what, Action run);
    static Vx::Ref<TextMap> jsonObjectToMap(const Vx::Ref<Vx::Json::JsonObject>& object);
    // Fills each "${name}" that the map names; `quoteValues` quotes each value as one shell
    // word, so a value can never add a command. Unknown names and an unclosed "${" stay.
    static StringRef interpolate(const StringRef& templateText, const Vx::Ref<TextMap>& values, bool quoteValues);
    // interpolate for a command line: values quoted.
    static StringRef interpolateCommand(const StringRef& templateText, const Vx::Ref<TextMap>& values);
    // The open workspace's own extension (its "extension.json"), files from its "dist" folder
    // when it has one; null when the folder is none.
    static Vx::Ref<Modules::Extensions::Extension> parseWorkspaceExtension(const StringRef& workspaceFolder);
    // "extensions/<localName>/", "extensions/" without a name, or the override when set.
    static StringRef extensionBaseFolder(const StringRef& localName, const StringRef& assetsBaseOverride);
    static void runExtensionScript(const StringRef& script, const StringRef& localName,
                                   const StringRef& assetsBaseOverride, const Vx::Ref<Js::ScriptRunContext>& context,
                                   Action refresh);
    // Runs an extension's script in the IDE's own language (ide/script): its class "Extension"
    // with the host classes Dovra, Sys, Fs, Json, Table and Tree, then its onOpen. Answers the
    // run's context (null when it did not start); a run is released at once unless it opened
    // a panel, and otherwise when the panel's app closes.
    static Vx::Ref<Script::PanelContext> runExtensionVxsScript(
        const StringRef& scriptPath, const StringRef& extensionFolder, const StringRef& localName,
        const Vx::Ref<Vx::Uix::Window>& window, const Vx::Ref<Vx::Uix::VStack>& leftSlot,
        const Vx::Ref<Vx::Uix::VStack>& rightSlot, const Vx::Ref<Vx::Uix::VStack>& topSlot,
        const Vx::Ref<Vx::Uix::VStack>& bottomSlot, const Vx::Ref<Vx::Uix::HStack>& appBar,
        const StringRef& workspaceFolder);
    static bool attemptInstallCurrentExtension(const StringRef& workspaceFolder);
    static void launchHelp(const Vx::Ref<Vx::Uix::Window>& window,
                           const Vx::Ref<Vx::Uix::VStack>& leftSlot,
                           const Vx::Ref<Vx::Uix::VStack>& rightSlot,
                           const Vx::Ref<Vx::Uix::VStack>& topSlot,
                           const Vx::Ref<Vx::Uix::VStack>& bottomSlot,
                           const Vx::Ref<Vx::Uix::HStack>& appBar);
    static Vx::Ref<Vx::Uix::MenuItem> makeWorkspaceMenuItem(const Vx::Ref<WorkspaceMenu>& entry,
                                                           const Vx::Ref<WorkspaceMenus>& menus,
                                                           StartupContext* context);
    // The "Workspace" and "GitCLI" command lines, made on first use and kept for the run.
    static Vx::Ref<CliApp> ensureWorkspaceTerminal();
    static Vx::Ref<CliApp> ensureGitTerminal();
    // The Git side bar's "Log": git's log of the repository in the Git terminal, or a hint
    // line there when no git program is configured; nothing for an empty folder.
    static void showGitLog(const StringRef& folder, const StringRef& gitBin,
                           const Vx::Ref<Vx::Uix::Window>& window, const Vx::Ref<Vx::Uix::VStack>& leftSlot,
                           const Vx::Ref<Vx::Uix::VStack>& rightSlot, const Vx::Ref<Vx::Uix::VStack>& topSlot,
                           const Vx::Ref<Vx::Uix::VStack>& bottomSlot, const Vx::Ref<Vx::Uix::HStack>& appBar);
    // The command runners: each puts the command line through the tool search path first.
    static StringRef platformName();
    static bool isAmigaFamily();
    static StringRef resolveExtensionCommand(const StringRef& commandLine);
    static StringRef runCapture(const StringRef& commandLine, const StringRef& workingDir);
    static StringRef runCaptureOnMain(const StringRef& commandLine, const StringRef& workingDir,
                                      Vx::Lang::ChildEnvironment environment = Vx::Lang::ChildEnvironment::Whole);
    // The same for an extension's script (Script::ScriptCommand): without the variables that may
    // hold secrets, and with a time left (milliseconds) the command's whole process group is
    // stopped when it passes; the output so far is the result.
    static StringRef runScriptCaptureOnMain(const StringRef& commandLine, const StringRef& workingDir,
                                            std::optional<int64_t> timeLeftMillis);
    // Polls a started child every capturePollMillis, at most capturePolls times; the output
    // without a leading "[vxDovra]" banner line.
    static constexpr int32_t capturePolls = 9000;
    static constexpr int32_t capturePollMillis = 20;
    static StringRef captureViaRunningProcess(
        const StringRef& commandLine, const StringRef& workingDir,
        Vx::Lang::ChildEnvironment environment = Vx::Lang::ChildEnvironment::Whole);
    static StringRef stripTtyBanner(const StringRef& text);
    static int32_t runCommand(const StringRef& commandLine);
    // `variables` holds name, value pairs the child gets on top of its environment. With
    // `leftovers` the command runs below an intermediate that ends what it starts, also what
    // left its group or session, at that time (RunningProcess::superviseDescendants); without,
    // nothing watches what it starts.
    static Vx::Ref<Vx::Lang::RunningProcess> spawnInteractive(
        const StringRef& commandLine, const StringRef& workingDir, int32_t rows, int32_t columns,
        int32_t stackSize, Vx::Lang::ChildEnvironment environment,
        const Vx::Ref<Vx::Collections::List<StringRef>>& variables = nullptr,
        std::optional<Vx::Lang::LeftoversEnd> leftovers = std::nullopt);

private:
    Program() = default;
};

}  // namespace RiDir
