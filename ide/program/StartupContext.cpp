/*
 * Holds the constructor and destructor of the start-up context, which create and release its
 * fields. The header only forward-declares the classes those fields refer to, so both are
 * defaulted here, after the includes.
 */
#include "ide/program/StartupContext.h"

#include "ide/ai/IdeEditorBridge.h"
#include "ide/apps/App.h"
#include "ide/apps/AppType.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/editing/UntitledCounter.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/forms/FileEditorTab.h"
#include "ide/search/FindCallbacks.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/RecentFolders.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/SplitterView.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"

namespace RiDir {

StartupContext::StartupContext() = default;

// Fields are released in reverse order of declaration, rootColumn first and screen last, so moving
// a field in the header also changes when its reference is dropped.
StartupContext::~StartupContext() = default;

}  // namespace RiDir
