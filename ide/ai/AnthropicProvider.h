// RiDir::Modules::ChatGpt::AnthropicProvider: the client of the Anthropic messages interface.
//
// System messages join into one "system" text; tool results travel as "tool_result" blocks
// of a user message, consecutive results grouped into one; an assistant message with tool
// calls becomes "tool_use" blocks. The host is the "anthropicBaseUrl" setting.
#pragma once

#include "foundation/json/JsonObject.h"
#include "ide/ai/AiProvider.h"

namespace RiDir::Modules::ChatGpt {

class AnthropicProvider : public AiProvider {
    VX_OBJECT(AnthropicProvider, "RiDir.Modules.ChatGpt.AnthropicProvider", AiProvider)
public:
    AnthropicProvider();
    static Vx::Ref<AnthropicProvider> withApiKey(const StringRef& key);

    StringRef endpointUrl() override;
    Vx::Ref<Headers> authHeaders() override;
    StringRef buildBody(const Vx::Ref<MessageList>& messages, const Vx::Ref<ToolSpecList>& tools) override;
    Vx::Ref<ChatGptResponse> extractReply(const StringRef& body) override;
    StringRef extractError(const StringRef& body) override;
    StringRef modelsUrl() override;
    Vx::Ref<ModelList> staticModels() override;
    StringRef displayName() override;

    // The text as a JSON object; an empty object for anything else.
    static Vx::Ref<Vx::Json::JsonObject> parseObjectOrEmpty(const StringRef& text);
    static StringRef configuredBaseUrl();

    static inline StringRef defaultModel = VX_STR("claude-sonnet-4-5");
    static constexpr int32_t maxTokens = 4096;
};

}  // namespace RiDir::Modules::ChatGpt
