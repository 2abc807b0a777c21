// RiDir::Modules::ChatGpt::AsyncChatGptClient: an awaitable client of the OpenAI
// chat-completions interface alone (no other service, hosted tools or extension providers).
// Each call makes its own web client; the exchange runs on the IO worker and the caller goes on
// on the main thread. Its log lines carry previews of the bodies, never the key.
#pragma once

#include "foundation/async/Awaitable.h"
#include "ide/ai/ChatGptClient.h"

namespace RiDir::Modules::ChatGpt {

class AsyncChatGptClient : public Vx::Lang::Object {
    VX_OBJECT(AsyncChatGptClient, "RiDir.Modules.ChatGpt.AsyncChatGptClient", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using MessageList = ChatGptClient::MessageList;
    using ToolSpecList = ChatGptClient::ToolSpecList;
    using ModelList = Vx::Collections::List<StringRef>;

    AsyncChatGptClient();
    static Vx::Ref<AsyncChatGptClient> withApiKey(const StringRef& key);

    Vx::Async::Awaitable<Vx::Ref<ChatGptResponse>> completeAsync(Vx::Ref<MessageList> messages);
    Vx::Async::Awaitable<Vx::Ref<ChatGptResponse>> completeWithToolsAsync(Vx::Ref<MessageList> messages,
                                                                         Vx::Ref<ToolSpecList> tools);
    // Possibly empty, never an error.
    Vx::Async::Awaitable<Vx::Ref<ModelList>> listModelsAsync();
    Vx::Async::Awaitable<Vx::Ref<ChatGptResponse>> askAsync(StringRef systemText, StringRef userText);
    static bool isChatCompletionModelId(const StringRef& modelId);

    // The longest body preview a log line carries, in characters.
    static constexpr int32_t previewLimit = 800;

    StringRef apiKey;
    StringRef model;
    StringRef baseUrl;
};

}  // namespace RiDir::Modules::ChatGpt
