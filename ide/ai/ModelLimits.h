// RiDir::Modules::ChatGpt::ModelLimits: how many tokens of context a model accepts, from a
// fixed table (the chat panel compacts at a share of it). Every Anthropic model gets one size;
// other models go by the first prefix of the table their id starts with.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace RiDir::Modules::ChatGpt {

class ModelLimits : public Vx::Lang::Object {
    VX_OBJECT(ModelLimits, "RiDir.Modules.ChatGpt.ModelLimits", Vx::Lang::Object)
public:
    // Either argument may be null.
    static int32_t contextWindow(const Vx::Ref<Vx::Lang::String>& providerId, const Vx::Ref<Vx::Lang::String>& modelId);

    static constexpr int32_t defaultContextWindow = 128000;
    static constexpr int32_t anthropicContextWindow = 200000;
};

}  // namespace RiDir::Modules::ChatGpt
