/*
 * Measures a chat request in characters, part by part, and gives the ratio and the token limits to
 * judge it by. Ratios are whole numbers of characters per token times 100, so 350 means 3.5.
 * calibrate stores the measured ratio in the session, where charsPerTokenX100 finds it at the next
 * estimate; until then the provider's name decides.
 */
#include "ide/chat/ChatContextSize.h"

#include <algorithm>
#include <string>

#include "ide/agent/IdeAgentTools.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/AiText.h"
#include "ide/ai/ModelLimits.h"
#include "ide/chat/ChatConversation.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Modules::ChatGpt::AiText;
using Modules::ChatGpt::ChatMessage;

namespace {

// Prefixed: the unity build puts this file beside the panel's, which has helpers of its own.
int32_t csLen(const Ref<String>& text) { return text ? text->length() : 0; }

}  // namespace

int32_t ChatContextSize::charsPerTokenX100(const Ref<ChatSession>& session) {
    // A stored ratio comes from a file and is held to the range a calibration gives.
    if (session && session->charsPerTokenX100 > 0)
        return std::min(std::max(session->charsPerTokenX100, minCharsPerTokenX100), maxCharsPerTokenX100);
    return session && session->provider && session->provider->view() == "anthropic" ? anthropicCharsPerTokenX100
                                                                                     : openAiCharsPerTokenX100;
}

int32_t ChatContextSize::contextWindowFor(const Ref<ChatSession>& session) {
    return Modules::ChatGpt::ModelLimits::contextWindow(session ? session->provider : nullptr,
                                                        session ? session->model : nullptr);
}

int32_t ChatContextSize::compactThresholdFor(const Ref<ChatSession>& session) {
    // Dividing first keeps the product small and loses only the window's last two digits: a window
    // of 200000 at 80 percent gives 2000 * 80 = 160000.
    return contextWindowFor(session) / 100 * AiAgentsConfig::load()->compactAtPercent;
}

int64_t ChatContextSize::pendingContextChars(const Ref<ChatSession>& session, const Ref<MessageList>& messages) {
    int32_t a = session ? session->summarizedCount : 0;
    // The summary stands for messages b to a - 1, while the leading system messages still count.
    // With summarizedCount 6 and one system message, 1 to 5 are left out, and 0 and everything
    // from 6 on are added up.
    int32_t b = a >= 1 ? std::min(ChatConversation::leadingSystemCount(messages), a) : 0;
    int64_t total = session ? csLen(session->contextSummary) : 0;
    for (int32_t i = 0; i < messages->getSize(); i++)
        if (!(a >= 1 && b <= i && i < a)) total += csLen(messages->get(i)->content);
    return total;
}

int64_t ChatContextSize::toolCallArgChars(const Ref<MessageList>& messages) {
    // Arguments are held outside a message's content, so pendingContextChars does not include
    // them.
    int64_t total = 0;
    for (int32_t i = 0; i < messages->getSize(); i++) {
        const Ref<ChatMessage>& m = messages->get(i);
        for (int32_t j = 0; m->toolCalls && j < m->toolCalls->getSize(); j++) total += csLen(m->toolCalls->get(j)->argumentsJson);
    }
    return total;
}

int64_t ChatContextSize::agentPromptChars(const StringRef& folder) {
    return csLen(IdeAgentTools::systemPromptForAgent(folder ? folder : String::empty())) +
           csLen(IdeAgentTools::userInstructionsForAgent());
}

int64_t ChatContextSize::toolSchemaChars() {
    Ref<Modules::ChatGpt::AiProvider::ToolSpecList> specs = IdeAgentTools::specs();
    int64_t total = 0;
    for (int32_t i = 0; i < specs->getSize(); i++)
        total += csLen(specs->get(i)->name) + csLen(specs->get(i)->description) + csLen(specs->get(i)->parametersJson);
    return total;
}

void ChatContextSize::calibrate(const Ref<ChatSession>& session, const Ref<Modules::ChatGpt::ChatGptResponse>& response,
                                int64_t requestChars) {
    // Without a positive token count there is nothing to divide by, and the ratio in use stays.
    if (!session || !response || response->promptTokens < 1 || requestChars < 1) return;
    // In 64 bits: a long history holds more than 21 million characters, whose hundredfold passes
    // the 32-bit range.
    const int64_t measured = requestChars * 100 / response->promptTokens;
    // 7000 characters counted as 2000 tokens give 350. The limits keep an odd count from skewing
    // later estimates: 1000 characters for 2000 tokens give 50, which is stored as 150.
    const int32_t ratio = static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>(measured, minCharsPerTokenX100), maxCharsPerTokenX100));
    session->charsPerTokenX100 = ratio;
    session->lastPromptTokens = response->promptTokens;
    AiText::log("[chat.tokens] provider counted " + std::to_string(response->promptTokens) + " prompt tokens for " +
                std::to_string(requestChars) + " chars -> chars/token x100=" + std::to_string(ratio));
}

}  // namespace RiDir
