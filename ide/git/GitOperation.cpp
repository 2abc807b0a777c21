#include "ide/git/GitOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "ide/git/GitFolderGrants.h"
#include "ide/settings/Settings.h"

namespace RiDir {

namespace {

using Descriptor = Vx::IO::ConfinedFolder::Descriptor;

// What is at the name in the folder, links not followed: 'd', 'f', 'l' for a link, another
// letter, or 0 for nothing.
char kindAt(int folder, const char* name) {
    struct stat st {};
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 'd' : S_ISREG(st.st_mode) ? 'f' : S_ISLNK(st.st_mode) ? 'l' : 'o';
}

// The bytes of a regular file beneath the folder (each step a folder, no link), at most `most`;
// 0 or the errno (EINVAL for what is no regular file, which is never opened).
int readBeneath(int folder, const std::string& inner, std::string& bytes, size_t most) {
    size_t slash = inner.find('/');
    Descriptor at(openat(folder, inner.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!at) return errno;
    Descriptor file;
    if (int error = Vx::IO::ConfinedFolder::openFileAt(at.get(), inner.substr(slash + 1), file)) return error;
    return Vx::IO::ConfinedFolder::readAll(file.get(), bytes, static_cast<int64_t>(most));
}

void takeQueued(int folder, GitOperation& operation) {
    std::string text;
    if (int error = readBeneath(folder, operation.todo, text, GitOperation::maxTodoBytes)) {
        // A list that is there and cannot be read is said, with what it is; none is nothing.
        if (error == ENOENT) return;
        struct stat st {};
        if ((error == EINVAL || error == ELOOP) && fstatat(folder, operation.todo.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            operation.todoUnread = Vx::IO::File::notRegularReason(Vx::IO::File::kindOfMode(st.st_mode));
        else
            operation.todoUnread = Vx::IO::ConfinedFolder::describe(error, GitOperation::maxTodoBytes)->toStdString();
        return;
    }
    size_t at = 0;
    while (at < text.size() && operation.queued.size() < GitOperation::maxQueued) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        operation.queued.push_back(line.substr(first));
    }
}

}  // namespace

GitOperation GitOperation::ofGitFolder(int folder) {
    GitOperation operation;
    if (kindAt(folder, "rebase-merge") == 'd') {
        operation.kind = "rebase";
        operation.todo = "rebase-merge/git-rebase-todo";
    } else if (kindAt(folder, "rebase-apply") == 'd') {
        struct stat st {};
        Descriptor apply(openat(folder, "rebase-apply", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        operation.kind = apply && fstatat(apply.get(), "applying", &st, AT_SYMLINK_NOFOLLOW) == 0 ? "am" : "rebase";
    } else if (kindAt(folder, "CHERRY_PICK_HEAD")) {
        operation.kind = "cherry-pick";
    } else if (kindAt(folder, "REVERT_HEAD")) {
        operation.kind = "revert";
    } else if (kindAt(folder, "MERGE_HEAD")) {
        operation.kind = "merge";
    }
    // A series of picks or reverts keeps its list there also between two of them.
    if ((operation.kind.empty() || operation.kind == "cherry-pick" || operation.kind == "revert") &&
        kindAt(folder, "sequencer") == 'd') {
        operation.todo = "sequencer/todo";
        takeQueued(folder, operation);
        if (operation.kind.empty())
            operation.kind = !operation.queued.empty() && operation.queued[0].rfind("revert", 0) == 0 ? "revert"
                                                                                                     : "cherry-pick";
        return operation;
    }
    if (!operation.todo.empty()) takeQueued(folder, operation);
    return operation;
}

GitOperation GitOperation::ofRepository(const std::string& repository) {
    Descriptor folder(open(repository.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return {};
    switch (kindAt(folder.get(), ".git")) {
    case 'd': {
        Descriptor git(openat(folder.get(), ".git", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return git ? ofGitFolder(git.get()) : GitOperation{};
    }
    case 'l': {
        // A `.git` link is followed where git itself is let run through it: its git folder lies in
        // the workspace, or the user allowed it where it leads.
        Vx::Ref<Settings> settings = Settings::current;
        if (GitFolderGrants::refusal(settings ? settings->workspaceFolder : nullptr,
                                     Vx::Lang::String::fromUtf8(repository)))
            return {};
        Descriptor git(openat(folder.get(), ".git", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return git ? ofGitFolder(git.get()) : GitOperation{};
    }
    case 'f': {
        std::string text;
        Descriptor file;
        if (Vx::IO::ConfinedFolder::openFileAt(folder.get(), ".git", file) != 0 ||
            Vx::IO::ConfinedFolder::readAll(file.get(), text, 1 << 16) != 0)
            return {};
        if (text.rfind("gitdir: ", 0) != 0) return {};
        std::string named = text.substr(8, text.find('\n') == std::string::npos ? std::string::npos : text.find('\n') - 8);
        while (!named.empty() && (named.back() == '\r' || named.back() == ' ')) named.pop_back();
        if (named.empty()) return {};
        Descriptor git(openat(folder.get(), named.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return git ? ofGitFolder(git.get()) : GitOperation{};
    }
    default:
        return {};
    }
}

std::string GitOperation::title() const {
    if (kind == "am") return "A series of patches (git am)";
    if (kind.empty()) return {};
    return std::string(1, static_cast<char>(kind[0] - 'a' + 'A')) + kind.substr(1);
}

}  // namespace RiDir
