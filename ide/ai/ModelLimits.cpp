/*
 * Finds a context size by testing the provider id first and then the model id against an ordered
 * prefix table.
 */
#include "ide/ai/ModelLimits.h"

#include <string_view>

namespace RiDir::Modules::ChatGpt {

namespace {

struct PrefixWindow {
    std::string_view prefix;
    int32_t window;
};

// Test order matters: the longer "gpt-4" families come before "gpt-4" itself.
constexpr PrefixWindow prefixTable[] = {
    {"gpt-5", 400000}, {"gpt-4.1", 1047576}, {"gpt-4o", 128000}, {"gpt-4-turbo", 128000}, {"gpt-4", 8192},
    {"gpt-3.5", 16385}, {"o1", 200000},      {"o3", 200000},     {"o4", 200000},
};

}  // namespace

// "gpt-4.1-mini" stops at "gpt-4.1" with 1047576, while "gpt-4-0613" gets as far as "gpt-4" with
// 8192. A null model id counts as empty text, matches no prefix and gets the default.
int32_t ModelLimits::contextWindow(const Vx::Ref<Vx::Lang::String>& providerId, const Vx::Ref<Vx::Lang::String>& modelId) {
    if (providerId && providerId->equals(VX_STR("anthropic").get())) return anthropicContextWindow;
    std::string_view model = modelId ? modelId->view() : std::string_view();
    for (const PrefixWindow& entry : prefixTable)
        if (model.substr(0, entry.prefix.size()) == entry.prefix) return entry.window;
    return defaultContextWindow;
}

}  // namespace RiDir::Modules::ChatGpt
