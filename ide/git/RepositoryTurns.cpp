#include "ide/git/RepositoryTurns.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "foundation/threading/Thread.h"
#include "ide/agent/RepositoryKeeper.h"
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
    Vx::IO::ConfinedFolder::Descriptor file;
    std::string text;
    if (Vx::IO::ConfinedFolder::openFileAt(AT_FDCWD, real + "/.git", file) == 0 &&
        Vx::IO::ConfinedFolder::readAll(file.get(), text, 1 << 16) == 0 && text.rfind("gitdir: ", 0) == 0) {
        std::string named = text.substr(8, text.find('\n') == std::string::npos ? std::string::npos : text.find('\n') - 8);
        while (!named.empty() && (named.back() == '\r' || named.back() == ' ')) named.pop_back();
        std::string git = named.empty() ? std::string() : Vx::IO::File::realPathOf(named[0] == '/' ? named : real + "/" + named);
        if (!git.empty()) paths.push_back(git);
    }
    return paths;
}

// --- Turns across processes ------------------------------------------------------------------

// Another IDE on the same folders keeps a table of its own, so the turns are also locks on
// files, one per folder, in a private folder beside the keeper's notes, named by a hash of the
// folder's real path (two paths that share a hash only wait for each other). A command holds the
// command lock of each folder it can write exclusively and those of the folders above it shared,
// so that two commands that can write the same folder never run at once (the note of each is
// taken of what the user had, not of what the other wrote, and put back before the other takes
// its own); and it holds the git lock of each folder it can write exclusively, while a git run
// holds the git locks of the folders it reads, and of those above them, shared. A lock file no
// one holds is removed by the last to let it go.
enum class Kind { Command, Git };

std::string lockFolder() { return RepositoryKeeper::notesFolder() + "/turns"; }

std::string lockName(Kind kind, const std::string& folder) {
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : folder) hash = (hash ^ c) * 1099511628211ULL;
    char text[40];
    std::snprintf(text, sizeof text, "%s-%016llx", kind == Kind::Command ? "command" : "git", static_cast<unsigned long long>(hash));
    return text;
}

// The folder and every folder above it, the highest first.
std::vector<std::string> withFoldersAbove(const std::string& folder) {
    std::vector<std::string> all{"/"};
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        all.push_back(folder.substr(0, slash));
    if (folder != "/") all.push_back(folder);
    return all;
}

class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)), folder_(other.folder_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&&) = delete;
    ~FileLock() {
        if (fd_ < 0) return;
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) unlinkat(folder_, name_.c_str(), 0);
        close(fd_);
    }
    // Takes it without waiting; false when another holds it in a way that excludes this one (or
    // it cannot be made, with the errno in `error`).
    bool take(int folder, const std::string& name, bool exclusive, int& error) {
        error = 0;
        for (int tries = 0; tries < 100; tries++) {
            int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                error = errno;
                return false;
            }
            if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
                close(fd);
                return false;
            }
            // Removed (or made again) by one who let it go meanwhile: this one locks nothing.
            struct stat held {}, named {};
            if (fstat(fd, &held) == 0 && fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
                fd_ = fd;
                name_ = name;
                folder_ = folder;
                return true;
            }
            close(fd);
        }
        error = EAGAIN;
        return false;
    }

private:
    int fd_ = -1;
    std::string name_;
    int folder_ = -1;
};

