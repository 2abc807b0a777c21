// RiDir::Modules::ChatGpt::AiProvider: the base of every AI service client.
//
// The base owns the one request round all services share: refuse without a key, build the
// URL, headers and body through the overridable operations, send one POST through the
// awaitable web client (the exchange runs on the IO worker, the round goes on on the main
// thread) and turn the answer into a ChatGptResponse. Nothing that fails escapes as an
// exception: every failure comes back as a failed response whose text is meant for the user.
//
// The key goes only into the request headers. It is sent over https, or over plain http to a
// loopback address only (a local model server, a test server); any other address is refused
// before a connection is made. Log lines name the URL by scheme, host and path, never its
// query, and carry at most a short preview of an error body.
//
// A round may be given the cancel token of the run it belongs to. A token cancelled before the
// round sends nothing; one cancelled while the request is under way ends the exchange within a
// fraction of a second (the web client's stop, asked on the IO worker) and closes the
// connection. Either way the round answers `fail` with cancelledText, and nothing of whatever
// part of a reply had come is read.
#pragma once

#include <cstdint>

#include "foundation/async/Awaitable.h"
#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/ai/ChatCancelToken.h"
#include "ide/ai/ChatGptResponse.h"
#include "ide/ai/ChatMessage.h"
#include "ide/ai/ToolSpec.h"

namespace RiDir::Modules::ChatGpt {

class AiProvider : public Vx::Lang::Object {
    VX_OBJECT(AiProvider, "RiDir.Modules.ChatGpt.AiProvider", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using MessageList = Vx::Collections::List<Vx::Ref<ChatMessage>>;
    using ToolSpecList = Vx::Collections::List<Vx::Ref<ToolSpec>>;
    using ModelList = Vx::Collections::List<StringRef>;
    using Headers = Vx::Collections::HashMap<StringRef, StringRef>;

    AiProvider();

    // The client of a built-in service: "anthropic" gives the Anthropic client, every other id
    // (null included) the OpenAI client. An empty model keeps the client's default.
    static Vx::Ref<AiProvider> create(const StringRef& providerId, const StringRef& apiKey, const StringRef& model);

    virtual StringRef endpointUrl();
    virtual Vx::Ref<Headers> authHeaders();
    // A null tool list offers no tools.
    virtual StringRef buildBody(const Vx::Ref<MessageList>& messages, const Vx::Ref<ToolSpecList>& tools);
    virtual Vx::Ref<ChatGptResponse> extractReply(const StringRef& body);
    // The service's own message in an error body; "" when there is none.
    virtual StringRef extractError(const StringRef& body);
    // "" when the service has no list to fetch.
    virtual StringRef modelsUrl();
    virtual bool filterModel(const StringRef& modelId);
    virtual Vx::Ref<ModelList> staticModels();
    virtual StringRef displayName();

    Vx::Async::Awaitable<Vx::Ref<ChatGptResponse>> completeAsync(Vx::Ref<MessageList> messages,
                                                                Vx::Ref<ChatCancelToken> cancel = nullptr);
    Vx::Async::Awaitable<Vx::Ref<ChatGptResponse>> completeWithToolsAsync(Vx::Ref<MessageList> messages,
                                                                         Vx::Ref<ToolSpecList> tools,
                                                                         Vx::Ref<ChatCancelToken> cancel = nullptr);
    // Never fails: every problem gives staticModels.
    Vx::Async::Awaitable<Vx::Ref<ModelList>> listModelsAsync();

    // The input tokens a reply body reports under "usage" ("input_tokens" first, then
    // "prompt_tokens"); 0 for anything else, a body that is not JSON included.
    static int32_t readPromptTokens(const StringRef& body);
    // The URL as log lines show it: scheme, host, port and path; no query, fragment or user.
    static StringRef loggableUrl(const StringRef& url);
    // Whether a key may travel to this URL: https anywhere, plain http to a loopback host only.
    static bool keyMayTravelTo(const StringRef& url);
    // Null when the key may travel to the URL; else the failure text for the user: what is
    // wrong with an http or https address the client cannot read, or that it is neither https
    // nor this computer.
    static StringRef keyTravelRefusal(const StringRef& url);
    // The text of the failed response of a cancelled round, as the agent loop's own.
    static StringRef cancelledText();
    // A base address from the settings without its trailing "/" ("" stays "").
    static StringRef trimBaseUrl(const StringRef& base);

    // How long one request may take from connect to its last byte; the web client's own
    // limit unless a caller (a test) lowers it.
    static int32_t requestDeadlineSeconds;
    // The most an AI service's reply may hold; past it the request fails with "Response body
    // larger than N bytes" rather than the IDE holding whatever a service sends.
    static constexpr int64_t maxReplyBytes = 32LL << 20;
    // The longest error-body preview a log line carries, in characters.
    static constexpr int32_t logPreviewLimit = 200;

    StringRef apiKey;
    StringRef model;
    StringRef workspaceId;
    bool hostedWebSearch = false;
    bool hostedCodeExecution = false;
};

}  // namespace RiDir::Modules::ChatGpt
