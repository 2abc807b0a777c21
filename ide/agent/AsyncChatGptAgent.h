// RiDir::Modules::ChatGpt::AsyncChatGptAgent: the tool-calling agent loop of the chat panel.
//
// A run sends the conversation and the tool declarations to the provider, runs the tool calls
// of a reply as one batch on the worker of `toolThreadType` through the executor, appends the
// assistant message and one tool message per call to the caller's own list (which grows in
// place), and asks again, until the model answers without tool calls, the service fails, the
// user cancels or `maxToolRoundTrips` requests have been sent. The loop and every change to the
// list run on the main thread; only the executor runs on the worker, and it may block there.
//
// The loop tests the token before each request and before and after each batch; within a
// batch the worker tests it before each call, so a cancel stops the batch at the next call
// (the executor itself ends a running command or web request when the token fires). The
// request to the service gets the token too: a cancel ends it within a fraction of a second,
// and a run whose token fired while its request was under way ends with "cancelled" without
// taking anything of that request's reply into the conversation. Every request and batch a
// run started has ended (and been accounted for) by the time it returns.
#pragma once

#include <cstdint>

#include "foundation/async/Awaitable.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/ai/AiProvider.h"
#include "ide/ai/ChatCancelToken.h"
#include "ide/ai/ToolExecutor.h"

namespace RiDir::Modules::ChatGpt {

class AsyncChatGptAgent : public Vx::Lang::Object {
    VX_OBJECT(AsyncChatGptAgent, "RiDir.Modules.ChatGpt.AsyncChatGptAgent", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using MessageList = AiProvider::MessageList;
    using ToolSpecList = AiProvider::ToolSpecList;
    using ToolCallList = ChatGptResponse::ToolCallList;
    using ResultList = Vx::Collections::List<StringRef>;

    AsyncChatGptAgent(const Vx::Ref<AiProvider>& provider, const Vx::Ref<ToolSpecList>& tools,
                      const Vx::Ref<ToolExecutor>& executor);

    // The response that ends the run; never raises for a failed request, tool or a cancel.
    Vx::Async::Awaitable<Vx::Ref<ChatGptResponse>> runAsync(Vx::Ref<MessageList> messages);
    // One result text per call, in the calls' order, run one after another on the tool worker.
    Vx::Async::Awaitable<Vx::Ref<ResultList>> executeToolsAsync(Vx::Ref<ToolCallList> calls);
    bool cancelled() const;

    // The call's result; a JSON error object for a null answer or a raised exception.
    static StringRef safeExecute(const Vx::Ref<ToolExecutor>& executor, const Vx::Ref<ToolCall>& call);
    // Backslash, quote, line feed, carriage return and tab escaped for the inside of a JSON string.
    static StringRef escapeJson(const StringRef& text);
    // The result of a call that a cancel kept from starting.
    static StringRef notRunText();
    // The text a run ends with when the round cap is reached.
    static StringRef roundCapText(int32_t maxToolRoundTrips);
    // The result as it enters the conversation under the limit above.
    static StringRef capResult(const StringRef& result, int32_t maxChars);

    // The scheduler thread type of the tool batches, read when a batch is scheduled; the IO
    // worker unless the chat panel sets the agent tools' worker.
    static int32_t toolThreadType;

    Vx::Ref<AiProvider> provider;
    Vx::Ref<ToolSpecList> tools;
    Vx::Ref<ToolExecutor> executor;
    int32_t maxToolRoundTrips = 16;
    // A tool result longer than this (0: no limit) enters the conversation as a "too_big"
    // failure instead: every later request carries it, and a service that refuses the size
    // would refuse the session for good.
    int32_t maxToolResultChars = 0;
    // Called on the main thread after each tool round with the messages that round appended.
    Vx::Lang::Function<bool(const Vx::Ref<MessageList>&)> onRoundMessages;
    Vx::Ref<ChatCancelToken> cancelToken;
};

}  // namespace RiDir::Modules::ChatGpt
