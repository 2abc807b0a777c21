#include "ide/ai/CredentialStore.h"

#include <libsecret/secret.h>

#include <atomic>
#include <map>
#include <set>
#include <mutex>
#include <string>

namespace RiDir {

using Vx::Lang::String;

namespace {

const SecretSchema* keySchema() {
    static const SecretSchema schema = {
        "org.ostrel.Dovra.AiServiceKey",
        SECRET_SCHEMA_NONE,
        {{"provider", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

// Keys of this run that no Secret Service took, by provider id.
std::map<std::string, std::string>& runOnlyKeys() {
    static std::map<std::string, std::string> keys;
    return keys;
}

std::atomic<bool> lastStoreRunOnly{false};

// Every key this run handled (under lock()).
std::set<std::string>& seenKeys() {
    static std::set<std::string> keys;
    return keys;
}

void remember(const std::string& key) {
    if (key.empty()) return;
    std::lock_guard<std::mutex> guard(lock());
    seenKeys().insert(key);
}

std::string idOf(const Vx::Ref<String>& providerId) { return providerId ? providerId->toStdString() : std::string(); }

// The session bus connection is one per process and, by GLib's default, ends the process when
// the bus goes away (a desktop session that ends, a test's private bus). The keyring is not
// worth the IDE: a lost bus only means that no Secret Service answers.
void keepRunningWithoutTheBus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
}

}  // namespace

std::vector<std::string> CredentialStore::keysSeen() {
    std::lock_guard<std::mutex> guard(lock());
    return {seenKeys().begin(), seenKeys().end()};
}

CredentialStore::StringRef CredentialStore::labelFor(const StringRef& providerId) {
    return String::fromUtf8("Ostrel Dovra AI key (" + idOf(providerId) + ")");
}

bool CredentialStore::store(const StringRef& providerId, const StringRef& key) {
    keepRunningWithoutTheBus();
    std::string id = idOf(providerId);
    if (id.empty()) return false;
    if (String::isNullOrEmpty(key)) {
        remove(providerId);
        return !lastStoreRunOnly.load();
    }
    std::string secret = key->toStdString();
    remember(secret);
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT,
                                                 labelFor(providerId)->cString(), secret.c_str(), nullptr, &error,
                                                 "provider", id.c_str(), nullptr);
    if (error) g_error_free(error);
    std::lock_guard<std::mutex> guard(lock());
    if (stored) {
        runOnlyKeys().erase(id);
        lastStoreRunOnly = false;
        return true;
    }
    runOnlyKeys()[id] = secret;
    lastStoreRunOnly = true;
    return false;
}

CredentialStore::StringRef CredentialStore::lookup(const StringRef& providerId) {
    keepRunningWithoutTheBus();
    std::string id = idOf(providerId);
    if (id.empty()) return String::empty();
    {
        // A key this run could not store is newer than anything the service may still hold.
        std::lock_guard<std::mutex> guard(lock());
        auto found = runOnlyKeys().find(id);
        if (found != runOnlyKeys().end()) return String::fromUtf8(found->second);
    }
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(keySchema(), nullptr, &error, "provider", id.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!secret) return String::empty();
    StringRef key = String::fromUtf8(secret);
    remember(secret);
    secret_password_free(secret);
    return key;
}

void CredentialStore::remove(const StringRef& providerId) {
    keepRunningWithoutTheBus();
    std::string id = idOf(providerId);
    if (id.empty()) return;
    {
        std::lock_guard<std::mutex> guard(lock());
        runOnlyKeys().erase(id);
    }
    GError* error = nullptr;
    secret_password_clear_sync(keySchema(), nullptr, &error, "provider", id.c_str(), nullptr);
    if (error) g_error_free(error);
}

bool CredentialStore::keptForRunOnly() { return lastStoreRunOnly.load(); }

bool CredentialStore::isAvailable() {
    keepRunningWithoutTheBus();
    GError* error = nullptr;
    // A service object of its own, not the cached default, so that the answer is of now.
    SecretService* service =
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) g_error_free(error);
    if (!service) return false;
    g_object_unref(service);
    return true;
}

void CredentialStore::reset() {
    std::lock_guard<std::mutex> guard(lock());
    runOnlyKeys().clear();
    lastStoreRunOnly = false;
    secret_service_disconnect();
}

}  // namespace RiDir
