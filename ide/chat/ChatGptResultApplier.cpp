#include "ide/chat/ChatGptResultApplier.h"

#include "ide/chat/ChatGptView.h"

namespace RiDir {

ChatGptResultApplier::ChatGptResultApplier(Vx::Ref<ChatGptView> view, StringRef userText,
                                           Vx::Ref<Modules::ChatGpt::ChatGptResponse> response)
    : view(std::move(view)), userText(std::move(userText)), response(std::move(response)) {}

void ChatGptResultApplier::run() {
    VX_FRAME();
    if (!view) return;
    // The editor buffers an agent run wrote reach the open tabs with the agent's own tools;
    // a plain chat writes none.
    if (agentTurns) view->applyAgentReply(userText, response, agentTurns, session);
    else view->applyChatReply(userText, response, session);
    view->applyPendingNewSession();
}

}  // namespace RiDir
