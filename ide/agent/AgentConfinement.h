// RiDir::AgentConfinement: the one list of the places the agent's tools and commands are kept
// from, for the workspace of every tool call that takes a path, every command and every git run
// of the IDE's. The places are worked out once for a workspace and again only when something
// they were worked out from reads otherwise (each path looked at, by what lstat finds, each
// variable, the password database's answer): checking that costs a stat per path, while working
// them out lists the home folder and ~/.ssh and reads ssh's configuration.
//
// The places, each a real path:
// - the IDE's own files: config/, extensions/ and skills/ of the start-up folder, and the folder
//   that holds the IDE's program and its helpers. The file tools neither read nor write them;
//   commands see config/ (the account's tokens, the AI settings) as an empty folder and the rest
//   read-only;
// - the start-up folder as a whole (the IDE runs and copies what lies there: arcfind, help,
//   templates, names that do not exist yet included), or, where the workspace lies in it, the
//   data folders it ships: written by neither;
// - the workspace's .dovra/ (its menus, sessions and repository list): neither read nor written
//   by the file tools, read-only for commands;
// - the compiled-script cache, whose programs the IDE runs in place of compiling a source,
//   wherever commands could write it (in the workspace, or wherever the user may write when no
//   Landlock holds commands back): the same, and made first where it is missing;
// - each repository's git folder: the file tools touch none of it (nor a ".git" file that names
//   one); what a command changes of its settings and hooks RepositoryKeeper puts back after it
//   (a read-only bind would keep a command from removing a folder that holds a repository);
// - the user's own settings: where the workspace is or holds a home folder (or no Landlock keeps
//   commands out of it), the home folder's entries whose names begin with "." (those not made
//   yet included): refused to the file tools; for commands the home folder's top level is
//   read-only and its other entries stay as writable as they were. What a dot entry that is a
//   link leads to, the global git configuration and a configuration folder moved into the
//   workspace (XDG_CONFIG_HOME, GIT_CONFIG_GLOBAL, GIT_CONFIG_SYSTEM) are kept the same way;
// - what a link in one of the IDE's own places (config/, extensions/, skills/, the start-up
//   folder's data, .dovra/) leads to: the IDE reads and runs it through the link, so it is kept
//   as the place that holds the link (a config/account.json that leads into the workspace is
//   hidden there);
// - the user's keys and credentials (one table, userSecrets in the .cpp, the files and sockets
//   ssh's configuration names for keys, agents and master connections, its Include and Match
//   blocks followed): refused to the file tools, hidden from commands. ~/.ssh is hidden whole
//   but for what ssh and git read there without a key (known_hosts*, the configuration and the
//   files it includes or names for known hosts and certificates, public keys), so a key put
//   there at any depth, under any name, is never read.
// Commands also see the desktop session's sockets hidden (the X11 folder, the runtime folder,
// the ssh and gpg agents', a session bus named by path, tmux's and screen's folders, the
// container engines' sockets; a socket by itself, never by hiding its folder, which may hold
// what ordinary work reads, and in a folder of the session's own with the other sockets there;
// a session folder that holds the workspace is named as reachable); where the kernel's Landlock cannot hold back the sockets
// reached by path, /tmp is a private one of the command's own. The folders that lead from the
// workspace to a kept place are pinned, so no command can rename one and put a folder of its own
// where the IDE looks. The mechanism is Vx::Lang::Confinement's; this class says what it keeps.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/process/Confinement.h"

namespace RiDir {

class AgentConfinement {
public:
    enum class Keep { ReadOnly, Hidden };

    struct Place {
        std::string path;
        Keep keep;
        // Whether the file tools may read there (they never write in any place).
        bool toolsRead;
        // What the place is, for a refusal: "the IDE's own files".
        std::string what;
        // The place is not the folder `path` but its entries whose names begin with ".", those
        // not made yet included.
        bool dotEntries = false;
        // Of a hidden folder, the paths in it that stay readable (by name; the folders that
        // lead to them are listed too): commands see the folder as an empty one of its own
        // that holds these alone, read-only, and the file tools read these alone. Everything
        // else there is covered, whatever is made there later; nothing there is written.
        std::vector<std::string> shown{};
    };

