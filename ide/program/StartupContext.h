// RiDir::StartupContext: the objects that Program::main makes once and hands on.
//
// Start-up builds the main window in a fixed order, and the steps of different areas need
// each other's objects: the menus need the slots and the tab bar, the side bar needs the
// Manage extensions action of the menus, the status bar needs the labels. Each step reads what
// the earlier steps stored here and stores what it makes; the closures that the steps build
// capture the context, so every object lives for the whole run. Fields are grouped by the step
// that fills them, in start-up order; a field stays null until its step has run.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {
class Font;
class HStack;
class Label;
class Menu;
class MenuItem;
class MenuStrip;
class Panel;
class Screen;
class ScrollView;
class Separator;
class SplitterView;
class TabBar;
class TextEditor;
class TextField;
class VStack;
class Window;
}  // namespace Vx::Uix

namespace RiDir {

namespace Modules::Extensions {
class ExtensionCatalog;
}  // namespace Modules::Extensions
namespace Forms {
class FileEditorTab;
}  // namespace Forms

class App;
class AppType;
class FindCallbacks;
class IdeEditorBridge;
class RecentFolders;
class Settings;
class TextFileFormat;
class UntitledCounter;
class WorkspaceMenus;

class StartupContext : public Vx::Lang::Object {
    VX_OBJECT(StartupContext, "RiDir.StartupContext", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    template <class V>
    using ByTab = Vx::Collections::HashMap<StringRef, V>;

    StartupContext();
    ~StartupContext() override;

    // --- Screen, window, fonts (program). ---
    Vx::Ref<Vx::Uix::Screen> screen;
    Vx::Ref<Vx::Uix::Window> mainWindow;
    Vx::Ref<Vx::Uix::Font> defaultFont;
    Vx::Ref<Vx::Uix::Font> sidebarFont;

    // --- Editor tabs: the tab bar and the five maps keyed by tab id (program). ---
    Vx::Ref<Vx::Uix::TabBar> tabBar;
    Vx::Ref<ByTab<Vx::Ref<Vx::Uix::TextEditor>>> editorsByTab;
    Vx::Ref<ByTab<Vx::Ref<Vx::Uix::View>>> pagesByTab;
    // The rendered view of each markdown tab.
    Vx::Ref<ByTab<Vx::Ref<Vx::Uix::View>>> markdownViewsByTab;
    Vx::Ref<ByTab<int32_t>> markdownModesByTab;
    Vx::Ref<ByTab<Vx::Ref<Forms::FileEditorTab>>> fileEditorTabsByTab;
    // How each text tab's file was encoded, so that Save writes it back the same way (made by
    // the editor tabs' step).
    Vx::Ref<ByTab<Vx::Ref<TextFileFormat>>> textFormatsByTab;

    // --- Catalog, recent workspaces, Welcome view, settings, workspace menus (program). ---
    Vx::Ref<Modules::Extensions::ExtensionCatalog> extensionCatalog;
    Vx::Ref<RecentFolders> recentFolders;
    Vx::Ref<Vx::Uix::View> welcomeView;
    Vx::Ref<WorkspaceMenus> workspaceMenus;

    // --- Content stacks, status labels and find callbacks (main window). ---
    Vx::Ref<Vx::Uix::VStack> leftSlot;
    Vx::Ref<Vx::Uix::VStack> rightSlot;
    Vx::Ref<Vx::Uix::VStack> topSlot;
    Vx::Ref<Vx::Uix::VStack> bottomSlot;
    Vx::Ref<Vx::Uix::HStack> appBar;
    Vx::Ref<Vx::Uix::VStack> editorArea;
    Vx::Ref<Vx::Uix::Label> lnColLabel;
    Vx::Ref<Vx::Uix::Label> mouseLabel;
    Vx::Ref<Vx::Uix::Label> fileLabel;
    Vx::Ref<Vx::Uix::HStack> statusRow;
    Vx::Ref<FindCallbacks> findCallbacks;

    // --- Menu strip, first part, and the editor wiring (menus, workspace). ---
    Vx::Ref<Vx::Uix::MenuStrip> menuStrip;
    Vx::Ref<Vx::Uix::MenuItem> saveItem;
    Vx::Ref<Vx::Uix::MenuItem> saveAsItem;
    Vx::Ref<Vx::Uix::MenuItem> markdownEditItem;
    Vx::Ref<Vx::Uix::MenuItem> markdownPreviewItem;
    Vx::Ref<Vx::Uix::MenuItem> markdownSplitItem;
    Vx::Ref<Vx::Uix::Menu> workspaceMenu;
    Vx::Ref<Vx::Uix::MenuItem> editMenusItem;
    Vx::Ref<Vx::Uix::Menu> extensionsMenu;
    Vx::Ref<Vx::Collections::List<Vx::Ref<Vx::Uix::MenuItem>>> extensionsFixedItems;
    // "Manage extensions...", also handed to the Git tab's set-up prompt.
    Vx::Lang::Function<bool()> manageExtensionsAction;
    // Opens a file path in an editor tab: the file tree's road (a missing path, a folder or a
    // binary file opens nothing) and the side bars' road (no checks).
    Vx::Lang::Function<bool(const StringRef&)> openPathAction;
    Vx::Lang::Function<bool(const StringRef&)> openTabAction;
    Vx::Lang::Function<void(const StringRef&)> openWorkspaceAction;
    Vx::Lang::Function<bool()> saveAction;
    // "Quit" and the main window's close box: asks about unsaved tabs, then closes the window.
    Vx::Lang::Function<bool()> quitAction;
    Vx::Lang::Function<bool()> markdownEditAction;
    Vx::Lang::Function<bool()> markdownPreviewAction;
    Vx::Lang::Function<bool()> markdownSplitAction;
    // The view the Edit menu acts on, or null.
    Vx::Lang::Function<Vx::Ref<Vx::Uix::View>()> editTarget;
    Vx::Ref<UntitledCounter> untitledCounter;
    // A new untitled file with the suffix (".txt"), created by its first Save.
    Vx::Lang::Function<bool(const StringRef&)> newUntitledAction;
    Vx::Lang::Function<bool()> workspaceOpenTest;
    Vx::Lang::Function<StringRef()> workspaceFolderGetter;
    Vx::Lang::Function<void()> reloadWorkspaceMenusAction;

    // --- Editor column, find bar, side bar (main window). ---
    Vx::Ref<Vx::Uix::VStack> editorColumn;
    Vx::Ref<Vx::Uix::Panel> findBar;
    Vx::Ref<Vx::Uix::TextField> findField;
    Vx::Ref<Vx::Uix::Label> findMessageLabel;
    // True while findBar is a child of editorColumn.
    bool findBarShown = false;
    Vx::Lang::Function<Vx::Ref<Vx::Uix::TextEditor>()> activeEditorLookup;
    Vx::Ref<Vx::Uix::ScrollView> fileTreeScroll;
    Vx::Ref<Vx::Uix::Panel> filesPane;
    Vx::Ref<Vx::Uix::VStack> sidebarColumn;
    Vx::Ref<Vx::Uix::Panel> sidebarPanel;

    // --- Splitter, main row, status bar (main window). ---
    Vx::Ref<Vx::Uix::SplitterView> splitter;
    Vx::Ref<Vx::Uix::HStack> mainRow;
    Vx::Ref<Vx::Uix::Panel> statusBar;

    // --- Tool apps and the assistant (apps). ---
    Vx::Ref<Vx::Collections::List<Vx::Ref<AppType>>> appTypes;
    Vx::Ref<IdeEditorBridge> editorBridge;
    // Makes the AI chat app that "Chat" opens.
    Vx::Lang::Function<Vx::Ref<App>()> chatAppFactory;

    // --- Menu strip, second part (menus). ---
    Vx::Ref<Vx::Uix::MenuItem> aiChatMenuItem;

    // --- Root (main window, program). ---
    Vx::Ref<Vx::Uix::VStack> rootColumn;
};

}  // namespace RiDir
