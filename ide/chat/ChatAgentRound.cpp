/*
 * Prepares, runs and winds up one agent round, and lets other code stop the rounds in flight. The
 * constructor claims an executor by giving it a non-null pendingEditorWrites, and runAsync ends
 * the claim once the agent loop is over. While runAsync awaits the agent, the round's cancel token
 * stands in a shared list behind a mutex, which is how stopAll reaches it. followWorkingDir
 * belongs before the constructor, since it may drop the kept executor that the constructor would
 * otherwise reuse.
 */
#include "ide/chat/ChatAgentRound.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "ide/agent/AsyncChatGptAgent.h"
#include "ide/agent/IdeAgentTools.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/AiText.h"
#include "ide/ai/IdeEditorBridge.h"
#include "ide/apps/IdeTasks.h"
#include "ide/chat/ChatContextSize.h"
#include "ide/chat/ChatConversation.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Modules::ChatGpt::AsyncChatGptAgent;
using Modules::ChatGpt::AiText;
using Modules::ChatGpt::ChatGptResponse;

namespace {

// The cancel tokens of the rounds that run now, for stopAll.
struct LiveRounds {
    std::mutex lock;
    std::vector<Ref<Modules::ChatGpt::ChatCancelToken>> tokens;
};

// Made on first use and never deleted, so code that still runs during process exit finds a live
// mutex and list, not ones torn down by static destruction.
LiveRounds& liveRounds() {
    static LiveRounds* const rounds = new LiveRounds();
    return *rounds;
}

}  // namespace

bool ChatAgentRound::stopAll(int64_t maxMillis) {
    std::vector<Ref<Modules::ChatGpt::ChatCancelToken>> tokens;
    {
        // The tokens are copied so that the lock is free during the waits below: a round that ends
        // meanwhile needs it to take its token off the list.
        std::lock_guard<std::mutex> hold(liveRounds().lock);
        tokens = liveRounds().tokens;
    }
    // Every token is cancelled before the first wait, so the rounds wind down side by side. They
    // share one deadline: if the first takes 7000 of 10000 ms, the second gets at most 3000, and
    // one reached after the deadline gets 0, not a negative wait.
    for (const auto& token : tokens) token->cancel();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMillis);
    bool ended = true;
    std::vector<const Modules::ChatGpt::ChatCancelToken*> done;
    for (const auto& token : tokens) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (token->waitUntilIdle(std::max<int64_t>(0, left.count()))) done.push_back(token.get());
        else ended = false;
    }
    // A round whose work has ended is no longer waited for, though its coroutine (which would
    // take it off the list) resumes only on a main loop that may have ended.
    {
        std::lock_guard<std::mutex> hold(liveRounds().lock);
        std::erase_if(liveRounds().tokens, [&](const auto& live) {
            return std::find(done.begin(), done.end(), live.get()) != done.end();
        });
    }
    if (!tokens.empty())
        AiText::log("[chat.agent] " + std::to_string(tokens.size()) + " running round(s) cancelled" +
                    (ended ? ", their work ended" : ", but their work had not ended within the wait"));
    return ended;
}

void ChatAgentRound::followWorkingDir(const TextProvider& provider, StringRef& workingDir,
                                      Ref<IdeToolExecutor>& executor) {
    StringRef fromProvider;
    if (provider) {
        try {
            fromProvider = provider();
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            AiText::log("[chat.agent] the workspace folder could not be found out: " + AiText::utf8(e.message()));
            fromProvider = nullptr;
        }
    }
    // An empty or null answer keeps the old folder, and an unchanged folder keeps its executor.
    // After a change the null executor makes the next constructor call build one for the new
    // folder.
    if (!String::isNullOrEmpty(fromProvider) && !(workingDir && workingDir->equals(fromProvider.get()))) {
        AiText::log("[chat.agent] the workspace folder is now " + AiText::utf8(fromProvider) + ": the tools start afresh there");
        executor = nullptr;
        workingDir = fromProvider;
    }
}

