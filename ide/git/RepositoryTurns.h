// RiDir::RepositoryTurns: the agent's commands and the IDE's own git take turns on the folders
// a command can write.
//
// While an agent's command runs, the settings and hooks of the repositories it can write are
// whatever it wrote; RepositoryKeeper puts them back once the command has ended. The IDE's own
// git reads a repository's settings (GitHelper::safetyOptions) and then runs git, which reads
// them again, so a change in between would have git run what the read did not see. Hence:
// - the IDE's git in a folder that a running (or waiting) command can write waits for that
//   command to end on a thread the IDE started (the git worker), and is refused with the
//   reason on any other (the main thread, which must never wait); the worker waits `waitMillis`
//   at most and is then refused too, so that it goes on serving other repositories (the side
//   bar asks again behind them);
// - a command waits, before anything of it runs, until the IDE's git runs in the folders it
//   can write have ended (`waitMillis` at most: then it is refused with what the IDE's git is
//   doing, since a pull may take minutes and the wait would ignore the command's time limit and
//   the agent's Cancel), and until other commands that can write the same folders have ended
//   (each one's snapshot must be taken of what the user had, not of what another command
//   wrote; each of those is bounded by its own time limit).
// A turn of the IDE's git taken on a thread that already holds one is that same turn.
// A command that can write everywhere (no full write sandbox) can write every repository.
// The turns hold across processes too (another IDE on the same folders): each is also a set of
// locks on files beside the keeper's notes, taken the same way (see the source).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RiDir {

class RepositoryTurns {
public:
    // The longest wait of a command for the IDE's git, and of the git worker for a command.
    static inline int64_t waitMillis = 5000;
    // The longest wait of a command for another IDE's command on the same folders (which its own
    // time limit and put-back bound).
    static inline int64_t otherCommandWaitMillis = 180000;

    struct Across;

    // A command's turn, from its start (which may wait) to its end, with its snapshot put back.
    class Command {
    public:
        // `writable`: the real paths of the folders the command can write; `everywhere`: it can
        // write outside them too.
        Command(std::vector<std::string> writable, bool everywhere);
        ~Command();
        Command(const Command&) = delete;
        Command& operator=(const Command&) = delete;
        // Why the command may not run ("commands are not run: the IDE's git is ..."), "" when
        // it has its turn.
        const std::string& refusal() const { return refusal_; }

    private:
        uint64_t id_;
        std::string refusal_;
        std::unique_ptr<Across> across_;
    };

    // A turn of the IDE's own git in a repository's folder; raises with the reason where it may
    // not wait (see above).
    class Git {
    public:
        // `doing` says what git does there, for a command refused meanwhile ("pulling").
        explicit Git(const std::string& repository, const char* doing = "running");
        ~Git();
        Git(const Git&) = delete;
        Git& operator=(const Git&) = delete;

    private:
        uint64_t id_ = 0;
        std::unique_ptr<Across> across_;
    };

    // Whether a running (or waiting) command can write the repository's folder now, so that a
    // turn of the IDE's git there would wait or be refused.
    static bool held(const std::string& repository);
    // The words a refused turn raises with.
    static std::string refusal(const std::string& repository);
};

}  // namespace RiDir
