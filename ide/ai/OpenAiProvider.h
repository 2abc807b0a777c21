// RiDir::Modules::ChatGpt::OpenAiProvider: the client of the OpenAI service.
//
// Requests go to the chat-completions interface ("/v1/chat/completions"), whose JSON
// ChatGptClient's static side writes and reads. While either hosted tool (web search, code
// execution) is on they go to the responses interface ("/v1/responses") instead, since only
// that one can carry the service's own tools; the headers, the error text and the model list
// stay the same. The host is the "openaiBaseUrl" setting.
#pragma once

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/ai/AiProvider.h"

namespace RiDir::Modules::ChatGpt {

class OpenAiProvider : public AiProvider {
    VX_OBJECT(OpenAiProvider, "RiDir.Modules.ChatGpt.OpenAiProvider", AiProvider)
public:
    OpenAiProvider();
    static Vx::Ref<OpenAiProvider> withApiKey(const StringRef& key);

    StringRef endpointUrl() override;
    Vx::Ref<Headers> authHeaders() override;
    StringRef buildBody(const Vx::Ref<MessageList>& messages, const Vx::Ref<ToolSpecList>& tools) override;
    Vx::Ref<ChatGptResponse> extractReply(const StringRef& body) override;
    StringRef extractError(const StringRef& body) override;
    StringRef modelsUrl() override;
    bool filterModel(const StringRef& modelId) override;
    Vx::Ref<ModelList> staticModels() override;
    StringRef displayName() override;

    bool useResponsesApi() const noexcept { return hostedWebSearch || hostedCodeExecution; }
    StringRef buildResponsesBody(const Vx::Ref<MessageList>& messages, const Vx::Ref<ToolSpecList>& tools);
    static void addResponsesInputItems(const Vx::Ref<Vx::Json::JsonArray>& input, const Vx::Ref<ChatMessage>& message);
    // Error objects and unreadable replies are failures here.
    static Vx::Ref<ChatGptResponse> extractResponsesReply(const StringRef& body);
    static void appendOutputText(Vx::Lang::StringBuilder& builder, const Vx::Ref<Vx::Json::JsonObject>& item);
    // A "gpt-" model that is not an audio, image, embedding, search or other special model.
    static bool isChatCompletionModelId(const StringRef& modelId);
    // The "openaiBaseUrl" setting without a trailing "/", the public address without settings.
    static StringRef configuredBaseUrl();

    static inline StringRef defaultModel = VX_STR("gpt-5.5");
};

}  // namespace RiDir::Modules::ChatGpt
