// The launch of a child process, prepared in full before the fork.
//
// Between fork and exec a child of a threaded process may only make async-signal-safe calls,
// so the argument vector, the environment (a snapshot taken under the environment lock, with
// any overrides), the program paths to try, the working folder and the stack limit are all
// built here first; the child then only walks these arrays and makes system calls. Each child
// gets its environment explicitly through execve.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/lang/String.h"
#include "foundation/process/Confinement.h"
#include "foundation/process/Environment.h"

namespace Vx::Lang::Detail {

class ChildLaunch {
public:
    // "/bin/sh" with "sh", "-c" and the command line.
    static ChildLaunch shell(const Ref<String>& command);
    // The program args[0] with these arguments and no shell; a name without "/" is looked up
    // on the PATH of the child's environment, in order, as the shell would.
    static ChildLaunch program(const Array<Ref<String>>& args);
    // For a program the process starts by itself, once the folder and the variables are set: a
    // name without "/" is found only at a trusted place of the child's PATH (ProgramSearch),
    // now, and the child's PATH keeps only the trusted places. Raises with the reason when only
    // places passed over hold the name; a name that no place holds ends the child with status
    // 127 as before.
    void findAtTrustedPlaces();

    ChildLaunch(ChildLaunch&&) = default;
    ChildLaunch(const ChildLaunch&) = delete;
    ChildLaunch& operator=(const ChildLaunch&) = delete;

    // A null or empty folder leaves the inherited one. A folder that cannot be entered stops
    // the child before it runs anything: it writes why on its standard error (where its output
    // goes, so the user sees it) and ends with status 127. It never runs somewhere else.
    void setDirectory(const Ref<String>& dir);
    void setVariable(const char* name, const char* value);
    // The snapshot as it is, or without the variables that may hold secrets
    // (Environment::isSecretName), and for a confined child without the desktop session's too
    // (Environment::isSessionName); variables set afterwards are kept. The one place where a
    // child's environment loses them.
    void useEnvironment(ChildEnvironment environment);
    // Raises the child's soft stack limit towards `bytes`, never past the hard limit; the
    // limit is read and computed now, in the parent.
    void raiseStackLimit(int64_t bytes);
    // The child and what it starts may write no file past `bytes` (RLIMIT_FSIZE): a write past
    // it fails and sends SIGXFSZ, which ends the program. 0 or less: no limit of our own.
    void limitFileSize(int64_t bytes);
    // The child leads a process group of its own, so that it can be signalled with its children.
    void startNewProcessGroup() { newGroup_ = true; }
    // The child's new group becomes the foreground group of the terminal on its standard input,
    // so that a command started below an intermediate on a pseudo-terminal (Supervisor.h) reads
    // and sets up its terminal as a foreground job does; with startNewProcessGroup.
    void takeTerminal() { takeTerminal_ = true; }
    // The child leads a session of its own: a group of its own and no controlling terminal,
    // so nothing it starts can open /dev/tty to ask the user something.
    void startNewSession() { newSession_ = true; }
    // The child applies this Landlock ruleset (after PR_SET_NO_NEW_PRIVS) just before execve;
    // one it cannot apply stops it with status 126 before it runs anything.
    void restrictWrites(int ruleset) { ruleset_ = ruleset; }
    // The child starts the program through the confinement helper (Confinement.h), which shuts
    // it in namespaces of its own, keeps it from the plan's paths, enters its folder, applies the
    // Landlock ruleset and closes every descriptor above 2; a child that cannot set this up stops
    // with status 126 before it runs anything. The helper runs from its sealed copy: a process
    // that holds this one's memory is not dumpable (the IDE makes itself so), and may therefore
    // not map a user namespace, while a fresh program may.
    void confine(Vx::Lang::ConfinementPlan plan) {
        plan_ = std::move(plan);
        confined_ = true;
    }
    // The child's standard input reads /dev/null.
    void readNothing() { nullInput_ = true; }
    // The child's standard error goes where its standard output goes.
    void mergeErrorIntoOutput() { mergeError_ = true; }
    // The child's standard error goes to /dev/null.
    void discardError() { discardError_ = true; }

    // Builds the pointer arrays; nothing may change after it (the child reads them as built).
    void prepare();
    // In the child after fork: group, folder, limit, exec. No descriptor of this process above 2
    // reaches the program (a launcher may have passed the IDE one open on anything). The child
    // starts from a clean slate of signals: every disposition back to the default and nothing
    // blocked, whatever the IDE ignores or blocks (started in the background, a shell ignores
    // SIGINT and SIGQUIT for it; worker threads block signals), so Ctrl+C stops a command.
    [[noreturn]] void execInChild() const noexcept;

private:
    ChildLaunch() = default;
    // The PATH of the child's environment, or the shell's default.
    std::string pathOfChild() const;

    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<std::string> programs_;
    std::string dir_;
    bool hasDir_ = false;
    // What the child writes when the folder cannot be entered, by errno; made by prepare,
    // since the child may only write what is built already. The last one is for any other errno.
    std::vector<std::pair<int, std::string>> dirFailures_;
    bool newGroup_ = false;
    bool newSession_ = false;
    bool takeTerminal_ = false;
    bool nullInput_ = false;
    bool mergeError_ = false;
    bool discardError_ = false;
    bool setStack_ = false;
    int ruleset_ = -1;
    bool confined_ = false;
    Vx::Lang::ConfinementPlan plan_;
    // Confined: the helper's sealed copy, its argument vector, the plan it is given and what
    // the child says when it cannot run it, made by prepare.
    int helper_ = -1;
    std::vector<std::string> helperArgs_;
    std::vector<char*> helperArgv_;
    std::string helperMissing_;
    std::vector<std::pair<int, std::string>> helperFailures_;
    // The plan as the helper reads it from its memory file.
    std::string planBytes_;
    // Where marking descriptors to close stops when the kernel has no close_range.
    int descriptorLimit_ = 1024;
    struct rlimit stack_ {};
    bool setFileSize_ = false;
    struct rlimit fileSize_ {};
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// The status of an ended child as shells report it: its exit status 0 to 255, or 128 plus
// the signal that ended it.
int shellStatus(int waitStatus) noexcept;
// Waits for the child to end; its shellStatus, or -1 when it cannot be waited for.
int waitForExit(pid_t pid) noexcept;
// Makes sure a child that its owner lets go of is reaped, so it never stays a zombie: at once
// when it has already ended, otherwise by a waiter thread of its own that blocks on this one
// child only (other waits for other children are never taken from their owners).
void reapWhenEnded(pid_t pid) noexcept;

}  // namespace Vx::Lang::Detail
