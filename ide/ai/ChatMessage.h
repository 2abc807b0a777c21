// RiDir::Modules::ChatGpt::ChatMessage: one message of a conversation. Users write the fields
// directly; nothing here checks what they store.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/ai/ToolCall.h"

namespace RiDir::Modules::ChatGpt {

class ChatMessage : public Vx::Lang::Object {
    VX_OBJECT(ChatMessage, "RiDir.Modules.ChatGpt.ChatMessage", Vx::Lang::Object)
public:
    using ToolCallList = Vx::Collections::List<Vx::Ref<ToolCall>>;

    ChatMessage(const Vx::Ref<Vx::Lang::String>& role, const Vx::Ref<Vx::Lang::String>& content)
        : role(role), content(content) {}

    // "system", "user", "assistant" or "tool".
    Vx::Ref<Vx::Lang::String> role;
    // For a tool message, the tool's result as JSON text.
    Vx::Ref<Vx::Lang::String> content;
    // On an assistant message, the calls its reply asked for, in the reply's order; null when
    // there were none. Shared with the response they came from.
    Vx::Ref<ToolCallList> toolCalls;
    // On a tool message: the id of the call it answers and the tool's name.
    Vx::Ref<Vx::Lang::String> toolCallId = Vx::Lang::String::empty();
    Vx::Ref<Vx::Lang::String> name = Vx::Lang::String::empty();
};

}  // namespace RiDir::Modules::ChatGpt
