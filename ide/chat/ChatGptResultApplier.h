// RiDir::ChatGptResultApplier: one finished chat reply on its way to the panel, posted to the
// window from wherever the request ended and run on the main thread.
#pragma once

#include "foundation/collections/HashMap.h"
#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "ide/ai/ChatGptResponse.h"
#include "ide/chat/ChatSession.h"

namespace RiDir {

class ChatGptView;

class ChatGptResultApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(ChatGptResultApplier, "RiDir.ChatGptResultApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TextMap = Vx::Collections::HashMap<StringRef, StringRef>;

    ChatGptResultApplier(Vx::Ref<ChatGptView> view, StringRef userText,
                         Vx::Ref<Modules::ChatGpt::ChatGptResponse> response);
    void run() override;

    Vx::Ref<ChatGptView> view;
    StringRef userText;
    Vx::Ref<Modules::ChatGpt::ChatGptResponse> response;
    // The session the reply belongs to; null for the one on screen.
    Vx::Ref<ChatSession> session;
    // Set by agent runs only.
    Vx::Ref<ChatSession::MessageList> agentTurns;
    Vx::Ref<TextMap> pendingEditorWrites;
    Vx::Ref<TextMap> snapshot;
};

}  // namespace RiDir
