/*
 * Runs the HTTP exchange with an AI service and leaves what differs between services to virtual
 * methods. create picks the client, and completeAsync hands over to completeWithToolsAsync, which
 * asks the overrides for URL, body and headers, posts them, and lets extractReply or extractError
 * read the answer. listModelsAsync follows the same pattern with a GET, but falls back to
 * staticModels where a completion would report a failure. Both need apiKey set beforehand and test
 * the address before they ask for authHeaders, so no key headers are built for a refused address.
 */
#include "ide/ai/AiProvider.h"

#include <string>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/util/TextParser.h"
#include "foundation/web/AsyncWebClient.h"
#include "foundation/web/UrlParser.h"
#include "ide/ai/AnthropicProvider.h"
#include "ide/ai/OpenAiProvider.h"
#include "ide/ai/AiText.h"
#include "toolkit/text/TextUnits.h"

namespace RiDir::Modules::ChatGpt {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;
using Vx::Web::Client::AsyncWebClient;
using Vx::Web::Client::HttpResponse;

// Copied into the web client as each request is set up, so a change affects later requests and not
// one already under way.
int32_t AiProvider::requestDeadlineSeconds = Vx::Web::Client::WebClient::defaultDeadlineSeconds;

namespace {



// Both callers use this inside a try, which turns a raised parse failure into their own fallback
// value.
Ref<Vx::Json::JsonValue> parseJson(const Ref<String>& body) {
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(body));
    return parser.parse();
}

}  // namespace

AiProvider::AiProvider() : apiKey(String::empty()), model(String::empty()), workspaceId(String::empty()) {}

Ref<AiProvider> AiProvider::create(const StringRef& providerId, const StringRef& key, const StringRef& modelId) {
    Ref<AiProvider> provider;
    if (providerId && providerId->equals(VX_STR("anthropic").get()))
        provider = Vx::make<AnthropicProvider>();
    else
        provider = Vx::make<OpenAiProvider>();
    provider->apiKey = key;
    // The client's constructor has already run, so assigning an empty model here would wipe out
    // the default it set.
    if (!String::isNullOrEmpty(modelId)) provider->model = modelId;
    return provider;
}

// Neutral answers for a service that overrides only some of these. An empty modelsUrl sends
// listModelsAsync straight to staticModels. extractReply gives a failed response rather than null,
// and an override must do the same, since completeWithToolsAsync reads promptTokens from the
// result without a null check.
AiProvider::StringRef AiProvider::endpointUrl() { return String::empty(); }
Ref<AiProvider::Headers> AiProvider::authHeaders() { return Vx::make<Headers>(); }
AiProvider::StringRef AiProvider::buildBody(const Ref<MessageList>&, const Ref<ToolSpecList>&) { return String::empty(); }
Ref<ChatGptResponse> AiProvider::extractReply(const StringRef&) {
    return ChatGptResponse::fail(VX_STR("no reply parser for ") + displayName());
}
AiProvider::StringRef AiProvider::extractError(const StringRef&) { return String::empty(); }
AiProvider::StringRef AiProvider::modelsUrl() { return String::empty(); }
bool AiProvider::filterModel(const StringRef&) { return true; }
Ref<AiProvider::ModelList> AiProvider::staticModels() { return Vx::make<ModelList>(); }
AiProvider::StringRef AiProvider::displayName() { return VX_STR("AI"); }

Vx::Async::Awaitable<Ref<ChatGptResponse>> AiProvider::completeAsync(Ref<MessageList> messages,
                                                                    Ref<ChatCancelToken> cancel) {
    VX_FRAME();
    Ref<ChatGptResponse> response = VX_AWAIT(completeWithToolsAsync(messages, nullptr, cancel));
    co_return response;
}

AiProvider::StringRef AiProvider::cancelledText() { return VX_STR("cancelled"); }

