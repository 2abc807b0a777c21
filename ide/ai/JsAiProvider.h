// RiDir::JsAiProvider: an AI service whose wire format an installed extension writes in
// JavaScript. The request round is the base's; the URL, headers, body and the reading of
// replies and errors come from the hooks of the descriptor the provider script registered
// through `dovra.ai.register`. The script runs once, at the first hook call, in a runtime of
// this provider's own that sees only the reduced `dovra` (ai, platform); a failed load is
// final and shows in the reply's failure text.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ide/ai/AiProvider.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsRootedValues.h"

namespace RiDir::Js {
class DovraAiHost;
}

namespace RiDir {

class JsAiProvider : public Modules::ChatGpt::AiProvider {
    VX_OBJECT(JsAiProvider, "RiDir.JsAiProvider", Modules::ChatGpt::AiProvider)
public:
    using ChatGptResponse = Modules::ChatGpt::ChatGptResponse;

    JsAiProvider(const StringRef& providerId, const StringRef& providerName, const StringRef& scriptPath,
                 const Vx::Ref<ModelList>& models);

    StringRef endpointUrl() override;
    Vx::Ref<Headers> authHeaders() override;
    StringRef buildBody(const Vx::Ref<MessageList>& messages, const Vx::Ref<ToolSpecList>& tools) override;
    Vx::Ref<ChatGptResponse> extractReply(const StringRef& body) override;
    StringRef extractError(const StringRef& body) override;
    Vx::Ref<ModelList> staticModels() override;
    StringRef displayName() override;

    const StringRef providerId;
    const StringRef providerName;
    const StringRef scriptPath;
    const Vx::Ref<ModelList> models;
    bool loaded = false;
    StringRef lastError;
    Vx::Ref<Vx::Js::JsRuntime> runtime;

private:
    void ensureLoaded();
    // The hook's value; nullopt when it is missing, not callable, the load failed or it threw.
    std::optional<Vx::Js::JsValue> callHook(const char* hook, const std::vector<Vx::Js::JsValue>& arguments);
    Vx::Js::JsValue buildContext();
    Vx::Js::JsValue messagesToJs(const Vx::Ref<MessageList>& messages);
    Vx::Js::JsValue toolsToJs(const Vx::Ref<ToolSpecList>& tools);
    Vx::Ref<ChatGptResponse::ToolCallList> toolCallsFromJs(const Vx::Js::JsValue& reply);

    // Rooted in the runtime's heap; released before the runtime (declared after it).
    std::unique_ptr<Vx::Js::JsRootedValues> descriptor_;
};

}  // namespace RiDir
