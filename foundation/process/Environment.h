// Vx::Lang::Environment: the process's environment variables.
//
// Every read and change goes through one process-wide lock, and children are started with a
// copy of the variables taken under that lock (snapshot), never with the live table: a change
// made on one thread therefore cannot race a child being started on another.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/lang/String.h"

namespace Vx::Lang {

// The environment a child gets: the one the user gave the IDE, or that one without the variables
// that may hold secrets (Environment::isSecretName), for every program started for the agent or
// for an extension; a confined child (the agent's commands) loses the names that lead to the
// user's desktop session as well (Environment::isSessionName), while an extension's or the user's
// own command may need the display.
enum class ChildEnvironment : uint8_t { Whole, WithoutSecrets, Confined };

class Environment : public Object {
    VX_OBJECT(Environment, "Vx.Lang.Environment", Object)
public:
    // The value, or null when the variable is not set.
    static Ref<String> get(const Ref<String>& name);
    static bool set(const Ref<String>& name, const Ref<String>& value);
    // True when the variable was set and has been removed.
    static bool unset(const Ref<String>& name);
    static bool has(const Ref<String>& name);
    static Ref<String> getOrDefault(const Ref<String>& name, const Ref<String>& defaultValue);

    // Every "NAME=value" entry as it stands now, for the environment of a new child.
    static std::vector<std::string> snapshot();

    // Whether a variable of this name may hold a secret that programs started for the agent or
    // for an extension must not see: the IDE's own OSTREL_ variables, names ending in _KEY,
    // _TOKEN or _SECRET, and names holding PASSWORD.
    static bool isSecretName(std::string_view name);
    // Whether a variable of this name leads to a server of the user's session, or holds one of
    // its credentials: the display, the session and accessibility buses, the ssh and gpg agents,
    // the keyring, the user's runtime folder, a terminal multiplexer (tmux, screen, zellij), a
    // terminal or editor that takes commands from outside, a window manager's command socket,
    // the sound servers, a container engine, the Kerberos credential cache.
    static bool isSessionName(std::string_view name);
    // The session names among them that name a server by its socket's path ("unix://path",
    // "unix:path" or the path): the terminals and editors that take commands from outside, the
    // window managers' command sockets and the sound servers; and the container engines' hosts
    // (a user of their group is root).
    static constexpr std::string_view socketNames[] = {
        "KITTY_LISTEN_ON", "WEZTERM_UNIX_SOCKET", "ALACRITTY_SOCKET", "NVIM", "NVIM_LISTEN_ADDRESS", "VSCODE_IPC_HOOK_CLI",
        "SWAYSOCK", "I3SOCK", "NIRI_SOCKET", "PULSE_SERVER", "PIPEWIRE_REMOTE"};
    static constexpr std::string_view containerEngineNames[] = {"DOCKER_HOST", "CONTAINER_HOST", "CONTAINERD_ADDRESS"};
    // The values those variables hold now (the non-empty ones), for hiding them in what is shown.
    static std::vector<std::string> secretValues();

    // Takes the variables that may hold secrets out of the process's environment: each value is
    // copied into memory of the process's own, overwritten with zeros where it stood (the
    // environment block the kernel shows in /proc/<pid>/environ) and the variable removed from
    // the C library's table. get, has, set, unset and snapshot go on seeing them, so the
    // process and the children that get the whole environment keep them for the run. Called
    // once at start-up, before any thread reads the environment.
    static void keepSecretsPrivate();
};

}  // namespace Vx::Lang
