/*
 * Builds the side bar app around one chat panel, made in the constructor and set as the app's
 * content, and passes on to it whatever the IDE supplies. The setters go straight through to the
 * panel and do nothing when chatView is null; applyTheme raises a null-reference failure in that
 * case.
 */
#include "ide/chat/ChatGptApp.h"

#include "foundation/lang/Failures.h"
#include "ide/ai/IdeEditorBridge.h"
#include "ide/apps/AppPlacement.h"

namespace RiDir {

ChatGptApp::ChatGptApp() {
    title = VX_STR("AI Agent");
    placement = AppPlacement::RIGHT_SIDEBAR;
    percentOfScreen = 30.0;
    singleton = true;
    chatView = Vx::make<ChatGptView>();
    content = chatView;
}

// The pens are copied first because the restyle methods read the panel's own pens, not the app's.
// The session is rendered again last, so its placeholder and rows are built with the new pens
// already in place.
void ChatGptApp::applyTheme() {
    VX_FRAME();
    if (!chatView) Vx::Lang::Failures::nullReference("chatView", &vxStaticClass());
    ChatGptView& v = *chatView;
    v.panelBgPen = panelBgPen;
    v.textPen = textPen;
    v.brightTextPen = brightTextPen;
    v.bodyTextPen = bodyTextPen;
    v.mutedTextPen = mutedTextPen;
    v.statusBgPen = statusBgPen;
    v.controlBgPen = controlBgPen;
    v.borderPen = borderPen;
    v.accentPen = accentPen;
    v.restyleInput();
    v.restyleScrollbar();
    v.restyleAgentCheck();
    v.restyleContextCheck();
    v.restylePlusButton();
    v.restyleRenameButton();
    v.restyleModelDropDown();
    v.restyleServiceDropDown();
    v.restyleSessionDropDown();
    v.rerenderForTheme();
}

void ChatGptApp::setContextProvider(TextProvider provider) {
    if (chatView) chatView->contextProvider = std::move(provider);
}

// The label is refreshed at once, as the name on it comes from the provider that was just
// replaced.
void ChatGptApp::setContextNameProvider(TextProvider provider) {
    if (!chatView) return;
    chatView->contextNameProvider = std::move(provider);
    chatView->refreshContextLabel();
}

void ChatGptApp::setEditorBridge(const Vx::Ref<IdeEditorBridge>& bridge) {
    if (chatView) chatView->editorBridge = bridge;
}

void ChatGptApp::setWorkingDirProvider(TextProvider provider) {
    if (chatView) chatView->workingDirProvider = std::move(provider);
}

void ChatGptApp::setPopupLayerHost(Vx::Uix::LayeredPane* host, int32_t layer) {
    if (chatView) chatView->setPopupLayerHost(host, layer);
}

void ChatGptApp::refreshContextLabel() {
    if (chatView) chatView->refreshContextLabel();
}

}  // namespace RiDir
