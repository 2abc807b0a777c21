// RiDir::ChatContextSize: how large the next request of a chat session is, apart from any view.
//
// Characters are counted and turned into tokens by the session's characters-per-token ratio
// (times 100): the one the service's own count of the last request gave, or the provider's
// usual one until then. The model's context window comes from ModelLimits; past the settings'
// `compactAtPercent` of it the conversation is compacted (ChatConversation does the folding).
// Class-wide operations that recompute from what they are given at every call; main thread.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"
#include "ide/ai/ChatGptResponse.h"
#include "ide/chat/ChatSession.h"

namespace RiDir {

class ChatContextSize : public Vx::Lang::Object {
    VX_OBJECT(ChatContextSize, "RiDir.ChatContextSize", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using MessageList = ChatSession::MessageList;
    static constexpr int32_t openAiCharsPerTokenX100 = 400;
    static constexpr int32_t anthropicCharsPerTokenX100 = 350;
    static constexpr int32_t minCharsPerTokenX100 = 150;
    static constexpr int32_t maxCharsPerTokenX100 = 800;

    static int32_t charsPerTokenX100(const Vx::Ref<ChatSession>& session);
    static int32_t contextWindowFor(const Vx::Ref<ChatSession>& session);
    static int32_t compactThresholdFor(const Vx::Ref<ChatSession>& session);
    // The characters of the conversation a request carries: the summary and the messages the
    // summary does not stand for. `messages` are the session's, or the panel's without one.
    static int64_t pendingContextChars(const Vx::Ref<ChatSession>& session, const Vx::Ref<MessageList>& messages);
    static int64_t toolCallArgChars(const Vx::Ref<MessageList>& messages);
    // The agent's prompt and the user's instructions for the folder.
    static int64_t agentPromptChars(const StringRef& folder);
    // The declarations of the agent's tools.
    static int64_t toolSchemaChars();
    // The session takes the ratio the service's count of a request of `requestChars` gives.
    static void calibrate(const Vx::Ref<ChatSession>& session,
                          const Vx::Ref<Modules::ChatGpt::ChatGptResponse>& response, int64_t requestChars);
};

}  // namespace RiDir
