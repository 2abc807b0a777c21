/*
 * Blocking client of the chat-completions interface, together with the JSON code that the other
 * clients share. ask builds messages for complete, which calls completeWithTools; that one builds
 * the body, posts it, and reads the reply with extractAssistantMessage on success or
 * extractOpenAiError otherwise. The building and parsing methods are static and take what they
 * need as arguments, so AsyncChatGptClient can use them without a ChatGptClient object. Caught
 * exceptions are turned into failed responses.
 */
#include "ide/ai/ChatGptClient.h"

#include <string>

#include "foundation/json/JsonParser.h"
#include "foundation/json/JsonValue.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/TextParser.h"
#include "ide/ai/AiProvider.h"
#include "ide/ai/OpenAiProvider.h"
#include "ide/ai/AiText.h"
#include "toolkit/text/TextUnits.h"

namespace RiDir::Modules::ChatGpt {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {



}  // namespace

// The base URL is fixed at construction; a later change of the configuration does not reach this
// object.
ChatGptClient::ChatGptClient()
    : apiKey(String::empty()), model(VX_STR("gpt-5")), baseUrl(OpenAiProvider::configuredBaseUrl()) {}

Ref<ChatGptClient> ChatGptClient::withApiKey(const StringRef& key) {
    auto client = Vx::make<ChatGptClient>();
    client->apiKey = key;
    return client;
}

Ref<ChatGptResponse> ChatGptClient::complete(const Ref<MessageList>& messages) {
    return completeWithTools(messages, nullptr);
}

// Blocks the calling thread until the reply arrives or the exchange fails, so it must not run on a
// thread that has to stay responsive. Without a key it fails before anything is built.
Ref<ChatGptResponse> ChatGptClient::completeWithTools(const Ref<MessageList>& messages, const Ref<ToolSpecList>& tools) {
    VX_FRAME();
    if (String::isNullOrEmpty(apiKey)) return ChatGptResponse::fail(VX_STR("No API key set on ChatGptClient."));
    try {
        StringRef url = AiText::orEmpty(baseUrl) + "/v1/chat/completions";
        // Null means that the key may be sent to this address; otherwise the text is the reason,
        // returned before the key goes into a header.
        if (StringRef refused = AiProvider::keyTravelRefusal(url)) return ChatGptResponse::fail(refused);
        StringRef body = buildRequestBody(model, messages, tools);
        auto headers = Vx::make<AiProvider::Headers>();
        headers->set(VX_STR("Authorization"), VX_STR("Bearer ") + apiKey);
        headers->set(VX_STR("Content-Type"), VX_STR("application/json"));
        auto response = client()->postWithHeaders(url, body, headers);
        StringRef replyText = response->body ? response->getBodyAsString() : String::empty();
        if (response->isSuccess()) return extractAssistantMessage(replyText);
        // Status message and model may be null, and orEmpty makes them safe to convert to
        // std::string.
        StringRef summary = String::fromUtf8("HTTP " + std::to_string(response->statusCode) + " " +
                                             AiText::orEmpty(response->statusMessage)->toStdString() + " (model=" +
                                             AiText::orEmpty(model)->toStdString() + ")");
        // Empty when the error reply had no body; the summary then stays on one line.
        StringRef detail = extractOpenAiError(replyText);
        if (!detail->isEmpty()) summary = summary + "\n" + detail;
        return ChatGptResponse::httpError(response->statusCode, summary);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return ChatGptResponse::fail(VX_STR("error: ") + AiText::reasonOf(e));
    }
}

Ref<ChatGptResponse> ChatGptClient::ask(const StringRef& systemPrompt, const StringRef& userText) {
    auto messages = Vx::make<MessageList>();
    if (!String::isNullOrEmpty(systemPrompt)) messages->add(Vx::make<ChatMessage>(VX_STR("system"), systemPrompt));
    messages->add(Vx::make<ChatMessage>(VX_STR("user"), userText));
    return complete(messages);
}

// Created at the first request and kept for later ones. The creation takes no lock, so a
// ChatGptClient must not be used by two threads at once.
Ref<Vx::Web::Client::WebClient> ChatGptClient::client() {
    if (!webClient_) {
        webClient_ = Vx::make<Vx::Web::Client::WebClient>();
        webClient_->deadlineSeconds = AiProvider::requestDeadlineSeconds;
    }
    return webClient_;
}

// Null is parsed as empty text. Errors leave as exceptions, so each caller has to catch them or
// pass them on to one that does.
Ref<Vx::Json::JsonValue> ChatGptClient::parseJson(const StringRef& text) {
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(AiText::orEmpty(text)));
    return parser.parse();
}

