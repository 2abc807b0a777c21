/*
 * Serves environment variables from two stores under one lock: the C library's table and a list of
 * secrets taken out of it. keepSecretsPrivate moves the entries that isSecretName picks from the
 * first store to the second. Lookups and changes by name try the list first and fall back to the
 * table, and snapshot joins the two for a new child. secretValues filters such a snapshot, while
 * the two name tests touch no shared state.
 */
#include "foundation/process/Environment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/lang/Failures.h"

extern char** environ;

namespace Vx::Lang {

namespace {
// Not recursive: a method that holds it must not call another that takes it. getOrDefault and
// secretValues therefore lock nothing themselves and leave it to get and snapshot.
std::mutex& environmentLock() {
    static std::mutex lock;
    return lock;
}

// The variables keepSecretsPrivate took out of the environment, as "NAME=value", under the lock.
std::vector<std::string>& keptSecrets() {
    static std::vector<std::string> kept;
    return kept;
}

// Returns a pointer into the vector, good only while the lock is held and no entry is added or
// erased. The '=' test stops a prefix from matching: "A_KEY" does not find "A_KEY_2=x", whose
// sixth character is '_'.
std::string* keptEntry(const std::string& name) {
    for (std::string& entry : keptSecrets())
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return &entry;
    return nullptr;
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
    if (const std::string* kept = keptEntry(key)) return String::fromUtf8(std::string_view(*kept).substr(key.size() + 1));
    // getenv points into the live table, so the string is built before the lock is released; a
    // later setenv could change or free that memory.
    const char* value = std::getenv(key.c_str());
    return value ? String::fromUtf8(value) : Ref<String>();
}

bool Environment::set(const Ref<String>& name, const Ref<String>& value) {
    std::string key = nameOf(name);
    if (!value) Failures::nullReference("value");
    std::string text = value->toStdString();
    std::lock_guard<std::mutex> guard(environmentLock());
    // A kept secret is rewritten in the list only, so its new value does not return to the C
    // library's table.
    if (std::string* kept = keptEntry(key)) {
        *kept = key + "=" + text;
        return true;
    }
    return ::setenv(key.c_str(), text.c_str(), 1) == 0;
}

bool Environment::unset(const Ref<String>& name) {
    std::string key = nameOf(name);
    std::lock_guard<std::mutex> guard(environmentLock());
    if (std::string* kept = keptEntry(key)) {
        // The distance from the vector's first element is the entry's index. The erase leaves
        // `kept` dangling, so nothing may use it afterwards.
        keptSecrets().erase(keptSecrets().begin() + (kept - keptSecrets().data()));
        return true;
    }
    // unsetenv also succeeds for a name that is not set, so presence has to be tested first to
    // return false for it.
    if (!std::getenv(key.c_str())) return false;
    return ::unsetenv(key.c_str()) == 0;
}

bool Environment::has(const Ref<String>& name) {
    std::string key = nameOf(name);
    std::lock_guard<std::mutex> guard(environmentLock());
    return keptEntry(key) || std::getenv(key.c_str()) != nullptr;
}

Ref<String> Environment::getOrDefault(const Ref<String>& name, const Ref<String>& defaultValue) {
    Ref<String> value = get(name);
    return value ? value : defaultValue;
}

std::vector<std::string> Environment::snapshot() {
    std::lock_guard<std::mutex> guard(environmentLock());
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    for (const std::string& kept : keptSecrets()) {
        std::string name = kept.substr(0, kept.find('='));
        // A kept name that is also in the table is left out, so the child does not get the same
        // name twice.
        if (!std::getenv(name.c_str())) entries.push_back(kept);
    }
    return entries;
}

void Environment::keepSecretsPrivate() {
    std::lock_guard<std::mutex> guard(environmentLock());
    // Removal waits until the walk is over, because unsetenv shifts the table's pointers and the
    // loop would skip entries.
    std::vector<std::string> names;
    for (char** entry = environ; entry && *entry; ++entry) {
        char* equals = std::strchr(*entry, '=');
        if (!equals || !isSecretName(std::string_view(*entry, static_cast<size_t>(equals - *entry)))) continue;
        std::string name(*entry, static_cast<size_t>(equals - *entry));
        // The copy must come before the zeroing below. With a duplicate name the first entry is
        // kept, the one getenv would have found.
        if (!keptEntry(name)) keptSecrets().emplace_back(*entry);
        names.push_back(name);
        // A volatile write, so that no compiler drops it as a store nobody reads.
        for (volatile char* c = equals + 1; *c; ++c) *c = 0;
    }
    for (const std::string& name : names) ::unsetenv(name.c_str());
}

}  // namespace Vx::Lang

namespace Vx::Lang {

bool Environment::isSecretName(std::string_view name) {
    // The size test comes first because a shorter name would make the subtraction wrap around.
    // "A_KEY" matches "_KEY", while "KEY" does not.
    auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
    };
    return name.substr(0, 7) == "OSTREL_" || endsWith("_KEY") || endsWith("_TOKEN") || endsWith("_SECRET") ||
           name.find("PASSWORD") != std::string_view::npos;
}

bool Environment::isSessionName(std::string_view name) {
    // The display and the buses; the agents and the keyring; the terminal multiplexers and the
    // terminals that take commands from outside; the Kerberos credential cache; and the names
    // of sockets by path.
    static constexpr std::string_view session[] = {
        "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS",
        "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR", "SSH_AUTH_SOCK", "SSH_AGENT_PID", "GPG_AGENT_INFO",
        "GNOME_KEYRING_CONTROL", "TMUX", "TMUX_PANE", "TMUX_TMPDIR", "STY", "WINDOW", "SCREENDIR", "ZELLIJ",
        "ZELLIJ_SESSION_NAME", "ZELLIJ_SOCKET_DIR", "KITTY_WINDOW_ID", "KITTY_PID", "KITTY_PUBLIC_KEY", "WEZTERM_PANE",
        "ALACRITTY_WINDOW_ID", "KONSOLE_DBUS_SERVICE", "KONSOLE_DBUS_SESSION", "KONSOLE_DBUS_WINDOW",
        "GNOME_TERMINAL_SCREEN", "GNOME_TERMINAL_SERVICE", "TERMINATOR_UUID", "TERMINATOR_DBUS_NAME",
        "TERMINATOR_DBUS_PATH", "VSCODE_IPC_HOOK", "VSCODE_GIT_IPC_HANDLE", "EMACS_SOCKET_NAME",
        "HYPRLAND_INSTANCE_SIGNATURE", "KRB5CCNAME"};
    // Names must match in full and in case, so a new variable of a listed program needs its own
    // entry here or in the header's two lists.
    for (std::string_view known : session)
        if (name == known) return true;
    for (std::string_view known : socketNames)
        if (name == known) return true;
    for (std::string_view known : containerEngineNames)
        if (name == known) return true;
    return false;
}

std::vector<std::string> Environment::secretValues() {
    std::vector<std::string> values;
    for (const std::string& entry : snapshot()) {
        size_t equals = entry.find('=');
        // Skips empty values: in "A_TOKEN=" the '=' is at 7 and the size is 8. An empty string
        // would match everywhere in a text searched for secrets.
        if (equals == std::string::npos || equals + 1 >= entry.size()) continue;
        if (isSecretName(std::string_view(entry).substr(0, equals))) values.push_back(entry.substr(equals + 1));
    }
    return values;
}

}  // namespace Vx::Lang
