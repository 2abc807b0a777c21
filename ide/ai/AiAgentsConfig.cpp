#include "ide/ai/AiAgentsConfig.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonFileReading.h"
#include "foundation/lang/Exception.h"
#include "ide/ai/CredentialStore.h"
#include "ide/settings/WholeNumber.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {

bool sameText(const Ref<String>& a, const Ref<String>& b) {
    return (String::isNullOrEmpty(a) && String::isNullOrEmpty(b)) || (a && b && a->equals(b.get()));
}

}  // namespace

AiAgentsConfig::AiAgentsConfig()
    : services(Vx::make<ServiceList>()),
      instructions(String::empty()),
      allowedCommands(Vx::make<CommandList>()),
      removedProviders_(Vx::make<Vx::Collections::List<StringRef>>()) {}

std::recursive_mutex& AiAgentsConfig::fileLock() {
    static std::recursive_mutex mutex;
    return mutex;
}

AiAgentsConfig::StringRef AiAgentsConfig::configPath() { return VX_STR("config/ai-agents.json"); }

Ref<AiAgentsConfig> AiAgentsConfig::load() {
    std::lock_guard<std::recursive_mutex> guard(fileLock());
    auto config = Vx::make<AiAgentsConfig>();
    // Every key and every entry on its own: what cannot be taken keeps its default, a list
    // keeps its good entries, and the file as it was is kept beside before a save replaces it.
    Vx::Json::JsonFileReading file(configPath(), Vx::Json::JsonFileReading::Written::Back);
    Vx::Json::JsonFields root = file.root();
    root.readString(VX_STR("instructions"), config->instructions);
    // An older file's name for the switch counts only where the new one is absent: a wrong
    // value of the new one keeps the switch off.
    if (root.has(VX_STR("allowAllCommands")))
        root.readBool(VX_STR("allowAllCommands"), config->allowAllCommands);
    else
        root.readBool(VX_STR("allowAllTools"), config->allowAllCommands);
    WholeNumber::readClamped(root, VX_STR("compactAtPercent"), 10, 95, config->compactAtPercent);
    WholeNumber::readClamped(root, VX_STR("maxToolRoundTrips"), 1, 200, config->maxToolRoundTrips);
    root.readBool(VX_STR("providerWebSearch"), config->providerWebSearch);
    root.readBool(VX_STR("providerCodeExecution"), config->providerCodeExecution);
    Vx::Json::JsonItems commands = root.items(VX_STR("allowedCommands"));
    for (int32_t i = 0; i < commands.size(); i++) {
        // Older files list a command without description as a plain string.
        Ref<Vx::Json::JsonValue> item = commands.value(i);
        if (item && item->isString()) {
            if (!item->asString()->isEmpty())
                config->allowedCommands->add(Vx::make<AllowedCommand>(item->asString(), String::empty()));
            continue;
        }
        Vx::Json::JsonFields entry = commands.fields(i);
        StringRef command = String::empty(), description = String::empty();
        entry.readString(VX_STR("command"), command);
        entry.readString(VX_STR("description"), description);
        if (!command->isEmpty()) config->allowedCommands->add(Vx::make<AllowedCommand>(command, description));
    }
    Vx::Json::JsonItems services = root.items(VX_STR("services"));
    for (int32_t i = 0; i < services.size(); i++) {
        Vx::Json::JsonFields entry = services.fields(i);
        StringRef provider = String::empty(), name = String::empty(), model = String::empty(),
                  workspaceId = String::empty(), fileKey = String::empty();
        entry.readString(VX_STR("provider"), provider);
        if (provider->isEmpty()) continue;
        entry.readString(VX_STR("name"), name);
        if (name->isEmpty()) name = provider;
        entry.readString(VX_STR("apiKey"), fileKey);
        entry.readString(VX_STR("model"), model);
        entry.readString(VX_STR("workspaceId"), workspaceId);
        bool inFile = !fileKey->isEmpty();
        StringRef key = inFile ? fileKey : CredentialStore::lookup(provider);
        auto service = Vx::make<AiService>(provider, name, key, model);
        service->workspaceId = workspaceId;
        service->loadedKey = inFile ? String::empty() : key;
        service->keyInFile = inFile;
        config->services->add(service);
    }
    return config;
}

void AiAgentsConfig::update(const Vx::Lang::Function<bool(AiAgentsConfig&)>& edit) {
    VX_FRAME();
    std::lock_guard<std::recursive_mutex> guard(fileLock());
    Ref<AiAgentsConfig> config = load();
    if (edit(*config)) config->save();
}

