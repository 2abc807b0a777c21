// RiDir::GitHelper: the one place that talks to the git program, and the questions about
// repositories on disk that need no git at all.
//
// git runs without a shell: every command is an argument vector whose first element is the
// settings' gitPath (a name, found at a trusted place of PATH and given by its absolute path, or
// the path the user set; gitProgram), so a path, a branch
// name or a commit message always reaches git as one literal argument; a path is always put
// after "--" and every run has literal pathspecs, so a name is never read as a pattern or as
// pathspec magic (":(top)", ":!x", "*.c"). What git itself starts by name (ssh, gpg, a
// credential helper) comes from a PATH of trusted places only, and the ssh that git would take
// by its name is named by its absolute path (core.sshCommand) for pull and push and wherever
// the repository's own setting is turned off. Every run has its standard input on /dev/null,
// GIT_TERMINAL_PROMPT=0 (git never asks for a user name or password) and a time limit, as the
// leader of a session of its own with no terminal; when the limit passes the whole process group is stopped. Pull and push get
// git's messages on standard error in their output, and a run that was stopped answers a text
// that says so (it reads as an error to looksLikeError). With no git program configured
// nothing runs at all.
//
// A repository's configuration and hooks are files of the workspace, which the agent's tools
// and commands may have written; git runs programs they name with the rights of whoever runs
// git. So every run of the IDE's own git (safetyOptions) first reads the configuration
// (`git config --list --show-scope --show-origin --includes -z`, which runs nothing) and then
// turns off, with `-c` settings that take precedence over every file:
// - always: the file-system monitor, every hook (the side bar runs none: a hook runs the
//   workspace's programs, so one the user wrote cannot be told apart from one that runs what
//   the agent wrote), the "file" and "ext" transports (a repository on this computer runs its
//   own hooks on a push or fetch), and the recursion into submodules (whose configuration is
//   not read here); every credential helper is dropped and the user's own (system, global)
//   helpers are named again in their order;
// - for each program-naming setting that the repository's own configuration (local, worktree,
//   the files those include, and a file of the user's own scopes that an agent's command could
//   have written, AgentConfinement::commandsMayWrite) sets: ssh and askpass commands, the git proxy, pager, editors,
//   external diff and textconv commands, clean, smudge and process filters, merge drivers, the
//   alternate-refs command, remote upload-pack and receive-pack programs, gpg programs and
//   signing, and saved HTTP cookies: the user's own value when there is one, else git's
//   default or "off".
// The read and the run are one turn (RepositoryTurns::Git): while an agent's command that can
// write the repository runs, and until what it changed there is put back, no git runs in it (a
// worker waits a bounded time, the main thread is refused with the reason), so what the read saw
// is what git reads. The one run outside its turn is More > Log's line in the Git terminal
// (shellLinePrefix), which therefore names the pager off and the signature settings itself. The work tree is pinned to the repository's folder, so a configured core.worktree cannot
// send a checkout outside it. A configuration git cannot read, or a setting whose name cannot
// be given on git's command line, refuses the run with the reason.
//
// A repository of the open workspace whose folder, git folder or common folder lies outside
// the workspace (a `.git` link or file, or a folder link, that a command may have made), or
// whose git folder holds a link or alternates that lead out of it, is not run in at all until
// the user allowed it there (GitFolderGrants): gitArgs refuses.
//
// Status is read in git's NUL-separated porcelain form, so names with blanks, quotes,
// backslashes, non-ASCII letters and renames arrive exactly as they are on disk.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "ide/git/GitStatusEntry.h"

namespace Vx::Lang {
class ProgramRun;
}  // namespace Vx::Lang

