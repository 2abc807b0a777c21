/*
 * Drives a conversation with a tool-calling model as a coroutine that gives up its thread at each
 * request and each tool batch. runAsync owns the loop and is the one place that appends messages.
 * executeToolsAsync carries a batch to the worker and comes back with a list of texts. The static
 * helpers turn the ways a call can go wrong into JSON error texts, so the model reads a failure
 * like any other result. The cancel token is shared by the loop, the request and the worker.
 */
#include "ide/agent/AsyncChatGptAgent.h"

#include <string>

#include "foundation/async/Continuation.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/ai/AiText.h"

namespace RiDir::Modules::ChatGpt {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Threading::TaskScheduler;
using Vx::Threading::TaskThreadType;

// One value for the whole process, so setting it moves the later batches of all agents, not of
// one.
int32_t AsyncChatGptAgent::toolThreadType = TaskThreadType::IO;

namespace {


const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

AsyncChatGptAgent::AsyncChatGptAgent(const Ref<AiProvider>& provider, const Ref<ToolSpecList>& tools,
                                     const Ref<ToolExecutor>& executor)
    : provider(provider), tools(tools), executor(executor) {}

// An agent without a token counts as not cancelled, so the loop can ask at any time without a null
// test of its own.
bool AsyncChatGptAgent::cancelled() const { return cancelToken && cancelToken->isCancelled(); }

AsyncChatGptAgent::StringRef AsyncChatGptAgent::roundCapText(int32_t maxToolRoundTrips) {
    return String::fromUtf8("Agent exceeded maxToolRoundTrips=" + std::to_string(maxToolRoundTrips) +
                            " \u2014 likely a tool / prompt loop the model can't escape.");
}

Vx::Async::Awaitable<Ref<ChatGptResponse>> AsyncChatGptAgent::runAsync(Ref<MessageList> messages) {
    VX_FRAME();
    // Held in the coroutine's frame so that the agent outlives the suspensions below, even if the
    // caller drops its own reference meanwhile.
    Ref<AsyncChatGptAgent> self(this);
    int32_t rounds = 0;
    bool keepGoing = true;
    // Stays null until a reply ends the run; null after the loop therefore means that the round
    // cap was reached.
    Ref<ChatGptResponse> last;
    // With the default cap of 16, `rounds` goes from 0 to 15 at this test, which allows 16
    // requests. A cap of 0 sends none and falls through to the cap failure.
    while (keepGoing && rounds < maxToolRoundTrips) {
        if (cancelled()) {
            AiText::log("[agent.loop] cancelled before round " + std::to_string(rounds));
            co_return ChatGptResponse::fail(VX_STR("cancelled"));
        }
        AiText::log("[agent.loop] iter pre-call rounds=" + std::to_string(rounds) +
            " messages.size=" + std::to_string(messages->getSize()) + " keepGoing=true");
        Ref<ChatGptResponse> response = VX_AWAIT(provider->completeWithToolsAsync(messages, tools, cancelToken));
        bool hasToolCalls = response->toolCalls && response->toolCalls->getSize() > 0;
        AiText::log("[agent.loop] iter post-call rounds=" + std::to_string(rounds) +
            " messages.size=" + std::to_string(messages->getSize()) + " success=" + flag(response->success) +
            " hasToolCalls=" + flag(hasToolCalls));
        // The request was stopped, or its reply came after the user let go of it: nothing of
        // it enters the conversation, so no tool call is left without its answer.
        if (cancelled()) {
            AiText::log("[agent.loop] cancelled during the request of round " + std::to_string(rounds));
            co_return ChatGptResponse::fail(VX_STR("cancelled"));
        }
        // A failed reply is returned as it came and adds nothing to the list. This test stands
        // after the cancel test, so a request that a cancel ended reports "cancelled" and not the
        // provider's error.
        if (!response->success) {
            last = response;
            keepGoing = false;
            continue;
        }
        if (!hasToolCalls) {
            // The closing answer joins the list too, ready for the user's next message.
            // onRoundMessages is not called for it: the caller finds it in the list.
            messages->add(Vx::make<ChatMessage>(VX_STR("assistant"), response->text));
            last = response;
            keepGoing = false;
            continue;
        }
        // Index of the assistant message added next. With 5 messages before the round and 2 tool
        // calls, the round takes the indexes 5, 6 and 7, which the copy for onRoundMessages starts
        // from.
        int32_t before = messages->getSize();
        auto assistant = Vx::make<ChatMessage>(VX_STR("assistant"), response->text);
        assistant->toolCalls = response->toolCalls;
        messages->add(assistant);
        AiText::log("[agent.loop] after add(asst) messages.size=" + std::to_string(messages->getSize()));
        if (cancelled()) {
            AiText::log("[agent.loop] cancelled before tool batch");
            co_return ChatGptResponse::fail(VX_STR("cancelled"));
        }
        Ref<ResultList> results = VX_AWAIT(executeToolsAsync(response->toolCalls));
        // Goes by the calls and not by the results, so a call gets its message even if the results
        // list is shorter: with 3 calls and 2 results the third gets the "no result" text.
        for (int32_t i = 0; i < response->toolCalls->getSize(); i++) {
            const Ref<ToolCall>& call = response->toolCalls->get(i);
            StringRef content = i < results->getSize() ? results->get(i)
                                                        : VX_STR("{\"ok\":false,\"error\":\"tool produced no result\"}");
            auto tool = Vx::make<ChatMessage>(VX_STR("tool"), capResult(content, maxToolResultChars));
            // The id ties the answer to its call; the name alone could not tell two calls of the
            // same tool apart.
            tool->toolCallId = call->id;
            tool->name = call->name;
            messages->add(tool);
        }
        AiText::log("[agent.loop] after add(tm*) messages.size=" + std::to_string(messages->getSize()));
        // Runs before the cancel test below, so a batch cut short by a cancel still reaches the
        // callback whole, with its "not run" answers.
        if (onRoundMessages) {
            auto round = Vx::make<MessageList>();
            for (int32_t i = before; i < messages->getSize(); i++) round->add(messages->get(i));
            onRoundMessages(round);
        }
        if (cancelled()) {
            AiText::log("[agent.loop] cancelled after tool batch");
            co_return ChatGptResponse::fail(VX_STR("cancelled"));
        }
        rounds++;
        AiText::log("[agent.loop] end-of-iter rounds=" + std::to_string(rounds) +
            " messages.size=" + std::to_string(messages->getSize()));
    }
    // Holds either the closing answer or the failed response; the caller tells them apart by
    // `success`.
    if (last) co_return last;
    co_return ChatGptResponse::fail(roundCapText(maxToolRoundTrips));
}

Vx::Async::Awaitable<Ref<AsyncChatGptAgent::ResultList>> AsyncChatGptAgent::executeToolsAsync(Ref<ToolCallList> calls) {
    VX_FRAME();
    // Filled by the worker while the main thread waits; read only after the resume.
    auto results = Vx::make<ResultList>();
    // The executor and token are copied so that the worker uses the ones the batch began with,
    // even if the fields are set anew while it runs.
    Ref<ToolExecutor> runner = executor;
    Ref<ChatCancelToken> token = cancelToken;
    AiText::log("[agent.tools] dispatching " + std::to_string(calls->getSize()) + " tool(s) to IO");
    VX_SUSPEND([results, runner, calls, token](Ref<Vx::Async::Continuation> c) {
        // Counted from now, so that a cancel that waits for the run's work waits for this batch
        // even before its worker takes it up.
        if (token) token->beginWork();
        TaskScheduler::schedule(toolThreadType, [results, runner, calls, token, c] {
            // A cancel stops the batch at the next call: the calls after it never start, and
            // each answers so.
            {
                // The destructor pairs with beginWork() when the block ends, also when an
                // exception leaves the loop. The block closes before the resume is scheduled, so
                // the batch is already counted as ended when the run goes on.
                struct Ended {
                    ChatCancelToken* token;
                    ~Ended() {
                        if (token) token->endWork();
                    }
                } ended{token.get()};
                // Adds one text per call in call order. If a cancel fires during the first of 3
                // calls, that call's own result is kept and the other two get notRunText().
                for (int32_t i = 0; i < calls->getSize(); i++)
                    results->add(token && token->isCancelled() ? notRunText() : safeExecute(runner, calls->get(i)));
            }
            AiText::log("[agent.tools] tools done on IO, resuming on Main");
            // The resume is a task for the main thread, because the code after the suspension goes
            // back to runAsync, which changes the message list.
            TaskScheduler::schedule(TaskThreadType::MAIN, [c] { c->resume(); });
        });
    });
    AiText::log("[agent.tools] resumed with " + std::to_string(results->getSize()) + " result(s)");
    co_return results;
}

AsyncChatGptAgent::StringRef AsyncChatGptAgent::notRunText() {
    return VX_STR("{\"ok\":false,\"error\":\"not run: the user cancelled the run before this call started\"}");
}

AsyncChatGptAgent::StringRef AsyncChatGptAgent::capResult(const StringRef& result, int32_t maxChars) {
    // A cap below 1 switches the limit off. The limit itself is still allowed: with a cap of 1000,
    // a text of 1000 units passes and one of 1001 is replaced.
    if (maxChars < 1 || !result || result->length() <= maxChars) return result;
    AiText::log("[agent.tools] result of " + std::to_string(result->length()) + " chars replaced: over the cap of " +
                std::to_string(maxChars));
    // The result is replaced as a whole, since a JSON text cut off at the cap would no longer
    // parse.
    return String::fromUtf8("{\"ok\":false,\"error\":\"tool result too large (" + std::to_string(result->length()) +
                            " chars, limit " + std::to_string(maxChars) +
                            "); ask for less, e.g. a smaller file or a narrower command\",\"code\":\"too_big\"}");
}

AsyncChatGptAgent::StringRef AsyncChatGptAgent::safeExecute(const Ref<ToolExecutor>& executor, const Ref<ToolCall>& call) {
    try {
        StringRef result = executor->execute(call);
        if (!result) return VX_STR("{\"ok\":false,\"error\":\"tool returned null\"}");
        return result;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        StringRef message = e.message() ? e.message() : VX_STR("<no message>");
        // The message is escaped first, as a quote or line feed in it would otherwise break the
        // JSON around it.
        return VX_STR("{\"ok\":false,\"error\":\"") + escapeJson(message) + "\"}";
    }
}

// Works in one pass over the source, so a backslash added here is not escaped again: a"b becomes
// a\"b. A null text gives an empty string.
AsyncChatGptAgent::StringRef AsyncChatGptAgent::escapeJson(const StringRef& text) {
    if (!text) return String::empty();
    Vx::Lang::StringBuilder out;
    for (int32_t i = 0; i < text->length(); i++) {
        uint16_t unit = text->unitAt(static_cast<uint32_t>(i));
        switch (unit) {
            case '\\': out.add("\\\\"); break;
            case '"': out.add("\\\""); break;
            case '\n': out.add("\\n"); break;
            case '\r': out.add("\\r"); break;
            case '\t': out.add("\\t"); break;
            default: out.addChar(unit); break;
        }
    }
    return out.toString();
}

}  // namespace RiDir::Modules::ChatGpt
