// RiDir::Modules::ChatGpt::ChatGptResponse: the outcome of one request to an AI service.
//
// A request never raises for a failure: it answers a failed response whose text is meant for
// the user, with the HTTP status when there was one and 0 when there was none.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/ai/ToolCall.h"

namespace RiDir::Modules::ChatGpt {

class ChatGptResponse : public Vx::Lang::Object {
    VX_OBJECT(ChatGptResponse, "RiDir.Modules.ChatGpt.ChatGptResponse", Vx::Lang::Object)
public:
    using ToolCallList = Vx::Collections::List<Vx::Ref<ToolCall>>;

    ChatGptResponse(bool success, int32_t status, const Vx::Ref<Vx::Lang::String>& text)
        : success(success), status(status), text(text) {}

    static Vx::Ref<ChatGptResponse> ok(const Vx::Ref<Vx::Lang::String>& text);
    // Keeps the very list it is given, not a copy.
    static Vx::Ref<ChatGptResponse> okWithTools(const Vx::Ref<Vx::Lang::String>& text,
                                                const Vx::Ref<ToolCallList>& toolCalls);
    // A failure with that status, whatever the number is.
    static Vx::Ref<ChatGptResponse> httpError(int32_t status, const Vx::Ref<Vx::Lang::String>& text);
    static Vx::Ref<ChatGptResponse> fail(const Vx::Ref<Vx::Lang::String>& text);

    bool success;
    int32_t status;
    Vx::Ref<Vx::Lang::String> text;
    Vx::Ref<ToolCallList> toolCalls;
    // The input tokens the service reported for the request; 0 when it reported none.
    int32_t promptTokens = 0;
};

}  // namespace RiDir::Modules::ChatGpt