ChatGptClient::StringRef ChatGptClient::buildRequestBody(const StringRef& model, const Ref<MessageList>& messages,
                                                        const Ref<ToolSpecList>& tools) {
    VX_FRAME();
    auto root = Vx::make<JsonObject>();
    root->putString(VX_STR("model"), AiText::orEmpty(model));
    auto list = Vx::make<JsonArray>();
    if (messages)
        for (const Ref<ChatMessage>& message : *messages) list->addObject(messageToJson(message));
    root->putArray(VX_STR("messages"), list);
    // With no tools the member is left out, not sent as an empty array.
    if (tools && tools->getSize() > 0) {
        auto declared = Vx::make<JsonArray>();
        for (const Ref<ToolSpec>& tool : *tools) declared->addObject(toolToJson(tool));
        root->putArray(VX_STR("tools"), declared);
    }
    return root->toJsonString();
}

// Writes one of three shapes: an assistant message with tool calls, a tool result, or plain role
// and content. An assistant message whose call list is null or empty takes the plain shape.
Ref<JsonObject> ChatGptClient::messageToJson(const Ref<ChatMessage>& message) {
    auto object = Vx::make<JsonObject>();
    object->putString(VX_STR("role"), AiText::orEmpty(message->role));
    if (message->role && message->role->equals(VX_STR("assistant").get()) && message->toolCalls &&
        message->toolCalls->getSize() > 0) {
        // The interface accepts null content beside "tool_calls"; the message's own text is not
        // sent in this shape.
        object->putNull(VX_STR("content"));
        auto calls = Vx::make<JsonArray>();
        for (const Ref<ToolCall>& call : *message->toolCalls) calls->addObject(toolCallToJson(call));
        object->putArray(VX_STR("tool_calls"), calls);
    } else if (message->role && message->role->equals(VX_STR("tool").get())) {
        // Ties the result to the call whose id toolCallToJson wrote earlier in the same list.
        object->putString(VX_STR("tool_call_id"), AiText::orEmpty(message->toolCallId));
        if (!String::isNullOrEmpty(message->name)) object->putString(VX_STR("name"), message->name);
        object->putString(VX_STR("content"), AiText::orEmpty(message->content));
    } else {
        object->putString(VX_STR("content"), AiText::orEmpty(message->content));
    }
    return object;
}

Ref<JsonObject> ChatGptClient::toolToJson(const Ref<ToolSpec>& tool) {
    VX_FRAME();
    auto function = Vx::make<JsonObject>();
    function->putString(VX_STR("name"), AiText::orEmpty(tool->name));
    function->putString(VX_STR("description"), AiText::orEmpty(tool->description));
    // The schema has to be the text of a JSON object. There is no fallback here: an exception
    // passes through buildRequestBody and ends the whole request as an "error: " response.
    function->putObject(VX_STR("parameters"), parseJson(tool->parametersJson)->asObject());
    auto object = Vx::make<JsonObject>();
    object->putString(VX_STR("type"), VX_STR("function"));
    object->putObject(VX_STR("function"), function);
    return object;
}

Ref<JsonObject> ChatGptClient::toolCallToJson(const Ref<ToolCall>& call) {
    auto function = Vx::make<JsonObject>();
    function->putString(VX_STR("name"), AiText::orEmpty(call->name));
    // This interface takes the arguments as a string that contains JSON, not as an object, so the
    // text goes out as it is, unparsed.
    function->putString(VX_STR("arguments"), AiText::orEmpty(call->argumentsJson));
    auto object = Vx::make<JsonObject>();
    object->putString(VX_STR("id"), AiText::orEmpty(call->id));
    object->putString(VX_STR("type"), VX_STR("function"));
    object->putObject(VX_STR("function"), function);
    return object;
}

