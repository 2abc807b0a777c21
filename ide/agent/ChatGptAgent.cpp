/*
 * Runs the tool loop to its end in a single call and takes its error and cap texts from
 * AsyncChatGptAgent, so the model reads the same wording from either loop.
 */
#include "ide/agent/ChatGptAgent.h"

#include "ide/agent/AsyncChatGptAgent.h"

namespace RiDir::Modules::ChatGpt {

using Vx::Ref;

// One result form for both loops: the awaitable loop's.
ChatGptAgent::StringRef ChatGptAgent::safeExecute(const Ref<ToolExecutor>& executor, const Ref<ToolCall>& call) {
    return AsyncChatGptAgent::safeExecute(executor, call);
}

ChatGptAgent::StringRef ChatGptAgent::escapeJson(const StringRef& text) { return AsyncChatGptAgent::escapeJson(text); }

Ref<ChatGptResponse> ChatGptAgent::run(const Ref<ChatGptClient::MessageList>& messages) {
    VX_FRAME();
    for (int32_t rounds = 0; rounds < maxToolRoundTrips; rounds++) {
        Ref<ChatGptResponse> response = client->completeWithTools(messages, tools);
        // Returned before anything of this round is added, so the list still ends with what was
        // sent.
        if (!response->success) return response;
        auto assistant = Vx::make<ChatMessage>(VX_STR("assistant"), response->text);
        // A null and an empty call list both mean the final answer.
        if (!response->toolCalls || response->toolCalls->getSize() == 0) {
            messages->add(assistant);
            return response;
        }
        assistant->toolCalls = response->toolCalls;
        messages->add(assistant);
        for (const Ref<ToolCall>& call : *response->toolCalls) {
            // The result goes in at full length; capResult() is not applied in this loop.
            auto tool = Vx::make<ChatMessage>(VX_STR("tool"), safeExecute(executor, call));
            tool->toolCallId = call->id;
            tool->name = call->name;
            messages->add(tool);
        }
    }
    return ChatGptResponse::fail(AsyncChatGptAgent::roundCapText(maxToolRoundTrips));
}

}  // namespace RiDir::Modules::ChatGpt
