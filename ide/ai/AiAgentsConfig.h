// RiDir::AiAgentsConfig: the configured AI services, read from and written to
// "config/ai-agents.json".
//
// Every user loads a fresh object, changes it and saves it. API keys are never written to the
// file; this build has no credential store, so a key lives only in the objects of the running
// IDE (a key found in an older file is still read).
#pragma once

#include "foundation/collections/List.h"
#include "foundation/json/JsonArray.h"
#include "foundation/lang/String.h"
#include "ide/ai/AiService.h"

namespace RiDir {

class AiAgentsConfig : public Vx::Lang::Object {
    VX_OBJECT(AiAgentsConfig, "RiDir.AiAgentsConfig", Vx::Lang::Object)
public:
    using ServiceList = Vx::Collections::List<Vx::Ref<AiService>>;

    AiAgentsConfig();

    // "config/ai-agents.json", relative to the start-up folder.
    static Vx::Ref<Vx::Lang::String> configPath();
    // A new configuration from the file; the defaults for whatever is missing or unreadable.
    static Vx::Ref<AiAgentsConfig> load();
    // Replaces the service with the same provider id in place, else appends it.
    void upsert(const Vx::Ref<AiService>& service);
    // Removes the first service with that provider id; true when one was removed.
    bool remove(const Vx::Ref<Vx::Lang::String>& provider);
    Vx::Ref<AiService> getService(const Vx::Ref<Vx::Lang::String>& provider) const;
    // Writes the whole configuration, making "config" when missing; failures raise.
    void save();

    Vx::Ref<ServiceList> services;
    Vx::Ref<Vx::Lang::String> instructions;
    bool allowAllCommands = false;
    int32_t compactAtPercent = 75;
    int32_t maxToolRoundTrips = 20;
    bool providerWebSearch = false;
    bool providerCodeExecution = false;

private:
    // Members of the file this build does not model yet, written back unchanged.
    Vx::Ref<Vx::Json::JsonArray> keptAllowedCommands;
};

}  // namespace RiDir
