// RiDir::ChatConversation: the work on a chat session's conversation, apart from any view.
//
// A session's messages in memory are its newest ones; older ones wait in part files of the
// store (ChatSessionStore) and come in one part at a time, newest first, or all at once
// before a request is built. A request carries the session's effective messages: its
// messages, or, once a long history was compacted, its leading system messages, the summary
// standing for the folded turns and the kept tail; the editor's context goes in as a user
// message before the newest one. Compaction asks the service to summarise the turns before
// the last few and keeps the summary in the session, whose messages stay whole. The summary
// lines of an agent's tool calls and results are built here for the transcript.
//
// Class-wide operations over the session they are given; the chat panel shows and takes
// input and hands this work over. Main thread, except the summary helpers, which touch no
// state.
#pragma once

#include <cstdint>

#include "foundation/async/Awaitable.h"
#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/ai/AiProvider.h"
#include "ide/ai/ToolCall.h"
#include "ide/chat/ChatSession.h"

namespace RiDir {

class ChatConversation : public Vx::Lang::Object {
    VX_OBJECT(ChatConversation, "RiDir.ChatConversation", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using MessageList = ChatSession::MessageList;
    using ToolCallList = Vx::Collections::List<Vx::Ref<Modules::ChatGpt::ToolCall>>;

    static constexpr const char* summaryPrefix = "Summary of earlier conversation: ";
    static constexpr int32_t compactKeepMessages = 6;
    static constexpr const char* compactionPrompt =
        "You are compacting a conversation so it fits the model's context window. Write a concise summary that "
        "PRESERVES everything needed to continue: key facts, decisions, file names, code, user preferences, and "
        "open tasks. Terse notes, not prose. Output ONLY the summary.";

    // ---- The system prompt ----
    static StringRef systemPromptText();
    // A leading system message that is not a summary gets the current prompt.
    static void refreshSystemPrompt(const Vx::Ref<ChatSession>& session);

    // ---- Older parts ----
    // The newest part not yet in memory, put in front; true when messages were added.
    static bool loadOlderPart(const Vx::Ref<ChatSession>& session);
    // Every part not yet in memory; true when any was added.
    static bool loadAllParts(const Vx::Ref<ChatSession>& session);

    // ---- Request messages ----
    static int32_t leadingSystemCount(const Vx::Ref<MessageList>& messages);
    static Vx::Ref<MessageList> effectiveMessages(const Vx::Ref<ChatSession>& session);
    // A new list (a reply that arrives later appends to the session, never to a request in
    // flight): `base`, with a non-empty editor context as a user message before its last.
    static Vx::Ref<MessageList> withEditorContext(const Vx::Ref<MessageList>& base, const StringRef& context);
    static int64_t sumChars(const Vx::Ref<MessageList>& messages);

    // ---- Compaction ----
    // Folds the turns before the last few into the session's summary through `client`; true
    // when the session took a new summary. A range too short to fold asks nothing. The submit's
    // cancel token, when given, stops the request as it stops the submit's own.
    static Vx::Async::Awaitable<bool> compactAsync(Vx::Ref<ChatSession> session,
                                                   Vx::Ref<Modules::ChatGpt::AiProvider> client,
                                                   Vx::Ref<Modules::ChatGpt::ChatCancelToken> cancel = nullptr);

    // ---- Round summaries ----
    static StringRef summariseToolCalls(const Vx::Ref<ToolCallList>& calls);
    static StringRef summariseToolResult(const StringRef& content);
    // The transcript lines of one agent round: its calls and, indented, their results.
    static Vx::Ref<Vx::Collections::List<StringRef>> roundLines(const Vx::Ref<MessageList>& round);
    static StringRef argSummary(const StringRef& argumentsJson);
    static StringRef jsonStringField(const StringRef& json, const StringRef& key);
    static StringRef clip(const StringRef& text, int32_t max);
    static int32_t resultPayloadSize(const StringRef& resultJson);
    static StringRef humanSize(int32_t size);
};

}  // namespace RiDir
