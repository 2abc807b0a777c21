#include "ide/git/RepositoryTurns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "foundation/threading/Thread.h"
#include "ide/git/GitHelper.h"

namespace RiDir {

namespace {

struct Held {
    std::vector<std::string> paths;
    bool everywhere = false;
    bool running = false;
    // A git run's repository as it was named, and what git does there.
    std::string repository;
    std::string doing;
};

struct Table {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t next = 1;
    std::map<uint64_t, Held> commands;
    std::map<uint64_t, Held> gits;
};

Table& table() {
    // Never torn down: a worker that ends after main returned still finds it.
    static Table* all = new Table;
    return *all;
}

thread_local int gitDepth = 0;

// Whether the command can write what the git run reads.
bool reaches(const Held& command, const Held& git) {
    if (command.everywhere) return true;
    for (const std::string& read : git.paths)
        for (const std::string& writable : command.paths)
            if (Vx::IO::File::isWithin(read, writable)) return true;
    return false;
}

// Whether two commands can write into the same folder.
bool overlap(const Held& a, const Held& b) {
    if (a.everywhere || b.everywhere) return true;
    for (const std::string& one : a.paths)
        for (const std::string& other : b.paths)
            if (Vx::IO::File::isWithin(one, other) || Vx::IO::File::isWithin(other, one)) return true;
    return false;
}

// The repository's folder and the git folder its ".git" file names, as real paths; and each
// step of the way to the folder as the folder that holds it names it, so that a folder link on
// the way, which a command that can write that folder could re-point, counts where it lies and
// not only where it leads now.
std::vector<std::string> readPaths(const std::string& repository) {
    std::vector<std::string> paths;
    std::string real = Vx::IO::File::realPathOf(repository);
    if (real.empty()) real = repository;
    paths.push_back(real);
    std::string named = repository;
    if (named.empty() || named[0] != '/') {
        std::string here = Vx::IO::File::realPathOf(".");
        named = here + "/" + named;
    }
    for (size_t slash = named.rfind('/'); slash != std::string::npos && slash > 0; slash = named.rfind('/', slash - 1)) {
        std::string holder = Vx::IO::File::realPathOf(named.substr(0, slash));
        if (!holder.empty() && slash + 1 < named.size()) paths.push_back((holder == "/" ? "" : holder) + named.substr(slash));
    }
    Vx::IO::ConfinedFolder::Descriptor file(open((real + "/.git").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    std::string text;
    if (file && fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        Vx::IO::ConfinedFolder::readAll(file.get(), text, 1 << 16) == 0 && text.rfind("gitdir: ", 0) == 0) {
        std::string named = text.substr(8, text.find('\n') == std::string::npos ? std::string::npos : text.find('\n') - 8);
        while (!named.empty() && (named.back() == '\r' || named.back() == ' ')) named.pop_back();
        std::string git = named.empty() ? std::string() : Vx::IO::File::realPathOf(named[0] == '/' ? named : real + "/" + named);
        if (!git.empty()) paths.push_back(git);
    }
    return paths;
}

}  // namespace

std::string RepositoryTurns::refusal(const std::string& repository) {
    return "git was not run: an agent command that can write the repository '" + repository +
           "' is still running, and until it has ended (and what it changed in the repository's settings and hooks is "
           "put back) git could read settings that command wrote. Try again when the agent's command has ended.";
}

RepositoryTurns::Command::Command(std::vector<std::string> writable, bool everywhere) {
    Table& all = table();
    std::unique_lock<std::mutex> hold(all.lock);
    id_ = all.next++;
    Held& mine = all.commands[id_];
    mine.paths = std::move(writable);
    mine.everywhere = everywhere;
    // Registered while it waits, so that git runs which come later wait behind it.
    auto gitInTheWay = [&]() -> const Held* {
        for (const auto& [id, git] : all.gits)
            if (reaches(all.commands[id_], git)) return &git;
        return nullptr;
    };
    auto ready = [&] {
        if (gitInTheWay()) return false;
        for (const auto& [id, other] : all.commands)
            if (id < id_ && overlap(other, all.commands[id_])) return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
    while (!all.changed.wait_until(hold, deadline, ready)) {
        const Held* git = gitInTheWay();
        if (!git) {
            // Only earlier commands are in the way, each bounded by its own time limit.
            all.changed.wait(hold, [&] { return ready() || gitInTheWay(); });
            if (ready()) break;
            continue;
        }
        refusal_ = "commands are not run: the IDE's git is " + git->doing + " in the repository '" + git->repository +
                   "', which this command could write, and a command must not change the settings and hooks git reads "
                   "while it runs. Try again when it has ended.";
        all.commands.erase(id_);
        hold.unlock();
        all.changed.notify_all();
        return;
    }
    all.commands[id_].running = true;
}

RepositoryTurns::Command::~Command() {
    Table& all = table();
    {
        std::lock_guard<std::mutex> hold(all.lock);
        all.commands.erase(id_);
    }
    all.changed.notify_all();
}

bool RepositoryTurns::held(const std::string& repository) {
    Held mine;
    mine.paths = readPaths(repository);
    Table& all = table();
    std::lock_guard<std::mutex> hold(all.lock);
    for (const auto& [id, command] : all.commands)
        if (reaches(command, mine)) return true;
    return false;
}

RepositoryTurns::Git::Git(const std::string& repository, const char* doing) {
    if (gitDepth > 0) {
        gitDepth++;
        return;
    }
    Held mine;
    mine.paths = readPaths(repository);
    mine.repository = repository;
    mine.doing = doing;
    Table& all = table();
    std::unique_lock<std::mutex> hold(all.lock);
    auto blocked = [&] {
        for (const auto& [id, command] : all.commands)
            if (reaches(command, mine)) return true;
        return false;
    };
    if (blocked()) {
        // Only a thread the IDE started for such work may wait; the main thread draws the
        // window and answers the user.
        if (!Vx::Threading::Thread::getCurrent()) {
            hold.unlock();
            VX_FAIL(Vx::Lang::String::fromUtf8(refusal(repository)));
        }
        // Bounded, so that the worker goes on serving other repositories; the caller asks again.
        if (!all.changed.wait_for(hold, std::chrono::milliseconds(waitMillis), [&] { return !blocked(); })) {
            hold.unlock();
            VX_FAIL(Vx::Lang::String::fromUtf8(refusal(repository)));
        }
    }
    id_ = all.next++;
    all.gits[id_] = std::move(mine);
    gitDepth = 1;
}

RepositoryTurns::Git::~Git() {
    if (--gitDepth > 0) return;
    Table& all = table();
    {
        std::lock_guard<std::mutex> hold(all.lock);
        all.gits.erase(id_);
    }
    all.changed.notify_all();
}

}  // namespace RiDir