// Reads only the first choice. Each missing level gives its own failure text, and anything of an
// unexpected type ends in the catch as "parse error: ".
Ref<ChatGptResponse> ChatGptClient::extractAssistantMessage(const StringRef& body) {
    try {
        Ref<JsonObject> root = parseJson(body)->asObject();
        if (!root->has(VX_STR("choices"))) return ChatGptResponse::fail(VX_STR("no choices in response"));
        Ref<JsonArray> choices = root->getJsonArray(VX_STR("choices"));
        if (choices->size() == 0) return ChatGptResponse::fail(VX_STR("empty choices"));
        Ref<JsonObject> choice = choices->getJsonObject(0);
        if (!choice->has(VX_STR("message"))) return ChatGptResponse::fail(VX_STR("no message in choice"));
        Ref<JsonObject> message = choice->getJsonObject(VX_STR("message"));
        StringRef content = String::empty();
        // Content is usually null when the model only calls tools; it then stays an empty string.
        if (message->has(VX_STR("content")) && !message->isNull(VX_STR("content")))
            content = message->getString(VX_STR("content"));
        if (message->has(VX_STR("tool_calls")) && !message->isNull(VX_STR("tool_calls"))) {
            Ref<ToolCallList> calls = parseToolCalls(message->getJsonArray(VX_STR("tool_calls")));
            // An empty "tool_calls" array falls through and counts as a plain reply.
            if (calls->getSize() > 0) return ChatGptResponse::okWithTools(content, calls);
        }
        return ChatGptResponse::ok(content);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return ChatGptResponse::fail(VX_STR("parse error: ") + AiText::reasonOf(e));
    }
}

// Gives one ToolCall per element, in the order of the reply. Missing members become empty strings,
// and the arguments stay JSON text that is not checked here.
Ref<ChatGptClient::ToolCallList> ChatGptClient::parseToolCalls(const Ref<JsonArray>& calls) {
    VX_FRAME();
    auto list = Vx::make<ToolCallList>();
    for (int32_t i = 0; i < calls->size(); i++) {
        Ref<JsonObject> element = calls->getJsonObject(i);
        StringRef id = element->has(VX_STR("id")) ? element->getString(VX_STR("id")) : String::empty();
        StringRef name = String::empty();
        StringRef arguments = String::empty();
        if (element->has(VX_STR("function"))) {
            Ref<JsonObject> function = element->getJsonObject(VX_STR("function"));
            if (function->has(VX_STR("name"))) name = function->getString(VX_STR("name"));
            if (function->has(VX_STR("arguments"))) arguments = function->getString(VX_STR("arguments"));
        }
        list->add(Vx::make<ToolCall>(id, name, arguments));
    }
    return list;
}

// Makes one line from an error body: message "Bad model" with type "invalid_request_error" and
// code "model_not_found" gives "Bad model [type=invalid_request_error, code=model_not_found]".
// Without a type, the brackets hold only the code. Whenever no such line can be made, the
// shortened body is returned.
ChatGptClient::StringRef ChatGptClient::extractOpenAiError(const StringRef& body) {
    if (String::isNullOrEmpty(body)) return String::empty();
    try {
        Ref<JsonObject> root = parseJson(body)->asObject();
        if (!root->has(VX_STR("error"))) return truncate(body);
        Ref<JsonObject> error = root->getJsonObject(VX_STR("error"));
        std::string message = error->has(VX_STR("message")) ? error->getString(VX_STR("message"))->toStdString() : "";
        std::string type = error->has(VX_STR("type")) ? error->getString(VX_STR("type"))->toStdString() : "";
        // The code is often null in these replies. An exception here would lose the message
        // already read, so it goes through readMaybeString.
        std::string code = readMaybeString(error, VX_STR("code"))->toStdString();
        std::string line = message;
        if (!type.empty() || !code.empty()) {
            line += " [";
            if (!type.empty()) line += "type=" + type;
            if (!type.empty() && !code.empty()) line += ", ";
            if (!code.empty()) line += "code=" + code;
            line += "]";
        }
        // An error object without message, type and code leaves the line empty, and the body
        // itself is then the better detail.
        if (!line.empty()) return String::fromUtf8(line);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    return truncate(body);
}

// A missing key, a null and a value that cannot be read as a string all give an empty string.
ChatGptClient::StringRef ChatGptClient::readMaybeString(const Ref<JsonObject>& object, const StringRef& key) {
    try {
        if (!object->has(key) || object->isNull(key)) return String::empty();
        return object->getString(key);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return String::empty();
    }
}

// A text of exactly errorTextLimit characters is returned whole. The dots come on top of the
// limit, and null becomes an empty string.
ChatGptClient::StringRef ChatGptClient::truncate(const StringRef& text) {
    if (!text || text->length() <= errorTextLimit) return AiText::orEmpty(text);
    return Vx::Uix::TextUnits::prefix(*text, errorTextLimit) + "...";
}

}  // namespace RiDir::Modules::ChatGpt
