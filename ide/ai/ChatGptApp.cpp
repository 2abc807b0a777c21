/*
 * Sets up the chat panel and takes in what the IDE connects to it. Providers that the view calls
 * go straight to the view; the rest stay in the app's fields.
 */
#include "ide/ai/ChatGptApp.h"

#include "ide/apps/AppPlacement.h"

namespace RiDir {

using Vx::Ref;

ChatGptApp::ChatGptApp() {
    title = VX_STR("AI Agent");
    placement = AppPlacement::RIGHT_SIDEBAR;
    percentOfScreen = 30.0;
    singleton = true;
    view = Vx::make<ChatGptView>();
    // The same object as view, which keeps the concrete type for the setters below.
    content = view;
}

void ChatGptApp::applyTheme() { view->applyPens(backgroundPen, textPen, mutedPen); }

void ChatGptApp::setContextProvider(TextProvider provider) { contextProvider = std::move(provider); }

void ChatGptApp::setContextNameProvider(TextProvider provider) {
    view->contextNameProvider = std::move(provider);
    view->refreshContext();
}

void ChatGptApp::setEditorBridge(const Ref<IdeEditorBridge>& bridge) { editorBridge = bridge; }

void ChatGptApp::setWorkingDirProvider(TextProvider provider) {
    view->workingDirProvider = std::move(provider);
    view->refreshContext();
}

// The pane is a raw pointer: the app neither owns it nor keeps it alive.
void ChatGptApp::setPopupLayerHost(Vx::Uix::LayeredPane* pane, int32_t depth) {
    popupLayerHost = pane;
    popupLayerDepth = depth;
}

}  // namespace RiDir
