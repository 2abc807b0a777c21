// RiDir::AiAgentsConfig: the configured AI services, read from and written to
// "config/ai-agents.json".
//
// Every user loads a fresh object, changes it and saves it. This build has no credential store,
// so a key typed in this run is kept for the run only, in the process-wide session keys by
// provider id, and every load gives it back; it is never written to the file. A key that an
// older file holds stays in the file, so that saving or removing another service loses no
// key. The Add AI Service dialog says where a typed key is kept.
#pragma once

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/json/JsonArray.h"
#include "foundation/lang/String.h"
#include "ide/ai/AiService.h"
#include "ide/ai/AllowedCommand.h"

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
    // Removes the first service with that provider id and its session key; true when one was
    // removed.
    bool remove(const Vx::Ref<Vx::Lang::String>& provider);
    Vx::Ref<AiService> getService(const Vx::Ref<Vx::Lang::String>& provider) const;
    // Writes the whole configuration, making "config" when missing; failures raise. Keys not
    // from the file become (or stop being, when empty) session keys.
    void save();
    // The file's text, as save writes it.
    Vx::Ref<Vx::Lang::String> toJsonText() const;
    // What save does once the file is written: keys not from the file become (or stop being)
    // session keys.
    void keepTypedKeys() const;
    // The key typed for the provider in this run; "" when none.
    static Vx::Ref<Vx::Lang::String> sessionKey(const Vx::Ref<Vx::Lang::String>& provider);

    Vx::Ref<ServiceList> services;
    Vx::Ref<Vx::Lang::String> instructions;
    // The shell commands the agent is told to prefer, in file order ("allowedCommands": objects
    // with "command" and "description"; a plain string is a command without description).
    Vx::Ref<Vx::Collections::List<Vx::Ref<AllowedCommand>>> allowedCommands;
    bool allowAllCommands = false;
    int32_t compactAtPercent = 75;
    int32_t maxToolRoundTrips = 20;
    bool providerWebSearch = false;
    bool providerCodeExecution = false;

private:
    using KeyMap = Vx::Collections::HashMap<Vx::Ref<Vx::Lang::String>, Vx::Ref<Vx::Lang::String>>;
    static KeyMap& sessionKeys();
};

}  // namespace RiDir
