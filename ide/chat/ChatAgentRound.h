// RiDir::ChatAgentRound: one agent round of a chat session, apart from any view.
//
// A round is made on the main thread from the chat's request messages: the request leads with
// the agent's system prompt and the user's instructions, then the chat's messages. The
// folder's executor, which keeps its file cache across rounds, is reused unless another round
// still holds it, in which case this round gets one of its own, so two rounds never share the
// buffer view, the record of writes or the cancel token. The executor sees a copy of the
// open tabs as the editor holds them. `runAsync` runs the tool-calling loop (the tools on the
// agent-tools worker, each result capped) and answers with the service's response, a failure
// included; afterwards `turns` holds what the round added to the request and `writes` what
// its tools wrote into files the tabs may hold.
//
// The folder the tools work in is the panel's: `followWorkingDir` moves it to the folder the
// workspace names now, dropping the executor of the old one.
#pragma once

#include <cstdint>

#include "foundation/async/Awaitable.h"
#include "foundation/collections/HashMap.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/ai/AiProvider.h"
#include "ide/ai/ChatCancelToken.h"
#include "ide/ai/ChatGptResponse.h"
#include "ide/chat/ChatSession.h"

namespace RiDir {

class IdeEditorBridge;
class IdeToolExecutor;

class ChatAgentRound : public Vx::Lang::Object {
    VX_OBJECT(ChatAgentRound, "RiDir.ChatAgentRound", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using MessageList = ChatSession::MessageList;
    using TextMap = Vx::Collections::HashMap<StringRef, StringRef>;
    using TextProvider = Vx::Lang::Function<StringRef()>;
    // Called on the agent's thread with each round's messages as the loop adds them.
    using RoundHandler = Vx::Lang::Function<bool(const Vx::Ref<MessageList>&)>;

    // The folder the provider names, when it names one other than `workingDir`, becomes the
    // tools' folder and `executor` is dropped; a provider that raises leaves both as they were.
    static void followWorkingDir(const TextProvider& provider, StringRef& workingDir,
                                 Vx::Ref<IdeToolExecutor>& executor);

    // Cancels every agent round that runs, as the panel's Cancel does, and waits (at most
    // maxMillis) until the work they were doing has ended, the commands their tools started
    // included: Quit calls it before the window closes, so nothing an agent started goes on
    // writing in the workspace after the IDE is gone. Whether all of it ended in time.
    static bool stopAll(int64_t maxMillis = stopWaitMillis);
    // Twice the time a command that ignores the terminate signal gets before it is killed,
    // and then some.
    static constexpr int64_t stopWaitMillis = 10000;

    // `keptExecutor` is the folder's executor across rounds: made here when there is none.
    ChatAgentRound(const StringRef& workingDir, Vx::Ref<IdeToolExecutor>& keptExecutor,
                   const Vx::Ref<MessageList>& chat, const Vx::Ref<IdeEditorBridge>& editorBridge);

    // The request's size in characters, with the tool declarations that go along.
    int64_t requestChars() const;

    // Never raises: a missing client, a failure or a cancel is the response. `noClientText` is
    // the failure's text when there is no client.
    Vx::Async::Awaitable<Vx::Ref<Modules::ChatGpt::ChatGptResponse>> runAsync(
        Vx::Ref<Modules::ChatGpt::AiProvider> client, Vx::Ref<Modules::ChatGpt::ChatCancelToken> token,
        RoundHandler onRoundMessages, StringRef noClientText, int32_t maxToolResultChars);

    Vx::Ref<MessageList> request;
    Vx::Ref<IdeToolExecutor> executor;
    // The open tabs as the round began; null without an editor bridge.
    Vx::Ref<TextMap> snapshot;
    // After the run: the messages the round added, and the files its tools wrote.
    Vx::Ref<MessageList> turns;
    Vx::Ref<TextMap> writes;

private:
    int32_t startCount = 0;
};

}  // namespace RiDir
