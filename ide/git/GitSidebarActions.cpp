// The Git side bar's actions: pull and push on the git worker, the More menu, and staging,
// discarding, ignoring and committing on the main thread. Every git run goes through
// GitHelper's argument vectors; each action ends with a refresh, so the trees show git's view.
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/apps/IdeTasks.h"
#include "ide/git/GitFolderGrants.h"
#include "ide/git/GitHelper.h"
#include "ide/git/GitSidebarApp.h"
#include "ide/git/RepositoryTurns.h"
#include "ide/program/Program.h"
#include "ide/workspace/WorkspaceFiles.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/controls/PopupMenuItem.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using StringRef = GitSidebarApp::StringRef;

namespace {

// A run whose output is not looked at: its failure shows in the refreshed status. One held back
// while an agent command can write the repository is said at once (the refreshed status waits
// for that command and would not say it).
void runQuietly(std::initializer_list<StringRef> args, const StringRef& repo) {
    VX_FRAME();
    try {
        RepositoryTurns::Git turn(repo->toStdString());
        GitHelper::run(GitHelper::gitArgs(repo, args), repo);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        if (e.message()->toStdString() == RepositoryTurns::refusal(repo->toStdString())) Program::showAlert(e.message());
    }
}

}  // namespace

void GitSidebarApp::gitPullAndRefresh() { runGitAndRefresh(VX_STR("pull")); }

void GitSidebarApp::gitPushAndRefresh() { runGitAndRefresh(VX_STR("push")); }

void GitSidebarApp::runGitAndRefresh(const StringRef& verb) {
    VX_FRAME();
    if (String::isNullOrEmpty(repoPath)) return;
    StringRef repo = repoPath;
    Ref<GitSidebarApp> self(this);
    Vx::Threading::TaskScheduler::schedule(IdeTasks::GIT, [repo, verb, self]() {
        StringRef output = verb->equals(VX_STR("push").get()) ? GitHelper::push(repo) : GitHelper::pull(repo);
        bool failed = GitHelper::looksLikeError(output);
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                               [self, output, verb, failed]() { self->finishRemote(output, verb, failed); });
    });
}

void GitSidebarApp::finishRemote(const StringRef& output, const StringRef&, bool failed) {
    VX_FRAME();
    if (failed) Program::showAlert(output);
    refresh();
}

void GitSidebarApp::openMoreMenu() {
    VX_FRAME();
    if (String::isNullOrEmpty(repoPath)) return;
    Ref<Vx::Uix::PopupMenu> menu = Program::buildContextMenu();
    StringRef repo = repoPath;
    Ref<GitSidebarApp> self(this);
    auto branch = make<Vx::Uix::PopupMenuItem>(VX_STR("Switch branch..."));
    branch->action = [repo, self]() {
        Program::showBranchPicker(repo, [self]() {
            self->refresh();
            return true;
        });
    };
    menu->addItem(branch);
    auto log = make<Vx::Uix::PopupMenuItem>(VX_STR("Log"));
    log->action = [repo, self]() {
        if (self->onShowLog) self->onShowLog(repo);
    };
    menu->addItem(log);
    Vx::Uix::PopupMenu* plain = menu.get();
    menu->onClose = [plain]() { Program::closePopup(Ref<Vx::Uix::PopupMenu>(plain)); };
    if (window) {
        menu->menuX = window->getLastMouseX();
        menu->menuY = window->getLastMouseY();
    }
    Program::openPopup(menu);
}

void GitSidebarApp::gitAddAndRefresh(const StringRef& pathArgument) {
    // A copy: the refresh below drops the row whose handler handed the path in.
    StringRef path = pathArgument;
    VX_FRAME();
    if (String::isNullOrEmpty(repoPath)) return;
    // "--" ends the options: a name that begins with "-" is a name.
    runQuietly({VX_STR("add"), VX_STR("--"), path}, repoPath);
    refresh();
}

void GitSidebarApp::confirmDiscard(const StringRef& pathArgument) {
    // A copy: the refresh below drops the row whose handler handed the path in.
    StringRef path = pathArgument;
    VX_FRAME();
    if (String::isNullOrEmpty(repoPath)) return;
    // With more than one repository in the side bar, the question names the one it acts on.
    StringRef where = repos->getSize() > 1 ? String::concat({VX_STR(" in ").get(), repoPath.get()}) : String::empty();
    StringRef message =
        String::concat({VX_STR("Discard all changes to \"").get(), path.get(), VX_STR("\"").get(), where.get(),
                        VX_STR("? This restores the file to its last committed version and cannot be undone.").get()});
    Ref<GitSidebarApp> self(this);
    Program::showConfirm(
        VX_STR("Discard changes"), message, VX_STR("Discard"), VX_STR("Cancel"),
        [self, path]() {
            self->gitDiscardAndRefresh(path);
            return true;
        },
        []() { return true; });
}

void GitSidebarApp::gitDiscardAndRefresh(const StringRef& pathArgument) {
    // A copy: the refresh below drops the row whose handler handed the path in.
    StringRef path = pathArgument;
    VX_FRAME();
    if (String::isNullOrEmpty(repoPath)) return;
    Ref<GitStatusEntry> entry = entryFor(path);
    if (entry && entry->origPath) {
        // A rename: the old name comes back from HEAD, the new name is unstaged and stays on
        // disk as an untracked file, so nothing the user wrote is lost.
        runQuietly({VX_STR("reset"), VX_STR("-q"), VX_STR("--"), entry->origPath, path}, repoPath);
        runQuietly({VX_STR("checkout"), VX_STR("HEAD"), VX_STR("--"), entry->origPath}, repoPath);
    } else {
        runQuietly({VX_STR("checkout"), VX_STR("HEAD"), VX_STR("--"), path}, repoPath);
    }
    refresh();
}

