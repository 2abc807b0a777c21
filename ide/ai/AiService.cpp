/*
 * Fills a service record from the four given texts; workspaceId starts as the empty text, to be
 * set afterwards.
 */
#include "ide/ai/AiService.h"

namespace RiDir {

AiService::AiService(const Vx::Ref<Vx::Lang::String>& provider, const Vx::Ref<Vx::Lang::String>& name,
                     const Vx::Ref<Vx::Lang::String>& apiKey, const Vx::Ref<Vx::Lang::String>& model)
    : provider(provider), name(name), apiKey(apiKey), model(model), workspaceId(Vx::Lang::String::empty()) {}

}  // namespace RiDir
