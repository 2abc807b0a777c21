// Vx::Lang::WriteSandbox: a Landlock ruleset that lets a program write only beneath the folders
// it was made for (and to /dev/null), reading everywhere as before.
//
// The ruleset is made in the parent, before the fork; the child applies it after
// PR_SET_NO_NEW_PRIVS, just before execve (ChildLaunch::restrictWrites). It handles every write
// right the running kernel's Landlock knows: writing, removing and making files and folders of
// every kind, from ABI 2 moving them between folders (REFER), from ABI 3 truncating, from ABI 5
// device ioctls. Below ABI 3 a truncate escapes it (partial); without Landlock there is none.
// Scoped, from ABI 6, the program and what it starts can neither signal a process outside the
// sandbox nor connect to an abstract Unix socket made outside it (a display's, a session bus's);
// from ABI 9 the scoped sandbox also reaches no Unix socket by its path that was made outside it
// (a terminal multiplexer's, a container engine's, any server's).
#pragma once

#include <string>
#include <vector>

#include "foundation/lang/Object.h"

namespace Vx::Lang {

class WriteSandbox : public Object {
    VX_OBJECT(WriteSandbox, "Vx.Lang.WriteSandbox", Object)
public:
    enum class Strength { None, Partial, Full };

    // The Landlock ABI this kernel offers, 0 when none.
    static int abiVersion() noexcept;
    // What a sandbox made now holds back: Full from ABI 3, Partial below, None without.
    static Strength strength() noexcept;

    // Whether a sandbox made now can be scoped (ABI 6 and later).
    static bool scopesOffered() noexcept;
    // Whether a scoped sandbox made now also holds back the Unix sockets reached by path that
    // were made outside it (ABI 9 and later).
    static bool socketPathsHeld() noexcept;

    enum class Scope { Files, FilesSignalsAndSockets };

    // Raises when the kernel offers Landlock but the ruleset cannot be made; without Landlock
    // the sandbox is empty (descriptor -1). The scopes are asked for only where offered.
    // `writableEntries` are granted as they are, each a folder with all beneath it or a file
    // alone: a link among them is passed over, never followed (so a folder whose own top level
    // must stay unwritable can be granted entry by entry).
    explicit WriteSandbox(const std::vector<std::string>& writableFolders, Scope scope = Scope::Files,
                          const std::vector<std::string>& writableEntries = {});
    ~WriteSandbox() override;

    // The ruleset, -1 without Landlock.
    int descriptor() const noexcept { return ruleset_; }

private:
    int ruleset_ = -1;
};

}  // namespace Vx::Lang
