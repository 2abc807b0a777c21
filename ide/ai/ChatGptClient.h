// RiDir::Modules::ChatGpt::ChatGptClient: the JSON of the OpenAI chat-completions interface
// (static side, shared by every OpenAI client) and a small blocking client of it.
//
// The blocking client sends one request on the calling thread through its own web client
// and waits for the reply; it carries its own key, model and base address and knows no hosted
// tools, model list or token count. One client serves one thread at a time.
//
// A 2xx reply that cannot be read (not JSON, no choices, no message) is a failure that names
// what was missing, never a success whose text is a parse error.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/String.h"
#include "foundation/web/WebClient.h"
#include "ide/ai/ChatGptResponse.h"
#include "ide/ai/ChatMessage.h"
#include "ide/ai/ToolSpec.h"

namespace RiDir::Modules::ChatGpt {

class ChatGptClient : public Vx::Lang::Object {
    VX_OBJECT(ChatGptClient, "RiDir.Modules.ChatGpt.ChatGptClient", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using MessageList = Vx::Collections::List<Vx::Ref<ChatMessage>>;
    using ToolSpecList = Vx::Collections::List<Vx::Ref<ToolSpec>>;
    using ToolCallList = Vx::Collections::List<Vx::Ref<ToolCall>>;

    // The base address is the OpenAI address of the settings.
    ChatGptClient();
    static Vx::Ref<ChatGptClient> withApiKey(const StringRef& key);

    Vx::Ref<ChatGptResponse> complete(const Vx::Ref<MessageList>& messages);
    Vx::Ref<ChatGptResponse> completeWithTools(const Vx::Ref<MessageList>& messages, const Vx::Ref<ToolSpecList>& tools);
    // A system message (when the prompt is not empty) and the user's text.
    Vx::Ref<ChatGptResponse> ask(const StringRef& systemPrompt, const StringRef& userText);
    // Made on the first request and reused by every later one.
    Vx::Ref<Vx::Web::Client::WebClient> client();

    // A null or empty tool list writes no "tools".
    static StringRef buildRequestBody(const StringRef& model, const Vx::Ref<MessageList>& messages,
                                      const Vx::Ref<ToolSpecList>& tools);
    static Vx::Ref<Vx::Json::JsonObject> messageToJson(const Vx::Ref<ChatMessage>& message);
    // Raises when the schema text is not a JSON object.
    static Vx::Ref<Vx::Json::JsonObject> toolToJson(const Vx::Ref<ToolSpec>& tool);
    static Vx::Ref<Vx::Json::JsonObject> toolCallToJson(const Vx::Ref<ToolCall>& call);
    static Vx::Ref<ChatGptResponse> extractAssistantMessage(const StringRef& body);
    static Vx::Ref<ToolCallList> parseToolCalls(const Vx::Ref<Vx::Json::JsonArray>& calls);
    // One line of the service's error: "message [type=T, code=C]", else the cut body.
    static StringRef extractOpenAiError(const StringRef& body);
    // The key's string; "" when absent, null or not a string.
    static StringRef readMaybeString(const Vx::Ref<Vx::Json::JsonObject>& object, const StringRef& key);
    // At most errorTextLimit characters, then "..."; a surrogate pair is never split.
    static StringRef truncate(const StringRef& text);
    static Vx::Ref<Vx::Json::JsonValue> parseJson(const StringRef& text);

    static constexpr int32_t errorTextLimit = 400;

    StringRef apiKey;
    StringRef model;
    StringRef baseUrl;

private:
    Vx::Ref<Vx::Web::Client::WebClient> webClient_;
};

}  // namespace RiDir::Modules::ChatGpt