StringRef GitSidebarApp::ignorePattern(const StringRef& path) {
    std::string_view p = path->view();
    // An ignore line ends at a line feed and nothing in git's patterns stands for one alone
    // ("?" matches any character): such a name cannot be ignored on its own.
    if (p.find('\n') != std::string_view::npos) return nullptr;
    bool folder = !p.empty() && p.back() == '/';
    if (folder) p.remove_suffix(1);
    // Anchored at the repository root, so it ignores this path and not every path of that name,
    // with the characters that make a pattern (and a trailing blank) taken literally.
    std::string out = "/";
    for (size_t i = 0; i < p.size(); i++) {
        char c = p[i];
        bool last = i + 1 == p.size();
        // git drops a carriage return at the end of a line: a bracket keeps the name's own.
        if (c == '\r' && last) {
            out += "[\r]";
            continue;
        }
        if (c == '\\' || c == '*' || c == '?' || c == '[' || c == '!' || c == '#') out += '\\';
        if (c == ' ' && last) out += '\\';
        out += c;
    }
    if (folder) out += '/';
    return String::fromUtf8(out);
}

void GitSidebarApp::gitIgnoreAndOpenAndRefresh(const StringRef& pathArgument) {
    // A copy: the refresh below drops the row whose handler handed the path in.
    StringRef path = pathArgument;
    VX_FRAME();
    if (String::isNullOrEmpty(repoPath)) return;
    StringRef pattern = ignorePattern(path);
    if (!pattern) {
        std::string shown;
        for (char c : path->view()) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
        Program::showAlert(String::fromUtf8("\"" + shown +
                                            "\" cannot be added to .gitignore: its name holds a line feed, and a line "
                                            "of .gitignore cannot name it without also ignoring other files."));
        return;
    }
    // A repository folder that leads out of the workspace is another folder's: its .gitignore
    // is written only once the user allowed the repository there.
    if (GitFolderGrants::refusal(workspaceRoot, repoPath)) {
        refresh();
        return;
    }
    StringRef ignoreFile = String::concat({repoPath.get(), VX_STR("/.gitignore").get()});
    // Read and written beneath the repository's folder: a .gitignore that is a link leading out
    // of it (another program's file) is left alone, and the user is told why.
    Ref<WorkspaceFiles> files;
    try {
        files = make<WorkspaceFiles>(repoPath);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        Program::showAlert(String::concat({VX_STR(".gitignore could not be written: ").get(), e.message().get()}));
        refresh();
        return;
    }
    if (files->exists(ignoreFile) && !files->isFile(ignoreFile)) {
        Program::showAlert(VX_STR(".gitignore was left as it is: it is no file in the repository's folder (a link that "
                                  "leads out of the folder, or a folder)."));
        refresh();
        return;
    }
    bool readable = true;
    std::string bytes;
    if (files->exists(ignoreFile)) {
        try {
            bytes = files->readBytes(ignoreFile);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            readable = false;
        }
    }
    if (readable) {
        // The file's own bytes stay as they are; its line end style is kept for the new line.
        bool crlf = bytes.find("\r\n") != std::string::npos;
        const char* end = crlf ? "\r\n" : "\n";
        if (!bytes.empty() && bytes.back() != '\n') bytes += end;
        bytes += pattern->view();
        bytes += end;
        try {
            files->replaceBytes(ignoreFile, bytes);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            Program::showAlert(String::concat({VX_STR(".gitignore could not be written: ").get(), e.message().get()}));
        }
    }
    if (onOpenFile) onOpenFile(ignoreFile);
    refresh();
}

void GitSidebarApp::gitCommitAndRefresh() {
    VX_FRAME();
    if (String::isNullOrEmpty(repoPath) || !commitMessageField) return;
    StringRef message = commitMessageField->getText();
    if (String::isNullOrEmpty(message)) return;
    StringRef failure;
    try {
        RepositoryTurns::Git turn(repoPath->toStdString());
        auto run = GitHelper::capture(GitHelper::gitArgs(repoPath, {VX_STR("commit"), VX_STR("-m"), message}), repoPath, true,
                                      GitHelper::localTimeoutMillis);
        if (run->timedOut || run->exitStatus != 0) failure = run->outputText();
        if (run->timedOut) failure = VX_STR("git commit did not finish in time and was stopped.");
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        failure = e.message();
    }
    if (!failure) {
        // The message was committed: the next commit area starts empty.
        commitMessageField->setText(String::empty());
        refresh();
        return;
    }
    // A failed commit sends the user back to the message: the field takes the keys (at once, or
    // when the status shows it again), so the alert opened over it gives them back to it.
    refresh();
    messageFocus = true;
    if (Vx::Uix::Window* w = window ? window : body->getWindow()) w->setKeyboardFocus(messageField.get());
    Program::showAlert(String::concat({VX_STR("Commit failed: ").get(), failure.get()}));
}

}  // namespace RiDir