void AiAgentsConfig::save() {
    VX_FRAME();
    std::lock_guard<std::recursive_mutex> guard(fileLock());
    const bool holdsSecret = holdsKey();
    for (const StringRef& provider : *removedProviders_)
        if (!getService(provider)) CredentialStore::remove(provider);
    for (const Ref<AiService>& service : *services) {
        if (service->keyInFile) {
            // Moves out of the file only once the Secret Service holds it.
            if (CredentialStore::store(service->provider, service->apiKey)) service->keyInFile = false;
        } else if (!sameText(service->apiKey, service->loadedKey)) {
            CredentialStore::store(service->provider, service->apiKey);
        }
    }
    if (!Vx::IO::File(VX_STR("config")).exists()) Vx::IO::File::createDirectory(VX_STR("config"));
    // A file that held a key, or holds one still, is written as a secret: never through a link,
    // its other names emptied, and for the user alone.
    auto writer = Vx::make<Vx::IO::AtomicFileWriter>(configPath(), holdsSecret ? Vx::IO::AtomicFileWriter::Holds::Secret
                                                                                : Vx::IO::AtomicFileWriter::Holds::Ordinary);
    if (holdsSecret) writer->setMode(0600);
    writer->writeString(toJsonText());
    writer->commit();
    removedProviders_->clear();
    for (const Ref<AiService>& service : *services)
        if (!service->keyInFile) service->loadedKey = service->apiKey;
}

AiAgentsConfig::StringRef AiAgentsConfig::toJsonText() const {
    VX_FRAME();
    auto list = Vx::make<JsonArray>();
    for (const Ref<AiService>& service : *services) {
        auto entry = Vx::make<JsonObject>();
        // Only a key that an older file held and no Secret Service has taken yet goes back.
        if (service->keyInFile && !String::isNullOrEmpty(service->apiKey))
            entry->putString(VX_STR("apiKey"), service->apiKey);
        entry->putString(VX_STR("provider"), service->provider ? service->provider : String::empty());
        entry->putString(VX_STR("name"), service->name ? service->name : String::empty());
        entry->putString(VX_STR("model"), service->model ? service->model : String::empty());
        entry->putString(VX_STR("workspaceId"), service->workspaceId ? service->workspaceId : String::empty());
        list->addObject(entry);
    }
    auto root = Vx::make<JsonObject>();
    root->putArray(VX_STR("services"), list);
    root->putString(VX_STR("instructions"), instructions ? instructions : String::empty());
    root->putBool(VX_STR("allowAllCommands"), allowAllCommands);
    root->putInt(VX_STR("compactAtPercent"), compactAtPercent);
    root->putInt(VX_STR("maxToolRoundTrips"), maxToolRoundTrips);
    root->putBool(VX_STR("providerWebSearch"), providerWebSearch);
    root->putBool(VX_STR("providerCodeExecution"), providerCodeExecution);
    auto commands = Vx::make<JsonArray>();
    for (const Ref<AllowedCommand>& allowed : *allowedCommands) {
        auto entry = Vx::make<JsonObject>();
        entry->putString(VX_STR("command"), allowed->command ? allowed->command : String::empty());
        entry->putString(VX_STR("description"), allowed->description ? allowed->description : String::empty());
        commands->addObject(entry);
    }
    root->putArray(VX_STR("allowedCommands"), commands);
    return root->toJsonString();
}

void AiAgentsConfig::upsert(const Ref<AiService>& service) {
    for (int32_t i = 0; i < services->getSize(); i++) {
        if (services->get(i)->provider->equals(service->provider.get())) {
            services->set(i, service);
            return;
        }
    }
    services->add(service);
}

Ref<AiService> AiAgentsConfig::getService(const StringRef& provider) const {
    for (const Ref<AiService>& service : *services)
        if (service->provider->equals(provider.get())) return service;
    return nullptr;
}

bool AiAgentsConfig::holdsKey() const {
    for (const Ref<AiService>& service : *services)
        if (service->keyInFile) return true;
    return false;
}

Ref<AiService> AiAgentsConfig::firstService() const { return services->getSize() > 0 ? services->get(0) : nullptr; }

bool AiAgentsConfig::remove(const StringRef& provider) {
    for (int32_t i = 0; i < services->getSize(); i++) {
        if (services->get(i)->provider->equals(provider.get())) {
            services->removeAt(i);
            removedProviders_->add(provider);
            return true;
        }
    }
    return false;
}

Ref<AllowedCommand> AiAgentsConfig::findCommand(const StringRef& command) const {
    for (const Ref<AllowedCommand>& entry : *allowedCommands)
        if (entry->command && entry->command->equals(command.get())) return entry;
    return nullptr;
}

bool AiAgentsConfig::removeCommand(const StringRef& command) {
    for (int32_t i = 0; i < allowedCommands->getSize(); i++) {
        if (allowedCommands->get(i)->command && allowedCommands->get(i)->command->equals(command.get())) {
            allowedCommands->removeAt(i);
            return true;
        }
    }
    return false;
}

}  // namespace RiDir
