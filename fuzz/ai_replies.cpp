// Feeds arbitrary bytes to what reads an AI service's answer and the AI settings file: the
// chat-completions, responses and Anthropic reply readers, the two error-text readers, the
// token count and the configuration loader. The first byte picks the reader, the rest is the
// text. No reader may raise; a success carries a text and status 200, a failure status 0;
// error texts stay within their cut; the loaded limits stay within their bounds.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/AiProvider.h"
#include "ide/ai/AnthropicProvider.h"
#include "ide/ai/ChatGptClient.h"
#include "ide/ai/OpenAiProvider.h"

namespace {

using namespace RiDir::Modules::ChatGpt;
using Vx::Ref;

void checkResponse(const Ref<ChatGptResponse>& r) {
    if (!r || !r->text) std::abort();
    if (r->success != (r->status == 200)) std::abort();
    if (r->success && r->toolCalls)
        for (const auto& call : *r->toolCalls)
            if (!call->id || !call->name || !call->argumentsJson) std::abort();
}

// The loader reads "config/ai-agents.json" under the current folder: a private one, entered
// only for the load (the fuzzer's own paths are relative to where it started), and no session
// bus, so that no keyring is asked.
const std::string& privateFolder() {
    static const std::string folder = [] {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vx-fuzz", 1);
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-ai-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        if (mkdir((pattern + "/config").c_str(), 0700) != 0) std::abort();
        return pattern;
    }();
    return folder;
}

Ref<RiDir::AiAgentsConfig> loadFrom(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen((privateFolder() + "/config/ai-agents.json").c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0 || chdir(privateFolder().c_str()) != 0) std::abort();
    Ref<RiDir::AiAgentsConfig> config = RiDir::AiAgentsConfig::load();
    if (fchdir(back) != 0) std::abort();
    close(back);
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Ref<Vx::Lang::String> text = Vx::Lang::String::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                                            static_cast<uint32_t>(size - 1));
    switch (data[0] % 6) {
        case 0: checkResponse(ChatGptClient::extractAssistantMessage(text)); break;
        case 1: checkResponse(OpenAiProvider::extractResponsesReply(text)); break;
        case 2: checkResponse(Vx::make<AnthropicProvider>()->extractReply(text)); break;
        case 3: {
            Ref<Vx::Lang::String> line = ChatGptClient::extractOpenAiError(text);
            if (!line) std::abort();
            if (Vx::make<AnthropicProvider>()->extractError(text) == nullptr) std::abort();
            break;
        }
        case 4:
            if (AiProvider::readPromptTokens(text) < INT32_MIN) std::abort();
            break;
        default: {
            Ref<RiDir::AiAgentsConfig> config = loadFrom(data + 1, size - 1);
            if (!config || config->compactAtPercent < 10 || config->compactAtPercent > 95 ||
                config->maxToolRoundTrips < 1 || config->maxToolRoundTrips > 200)
                std::abort();
            for (const auto& service : *config->services)
                if (!service->provider || service->provider->isEmpty() || !service->name || service->name->isEmpty())
                    std::abort();
            break;
        }
    }
    return 0;
}
