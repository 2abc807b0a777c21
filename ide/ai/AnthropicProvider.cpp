/*
 * Translates between the provider-neutral chat types and the JSON of the Anthropic messages
 * interface. endpointUrl, authHeaders and buildBody supply the parts of a request, and nothing
 * here sends it; extractReply and extractError read what comes back. The flags and ids inherited
 * from AiProvider steer both the headers and the body, so the two must be built from the same
 * provider state. JSON text is read through ChatGptClient::parseJson, and the exceptions it raises
 * are caught here and become a failed response, an empty string or an empty object.
 */
#include "ide/ai/AnthropicProvider.h"

#include "foundation/json/JsonArray.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/ai/ChatGptClient.h"
#include "ide/ai/AiText.h"
#include "ide/settings/Settings.h"

namespace RiDir::Modules::ChatGpt {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {


// A message with a null role matches no role, so buildBody writes no entry for it.
bool isRole(const Ref<ChatMessage>& message, const char* role) {
    return message->role && message->role->equals(String::fromUtf8(role).get());
}

// Closes the open group of tool results as one user message. The reference is set to null
// afterwards so that the next result starts a new group. With no group open it does nothing, which
// lets buildBody call it before each message that is not a tool result and once more after the
// loop.
void flushResults(Ref<JsonArray>& pending, const Ref<JsonArray>& messages) {
    if (!pending) return;
    auto message = Vx::make<JsonObject>();
    message->putString(VX_STR("role"), VX_STR("user"));
    message->putArray(VX_STR("content"), pending);
    messages->addObject(message);
    pending = nullptr;
}

}  // namespace

// model is an inherited field, so it is assigned in the body; an initializer list cannot name it.
AnthropicProvider::AnthropicProvider() { model = defaultModel; }

Ref<AnthropicProvider> AnthropicProvider::withApiKey(const StringRef& key) {
    auto provider = Vx::make<AnthropicProvider>();
    provider->apiKey = key;
    return provider;
}

// Read from the settings on each call and not cached, so a changed host applies to the next
// request. Missing settings and an empty value both fall back to the default host.
AnthropicProvider::StringRef AnthropicProvider::configuredBaseUrl() {
    Ref<Settings> settings = Settings::current.get();
    StringRef base = settings ? settings->anthropicBaseUrl : nullptr;
    return trimBaseUrl(String::isNullOrEmpty(base) ? Settings::defaultAnthropicBaseUrl : base);
}

AnthropicProvider::StringRef AnthropicProvider::endpointUrl() { return configuredBaseUrl() + "/v1/messages"; }

Ref<AiProvider::Headers> AnthropicProvider::authHeaders() {
    auto headers = Vx::make<Headers>();
    headers->set(VX_STR("x-api-key"), AiText::orEmpty(apiKey));
    headers->set(VX_STR("anthropic-version"), VX_STR("2023-06-01"));
    headers->set(VX_STR("Content-Type"), VX_STR("application/json"));
    // The header is left out when there is no workspace, not sent blank.
    if (!String::isNullOrEmpty(workspaceId)) headers->set(VX_STR("anthropic-workspace-id"), workspaceId);
    // The same flag declares the code execution tool in buildBody; the tool and this beta header
    // have to go together.
    if (hostedCodeExecution) headers->set(VX_STR("anthropic-beta"), VX_STR("code-execution-2025-05-22"));
    return headers;
}

// Builds the request in one pass over the messages. For example, system, user, assistant with two
// calls, tool, tool, user gives a "system" field and four entries: user, assistant, one user
// message holding both results, user.
AnthropicProvider::StringRef AnthropicProvider::buildBody(const Ref<MessageList>& messages,
                                                          const Ref<ToolSpecList>& tools) {
    VX_FRAME();
    auto root = Vx::make<JsonObject>();
    root->putString(VX_STR("model"), AiText::orEmpty(model));
    root->putInt(VX_STR("max_tokens"), maxTokens);
    Vx::Lang::StringBuilder system;
    bool hasSystem = false;
    auto list = Vx::make<JsonArray>();
    // Null means that no group of tool results is open.
    Ref<JsonArray> pending;
    if (messages) {
        for (const Ref<ChatMessage>& message : *messages) {
            if (isRole(message, "tool")) {
                if (!pending) pending = Vx::make<JsonArray>();
                auto block = Vx::make<JsonObject>();
                block->putString(VX_STR("type"), VX_STR("tool_result"));
                // Must equal the id of the "tool_use" block it answers; the service pairs them by
                // it.
                block->putString(VX_STR("tool_use_id"), AiText::orEmpty(message->toolCallId));
                block->putString(VX_STR("content"),
                                 String::isNullOrEmpty(message->content) ? VX_STR("(no output)") : message->content);
                pending->addObject(block);
                continue;
            }
            // Any other message ends the group. Flushing before that message is written keeps the
            // results directly behind the assistant message that asked for them, as the interface
            // demands.
            flushResults(pending, list);
            if (isRole(message, "system")) {
                // The newline goes in only once there is text before it: contents "", "A" and "B"
                // give "A\nB", with no leading line break.
                if (hasSystem) system.add("\n");
                if (message->content) system.add(message->content);
                hasSystem = system.getLength() > 0;
            } else if (isRole(message, "assistant") && message->toolCalls && message->toolCalls->getSize() > 0) {
                auto content = Vx::make<JsonArray>();
                // The interface rejects empty text blocks, so an assistant message that only calls
                // tools carries no text block.
                if (!String::isNullOrEmpty(message->content)) {
                    auto text = Vx::make<JsonObject>();
                    text->putString(VX_STR("type"), VX_STR("text"));
                    text->putString(VX_STR("text"), message->content);
                    content->addObject(text);
                }
                for (const Ref<ToolCall>& call : *message->toolCalls) {
                    auto use = Vx::make<JsonObject>();
                    use->putString(VX_STR("type"), VX_STR("tool_use"));
                    use->putString(VX_STR("id"), AiText::orEmpty(call->id));
                    use->putString(VX_STR("name"), AiText::orEmpty(call->name));
                    // The arguments are held as JSON text, but this interface wants an object;
                    // text that does not parse is sent as {}.
                    use->putObject(VX_STR("input"), parseObjectOrEmpty(call->argumentsJson));
                    content->addObject(use);
                }
                auto entry = Vx::make<JsonObject>();
                entry->putString(VX_STR("role"), VX_STR("assistant"));
                entry->putArray(VX_STR("content"), content);
                list->addObject(entry);
            } else if (isRole(message, "user") || isRole(message, "assistant")) {
                // Empty turns are skipped, since the interface refuses empty content. Results
                // pending before such a turn are already flushed by then.
                if (String::isNullOrEmpty(message->content)) continue;
                auto entry = Vx::make<JsonObject>();
                entry->putString(VX_STR("role"), message->role);
                entry->putString(VX_STR("content"), message->content);
                list->addObject(entry);
            }
        }
    }
    // Results at the end of the list have no later message to flush them. Without this call, the
    // request that follows a tool run would lose them.
    flushResults(pending, list);
    if (system.getLength() > 0) root->putString(VX_STR("system"), system.toString());
    root->putArray(VX_STR("messages"), list);
    auto declared = Vx::make<JsonArray>();
    // Hosted tools are named by a versioned type and carry no schema, because the service runs
    // them itself; the caller's own tools further down carry an "input_schema".
    if (hostedWebSearch) {
        auto search = Vx::make<JsonObject>();
        search->putString(VX_STR("type"), VX_STR("web_search_20250305"));
        search->putString(VX_STR("name"), VX_STR("web_search"));
        search->putInt(VX_STR("max_uses"), 5);
        declared->addObject(search);
    }
    if (hostedCodeExecution) {
        auto code = Vx::make<JsonObject>();
        code->putString(VX_STR("type"), VX_STR("code_execution_20250522"));
        code->putString(VX_STR("name"), VX_STR("code_execution"));
        declared->addObject(code);
    }
    if (tools) {
        for (const Ref<ToolSpec>& tool : *tools) {
            auto entry = Vx::make<JsonObject>();
            entry->putString(VX_STR("name"), AiText::orEmpty(tool->name));
            entry->putString(VX_STR("description"), AiText::orEmpty(tool->description));
            entry->putObject(VX_STR("input_schema"), parseObjectOrEmpty(tool->parametersJson));
            declared->addObject(entry);
        }
    }
    if (declared->size() > 0) root->putArray(VX_STR("tools"), declared);
    return root->toJsonString();
}

// Reads a reply body. An "error" member is tested first and gives a failure; a reply without a
// "content" array gives an ok response with a placeholder text. Exceptions from parsing or from
// members of an unexpected type end as a "parse error: " failure.
Ref<ChatGptResponse> AnthropicProvider::extractReply(const StringRef& body) {
    try {
        Ref<JsonObject> root = ChatGptClient::parseJson(body)->asObject();
        if (root->has(VX_STR("error"))) {
            Ref<JsonObject> error = root->getJsonObject(VX_STR("error"));
            StringRef message = error->has(VX_STR("message")) ? error->getString(VX_STR("message")) : VX_STR("unknown");
            return ChatGptResponse::fail(VX_STR("(error) ") + message);
        }
        if (!root->has(VX_STR("content")) || !root->isArray(VX_STR("content")))
            return ChatGptResponse::ok(VX_STR("(no content in response)"));
        Ref<JsonArray> content = root->getJsonArray(VX_STR("content"));
        // Text blocks are joined without a separator, even across a tool call: "Let me ", a
        // tool_use block, then "check." gives "Let me check." plus one call. Blocks of other types
        // are skipped.
        Vx::Lang::StringBuilder text;
        Ref<ChatGptResponse::ToolCallList> calls;
        for (int32_t i = 0; i < content->size(); i++) {
            Ref<JsonObject> block = content->getJsonObject(i);
            if (!block->has(VX_STR("type"))) continue;
            StringRef type = block->getString(VX_STR("type"));
            if (type->equals(VX_STR("text").get())) {
                if (block->has(VX_STR("text"))) text.add(block->getString(VX_STR("text")));
            } else if (type->equals(VX_STR("tool_use").get())) {
                StringRef id = block->has(VX_STR("id")) ? block->getString(VX_STR("id")) : String::empty();
                StringRef name = block->has(VX_STR("name")) ? block->getString(VX_STR("name")) : String::empty();
                // The input object goes back to JSON text, the form ToolCall holds and
                // parseObjectOrEmpty later reads. A missing input becomes "{}".
                StringRef arguments = VX_STR("{}");
                if (block->has(VX_STR("input")) && block->isObject(VX_STR("input")))
                    arguments = block->getJsonObject(VX_STR("input"))->toJsonString();
                // Created at the first tool call, so a null list after the loop means a plain text
                // reply.
                if (!calls) calls = Vx::make<ChatGptResponse::ToolCallList>();
                calls->add(Vx::make<ToolCall>(id, name, arguments));
            }
        }
        if (calls) return ChatGptResponse::okWithTools(text.toString(), calls);
        return ChatGptResponse::ok(text.toString());
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        StringRef reason = String::isNullOrEmpty(e.message()) ? VX_STR("(no message)") : e.message();
        return ChatGptResponse::fail(VX_STR("parse error: ") + reason);
    }
}

// An empty result means that no message could be read: a null body, text that is not JSON, or an
// "error" or "message" of another type. The type tests keep an unusual error body from raising.
AnthropicProvider::StringRef AnthropicProvider::extractError(const StringRef& body) {
    if (!body) return String::empty();
    try {
        Ref<Vx::Json::JsonValue> value = ChatGptClient::parseJson(body);
        if (!value->isObject()) return String::empty();
        Ref<JsonObject> root = value->asObject();
        if (!root->has(VX_STR("error")) || !root->isObject(VX_STR("error"))) return String::empty();
        Ref<JsonObject> error = root->getJsonObject(VX_STR("error"));
        if (error->has(VX_STR("message")) && error->isString(VX_STR("message"))) return error->getString(VX_STR("message"));
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    return String::empty();
}

// There is no address to ask for models; staticModels gives the ids.
AnthropicProvider::StringRef AnthropicProvider::modelsUrl() { return String::empty(); }

// The first id is the same as defaultModel, so a new provider's model is among those listed.
Ref<AiProvider::ModelList> AnthropicProvider::staticModels() {
    auto list = Vx::make<ModelList>();
    for (const char* id : {"claude-sonnet-4-5", "claude-opus-4-1", "claude-3-5-sonnet-latest", "claude-3-5-haiku-latest"})
        list->add(String::fromUtf8(id));
    return list;
}

AnthropicProvider::StringRef AnthropicProvider::displayName() { return VX_STR("Claude"); }

// Arrays, numbers and malformed text give a new empty object as well. buildBody relies on this:
// one bad argument text or schema must not raise and stop the whole request.
Ref<JsonObject> AnthropicProvider::parseObjectOrEmpty(const StringRef& text) {
    if (String::isNullOrEmpty(text)) return Vx::make<JsonObject>();
    try {
        Ref<Vx::Json::JsonValue> value = ChatGptClient::parseJson(text);
        if (value->isObject()) return value->asObject();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    return Vx::make<JsonObject>();
}

}  // namespace RiDir::Modules::ChatGpt
