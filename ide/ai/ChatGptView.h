// RiDir::ChatGptView: the AI chat panel's page.
//
// The chat itself (providers, transcript, agent mode, sessions) arrives with the AI chat
// subsystem. This build shows the working folder and the active file the chat would use as
// context and says plainly that no assistant can answer yet.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class Label;
class WrappedTextView;
class LayeredPane;
}

namespace RiDir {

class IdeEditorBridge;

class ChatGptView : public Vx::Uix::VStack {
    VX_OBJECT(ChatGptView, "RiDir.ChatGptView", Vx::Uix::VStack)
public:
    using TextProvider = Vx::Lang::Function<Vx::Ref<Vx::Lang::String>()>;

    ChatGptView();
    ~ChatGptView() override;

    // Refresh the context line of the chat view that exists, if any.
    static void notifyActiveFileChanged();
    // Re-apply the services of the chat view that is shown, if any.
    static void notifyServicesChanged();
    // The working folder changed.
    static void notifyWorkspaceChanged();
    // The chat view that exists now, or null.
    static ChatGptView* current() noexcept;
    // The agent's request to continue in a new session carrying `context`, taken after the
    // current reply; false when no panel that keeps sessions is mounted. This panel keeps no
    // sessions yet, so it takes no request.
    static bool requestNewSession(const Vx::Ref<Vx::Lang::String>& context, const Vx::Ref<Vx::Lang::String>& name);

    // Rewrites the context line from the providers.
    void refreshContext();
    void applyPens(uint8_t background, uint8_t text, uint8_t muted);

    TextProvider contextNameProvider;
    TextProvider workingDirProvider;
    Vx::Ref<Vx::Uix::Label> contextLabel;
    Vx::Ref<Vx::Uix::WrappedTextView> statusLabel;
    int32_t contextRefreshes = 0;
};

}  // namespace RiDir