// The locks of one turn, taken together or not at all.
class Locks {
public:
    ~Locks() {
        held_.clear();
        if (folder_ >= 0) close(folder_);
    }
    // Waits until every lock is taken or `deadline` passes (or at once on `never`); "" when taken,
    // else the folder whose lock another holds, or the reason the locks cannot be made.
    std::string take(const std::vector<std::pair<std::string, bool>>& wanted, Kind kind,
                     std::chrono::steady_clock::time_point deadline) {
        if (folder_ < 0) {
            const std::string folder = lockFolder();
            mkdir(RepositoryKeeper::notesFolder().c_str(), 0700);
            mkdir(folder.c_str(), 0700);
            folder_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Without the IDE's config/ there is no note either (a command with repositories to
            // keep is refused for that): the turns are this process's alone.
            if (folder_ < 0) return "";
        }
        for (;;) {
            std::string busy;
            for (const auto& [path, exclusive] : wanted) {
                FileLock lock;
                int error = 0;
                if (lock.take(folder_, lockName(kind, path), exclusive, error)) {
                    held_.push_back(std::move(lock));
                    continue;
                }
                if (error)
                    return "the lock of the turns that IDEs on the same folders take cannot be made in '" + lockFolder() +
                           "' (" + std::string(Vx::IO::ConfinedFolder::describe(error)->view()) + ")";
                busy = path;
                break;
            }
            if (busy.empty()) return "";
            held_.clear();
            if (std::chrono::steady_clock::now() >= deadline) return busy;
            // Another process's turn: it says nothing when it ends, so it is asked again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    int folder_ = -1;
    std::vector<FileLock> held_;
};

// The locks a command takes for the folders it can write (everywhere: "/").
std::vector<std::pair<std::string, bool>> commandLocks(const std::vector<std::string>& writable, bool everywhere) {
    std::map<std::string, bool> all;
    for (const std::string& folder : everywhere ? std::vector<std::string>{"/"} : writable) {
        const std::vector<std::string> chain = withFoldersAbove(folder);
        for (const std::string& one : chain) all.emplace(one, false);
        all[folder] = true;
    }
    return {all.begin(), all.end()};
}

// The locks a git run takes for the folders it reads.
std::vector<std::pair<std::string, bool>> gitLocks(const std::vector<std::string>& reads) {
    std::map<std::string, bool> all;
    for (const std::string& folder : reads)
        for (const std::string& one : withFoldersAbove(folder)) all.emplace(one, false);
    return {all.begin(), all.end()};
}

}  // namespace

struct RepositoryTurns::Across {
    Locks commands;
    Locks gits;
};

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
    const std::vector<std::string> folders = all.commands[id_].paths;
    hold.unlock();
    // Then the turn among IDEs: a command of another that can write the same folders is waited
    // for (each is bounded by its own time limit and put-back), its git as long as here.
    across_ = std::make_unique<Across>();
    const auto locks = commandLocks(folders, everywhere);
    std::string busy = across_->commands.take(locks, Kind::Command,
                                              std::chrono::steady_clock::now() + std::chrono::milliseconds(otherCommandWaitMillis));
    if (busy.empty()) {
        std::vector<std::pair<std::string, bool>> mine;
        for (const auto& [path, exclusive] : locks)
            if (exclusive) mine.emplace_back(path, true);
        busy = across_->gits.take(mine, Kind::Git, std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis));
        if (!busy.empty() && busy[0] == '/')
            busy = "commands are not run: the git of another Ostrel Dovra is running in '" + busy +
                   "', which this command could write, and a command must not change the settings and hooks git reads "
                   "while it runs. Try again when it has ended.";
    } else if (busy[0] == '/') {
        busy = "commands are not run: an agent command of another Ostrel Dovra that can write '" + busy +
               "' is still running after " + std::to_string(otherCommandWaitMillis / 1000) +
               " s, and until it has ended (and what it changed in the repositories' settings and hooks is put back) this "
               "command's note of them would take in what that one wrote. Try again when it has ended.";
    }
    if (!busy.empty()) {
        if (busy.rfind("commands are not run: ", 0) != 0) busy = "commands are not run: " + busy;
        refusal_ = busy;
        across_.reset();
        {
            std::lock_guard<std::mutex> again(all.lock);
            all.commands.erase(id_);
        }
        all.changed.notify_all();
    }
}

RepositoryTurns::Command::~Command() {
    across_.reset();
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
    {
        Table& all = table();
        std::lock_guard<std::mutex> hold(all.lock);
        for (const auto& [id, command] : all.commands)
            if (reaches(command, mine)) return true;
    }
    Locks across;
    const std::string busy = across.take(gitLocks(mine.paths), Kind::Git, std::chrono::steady_clock::now());
    return !busy.empty() && busy[0] == '/';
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
    const std::vector<std::string> reads = mine.paths;
    all.gits[id_] = std::move(mine);
    hold.unlock();
    // Then another IDE's command that can write what git reads: waited for where this thread
    // may wait, as above.
    const bool mayWait = Vx::Threading::Thread::getCurrent() != nullptr;
    auto across = std::make_unique<Across>();
    const std::string busy = across->gits.take(gitLocks(reads), Kind::Git,
                                               std::chrono::steady_clock::now() +
                                                   std::chrono::milliseconds(mayWait ? waitMillis : 0));
    // A lock that cannot be made at all keeps commands from running too: git goes on.
    if (!busy.empty() && busy[0] == '/') {
        {
            std::lock_guard<std::mutex> again(all.lock);
            all.gits.erase(id_);
        }
        all.changed.notify_all();
        VX_FAIL(Vx::Lang::String::fromUtf8(refusal(repository)));
    }
    gitDepth = 1;
    across_ = std::move(across);
}

RepositoryTurns::Git::~Git() {
    if (--gitDepth > 0) return;
    across_.reset();
    Table& all = table();
    {
        std::lock_guard<std::mutex> hold(all.lock);
        all.gits.erase(id_);
    }
    all.changed.notify_all();
}

}  // namespace RiDir
