// RiDir::AiAgentsConfig: the AI settings, read from and written to "config/ai-agents.json".
//
// There is no cached instance: every user loads a fresh object, changes it and saves it. The
// service keys live in the credential store (CredentialStore), one per provider id, never in
// the file; a key that an older file still holds moves to the store on the next save (and
// stays in the file only while no Secret Service takes it, so that no key is lost).
//
// The main thread (settings, dialogs, chat panel) and the agent's tool worker (the allow-list
// tools) both load and save, so one process-wide lock guards every load and save, and `update`
// holds it across a whole load-change-save: a reader never sees a half-written file (the file
// is replaced whole) and two editors never write back each other's stale lists.
#pragma once

#include <mutex>

#include "foundation/collections/List.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/ai/AiService.h"
#include "ide/ai/AllowedCommand.h"

namespace RiDir {

class AiAgentsConfig : public Vx::Lang::Object {
    VX_OBJECT(AiAgentsConfig, "RiDir.AiAgentsConfig", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using ServiceList = Vx::Collections::List<Vx::Ref<AiService>>;
    using CommandList = Vx::Collections::List<Vx::Ref<AllowedCommand>>;

    AiAgentsConfig();

    // "config/ai-agents.json", relative to the start-up folder.
    static StringRef configPath();
    // A new configuration from the file; the defaults for whatever is missing or cannot be
    // taken, key by key and entry by entry (what could not be taken is kept beside the file and
    // told, Vx::Json::JsonFileReading). Never raises, never null.
    static Vx::Ref<AiAgentsConfig> load();
    // Loads, lets `edit` change the configuration and saves it, all under the lock; the edit
    // answers false to leave the file alone. Save failures raise.
    static void update(const Vx::Lang::Function<bool(AiAgentsConfig&)>& edit);
    // Writes the keys that changed to the credential store, then the whole file through
    // replace-file, making "config" when missing (as a secret while the file held a key); a
    // failure to write raises.
    void save();
    // The file's text, as save writes it.
    StringRef toJsonText() const;

    // Replaces the first service with the same provider id in place, else appends it.
    void upsert(const Vx::Ref<AiService>& service);
    Vx::Ref<AiService> getService(const StringRef& provider) const;
    Vx::Ref<AiService> firstService() const;
    // Removes the first service with that provider id; true when one was removed. Its key
    // leaves the credential store at the next save.
    bool remove(const StringRef& provider);
    Vx::Ref<AllowedCommand> findCommand(const StringRef& command) const;
    bool removeCommand(const StringRef& command);
    bool hasAny() const { return services->getSize() > 0; }
    // Whether the file holds a service key (one an older file held, that no Secret Service has
    // taken yet): it is then written as a secret.
    bool holdsKey() const;

    // The lock every load and save takes; hold it to make a longer sequence one step.
    static std::recursive_mutex& fileLock();

    Vx::Ref<ServiceList> services;
    StringRef instructions;
    // The commands the agent may run without the global switch, in file order.
    Vx::Ref<CommandList> allowedCommands;
    bool allowAllCommands = false;
    int32_t compactAtPercent = 75;
    int32_t maxToolRoundTrips = 20;
    bool providerWebSearch = false;
    bool providerCodeExecution = false;

private:
    // Provider ids whose service was removed since the load; their keys go at the next save.
    Vx::Ref<Vx::Collections::List<StringRef>> removedProviders_;
};

}  // namespace RiDir
