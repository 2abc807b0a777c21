// RiDir::ChatGptApp: the "AI Agent" app in the right side bar, 30 % of the screen wide. It owns
// the chat panel and is the one place through which the IDE hands it what it needs: the
// editor context, the active file's name, the editor bridge, the working folder, the layer
// for drop-down lists and the nine theme pens.
#pragma once

#include <cstdint>

#include "ide/apps/App.h"
#include "ide/chat/ChatGptView.h"

namespace Vx::Uix {
class LayeredPane;
}

namespace RiDir {

class IdeEditorBridge;

class ChatGptApp : public App {
    VX_OBJECT(ChatGptApp, "RiDir.ChatGptApp", App)
public:
    using TextProvider = ChatGptView::TextProvider;

    ChatGptApp();

    // Copies the pens into the panel, restyles every control and renders the session again.
    void applyTheme();
    void setContextProvider(TextProvider provider);
    void setContextNameProvider(TextProvider provider);
    void setEditorBridge(const Vx::Ref<IdeEditorBridge>& bridge);
    void setWorkingDirProvider(TextProvider provider);
    void setPopupLayerHost(Vx::Uix::LayeredPane* host, int32_t layer);
    void refreshContextLabel();

    uint8_t panelBgPen = 0;
    uint8_t textPen = 1;
    uint8_t brightTextPen = 1;
    uint8_t bodyTextPen = 1;
    uint8_t mutedTextPen = 1;
    uint8_t statusBgPen = 1;
    uint8_t controlBgPen = 0;
    uint8_t borderPen = 1;
    uint8_t accentPen = 1;
    Vx::Ref<ChatGptView> chatView;
};

}  // namespace RiDir
