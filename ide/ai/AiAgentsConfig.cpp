#include "ide/ai/AiAgentsConfig.h"

#include <algorithm>

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Exception.h"
#include "ide/settings/ConfigFile.h"
#include "ide/settings/WholeNumber.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonArray;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {

// The key's string; "" when absent. A value of another kind raises, which ends the reading.
Ref<String> strOf(const Ref<JsonObject>& object, const char* key) {
    Ref<String> name = String::fromUtf8(key);
    return object->has(name) ? object->getString(name) : String::empty();
}

bool boolOf(const Ref<JsonObject>& object, const char* key, bool fallback) {
    Ref<String> name = String::fromUtf8(key);
    return object->has(name) ? object->getBool(name) : fallback;
}

int32_t clampedInt(const Ref<JsonObject>& object, const char* key, int32_t fallback, int32_t low, int32_t high) {
    Ref<String> name = String::fromUtf8(key);
    int64_t value = 0;
    if (!object->has(name) || !WholeNumber::readJson(object->getValue(name), value)) return fallback;
    return WholeNumber::clamp(value, low, high);
}

}  // namespace

AiAgentsConfig::AiAgentsConfig()
    : services(Vx::make<ServiceList>()), instructions(String::empty()), allowedCommands(Vx::make<Vx::Collections::List<Ref<AllowedCommand>>>()) {}

Ref<String> AiAgentsConfig::configPath() { return VX_STR("config/ai-agents.json"); }

Ref<AiAgentsConfig> AiAgentsConfig::load() {
    auto config = Vx::make<AiAgentsConfig>();
    try {
        Ref<JsonObject> root = ConfigFile::readObject(configPath());
        if (!root) return config;
        config->instructions = strOf(root, "instructions");
        if (root->has(VX_STR("allowAllCommands")))
            config->allowAllCommands = root->getBool(VX_STR("allowAllCommands"));
        else
            config->allowAllCommands = boolOf(root, "allowAllTools", false);
        config->compactAtPercent = clampedInt(root, "compactAtPercent", 75, 10, 95);
        config->maxToolRoundTrips = clampedInt(root, "maxToolRoundTrips", 20, 1, 200);
        config->providerWebSearch = boolOf(root, "providerWebSearch", false);
        config->providerCodeExecution = boolOf(root, "providerCodeExecution", false);
        if (root->has(VX_STR("allowedCommands")) && root->getValue(VX_STR("allowedCommands"))->isArray()) {
            Ref<JsonArray> list = root->getArray(VX_STR("allowedCommands"));
            for (int32_t i = 0; i < list->size(); i++) {
                Ref<Vx::Json::JsonValue> item = list->getValue(i);
                if (item && item->isString()) {
                    config->allowedCommands->add(Vx::make<AllowedCommand>(item->asString(), String::empty()));
                } else if (item && item->isObject()) {
                    Ref<JsonObject> entry = item->asObject();
                    Ref<String> command = strOf(entry, "command");
                    if (!command->isEmpty())
                        config->allowedCommands->add(Vx::make<AllowedCommand>(command, strOf(entry, "description")));
                }
            }
        }
        if (root->has(VX_STR("services")) && root->getValue(VX_STR("services"))->isArray()) {
            Ref<JsonArray> list = root->getArray(VX_STR("services"));
            for (int32_t i = 0; i < list->size(); i++) {
                Ref<JsonObject> entry = list->getJsonObject(i);
                Ref<String> provider = strOf(entry, "provider");
                if (provider->isEmpty()) continue;
                Ref<String> name = strOf(entry, "name");
                if (name->isEmpty()) name = provider;
                // A key typed this run is newer than one the file still holds.
                Ref<String> key = sessionKey(provider);
                bool inFile = false;
                if (key->isEmpty()) {
                    key = strOf(entry, "apiKey");
                    inFile = !key->isEmpty();
                }
                auto service = Vx::make<AiService>(provider, name, key, strOf(entry, "model"));
                service->workspaceId = strOf(entry, "workspaceId");
                service->keyInFile = inFile;
                config->services->add(service);
            }
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A damaged file gives what was read before the fault and the defaults for the rest.
    }
    return config;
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

AiAgentsConfig::KeyMap& AiAgentsConfig::sessionKeys() {
    // Main thread only, like every user of the configuration; released with the process.
    static Ref<KeyMap> keys = Vx::make<KeyMap>();
    return *keys;
}

Ref<String> AiAgentsConfig::sessionKey(const Ref<String>& provider) {
    if (!provider || !sessionKeys().containsKey(provider)) return String::empty();
    return sessionKeys().get(provider);
}

bool AiAgentsConfig::remove(const Ref<String>& provider) {
    for (int32_t i = 0; i < services->getSize(); i++) {
        if (services->get(i)->provider->equals(provider.get())) {
            services->removeAt(i);
            if (getService(provider) == nullptr) sessionKeys().remove(provider);
            return true;
        }
    }
    return false;
}

Ref<AiService> AiAgentsConfig::getService(const Ref<String>& provider) const {
    for (int32_t i = 0; i < services->getSize(); i++)
        if (services->get(i)->provider->equals(provider.get())) return services->get(i);
    return nullptr;
}

void AiAgentsConfig::save() {
    VX_FRAME();
    if (!Vx::IO::File(VX_STR("config")).exists()) Vx::IO::File::createDirectory(VX_STR("config"));
    Vx::IO::AtomicFileWriter::replaceContents(configPath(), toJsonText());
    // The run keeps the typed keys only once the file is written: a failed save changes nothing.
    keepTypedKeys();
}

Ref<String> AiAgentsConfig::toJsonText() const {
    VX_FRAME();
    auto list = Vx::make<JsonArray>();
    for (int32_t i = 0; i < services->getSize(); i++) {
        const Ref<AiService>& service = services->get(i);
        auto entry = Vx::make<JsonObject>();
        // A key is a secret: only one the file held already goes back into it.
        bool hasKey = service->apiKey && !service->apiKey->isEmpty();
        if (hasKey && service->keyInFile) entry->putString(VX_STR("apiKey"), service->apiKey);
        entry->putString(VX_STR("provider"), service->provider);
        entry->putString(VX_STR("name"), service->name);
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
    for (int32_t i = 0; i < allowedCommands->getSize(); i++) {
        const Ref<AllowedCommand>& allowed = allowedCommands->get(i);
        auto entry = Vx::make<JsonObject>();
        entry->putString(VX_STR("command"), allowed->command ? allowed->command : String::empty());
        entry->putString(VX_STR("description"), allowed->description ? allowed->description : String::empty());
        commands->addObject(entry);
    }
    root->putArray(VX_STR("allowedCommands"), commands);
    return root->toJsonString();
}

void AiAgentsConfig::keepTypedKeys() const {
    for (int32_t i = 0; i < services->getSize(); i++) {
        const Ref<AiService>& service = services->get(i);
        if (service->keyInFile) continue;
        if (service->apiKey && !service->apiKey->isEmpty())
            sessionKeys().set(service->provider, service->apiKey);
        else
            sessionKeys().remove(service->provider);
    }
}

}  // namespace RiDir
