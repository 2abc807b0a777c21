// RiDir::Modules::ChatGpt::ChatGptAgent: the blocking twin of the agent loop, for the blocking
// OpenAI client. Requests and tools run on the calling thread, each tool message right after
// its call; there is no cancel token, round callback or log line.
#pragma once

#include <cstdint>

#include "ide/ai/ChatGptClient.h"
#include "ide/ai/ToolExecutor.h"

namespace RiDir::Modules::ChatGpt {

class ChatGptAgent : public Vx::Lang::Object {
    VX_OBJECT(ChatGptAgent, "RiDir.Modules.ChatGpt.ChatGptAgent", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    ChatGptAgent(const Vx::Ref<ChatGptClient>& client, const Vx::Ref<ChatGptClient::ToolSpecList>& tools,
                 const Vx::Ref<ToolExecutor>& executor)
        : client(client), tools(tools), executor(executor) {}

    Vx::Ref<ChatGptResponse> run(const Vx::Ref<ChatGptClient::MessageList>& messages);
    static StringRef safeExecute(const Vx::Ref<ToolExecutor>& executor, const Vx::Ref<ToolCall>& call);
    static StringRef escapeJson(const StringRef& text);

    Vx::Ref<ChatGptClient> client;
    Vx::Ref<ChatGptClient::ToolSpecList> tools;
    Vx::Ref<ToolExecutor> executor;
    int32_t maxToolRoundTrips = 8;
};

}  // namespace RiDir::Modules::ChatGpt
