/*
 * Serves two OpenAI wire formats, Chat Completions and Responses, behind one provider interface.
 * useResponsesApi() is asked separately for the URL, the body and the reply, so its answer must
 * stay the same for the whole of one request round. The Chat Completions side is handed to
 * ChatGptClient, while Responses bodies are built and read here. Error bodies and the model list
 * are handled alike for both.
 */
#include "ide/ai/OpenAiProvider.h"

#include "foundation/lang/Exception.h"
#include "ide/ai/ChatGptClient.h"
#include "ide/ai/AiText.h"
#include "ide/settings/Settings.h"

namespace RiDir::Modules::ChatGpt {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {


// A message with a null role matches no role and so ends up in the plain-message branch of
// addResponsesInputItems.
bool isRole(const Ref<ChatMessage>& message, const Ref<String>& role) {
    return message->role && message->role->equals(role.get());
}

}  // namespace

OpenAiProvider::OpenAiProvider() { model = defaultModel; }

Ref<OpenAiProvider> OpenAiProvider::withApiKey(const StringRef& key) {
    auto provider = Vx::make<OpenAiProvider>();
    provider->apiKey = key;
    return provider;
}

// Settings are read on each call, so a changed base URL applies from the next request. Missing
// settings and an empty value both fall back to the default, and either result is trimmed before
// callers append a path that begins with a slash.
OpenAiProvider::StringRef OpenAiProvider::configuredBaseUrl() {
    Ref<Settings> settings = Settings::current.get();
    StringRef base = settings ? settings->openaiBaseUrl : nullptr;
    return trimBaseUrl(String::isNullOrEmpty(base) ? Settings::defaultOpenaiBaseUrl : base);
}

OpenAiProvider::StringRef OpenAiProvider::endpointUrl() {
    return configuredBaseUrl() + (useResponsesApi() ? "/v1/responses" : "/v1/chat/completions");
}

Ref<AiProvider::Headers> OpenAiProvider::authHeaders() {
    auto headers = Vx::make<Headers>();
    // A null key yields "Bearer " with nothing after it; the request is not stopped here.
    headers->set(VX_STR("Authorization"), VX_STR("Bearer ") + AiText::orEmpty(apiKey));
    headers->set(VX_STR("Content-Type"), VX_STR("application/json"));
    return headers;
}

OpenAiProvider::StringRef OpenAiProvider::buildBody(const Ref<MessageList>& messages, const Ref<ToolSpecList>& tools) {
    VX_FRAME();
    if (useResponsesApi()) return buildResponsesBody(messages, tools);
    return ChatGptClient::buildRequestBody(model, messages, tools);
}

// The reader has to match the format buildBody chose, as the two reply shapes differ.
Ref<ChatGptResponse> OpenAiProvider::extractReply(const StringRef& body) {
    if (useResponsesApi()) return extractResponsesReply(body);
    return ChatGptClient::extractAssistantMessage(body);
}

OpenAiProvider::StringRef OpenAiProvider::extractError(const StringRef& body) {
    if (!body) return String::empty();
    return ChatGptClient::extractOpenAiError(body);
}

OpenAiProvider::StringRef OpenAiProvider::modelsUrl() { return configuredBaseUrl() + "/v1/models"; }

bool OpenAiProvider::filterModel(const StringRef& modelId) { return isChatCompletionModelId(modelId); }

// A fixed list that needs no request and does not pass through filterModel.
Ref<AiProvider::ModelList> OpenAiProvider::staticModels() {
    auto list = Vx::make<ModelList>();
    for (const char* id : {"gpt-5.5", "gpt-5.4", "gpt-5.4-mini", "gpt-5.4-nano", "gpt-5", "gpt-5-mini", "gpt-5-nano",
                           "gpt-4o", "gpt-4o-mini", "gpt-4-turbo", "gpt-3.5-turbo"})
        list->add(String::fromUtf8(id));
    return list;
}

OpenAiProvider::StringRef OpenAiProvider::displayName() { return VX_STR("OpenAI"); }

// Accepts ids that start with "gpt-" and contain none of the listed words at any position.
// "gpt-4o-mini" passes, "gpt-4o-realtime-preview" fails on "realtime", and "o3" fails for want of
// the prefix.
bool OpenAiProvider::isChatCompletionModelId(const StringRef& modelId) {
    if (!modelId || !modelId->startsWith(VX_STR("gpt-"))) return false;
    for (const char* word : {"audio", "tts", "transcribe", "whisper", "realtime", "image", "embedding", "instruct",
                             "search", "moderation", "dall"})
        if (modelId->indexOf(String::fromUtf8(word)) >= 0) return false;
    return true;
}

OpenAiProvider::StringRef OpenAiProvider::buildResponsesBody(const Ref<MessageList>& messages,
                                                             const Ref<ToolSpecList>& tools) {
    VX_FRAME();
    auto root = Vx::make<JsonObject>();
    root->putString(VX_STR("model"), AiText::orEmpty(model));
    // Asks the service not to keep the response for later retrieval, so the input below carries
    // every message it was given.
    root->putBool(VX_STR("store"), false);
    auto input = Vx::make<JsonArray>();
    if (messages)
        for (const Ref<ChatMessage>& message : *messages) addResponsesInputItems(input, message);
    root->putArray(VX_STR("input"), input);
    // Hosted tools and the caller's functions share this one array.
    auto declared = Vx::make<JsonArray>();
    if (hostedWebSearch) {
        auto search = Vx::make<JsonObject>();
        search->putString(VX_STR("type"), VX_STR("web_search"));
        declared->addObject(search);
    }
    if (hostedCodeExecution) {
        auto interpreter = Vx::make<JsonObject>();
        interpreter->putString(VX_STR("type"), VX_STR("code_interpreter"));
        // The code interpreter tool needs a container; "auto" leaves providing one to the service.
        auto container = Vx::make<JsonObject>();
        container->putString(VX_STR("type"), VX_STR("auto"));
        interpreter->putObject(VX_STR("container"), container);
        declared->addObject(interpreter);
    }
    if (tools) {
        for (const Ref<ToolSpec>& tool : *tools) {
            // In this format the name, description and parameters sit beside the type, not in a
            // nested "function" object as in Chat Completions.
            auto function = Vx::make<JsonObject>();
            function->putString(VX_STR("type"), VX_STR("function"));
            function->putString(VX_STR("name"), AiText::orEmpty(tool->name));
            function->putString(VX_STR("description"), AiText::orEmpty(tool->description));
            // The schema is held as text and is parsed so that it goes out as an object, not as a
            // quoted string; the text must therefore hold a JSON object.
            function->putObject(VX_STR("parameters"), ChatGptClient::parseJson(tool->parametersJson)->asObject());
            declared->addObject(function);
        }
    }
    // With nothing declared, the key is left out altogether instead of sending an empty array.
    if (declared->size() > 0) root->putArray(VX_STR("tools"), declared);
    return root->toJsonString();
}

// One message can become several input items: an assistant message with text and two tool calls
// gives three, the text first and then the calls in order.
void OpenAiProvider::addResponsesInputItems(const Ref<JsonArray>& input, const Ref<ChatMessage>& message) {
    if (isRole(message, VX_STR("tool"))) {
        auto item = Vx::make<JsonObject>();
        item->putString(VX_STR("type"), VX_STR("function_call_output"));
        // Must equal the call_id of the function_call item it answers, since that is how the
        // service pairs a result with its call.
        item->putString(VX_STR("call_id"), AiText::orEmpty(message->toolCallId));
        item->putString(VX_STR("output"), AiText::orEmpty(message->content));
        input->addObject(item);
        return;
    }
    if (isRole(message, VX_STR("assistant")) && message->toolCalls && message->toolCalls->getSize() > 0) {
        // A function_call item has no place for text, so the text goes into an item of its own;
        // empty text adds none.
        if (!String::isNullOrEmpty(message->content)) {
            auto item = Vx::make<JsonObject>();
            item->putString(VX_STR("role"), VX_STR("assistant"));
            item->putString(VX_STR("content"), message->content);
            input->addObject(item);
        }
        for (const Ref<ToolCall>& call : *message->toolCalls) {
            auto item = Vx::make<JsonObject>();
            item->putString(VX_STR("type"), VX_STR("function_call"));
            item->putString(VX_STR("call_id"), AiText::orEmpty(call->id));
            item->putString(VX_STR("name"), AiText::orEmpty(call->name));
            // Arguments stay as JSON text here, unlike the tool schemas, which are sent as
            // objects.
            item->putString(VX_STR("arguments"), AiText::orEmpty(call->argumentsJson));
            input->addObject(item);
        }
        return;
    }
    // Everything else lands here, including an assistant message without tool calls, and keeps its
    // role as it stands.
    auto item = Vx::make<JsonObject>();
    item->putString(VX_STR("role"), AiText::orEmpty(message->role));
    item->putString(VX_STR("content"), AiText::orEmpty(message->content));
    input->addObject(item);
}

// Failures come back as a failed response, not as an exception: an error object in the body and a
// Vx exception raised while reading it both end in ChatGptResponse::fail.
Ref<ChatGptResponse> OpenAiProvider::extractResponsesReply(const StringRef& body) {
    try {
        Ref<JsonObject> root = ChatGptClient::parseJson(body)->asObject();
        // A successful Responses body carries "error": null, so the presence of the key alone does
        // not mean failure.
        if (root->has(VX_STR("error")) && !root->isNull(VX_STR("error"))) {
            Ref<JsonObject> error = root->getJsonObject(VX_STR("error"));
            StringRef message = error->has(VX_STR("message")) ? error->getString(VX_STR("message")) : VX_STR("unknown");
            return ChatGptResponse::fail(VX_STR("(error) ") + message);
        }
        // Collects the text of all message items in output order, with no separator between them.
        Vx::Lang::StringBuilder text;
        auto calls = Vx::make<ChatGptResponse::ToolCallList>();
        if (root->has(VX_STR("output")) && root->isArray(VX_STR("output"))) {
            Ref<JsonArray> output = root->getJsonArray(VX_STR("output"));
            for (int32_t i = 0; i < output->size(); i++) {
                Ref<JsonObject> item = output->getJsonObject(i);
                // Items without a type are skipped here, and types other than the two below, such
                // as "reasoning", add nothing.
                if (!item->has(VX_STR("type"))) continue;
                StringRef type = item->getString(VX_STR("type"));
                if (type->equals(VX_STR("message").get())) {
                    appendOutputText(text, item);
                } else if (type->equals(VX_STR("function_call").get())) {
                    // A function_call item also has an "id" of its own, but the tool result must
                    // be sent back under call_id, so that is the one kept.
                    StringRef id = item->has(VX_STR("call_id")) ? item->getString(VX_STR("call_id")) : String::empty();
                    StringRef name = item->has(VX_STR("name")) ? item->getString(VX_STR("name")) : String::empty();
                    // Missing arguments become an empty JSON object, so the call still carries
                    // parseable text.
                    StringRef arguments =
                        item->has(VX_STR("arguments")) ? item->getString(VX_STR("arguments")) : VX_STR("{}");
                    calls->add(Vx::make<ToolCall>(id, name, arguments));
                }
            }
        }
        if (calls->getSize() == 0) return ChatGptResponse::ok(text.toString());
        // Text that came along with the calls is kept, and addResponsesInputItems can send it back
        // on the next round.
        return ChatGptResponse::okWithTools(text.toString(), calls);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        StringRef reason = String::isNullOrEmpty(e.message()) ? VX_STR("(no message)") : e.message();
        // Text and calls gathered before the exception are dropped; the caller gets just the
        // reason.
        return ChatGptResponse::fail(VX_STR("parse error: ") + reason);
    }
}

// Adds to the caller's builder, so several message items run together into one reply. Parts of
// other types, such as "refusal", are passed over, and an item without a content array adds
// nothing.
void OpenAiProvider::appendOutputText(Vx::Lang::StringBuilder& builder, const Ref<JsonObject>& item) {
    VX_FRAME();
    if (!item->has(VX_STR("content")) || !item->isArray(VX_STR("content"))) return;
    Ref<JsonArray> parts = item->getJsonArray(VX_STR("content"));
    for (int32_t i = 0; i < parts->size(); i++) {
        Ref<JsonObject> part = parts->getJsonObject(i);
        if (part->has(VX_STR("type")) && part->getString(VX_STR("type"))->equals(VX_STR("output_text").get()) &&
            part->has(VX_STR("text")))
            builder.add(part->getString(VX_STR("text")));
    }
}

}  // namespace RiDir::Modules::ChatGpt
