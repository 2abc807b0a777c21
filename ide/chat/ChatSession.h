// RiDir::ChatSession: one chat conversation of a workspace, a plain record.
//
// The fields carry the keys under which the session store writes them. `messages` holds the
// newest stretch of the conversation in memory: the session file's tail plus the older parts
// loaded so far (the first 20 x loadedPartCount messages are those parts).
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/ai/ChatMessage.h"

namespace RiDir {

class ChatSession : public Vx::Lang::Object {
    VX_OBJECT(ChatSession, "RiDir.ChatSession", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using MessageList = Vx::Collections::List<Vx::Ref<Modules::ChatGpt::ChatMessage>>;

    ChatSession(StringRef id, StringRef name, StringRef provider, StringRef model)
        : id(std::move(id)), name(std::move(name)), provider(std::move(provider)), model(std::move(model)) {}

    StringRef id;
    StringRef name;
    StringRef provider;
    StringRef model;
    Vx::Ref<MessageList> messages = Vx::make<MessageList>();
    // The session file has been read, or the session was made in memory and has none.
    bool messagesLoaded = true;
    int32_t partCount = 0;
    int32_t loadedPartCount = 0;
    StringRef file = Vx::Lang::String::empty();
    bool agentMode = false;
    bool includeEditorContext = true;
    StringRef contextSummary = Vx::Lang::String::empty();
    int32_t summarizedCount = 0;
    int32_t charsPerTokenX100 = 0;
    int32_t lastPromptTokens = 0;
    // Not stored: the sessions folder the session was read from or first written to, so that a
    // reply arriving after another workspace was opened still goes to the session's own files.
    StringRef folder = Vx::Lang::String::empty();
    // Not stored: the session file was there but could not be read whole; the next save leaves
    // it alone and writes the session, all of it, under a new name.
    bool fileUnreadable = false;
    // Not stored: the copy of the session that its last save handed to the writer, null when
    // that save failed or none was made; a save whose copy would be the same writes nothing.
    Vx::Ref<ChatSession> written;
    // Not stored: the last save that took the session failed, and none has written it since.
    bool saveFailed = false;
};

}  // namespace RiDir
