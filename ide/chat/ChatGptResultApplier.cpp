#include "ide/chat/ChatGptResultApplier.h"

#include "ide/chat/ChatGptView.h"
#include "ide/program/Program.h"

namespace RiDir {

ChatGptResultApplier::ChatGptResultApplier(Vx::Ref<ChatGptView> view, StringRef userText,
                                           Vx::Ref<Modules::ChatGpt::ChatGptResponse> response)
    : view(std::move(view)), userText(std::move(userText)), response(std::move(response)) {}

void ChatGptResultApplier::run() {
    VX_FRAME();
    if (!view) return;
    if (agentTurns) {
        view->applyAgentReply(userText, response, agentTurns, session);
        // What the tools wrote reaches the open tabs the user left alone during the run.
        if (pendingEditorWrites && snapshot) view->syncEditorBuffers(pendingEditorWrites, snapshot, session);
        // The round's tools and commands may have changed the workspace's repositories.
        Program::followWorkspaceInSideBars();
    } else {
        view->applyChatReply(userText, response, session);
    }
    view->applyPendingNewSession();
}

}  // namespace RiDir
