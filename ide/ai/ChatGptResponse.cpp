/*
 * Builds the outcomes of a request so that flag and status agree: both success forms carry 200,
 * and fail carries 0 because no HTTP status exists.
 */
#include "ide/ai/ChatGptResponse.h"

namespace RiDir::Modules::ChatGpt {

Vx::Ref<ChatGptResponse> ChatGptResponse::ok(const Vx::Ref<Vx::Lang::String>& text) {
    return Vx::make<ChatGptResponse>(true, 200, text);
}

Vx::Ref<ChatGptResponse> ChatGptResponse::okWithTools(const Vx::Ref<Vx::Lang::String>& text,
                                                      const Vx::Ref<ToolCallList>& toolCalls) {
    auto response = Vx::make<ChatGptResponse>(true, 200, text);
    // The constructor leaves toolCalls null, so a reader tests it before use on responses from the
    // other makers.
    response->toolCalls = toolCalls;
    return response;
}

Vx::Ref<ChatGptResponse> ChatGptResponse::httpError(int32_t status, const Vx::Ref<Vx::Lang::String>& text) {
    return Vx::make<ChatGptResponse>(false, status, text);
}

Vx::Ref<ChatGptResponse> ChatGptResponse::fail(const Vx::Ref<Vx::Lang::String>& text) {
    return Vx::make<ChatGptResponse>(false, 0, text);
}

}  // namespace RiDir::Modules::ChatGpt
