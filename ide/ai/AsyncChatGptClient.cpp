/*
 * Talks to a chat-completions service through coroutines that suspend while the web client works.
 * askAsync builds a message list for completeAsync, which calls completeWithToolsAsync without
 * tools; that one makes the request, and listModelsAsync makes a separate one for the model ids.
 * Bodies are built and parsed by the static methods of ChatGptClient, while the limits and the
 * rule on where the key may go come from AiProvider. Exceptions caught around an exchange become a
 * failed response or a log line.
 */
#include "ide/ai/AsyncChatGptClient.h"

#include <string>

#include "foundation/json/JsonValue.h"
#include "foundation/lang/Exception.h"
#include "foundation/web/AsyncWebClient.h"
#include "ide/ai/AiProvider.h"
#include "ide/ai/OpenAiProvider.h"
#include "ide/ai/AiText.h"
#include "toolkit/text/TextUnits.h"

namespace RiDir::Modules::ChatGpt {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using Vx::Web::Client::AsyncWebClient;
using Vx::Web::Client::HttpResponse;

namespace {


// The body must not be null, so the callers replace a missing one with an empty string.
// lengthLabel tells success and error lines apart in the log.
void logReply(const Ref<HttpResponse>& response, const Ref<String>& body, const char* lengthLabel) {
    AiText::log("[chat.http] " + std::to_string(response->statusCode) + " " + AiText::utf8(response->statusMessage) + lengthLabel +
        std::to_string(body->length()));
    if (body->isEmpty()) return;
    Ref<String> preview = Vx::Uix::TextUnits::prefix(*body, AsyncChatGptClient::previewLimit);
    AiText::log("[chat.http] body[0.." + std::to_string(preview->length()) + "]: " + AiText::utf8(preview));
}

}  // namespace

// The base URL is read from the configuration here, once; a client that already exists does not
// see a later change.
AsyncChatGptClient::AsyncChatGptClient()
    : apiKey(String::empty()), model(OpenAiProvider::defaultModel), baseUrl(OpenAiProvider::configuredBaseUrl()) {}

Ref<AsyncChatGptClient> AsyncChatGptClient::withApiKey(const StringRef& key) {
    auto client = Vx::make<AsyncChatGptClient>();
    client->apiKey = key;
    return client;
}

bool AsyncChatGptClient::isChatCompletionModelId(const StringRef& modelId) {
    return OpenAiProvider::isChatCompletionModelId(modelId);
}

// The list is taken by value so that the coroutine holds its own reference while suspended, even
// if the caller drops its own.
Vx::Async::Awaitable<Ref<ChatGptResponse>> AsyncChatGptClient::completeAsync(Ref<MessageList> messages) {
    VX_FRAME();
    Ref<ChatGptResponse> response = VX_AWAIT(completeWithToolsAsync(messages, nullptr));
    co_return response;
}

Vx::Async::Awaitable<Ref<ChatGptResponse>> AsyncChatGptClient::completeWithToolsAsync(Ref<MessageList> messages,
                                                                                     Ref<ToolSpecList> tools) {
    VX_FRAME();
    // Keeps this client alive across the await: model is read again afterwards for the error
    // summary.
    Ref<AsyncChatGptClient> self(this);
    if (String::isNullOrEmpty(apiKey)) co_return ChatGptResponse::fail(VX_STR("No API key set on AsyncChatGptClient."));
    Ref<ChatGptResponse> result;
    try {
        StringRef url = (baseUrl ? baseUrl : String::empty()) + "/v1/chat/completions";
        // A non-null result is the reason why the key may not go to this address. The test stands
        // before the body is built and the key is put into a header, so a refused call sends
        // nothing.
        if (StringRef refused = AiProvider::keyTravelRefusal(url)) co_return ChatGptResponse::fail(refused);
        StringRef body = ChatGptClient::buildRequestBody(model, messages, tools);
        AiText::log("[chat.http] POST " + AiText::utf8(AiProvider::loggableUrl(url)) + " bodyChars=" + std::to_string(body->length()) +
            " messages=" + std::to_string(messages ? messages->getSize() : 0));
        Ref<String> bodyPreview = Vx::Uix::TextUnits::prefix(*body, previewLimit);
        // The dots appear only when something was cut: a body of 1200 characters gets them, one of
        // exactly 800 does not.
        AiText::log("[chat.http] body: " + AiText::utf8(bodyPreview) + (body->length() > previewLimit ? "..." : ""));
        auto headers = Vx::make<AiProvider::Headers>();
        headers->set(VX_STR("Authorization"), VX_STR("Bearer ") + apiKey);
        headers->set(VX_STR("Content-Type"), VX_STR("application/json"));
        auto client = Vx::make<AsyncWebClient>();
        // Both limits are set before the request starts, so that they bound its time and the size
        // of its reply.
        client->deadlineSeconds = AiProvider::requestDeadlineSeconds;
        client->maxBodyBytes = AiProvider::maxReplyBytes;
        Ref<HttpResponse> response = VX_AWAIT(client->postWithHeadersAsync(url, body, headers));
        StringRef replyText = response->body ? response->getBodyAsString() : String::empty();
        if (response->isSuccess()) {
            logReply(response, replyText, " bodyLen=");
            result = ChatGptClient::extractAssistantMessage(replyText);
        } else {
            logReply(response, replyText, " errBodyLen=");
            // For example, status 429 with model gpt-5 gives "HTTP 429 Too Many Requests
            // (model=gpt-5)", followed on a second line by the service's own message if there is
            // one.
            StringRef summary = String::fromUtf8("HTTP " + std::to_string(response->statusCode) + " " +
                                                 AiText::utf8(response->statusMessage) + " (model=" + AiText::utf8(model) + ")");
            StringRef detail = ChatGptClient::extractOpenAiError(replyText);
            if (!detail->isEmpty()) summary = summary + "\n" + detail;
            // The status is passed as a number too, so that callers need not read it out of the
            // text.
            result = ChatGptResponse::httpError(response->statusCode, summary);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // Catches failures in building the body, such as a tool schema that does not parse, as
        // well as those of the exchange.
        result = ChatGptResponse::fail(VX_STR("error: ") +
                                       (String::isNullOrEmpty(e.message()) ? VX_STR("(no message)") : e.message()));
    }
    co_return result;
}

// Failures here are logged and end with the list as it stands. An exception in the middle of the
// reply therefore keeps the ids added before it.
Vx::Async::Awaitable<Ref<AsyncChatGptClient::ModelList>> AsyncChatGptClient::listModelsAsync() {
    VX_FRAME();
    Ref<AsyncChatGptClient> self(this);
    auto found = Vx::make<ModelList>();
    if (String::isNullOrEmpty(apiKey)) {
        AiText::log("[chat.models] no API key \u2014 skipping fetch");
        co_return found;
    }
    try {
        StringRef url = (baseUrl ? baseUrl : String::empty()) + "/v1/models";
        // The same rule as for completions, but asked as yes or no: a list of models cannot carry
        // a reason, so the reason goes to the log.
        if (!AiProvider::keyMayTravelTo(url)) {
            AiText::log("[chat.models] error: the API key is sent only over https (or to this computer)");
            co_return found;
        }
        auto headers = Vx::make<AiProvider::Headers>();
        headers->set(VX_STR("Authorization"), VX_STR("Bearer ") + apiKey);
        auto client = Vx::make<AsyncWebClient>();
        client->deadlineSeconds = AiProvider::requestDeadlineSeconds;
        client->maxBodyBytes = AiProvider::maxReplyBytes;
        Ref<HttpResponse> response = VX_AWAIT(client->getWithHeadersAsync(url, headers));
        if (!response->isSuccess()) {
            AiText::log("[chat.models] HTTP " + std::to_string(response->statusCode) + " " + AiText::utf8(response->statusMessage));
            co_return found;
        }
        StringRef body = response->body ? response->getBodyAsString() : String::empty();
        if (body->isEmpty()) {
            AiText::log("[chat.models] empty body");
            co_return found;
        }
        Ref<JsonObject> root = ChatGptClient::parseJson(body)->asObject();
        if (!root->has(VX_STR("data"))) {
            AiText::log("[chat.models] no `data` array in response");
            co_return found;
        }
        Ref<JsonArray> data = root->getJsonArray(VX_STR("data"));
        for (int32_t i = 0; i < data->size(); i++) {
            Ref<JsonObject> entry = data->getJsonObject(i);
            if (!entry->has(VX_STR("id"))) continue;
            StringRef id = entry->getString(VX_STR("id"));
            // The service lists all its models, including those for embeddings or audio, so the
            // ids are filtered to those usable for chat.
            if (isChatCompletionModelId(id)) found->add(id);
        }
        AiText::log("[chat.models] fetched " + std::to_string(found->getSize()) + " chat-completion models");
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        AiText::log("[chat.models] error: " + AiText::utf8(e.message()));
    }
    co_return found;
}

// An empty system text adds no message, while the user message is added even when empty.
Vx::Async::Awaitable<Ref<ChatGptResponse>> AsyncChatGptClient::askAsync(StringRef systemText, StringRef userText) {
    VX_FRAME();
    auto messages = Vx::make<MessageList>();
    if (!String::isNullOrEmpty(systemText)) messages->add(Vx::make<ChatMessage>(VX_STR("system"), systemText));
    messages->add(Vx::make<ChatMessage>(VX_STR("user"), userText));
    Ref<ChatGptResponse> response = VX_AWAIT(completeAsync(messages));
    co_return response;
}

}  // namespace RiDir::Modules::ChatGpt