ChatAgentRound::ChatAgentRound(const StringRef& workingDir, Ref<IdeToolExecutor>& keptExecutor,
                               const Ref<MessageList>& chat, const Ref<IdeEditorBridge>& editorBridge) {
    VX_FRAME();
    request = Vx::make<MessageList>();
    using Modules::ChatGpt::ChatMessage;
    request->add(Vx::make<ChatMessage>(VX_STR("system"), IdeAgentTools::systemPromptForAgent(workingDir)));
    StringRef instructions = IdeAgentTools::userInstructionsForAgent();
    if (!String::isNullOrEmpty(instructions)) request->add(Vx::make<ChatMessage>(VX_STR("system"), instructions));
    for (int32_t i = 0; i < chat->getSize(); i++) request->add(chat->get(i));
    AiText::log("[chat.agent] the request holds " + std::to_string(request->getSize()) + " messages with the agent's prompt");
    startCount = request->getSize();

    executor = keptExecutor;
    // A non-null pendingEditorWrites marks an executor as taken: it is set below and cleared at
    // the end of runAsync. An executor made because the kept one is taken is not stored in
    // keptExecutor, so later rounds go back to the shared one.
    if (!executor || executor->pendingEditorWrites) {
        executor = Vx::make<IdeToolExecutor>(workingDir);
        AiText::log("[chat.agent] a new tool runner works in " + AiText::utf8(workingDir));
        if (!keptExecutor) keptExecutor = executor;
    }
    if (editorBridge) {
        snapshot = editorBridge->snapshotOpenBuffers();
        AiText::log("[chat.agent] the tools see " + std::to_string(snapshot->getSize()) + " open tab(s) as the editor holds them");
    }
    Ref<TextMap> view;
    if (snapshot) {
        // The executor gets a map of its own, so entries changed there leave snapshot as it was at
        // the start.
        view = Vx::make<TextMap>();
        Ref<Vx::Collections::List<StringRef>> keys = snapshot->keys();
        for (int32_t i = 0; i < keys->getSize(); i++) view->set(keys->get(i), snapshot->get(keys->get(i)));
    }
    executor->editorSnapshot = view;
    executor->pendingEditorWrites = Vx::make<TextMap>();
}

int64_t ChatAgentRound::requestChars() const {
    return ChatConversation::sumChars(request) + ChatContextSize::toolSchemaChars();
}

Vx::Async::Awaitable<Ref<ChatGptResponse>> ChatAgentRound::runAsync(
    Ref<Modules::ChatGpt::AiProvider> client, Ref<Modules::ChatGpt::ChatCancelToken> token,
    RoundHandler onRoundMessages, StringRef noClientText, int32_t maxToolResultChars) {
    VX_FRAME();
    // The coroutine can outlive the call that started it; this reference keeps the round, with its
    // request and executor, alive during the await.
    Ref<ChatAgentRound> self(this);
    Ref<AsyncChatGptAgent::ToolSpecList> specs = IdeAgentTools::specs();
    AsyncChatGptAgent::toolThreadType = IdeTasks::AGENT_TOOLS;
    auto agent = Vx::make<AsyncChatGptAgent>(client, specs, executor);
    agent->maxToolRoundTrips = AiAgentsConfig::load()->maxToolRoundTrips;
    agent->maxToolResultChars = maxToolResultChars;
    agent->cancelToken = token;
    executor->cancelToken = token;
    agent->onRoundMessages = onRoundMessages;
    AiText::log("[chat.agent] asking the service with " + std::to_string(specs->getSize()) + " tools, at most " +
          std::to_string(agent->maxToolRoundTrips) + " tool round trips");

    Ref<ChatGptResponse> response;
    if (token) {
        std::lock_guard<std::mutex> hold(liveRounds().lock);
        liveRounds().tokens.push_back(token);
    }
    try {
        // Raised inside the try, so a missing client becomes a failure response like any failed
        // request and the cleanup below still runs.
        if (!client) VX_FAIL(noClientText);
        response = VX_AWAIT(agent->runAsync(self->request));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        AiText::log("[chat.agent] the round failed: " + AiText::utf8(e.message()));
        response = ChatGptResponse::fail(VX_STR("error: ") + (e.message() ? e.message() : String::empty()));
    }
    if (token) {
        std::lock_guard<std::mutex> hold(liveRounds().lock);
        std::erase_if(liveRounds().tokens, [&](const auto& live) { return live.get() == token.get(); });
    }
    // The writes must be taken before the fields are cleared; clearing pendingEditorWrites is what
    // frees the executor for another round.
    self->writes = self->executor->pendingEditorWrites;
    self->executor->editorSnapshot = nullptr;
    self->executor->pendingEditorWrites = nullptr;
    self->executor->cancelToken = nullptr;
    self->turns = Vx::make<MessageList>();
    // What lies past startCount is new: with 7 messages at the start and 10 now, turns gets
    // messages 7 to 9.
    for (int32_t i = self->startCount; i < self->request->getSize(); i++) self->turns->add(self->request->get(i));
    AiText::log(std::string("[chat.agent] the round ") + (response->success ? "ended" : "failed") + " with " +
          std::to_string(self->turns->getSize()) + " new turns and a reply of " +
          std::to_string(response->text ? response->text->length() : 0) + " characters");
    co_return response;
}

}  // namespace RiDir
