// RiDir::ChatGptApp: the "AI Agent" app in the right side bar, 30 % of the screen wide.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/ai/ChatGptView.h"
#include "ide/ai/IdeEditorBridge.h"
#include "ide/apps/App.h"

namespace Vx::Uix {
class LayeredPane;
}

namespace RiDir {

class ChatGptApp : public App {
    VX_OBJECT(ChatGptApp, "RiDir.ChatGptApp", App)
public:
    using TextProvider = ChatGptView::TextProvider;

    ChatGptApp();

    // Restyles the chat view from the nine pens.
    void applyTheme();
    void setContextProvider(TextProvider provider);
    void setContextNameProvider(TextProvider provider);
    void setEditorBridge(const Vx::Ref<IdeEditorBridge>& bridge);
    void setWorkingDirProvider(TextProvider provider);
    // Where the chat's drop-down lists open.
    void setPopupLayerHost(Vx::Uix::LayeredPane* pane, int32_t depth);

    // The nine theme pens, in the order the chat factory fills them.
    uint8_t backgroundPen = 0;
    uint8_t textPen = 1;
    uint8_t titlePen = 1;
    uint8_t inputTextPen = 1;
    uint8_t mutedPen = 1;
    uint8_t inputBackgroundPen = 0;
    uint8_t headerBackgroundPen = 0;
    uint8_t borderPen = 1;
    uint8_t accentPen = 1;

    Vx::Ref<ChatGptView> view;
    TextProvider contextProvider;
    Vx::Ref<IdeEditorBridge> editorBridge;
    Vx::Uix::LayeredPane* popupLayerHost = nullptr;
    int32_t popupLayerDepth = 0;
};

}  // namespace RiDir
