#include "foundation/process/Environment.h"

#include <cstdlib>
#include <mutex>

#include "foundation/lang/Failures.h"

extern char** environ;

namespace Vx::Lang {

namespace {
std::mutex& environmentLock() {
    static std::mutex lock;
    return lock;
}

// The C library reads names up to their NUL; a Vx string may hold one earlier than its end.
std::string nameOf(const Ref<String>& name) {
    if (!name) Failures::nullReference("name");
    return name->toStdString();
}
}  // namespace

Ref<String> Environment::get(const Ref<String>& name) {
    std::string key = nameOf(name);
    std::lock_guard<std::mutex> guard(environmentLock());
    const char* value = std::getenv(key.c_str());
    return value ? String::fromUtf8(value) : Ref<String>();
}

bool Environment::set(const Ref<String>& name, const Ref<String>& value) {
    std::string key = nameOf(name);
    if (!value) Failures::nullReference("value");
    std::string text = value->toStdString();
    std::lock_guard<std::mutex> guard(environmentLock());
    return ::setenv(key.c_str(), text.c_str(), 1) == 0;
}

bool Environment::unset(const Ref<String>& name) {
    std::string key = nameOf(name);
    std::lock_guard<std::mutex> guard(environmentLock());
    if (!std::getenv(key.c_str())) return false;
    return ::unsetenv(key.c_str()) == 0;
}

bool Environment::has(const Ref<String>& name) {
    std::string key = nameOf(name);
    std::lock_guard<std::mutex> guard(environmentLock());
    return std::getenv(key.c_str()) != nullptr;
}

Ref<String> Environment::getOrDefault(const Ref<String>& name, const Ref<String>& defaultValue) {
    Ref<String> value = get(name);
    return value ? value : defaultValue;
}

std::vector<std::string> Environment::snapshot() {
    std::lock_guard<std::mutex> guard(environmentLock());
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    return entries;
}

}  // namespace Vx::Lang