    // The places for a workspace given by its real path ("" when none is open).
    explicit AgentConfinement(std::string workspace);

    const std::vector<Place>& places() const { return places_; }
    // The place that a file tool may not read at this real path (a path in a git folder
    // included), null when it may.
    const Place* refusingRead(const std::string& real) const;
    // A repository's own folder, or a ".git" file that names one, anywhere in the workspace.
    const Place* gitFolderRefusal(const std::string& real) const;
    // The place that a tool may not write at this real path, null when it may. The workspace's
    // own skills folder in .dovra/ is the one part of a place that a tool of the agent writes
    // (add_skill), when `workspaceSkills` says the writer is that tool.
    const Place* refusingWrite(const std::string& real, bool workspaceSkills = false) const;

    // For a command: makes what must exist to be kept (the workspace's .dovra/) and gives the
    // plan: every place that exists read-only, config/ and the session's sockets hidden, the
    // folders that lead to them from the workspace pinned. A reason in `refusal` when no
    // command may run in this workspace.
    Vx::Lang::ConfinementPlan commandPlan(std::string& refusal);
    // The session's folders that the last plan could not hide, since they hold the workspace.
    const std::vector<std::string>& reachable() const { return reachable_; }
    // Where the last plan keeps the workspace's top level by the write sandbox: the entries
    // commands may write there, each granted as it is, in place of the workspace itself (empty:
    // the workspace is granted whole).
    const std::vector<std::string>& grantedEntries() const { return grantedEntries_; }
    // Why commands of the last plan can change nothing at the workspace's top level, as a
    // sentence ("" when they can): it lies in a kept place, or it is a home folder.
    const std::string& readOnlyWorkspace() const { return readOnlyWorkspace_; }

    // Whether an agent's command could write the file at this real path: it lies where
    // commands write (the workspace, or anywhere the user may write where no Landlock holds
    // them back) and in no place kept from them.
    bool commandsMayWrite(const std::string& real) const;
    // The place that holds another name of this file (the same device and inode), for a file
    // with more than one name; null when none does. Only what lies on the file's device is
    // searched, and at most keptNameSearchLimit entries: past them `unsearched` is set (the
    // file could be another name of a kept one) and the place is the one not searched through.
    static inline int keptNameSearchLimit = 20000;
    const Place* keptNameOf(const struct stat& file, bool& unsearched) const;

    // Whether one real path lies in the other (or is it).
    static bool within(const std::string& inner, const std::string& outer);

    // What changed less than this long before it was read is read again at the next use, since
    // a file system's time stamps are coarser than the changes they stamp. Tests that change a
    // place right after a use take 0.
    static inline int64_t settledMillis = 2000;
    // The most entries looked through for links in the IDE's own places, in all.
    static inline int linkSearchLimit = 20000;

private:
    // The places, worked out afresh.
    void workOut();
    void addLinkTargets();
    // The user's own settings and credentials, and the parts of the plan that keep them.
    void addUserPlaces();
    void planUserPlaces(Vx::Lang::ConfinementPlan& plan);
    void planShownEntries(Vx::Lang::ConfinementPlan& plan);
    void planSessionSockets(Vx::Lang::ConfinementPlan& plan, const std::string& homeFolder);
    // Why the plan cannot be set up, when it takes more mounts than the kernel allows ("" when
    // it does not).
    std::string mountBoundRefusal(const Vx::Lang::ConfinementPlan& plan) const;
    std::string workspace_;
    std::string startup_;
    std::vector<Place> places_;
    std::vector<std::string> reachable_;
    std::vector<std::string> grantedEntries_;
    std::string readOnlyWorkspace_;
    // The home folders (HOME's and the user's own in the password database), as real paths.
    std::vector<std::string> homes_;
    // Settings named where nothing is yet, which the plan makes so that they can be kept: a
    // path and whether it is a folder.
    std::vector<std::pair<std::string, bool>> settingsToMake_;
    // The compiled-script cache folder, where the plan makes it ("" when it is there or kept
    // otherwise).
    std::string cacheToMake_;
};

}  // namespace RiDir