Vx::Async::Awaitable<Ref<ChatGptResponse>> AiProvider::completeWithToolsAsync(Ref<MessageList> messages,
                                                                             Ref<ToolSpecList> tools,
                                                                             Ref<ChatCancelToken> cancel) {
    VX_FRAME();
    // Holds a reference for the whole coroutine, so the provider outlives the await even if the
    // caller drops its own reference meanwhile.
    Ref<AiProvider> self(this);
    auto cancelled = [cancel] { return cancel && cancel->isCancelled(); };
    auto cancelledReply = [self] {
        Vx::Lang::LogLine::print(VX_STR("[ai.http] ") + self->displayName() + " request cancelled");
        return ChatGptResponse::fail(cancelledText());
    };
    // Tested before the key, so a round cancelled early answers cancelledText even when no key is
    // set.
    if (cancelled()) co_return ChatGptResponse::fail(cancelledText());
    if (String::isNullOrEmpty(apiKey)) co_return ChatGptResponse::fail(VX_STR("No API key set for ") + displayName() + ".");
    Ref<ChatGptResponse> result;
    // The overrides are called inside the try as well, so an exception raised while building the
    // URL, body or headers also becomes a failed response.
    try {
        StringRef url = endpointUrl();
        StringRef body = buildBody(messages, tools);
        // Null means the key may go to this address. The test must stay ahead of authHeaders and
        // the post.
        if (StringRef refused = keyTravelRefusal(url)) co_return ChatGptResponse::fail(refused);
        Vx::Lang::LogLine::print(String::fromUtf8(
            "[ai.http] POST " + AiText::utf8(loggableUrl(url)) + " provider=" + AiText::utf8(displayName()) +
            " model=" + AiText::utf8(model) + " bodyChars=" + std::to_string(body ? body->length() : 0)));
        Ref<Headers> headers = authHeaders();
        auto client = Vx::make<AsyncWebClient>();
        client->deadlineSeconds = requestDeadlineSeconds;
        client->maxBodyBytes = maxReplyBytes;
        // The callback holds its own reference to the token, which therefore lives as long as the
        // client may still ask it.
        if (cancel) client->stopRequested = [cancel] { return cancel->isCancelled(); };
        Ref<HttpResponse> response = VX_AWAIT(client->postWithHeadersAsync(url, body, headers));
        // The user let go of this reply: whatever came of it is not the answer.
        if (cancelled()) co_return cancelledReply();
        if (response->isSuccess()) {
            // A successful response without a body is read as the empty text, so extractReply gets
            // a string and not null.
            StringRef replyText = response->body ? response->getBodyAsString() : String::empty();
            result = extractReply(replyText);
            // A reply reader that counted the prompt itself (an extension's script) keeps its count.
            if (result->promptTokens == 0) result->promptTokens = readPromptTokens(replyText);
        } else {
            StringRef errorBody = response->body ? response->getBodyAsString() : String::empty();
            // An error body of 500 characters is logged as its first 200 followed by "..."; one of
            // exactly 200 is logged whole, without the dots.
            Vx::Lang::LogLine::print(String::fromUtf8(
                "[ai.http] " + AiText::utf8(displayName()) + " -> HTTP " + std::to_string(response->statusCode) +
                " body=" + AiText::utf8(Vx::Uix::TextUnits::prefix(*errorBody, logPreviewLimit)) +
                (errorBody->length() > logPreviewLimit ? "..." : "")));
            // Status 404 with the message "Not Found" and model "m" gives "HTTP 404 Not Found
            // (model=m)"; a detail found by extractError follows on a second line.
            StringRef summary = String::fromUtf8("HTTP " + std::to_string(response->statusCode) + " " +
                                                 AiText::utf8(response->statusMessage) + " (model=" + AiText::utf8(model) + ")");
            StringRef detail = extractError(errorBody);
            if (!String::isNullOrEmpty(detail)) summary = summary + "\n" + detail;
            result = ChatGptResponse::httpError(response->statusCode, summary);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // The token is asked again because an exchange may raise after the user cancelled it; the
        // user then reads the cancelled text and not an error for a stop they asked for.
        result = cancelled() ? cancelledReply() : ChatGptResponse::fail(VX_STR("error: ") + AiText::reasonOf(e));
    }
    co_return result;
}

Vx::Async::Awaitable<Ref<AiProvider::ModelList>> AiProvider::listModelsAsync() {
    VX_FRAME();
    Ref<AiProvider> self(this);
    StringRef url = modelsUrl();
    // Without a list address, a key or an address the key may travel to, no request is made.
    if (String::isNullOrEmpty(url) || String::isNullOrEmpty(apiKey) || !keyMayTravelTo(url)) co_return staticModels();
    auto found = Vx::make<ModelList>();
    try {
        Ref<Headers> headers = authHeaders();
        auto client = Vx::make<AsyncWebClient>();
        client->deadlineSeconds = requestDeadlineSeconds;
        client->maxBodyBytes = maxReplyBytes;
        Ref<HttpResponse> response = VX_AWAIT(client->getWithHeadersAsync(url, headers));
        if (!response->isSuccess() || !response->body) co_return staticModels();
        StringRef body = response->getBodyAsString();
        if (body->isEmpty()) co_return staticModels();
        Ref<Vx::Json::JsonValue> root = parseJson(body);
        if (!root->isObject() || !root->asObject()->has(VX_STR("data"))) co_return staticModels();
        Ref<Vx::Json::JsonArray> data = root->asObject()->getJsonArray(VX_STR("data"));
        for (int32_t i = 0; i < data->size(); i++) {
            Ref<JsonObject> entry = data->getJsonObject(i);
            // An entry without an id is passed over, and the rest of the list still counts.
            if (!entry->has(VX_STR("id"))) continue;
            StringRef id = entry->getString(VX_STR("id"));
            if (filterModel(id)) found->add(id);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A failure part-way also drops the ids gathered so far, so the caller gets either the
        // fetched list or the static one, not a mix.
        co_return staticModels();
    }
    // Reached when the service listed nothing or filterModel turned down every id.
    if (found->getSize() == 0) co_return staticModels();
    co_return found;
}

int32_t AiProvider::readPromptTokens(const StringRef& body) {
    try {
        if (String::isNullOrEmpty(body)) return 0;
        Ref<Vx::Json::JsonValue> root = parseJson(body);
        if (!root->isObject()) return 0;
        Ref<JsonObject> object = root->asObject();
        if (!object->has(VX_STR("usage")) || !object->isObject(VX_STR("usage"))) return 0;
        Ref<JsonObject> usage = object->getJsonObject(VX_STR("usage"));
        // The type is tested as well as the presence, so an "input_tokens" that is not a number
        // falls through to "prompt_tokens". With 12 and 30 as their values the result is 12.
        if (usage->has(VX_STR("input_tokens")) && usage->isNumber(VX_STR("input_tokens")))
            return usage->getInt(VX_STR("input_tokens"));
        if (usage->has(VX_STR("prompt_tokens")) && usage->isNumber(VX_STR("prompt_tokens")))
            return usage->getInt(VX_STR("prompt_tokens"));
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
    return 0;
}

// Works by cutting the text, without a full URL parse, so it also gives something to show for an
// address the client refuses. For example, "user:pw@host:8080/v1/models?k=1" becomes
// "host:8080/v1/models".
AiProvider::StringRef AiProvider::loggableUrl(const StringRef& url) {
    if (!url) return String::empty();
    std::string whole = url->toStdString();
    std::string scheme;
    size_t schemeEnd = whole.find("://");
    if (schemeEnd != std::string::npos) {
        scheme = whole.substr(0, schemeEnd + 3);
        whole = whole.substr(schemeEnd + 3);
    }
    // The authority is split off first, so that an "@" in the path or query is not taken for the
    // end of a user part.
    size_t pathStart = whole.find_first_of("/?#");
    std::string authority = whole.substr(0, pathStart);
    std::string rest = pathStart == std::string::npos ? std::string() : whole.substr(pathStart);
    // The last "@" is the one that counts, so a password that itself holds an "@" is removed
    // whole.
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    size_t query = rest.find_first_of("?#");
    if (query != std::string::npos) rest = rest.substr(0, query);
    return String::fromUtf8(scheme + authority + rest);
}

bool AiProvider::keyMayTravelTo(const StringRef& url) { return Vx::Web::Client::UrlParser::isHttpsOrLoopback(url); }

AiProvider::StringRef AiProvider::keyTravelRefusal(const StringRef& url) {
    Vx::Web::Client::UrlParser::Parts parts;
    // Uses the same test as keyMayTravelTo, so the two agree on every address; passing parts also
    // brings back what the parser made of it, for the message below.
    if (Vx::Web::Client::UrlParser::isHttpsOrLoopback(url, &parts)) return nullptr;
    if (parts.refusal && (parts.http || parts.https))
        return VX_STR("error: the API key is not sent to ") + loggableUrl(url) + ": " + String::fromUtf8(parts.refusal);
    return VX_STR("error: the API key is sent only over https (or to this computer); ") + loggableUrl(url) +
           " is neither";
}

// Removes surrounding blanks and then every trailing slash: " host/v1// " becomes "host/v1", and
// "/" alone becomes "".
AiProvider::StringRef AiProvider::trimBaseUrl(const StringRef& base) {
    if (!base) return String::empty();
    StringRef trimmed = base->trim();
    while (trimmed->endsWith(VX_STR("/"))) trimmed = trimmed->substring(0, static_cast<uint32_t>(trimmed->length() - 1));
    return trimmed;
}

}  // namespace RiDir::Modules::ChatGpt
