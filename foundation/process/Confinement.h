// Vx::Lang::Confinement: the helper program vxconfine, which shuts a child in namespaces of its
// own before it becomes the program (tools/vxconfine/main.cpp says what it sets up), and what a
// child is kept from there.
//
// The helper lies beside this program's executable. It is read once, at start-up (loadHelper),
// into a sealed memory file, and only that copy is ever executed: a file an agent's command or
// tool could write is never run outside the confinement, however the helper's folder changes
// afterwards. Whether this kernel lets this user make the namespaces is asked once per process
// (support), by the copy, with a bounded wait.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vx::Lang {

// The paths a confined child is kept from, each a real path. Folders that lead to kept ones from
// a folder the child may write are pinned (bound onto themselves), so that none of them can be
// renamed or removed and the kept ones stay where their owner looks for them.
struct ConfinementPlan {
    std::vector<std::string> readOnly;
    // Folders seen empty, files seen as /dev/null.
    std::vector<std::string> hidden;
    std::vector<std::string> pinned;
    // Entries of a read-only folder that stay as writable as they were: each is bound onto
    // itself, so it can be neither removed nor renamed, and nothing new appears beside it.
    std::vector<std::string> writable;
    // Folders the child sees as fresh empty ones of its own (a private /tmp), in which only the
    // plan's other paths and `carried` stay, where they lie and as they are.
    std::vector<std::string> privateFolders;
    std::vector<std::string> carried;
    // The child gets a /dev of its own that holds only the nodes no command can harm anything
    // with (null, zero, full, random, urandom, tty, a ptmx of a devpts instance of its own, a
    // private shm, the fd and standard stream links), and no device node on any other mount
    // opens: no disk, partition or memory device reaches it, whatever its ids and groups.
    bool ownDevices = false;
};

class Confinement {
public:
    enum class Support {
        Ready,
        // The helper file is not there.
        Missing,
        // It is there but is no program file this user may execute (no execute bit, a folder).
        NotExecutable,
        // A script: its interpreter could only read it by a path, and the sealed copy has none.
        Script,
        // The kernel would not execute it (a file of the wrong format, say, or executable memory
        // files forbidden).
        CannotRun,
        // It ran and found that this kernel lets this user make no such namespaces.
        Refused,
        // Its answer did not come within the bound (a loaded machine); it is asked again.
        TimedOut,
    };

    // Reads the helper into the sealed copy, once; later calls do nothing. The IDE calls it at
    // start-up, before any agent can reach the helper's folder; support() calls it too.
    static void loadHelper() noexcept;
    // Whether confined children can be started: the helper's state, and for a helper that can
    // run, the kernel's answer. Asked once per process (a forked child asks again); the probe is
    // given 10 s, and one that ran out of it is asked again at the next call.
    static Support support() noexcept;
    // What is wrong, for a state other than Ready, as a sentence part naming the helper's path,
    // and for a refusal of the system's what the user can change.
    static std::string describe(Support support);
    // The probe's bound.
    static constexpr int64_t probeMillis = 10000;
    // For tests: the bound of the next probes instead of probeMillis (0: back to it).
    static void boundProbe(int64_t millis) noexcept;
    // Where the helper is read from: beside this program's executable ("" when that is unknown).
    static std::string helperPath();
    // The folder that holds this program's executable and its helpers, as a real path.
    static std::string programFolder();
    // Reads this file as the helper from now on, in place of the one beside the executable, and
    // takes its folder for the program's folder; "" goes back to the one beside the executable.
    // For tests: a helper that is missing or broken, a build laid out in a workspace.
    static void useHelper(const std::string& path) noexcept;
    // The sealed copy, -1 when there is none.
    static int helperDescriptor() noexcept;
};

}  // namespace Vx::Lang