namespace RiDir {

class GitHelper : public Vx::Lang::Object {
    VX_OBJECT(GitHelper, "RiDir.GitHelper", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using BranchList = Vx::Collections::List<StringRef>;
    using StringList = Vx::Collections::List<StringRef>;
    using EntryList = Vx::Collections::List<Vx::Ref<GitStatusEntry>>;
    // git's arguments after the program.
    using Args = std::initializer_list<StringRef>;

    // The deepest level below its start folder that scanRepos lists.
    static constexpr int32_t maxScanDepth = 3;
    // Time limits: pull and push, and every other command.
    static inline int64_t remoteTimeoutMillis = 120000;
    static inline int64_t localTimeoutMillis = 60000;
    // The platform name the Amiga-family branches test; null: the running build's.
    static inline StringRef platformOverride;

    // The git program of the current settings; "" when none.
    static StringRef gitBin();
    static bool isConfigured();
    // The program to start for gitBin: a name found at a trusted place of PATH as its absolute
    // path (ProgramSearch: a place the agent may write never is), a path the user set as its
    // real path. Raises with the reason when only places passed over hold the name, or when the
    // user's path lies where the agent may write and the user has not allowed it for this run
    // (programPlaceRefusal); a name no place holds is passed on as it is, and its run fails.
    // `repoDir` is the folder git runs in, where a relative PATH entry would look.
    static StringRef gitProgram(const StringRef& repoDir = nullptr);
    // Why the git program that the settings name by its path lies where the agent's tools or
    // commands may write; "" when it does not, or when the settings name it without a folder.
    static std::string programPlaceRefusal();
    // The user's yes to run that program where it lies now, kept for this run of the IDE.
    static bool programPlaceAllowed();
    static void allowProgramPlace();
    static StringRef platformName();

    // The status entries of the repository; empty without a folder or a git program. When git
    // could not tell the status (it failed, could not be run or passed its time limit),
    // `failure` is what went wrong in git's own words, and null otherwise: an empty list alone
    // would read as a clean tree. Failures are logged too.
    static Vx::Ref<EntryList> status(const StringRef& repoDir, StringRef& failure);
    static Vx::Ref<EntryList> status(const StringRef& repoDir);
    // Appends the entries of `git status --porcelain -z` output.
    static void parsePorcelain(const std::string& output, EntryList& list);
    static bool isStatusCode(uint16_t c);
    static StringRef codeToKind(uint16_t code);

    // git's output with its messages; "" when nothing ran.
    static StringRef pull(const StringRef& repoDir);
    static StringRef push(const StringRef& repoDir);
    static StringRef log(const StringRef& repoDir, int32_t count);
    static StringRef checkout(const StringRef& repoDir, const StringRef& branch);
    static Vx::Ref<BranchList> listBranches(const StringRef& repoDir);
    static StringRef stripBranchLine(const StringRef& line);
    // The file's committed text at HEAD (decoded as UTF-8), or null when there is none or it is
    // larger than a tab holds.
    static StringRef headContent(const StringRef& repoDir, const StringRef& relPath);
    // The size of the file's committed version at HEAD as git tells it (git cat-file -s), with
    // nothing of it read; false when HEAD holds no file there. A size past 2^62 reads as 2^62.
    static bool headSize(const StringRef& repoDir, const StringRef& relPath, int64_t& size);
    // The bytes of the file's committed version at HEAD, as git stores them (no conversion), at
    // most `most` of them (at least 1): git is stopped once it wrote more, so no more is ever
    // read, and `whole` says whether that was all. False when HEAD holds no file there.
    static bool headBytes(const StringRef& repoDir, const StringRef& relPath, std::string& bytes, int64_t most,
                          bool* whole = nullptr);
    static bool looksLikeError(const StringRef& output);

    // Runs git with the arguments in the repository: its output, "" on any failure or
    // without a folder or git program.
    static StringRef runGit(std::initializer_list<StringRef> args, const StringRef& repoDir);
    // The same, with failures passed on; raises when no git program is configured.
    static StringRef run(const Vx::Ref<Vx::Lang::Array<StringRef>>& args, const StringRef& dir);
    // git, the safety options for the repository and the arguments, as one argument vector to
    // run in that folder; raises when no git program is configured or safetyOptions refuses.
    // With `alwaysNamed` (keys as git's listing writes them), those settings are named at the
    // user's own values or git's defaults also where the repository does not set them.
    static Vx::Ref<Vx::Lang::Array<StringRef>> gitArgs(const StringRef& repoDir, std::initializer_list<StringRef> args,
                                                       const std::vector<std::string>& alwaysNamed = {});
    // The options before git's subcommand that turn off what the repository's configuration
    // could make git run (see the file comment); raises with the reason when the configuration
    // cannot be read or names a setting that cannot be turned off.
    // `program` is the one gitProgram gave, when the caller has it already.
    static std::vector<std::string> safetyOptions(const StringRef& repoDir, const std::vector<std::string>& alwaysNamed = {},
                                                  const StringRef& program = nullptr);
    // The options for one configuration listing (git's `config --list --show-scope
    // --show-origin -z` output); false with the reason in `refusal` when a setting cannot be
    // given on the command line. An entry of the user's own scopes whose file `agentWrites`
    // says an agent's command could have written (its origin as git gives it, "file:..."
    // included) counts as the repository's.
    static bool optionsForListing(const std::string& listing, std::vector<std::string>& options, std::string& refusal,
                                  const std::function<bool(const std::string& origin)>& agentWrites = {},
                                  const std::vector<std::string>& alwaysNamed = {});
    // The start of a shell line that runs git in the repository with the safety options, each
    // word quoted for the shell; raises as gitArgs does. The line is run later, outside the
    // turn, so it also names what `git log` could run whatever the configuration says by then.
    static StringRef shellLinePrefix(const StringRef& repoDir);
    // One finished run of the argument vector in the folder (see the file comment); on the
    // Amiga family through captureViaRunningProcess.
    static Vx::Ref<Vx::Lang::ProgramRun> capture(const Vx::Ref<Vx::Lang::Array<StringRef>>& args,
                                                 const StringRef& dir, bool withStderr,
                                                 int64_t timeoutMillis);
    // A run of the argument vector in the folder with git's prompts, pager and editor off, not
    // yet started.
    static Vx::Ref<Vx::Lang::ProgramRun> prepareRun(const Vx::Ref<Vx::Lang::Array<StringRef>>& args,
                                                    const StringRef& dir, int64_t timeoutMillis);
    // The Amiga family's polling run on a child process: at most about 180 seconds.
    static StringRef captureViaRunningProcess(const Vx::Ref<Vx::Lang::Array<StringRef>>& args,
                                              const StringRef& dir);
    static StringRef stripTtyBanner(const StringRef& text);
    // Whether git's messages on standard error are merged into the output on this platform.
    static bool withStderr();

    static StringRef currentBranch(const StringRef& repoDir);
    static StringRef findRepoRoot(const StringRef& path);
    static StringRef parentDir(const StringRef& path);
    static bool dirHasGit(const StringRef& dir);
    // A way out of a folder that a git folder lying in it holds (see placeOf).
    struct WayOut {
        enum class Kind {
            Link,       // `at` is a link; `to` is where it leads, "" when that cannot be found
            Alternate,  // `at` is an alternates file; `to` the object folder it names
            Unlooked,   // `at` is a folder that holds more than the look goes through
        };
        Kind kind = Kind::Link;
        std::string at, to;
        auto operator<=>(const WayOut&) const = default;
    };
    // Where a repository lies on disk, by real path: its folder (the work tree), its git folder
    // (where a `.git` link or the `gitdir:` line of a `.git` file leads) and the common folder
    // that holds its branches and objects (where the git folder's `commondir` leads; the git
    // folder itself without one), each found as git finds it. A part that cannot be found is
    // empty.
    //
    // With a folder to keep within, `ways` also holds, in sorted order, how a git or common
    // folder that lies in it leads out of it: git reads and writes through a link among their
    // folders and files (refs, objects, logs, HEAD, the index, COMMIT_EDITMSG, ...) wherever it
    // leads, and reads the object folders that `objects/info/alternates` names. Every folder
    // below them is looked through without following a link; the folder a link inside leads to
    // is looked through in turn, and so are the alternates inside. Left out are the hooks folders
    // (the IDE's git runs no hooks) and what the loose object folders hold (git writes an object
    // only by a new name and reads one only by its hash), in the git folder and in the
    // submodules' git folders below its `modules`. A look that would go deeper or further
    // than any git folder needs stops there and says where.
    struct Place {
        std::string workTree, gitDir, commonDir;
        std::vector<WayOut> ways;
        bool operator==(const Place&) const = default;
    };
    static Place placeOf(const StringRef& repoDir, const std::string& within = {});
    static StringRef sepFor(const StringRef& path);
    static int32_t depthUnder(const StringRef& root, const StringRef& dir);
    static Vx::Ref<StringList> findReposUnder(const StringRef& dir);
    static void scanRepos(const StringRef& dir, int32_t depth, StringList& list);
};

}  // namespace RiDir
